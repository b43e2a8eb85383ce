// What the five batch commands share: every input of the command line and
// the list file resolved (local files uploaded by a pool of workers) before
// the batch is sent as one request.

#include "internal/cli/batch/submit.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include <fmt/format.h>

#include "internal/cli/contract.hpp"
#include "internal/cli/flag_values.hpp"
#include "internal/cli/inputs.hpp"
#include "internal/cli/render.hpp"
#include "internal/korvelx/api_error.hpp"
#include "internal/korvelx/inputs.hpp"
#include "internal/korvelx/pool.hpp"
#include "sdk/core/http.hpp"
#include "sdk/text.hpp"

namespace cli {
namespace {

using korvel::Result;

// Reads the list a chunk at a time from `file`, and stops at the first input
// past `room` (true then): an endless list (`yes | korvel ... --files-from -`)
// is refused without being read whole.
Result<bool> splitListLines(const korvel::Context& context, InputFile& file, std::size_t room,
                            std::vector<std::string>& inputs) {
  std::string line;
  // The total at which the list is still accepted. With 2 inputs already there and room for 3,
  // most is 5 and the sixth input makes finish return true. With no room left, blank lines still
  // pass and the first real line stops the reading.
  const std::size_t most = inputs.size() + room;
  // Ends one line: drops a single trailing carriage return, so lists with Windows line ends work,
  // and skips empty lines. "a.pdf\r\n\nb.pdf" gives a.pdf and b.pdf. Spaces are kept as part of
  // the input.
  auto finish = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) inputs.push_back(line);
    line.clear();
    return inputs.size() > most;
  };
  char buffer[16384];
  for (;;) {
    KORVEL_TRY(std::size_t size, file.read(context, buffer, sizeof buffer));
    if (size == 0) break;
    // line lives outside the read loop, so an input split between two chunks is put together
    // again.
    for (std::size_t i = 0; i < size; ++i) {
      if (buffer[i] == '\n') {
        if (finish()) return true;
        continue;
      }
      line.push_back(buffer[i]);
      // Bounds the memory for a stream that never sends a newline, which the limit on inputs alone
      // would not stop. A line of exactly kMaxListLineBytes is already refused.
      if (line.size() >= kMaxListLineBytes) {
        return korvel::Fail(
            fmt::format("line {} is too long ({} bytes or more)", inputs.size() + 1, kMaxListLineBytes));
      }
    }
  }
  // The last line may lack a newline; without this call its input would be lost.
  return finish();
}

// A folder or an unreadable file is reported instead of looking like an empty
// list; a pipe (<(ls)) and a FIFO work too.
Result<bool> readListFile(const korvel::Context& context, const std::string& files_from, std::istream* in,
                          std::size_t room, std::vector<std::string>& inputs) {
  KORVEL_TRY(InputFile file, InputFile::open(files_from, in));
  return splitListLines(context, file, room, inputs);
}

// The uploads of the local inputs (their indexes in `uploads`) into `refs`.
Result<void> uploadLocalInputs(const korvel::Context& context, const App& app, const korvel::client::Client& client,
                               const std::vector<korvelx::ResolvedInput>& resolved,
                               const std::vector<std::size_t>& uploads, std::vector<korvelx::FileRef>& refs,
                               std::int64_t workers, const std::string& password);

}  // namespace

// Arguments come first, then the lines of the list, in order and with duplicates kept. Later steps
// rely on that order when they match references to inputs.
Result<std::vector<std::string>> collectBatchInputs(const korvel::Context& context,
                                                    const std::vector<std::string>& args, const std::string& files_from,
                                                    std::istream* in) {
  std::vector<std::string> inputs = args;
  bool cut = false;
  // The size check also protects the unsigned subtraction below, which would wrap to a huge room
  // if the arguments alone were over the limit. In that case the list is not opened at all.
  if (!files_from.empty() && inputs.size() <= kMaxBatchInputs) {
    auto read = readListFile(context, files_from, in, kMaxBatchInputs - inputs.size(), inputs);
    if (!read) return korvel::Fail(korvel::Error::Prefix("read --files-from", read.error()));
    // True when reading stopped past the limit; the count is then a lower bound, and the message
    // below adds "or more" to it.
    cut = *read;
  }
  if (inputs.empty()) {
    return korvel::Fail("no inputs provided (pass file paths/URLs/file_ids as args, or use --files-from)");
  }
  if (inputs.size() > kMaxBatchInputs) {
    return korvel::Fail(fmt::format("too many inputs ({}{}); maximum is {} per batch", inputs.size(),
                                    cut ? " or more" : "", kMaxBatchInputs));
  }
  return inputs;
}

// An empty first means that no reader has been found yet, so the names passed in must not be
// empty. With --files-from and --patch both "-", the first is remembered and the second gives the
// error; files and unset flags are passed over.
Result<void> checkOneStdinReader(const std::vector<std::pair<std::string_view, std::string>>& flags) {
  std::string_view first;
  for (const auto& [name, value] : flags) {
    if (value != "-") continue;
    if (first.empty()) {
      first = name;
      continue;
    }
    return korvel::Fail(fmt::format(
        "{} and {} both read standard input (-); only one flag can read it, so give the other a file", first, name));
  }
  return {};
}

// Returns one reference per input, at the same index. For a URL, a.pdf, a file ID and b.pdf,
// uploads becomes {1, 3}: the loop below fills refs 0 and 2, and uploadLocalInputs fills 1 and 3.
Result<std::vector<korvelx::FileRef>> uploadAllOrResolveWithConcurrency(const korvel::Context& context, const App& app,
                                                                        const korvel::client::Client& client,
                                                                        const std::vector<std::string>& inputs,
                                                                        std::int64_t workers,
                                                                        const std::string& password) {
  // Every input is checked before any upload: a typo on the last line must
  // not leave the uploads of the lines before it behind.
  std::vector<korvelx::ResolvedInput> resolved;
  resolved.reserve(inputs.size());
  std::vector<std::size_t> uploads;
  for (const std::string& input : inputs) {
    KORVEL_TRY(korvelx::ResolvedInput one, resolveLocally(input, password));
    if (!one.LocalPath.empty()) {
      KORVEL_TRY(korvelx::CheckUploadable(one.LocalPath));
      // Has to run before the push_back onto resolved, while its size is still the index this
      // input is about to get.
      uploads.push_back(resolved.size());
    }
    resolved.push_back(std::move(one));
  }
  // Sized in full beforehand, because the workers assign to elements by index and the vector must
  // not grow under them.
  std::vector<korvelx::FileRef> refs(inputs.size());
  for (std::size_t index = 0; index < resolved.size(); ++index) {
    if (resolved[index].LocalPath.empty()) {
      // No HTTP client is needed, as these inputs have no local file to send. They go before the
      // uploads, so that one failing here leaves nothing stored.
      KORVEL_TRY(refs[index], uploadResolved(context, app, client, resolved[index], password, nullptr));
    }
  }
  if (uploads.empty()) return refs;
  auto uploaded = uploadLocalInputs(context, app, client, resolved, uploads, refs, workers, password);
  // An upload cut off mid-way may still have been stored by the service,
  // beside those reported done: the user needs to find them. The one upload
  // the service answered with an error stored nothing.
  if (!uploaded && !(uploads.size() == 1 && korvelx::AsAPIError(uploaded.error()))) {
    printStatus(app,
                "note: uploads under way when the batch stopped may be stored; list them with 'korvel files "
                "list'\n");
  }
  if (!uploaded) return korvel::Fail(uploaded.error());
  return refs;
}

namespace {

// nth counts through uploads, not through the inputs; uploads[nth] gives the place in both
// resolved and refs. Each index occurs once, so concurrent workers write to different elements and
// refs needs no lock.
Result<void> uploadLocalInputs(const korvel::Context& context, const App& app, const korvel::client::Client& client,
                               const std::vector<korvelx::ResolvedInput>& resolved,
                               const std::vector<std::size_t>& uploads, std::vector<korvelx::FileRef>& refs,
                               std::int64_t workers, const std::string& password) {
  // One HTTP client for every upload, so that connections are reused.
  std::shared_ptr<korvel::core::HTTPClient> upload_http = korvel::core::NewHTTPClient({});
  auto upload = [&](const korvel::Context& upload_context, std::size_t nth) -> Result<void> {
    std::size_t index = uploads[nth];
    KORVEL_TRY(refs[index], uploadResolved(upload_context, app, client, resolved[index], password, upload_http));
    return {};
  };
  std::size_t worker_count = workers <= 0 ? kDefaultUploadWorkers : static_cast<std::size_t>(workers);
  // No more workers than files: 8 requested for 3 uploads gives 3, and a single file takes the
  // plain loop below.
  worker_count = std::min(worker_count, uploads.size());
  if (worker_count <= 1) {
    for (std::size_t nth = 0; nth < uploads.size(); ++nth) {
      // Checked between files so that a cancelled command starts no further upload.
      if (auto ended = context.Err()) return korvel::Fail(*ended);
      KORVEL_TRY(upload(context, nth));
    }
    return {};
  }
  return korvelx::ForEachIndexConcurrently(context, uploads.size(), worker_count, upload);
}

}  // namespace

// Collects the inputs, builds the metadata, makes the client and uploads, in that order, so the
// steps that can fail on the command line alone come before those that leave something on the
// service.
Result<batchSubmitPrep> prepBatchSubmitArgs(const korvel::Context& context, App& app,
                                            const std::vector<std::string>& args, const std::string& files_from,
                                            std::int64_t workers, const std::string& password,
                                            const std::vector<std::string>& metadata,
                                            const std::vector<std::string>& tags) {
  KORVEL_TRY(std::vector<std::string> inputs, collectBatchInputs(context, args, files_from, app.IO.In));
  // Checked before the uploads, which a bad entry would otherwise leave behind.
  metaFlags meta{metadata, tags};
  KORVEL_TRY(std::optional<korvel::ValueMap> map, meta.build());
  KORVEL_TRY(korvel::client::Client client, app.NewClient());
  KORVEL_TRY(std::vector<korvelx::FileRef> refs,
             uploadAllOrResolveWithConcurrency(context, app, client, inputs, workers, password));
  // The client is moved out only now that the uploads, which borrow it, are done; the caller
  // creates the batch with it.
  return batchSubmitPrep{std::move(client), std::move(refs), std::move(map)};
}

// Passes on just the flags that concern inputs, uploads and metadata. The processor, patch and
// priority stay with the caller, which puts them into the request.
Result<batchSubmitPrep> prepBatchSubmit(const korvel::Context& context, App& app, const std::vector<std::string>& args,
                                        const batchFlags& flags) {
  return prepBatchSubmitArgs(context, app, args, flags.FilesFrom, flags.UploadConcurrency, flags.Password,
                             flags.Meta.metadata, flags.Meta.tags);
}

// For bpr_abc123 this gives "batch bpr_abc123" and the command "korvel batches get bpr_abc123".
Created createdBatch(const std::string& batch_id) {
  return {"batch " + batch_id, "korvel batches get " + batch_id, ""};
}

Result<void> submitError(const korvel::Error& error, std::string_view kind, std::string_view using_id) {
  return korvel::Fail(createFailed("submit batch", "the batch", runsListLook(kind, using_id), error));
}

// Callers add their texts, flags and handler to what is returned. Any number of arguments is
// accepted, even none, because the inputs may all come from --files-from; collectBatchInputs
// refuses the case where neither gives one.
CommandDoc batchDocBase(std::string summary) {
  CommandDoc doc;
  doc.Use = "batch <input>...";
  doc.Summary = std::move(summary);
  doc.Output = {"pretty", "pretty"};
  doc.Prints = printsBatch();
  doc.Args = cmdtree::ArbitraryArgs();
  return doc;
}

// Binds the flags to this object's members by address, so it must neither move nor die before the
// handler has run; processorBatchDoc holds it in a shared pointer for that. Without with_patch the
// flag does not exist and Patch stays empty.
void batchFlags::attach(cmdtree::Command& command, std::string_view reference_flag, bool with_patch) {
  auto& flags = command.Flags();
  flags.String(&Using, std::string(reference_flag), 0, "", fmt::format("{} ID (required)", reference_flag))
      .MarkRequired();
  flags.String(&Version, "version", 0, "", "Processor version (latest, draft, or specific)");
  if (with_patch) {
    flags.String(&Patch, "patch", 0, "",
                 "Per-run patch merged onto the --using processor's saved config (applied to every input). Source: "
                 "inline JSON, path, file:// URI, or '-' for stdin.");
  }
  flags.Int64(&Priority, "priority", 0, 0, "Priority 0-100 (lower = higher priority); 0 = default");
  flags.String(&FilesFrom, "files-from", 0, "", "Path to a file with one input path/URL/id per line (- for stdin)");
  flags.String(&Password, "password", 0, "",
               "Password for password-protected PDFs (URL inputs only; all inputs must be URLs)");
  flags.Int64(&UploadConcurrency, "upload-concurrency", 0, kDefaultUploadWorkers,
              "Concurrent uploads when local file paths are passed");
  Meta.attach(command);
}

}  // namespace cli
