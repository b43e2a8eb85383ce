// The five batch commands: every input of the command line and the list file
// resolved (local files uploaded by a pool of workers) and sent as one batch.

#include "internal/cli/batch/submit.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include <fmt/format.h>

#include "internal/cli/batch/batch.hpp"
#include "internal/cli/flag_values.hpp"
#include "internal/cli/inputs.hpp"
#include "internal/cli/json_sources.hpp"
#include "internal/cli/parse_options.hpp"
#include "internal/cli/processor_reference.hpp"
#include "internal/cli/render.hpp"
#include "internal/cli/views.hpp"
#include "internal/korvelx/api_error.hpp"
#include "internal/korvelx/classify_run_kind.hpp"
#include "internal/korvelx/extract_run_kind.hpp"
#include "internal/korvelx/inputs.hpp"
#include "internal/korvelx/parse_run_kind.hpp"
#include "internal/korvelx/pool.hpp"
#include "internal/korvelx/run_calls.hpp"
#include "internal/korvelx/split_run_kind.hpp"
#include "internal/korvelx/workflow_run_kind.hpp"
#include "sdk/batch_runs.hpp"
#include "sdk/core/http.hpp"
#include "sdk/files.hpp"
#include "sdk/parse_config.hpp"
#include "sdk/text.hpp"
#include "sdk/workflow_runs.hpp"
#include "sdk/workflows.hpp"

namespace cli {
namespace {

using korvel::Result;

// Reads the list a chunk at a time from `file`, and stops at the first input
// past `room` (true then): an endless list (`yes | korvel ... --files-from -`)
// is refused without being read whole.
Result<bool> splitListLines(const korvel::Context& context, inputFile& file, std::size_t room,
                            std::vector<std::string>& inputs) {
  std::string line;
  const std::size_t most = inputs.size() + room;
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
    for (std::size_t i = 0; i < size; ++i) {
      if (buffer[i] == '\n') {
        if (finish()) return true;
        continue;
      }
      line.push_back(buffer[i]);
      if (line.size() >= kMaxListLineBytes) {
        return korvel::Fail(
            fmt::format("line {} is too long ({} bytes or more)", inputs.size() + 1, kMaxListLineBytes));
      }
    }
  }
  return finish();
}

// A folder or an unreadable file is reported instead of looking like an empty
// list; a pipe (<(ls)) and a FIFO work too.
Result<bool> readListFile(const korvel::Context& context, const std::string& files_from, std::istream* in,
                          std::size_t room, std::vector<std::string>& inputs) {
  KORVEL_TRY(inputFile file, inputFile::open(files_from, in));
  return splitListLines(context, file, room, inputs);
}

// One item per reference, each with the file converted and the shared metadata.
template <class Item, class BuildFile>
Result<std::vector<Item>> buildItems(const std::vector<korvelx::FileRef>& refs,
                                     const std::optional<korvel::ValueMap>& metadata, BuildFile build_file) {
  std::vector<Item> items;
  items.reserve(refs.size());
  for (const korvelx::FileRef& ref : refs) {
    Item item;
    KORVEL_TRY(item.File, build_file(ref));
    item.Metadata = metadata;
    items.push_back(std::move(item));
  }
  return items;
}

Created createdBatch(const std::string& batch_id) {
  return {"batch " + batch_id, "korvel batches get " + batch_id, ""};
}

// The batch's runs are what shows whether a batch was made.
Result<void> submitError(const korvel::Error& error, std::string_view kind, std::string_view using_id = {}) {
  return korvel::Fail(createFailed("submit batch", "the batch", runsListLook(kind, using_id), error));
}

// A processor batch (extract, classify, split): the request records, the
// processor's member and the file conversion come from the kind's row of the
// run-kind table.
template <class Kind>
Result<void> runProcessorBatch(const korvel::Context& context, App& app, const std::vector<std::string>& args,
                               const batchFlags& flags) {
  // Everything that needs no request is checked before the first upload.
  KORVEL_TRY(checkOneStdinReader({{"--files-from", flags.FilesFrom}, {"--patch", flags.Patch}}));
  typename Kind::BatchRequest request;
  KORVEL_TRY(setProcessorReference<Kind>(context, app, flags.Using, flags.Version, flags.Patch,
                                         request.*Kind::BatchProcessor));
  KORVEL_TRY(batchSubmitPrep prep, prepBatchSubmit(context, app, args, flags));
  KORVEL_TRY(request.Inputs, buildItems<typename Kind::BatchItem>(prep.Refs, prep.Metadata, Kind::BuildBatchFile));
  request.Priority = priorityPtr(flags.Priority);
  auto batch = korvelx::EndpointOf<Kind>(prep.Client).CreateBatch(context, request);
  if (!batch) return submitError(batch.error(), Kind::Kind, flags.Using);
  return printCreated(app, createdBatch(batch->GetID()), [&] { return renderBatchSubmitted(app, *batch, context); });
}

struct parseBatchOptions {
  parseOptions Parse;
  std::string FilesFrom;
  std::string Password;
  std::int64_t Priority = 0;
  std::int64_t UploadConcurrency = kDefaultUploadWorkers;
  metaFlags Meta;
};

Result<void> runParseBatch(const korvel::Context& context, App& app, const std::vector<std::string>& args,
                           const parseBatchOptions& options) {
  KORVEL_TRY(checkOneStdinReader({{"--files-from", options.FilesFrom},
                                  {"--block-options", options.Parse.BlockOptions},
                                  {"--advanced-options", options.Parse.AdvancedOptions}}));
  KORVEL_TRY(korvel::ParseConfig config, buildParseConfig(context, options.Parse, app.IO.In));
  KORVEL_TRY(batchSubmitPrep prep, prepBatchSubmitArgs(context, app, args, options.FilesFrom, options.UploadConcurrency,
                                                       options.Password, options.Meta.metadata, options.Meta.tags));
  using Kind = korvelx::ParseRunKind;
  Kind::BatchRequest request;
  KORVEL_TRY(request.Inputs, buildItems<Kind::BatchItem>(prep.Refs, prep.Metadata, Kind::BuildBatchFile));
  request.Config = std::move(config);
  request.Priority = priorityPtr(options.Priority);
  auto batch = korvelx::EndpointOf<Kind>(prep.Client).CreateBatch(context, request);
  if (!batch) return submitError(batch.error(), Kind::Kind);
  return printCreated(app, createdBatch(batch->GetID()), [&] { return renderBatchSubmitted(app, *batch, context); });
}

struct workflowBatchOptions {
  batchFlags Flags;
  std::vector<std::string> Secrets;
};

Result<void> runWorkflowBatch(const korvel::Context& context, App& app, const std::vector<std::string>& args,
                              const workflowBatchOptions& options) {
  const batchFlags& flags = options.Flags;
  if (flags.Priority != 0) {
    return korvel::Fail("workflow batch does not accept --priority (server schema does not include it)");
  }
  KORVEL_TRY(std::optional<korvel::ValueMap> metadata, flags.Meta.build());
  if (metadata) {
    return korvel::Fail(
        "workflow batch does not accept top-level --metadata/--tag (server schema only allows per-input metadata)");
  }
  KORVEL_TRY(std::optional<korvel::ValueMap> secrets, parseSecrets(app, options.Secrets));
  KORVEL_TRY(batchSubmitPrep prep, prepBatchSubmit(context, app, args, flags));
  using Kind = korvelx::WorkflowRunKind;
  std::vector<Kind::BatchItem> items;
  items.reserve(prep.Refs.size());
  for (const korvelx::FileRef& ref : prep.Refs) {
    Kind::BatchItem item;
    KORVEL_TRY(item.File, Kind::BuildBatchFile(ref));
    item.Secrets = secrets;
    items.push_back(std::move(item));
  }
  korvel::WorkflowReference workflow;
  workflow.ID = flags.Using;
  workflow.Version = versionPtr(flags.Version);
  Kind::BatchRequest request;
  request.Workflow = std::move(workflow);
  request.Inputs = std::move(items);
  auto batch = korvelx::EndpointOf<Kind>(prep.Client).CreateBatch(context, request);
  if (!batch) return submitError(batch.error(), Kind::Kind, flags.Using);
  // The service keeps no record of a workflow batch: its runs are what can be fetched.
  const std::string id = batch->GetBatchID();
  return printCreated(app, {"batch " + id, "korvel runs list --type workflow --batch " + id, ""},
                      [&] { return renderWorkflowBatchSubmitted(app, *batch, prep.Refs.size(), context); });
}

// What the five documents share: no group, any number of inputs, the view on
// a terminal and JSON in a pipe, no wait.
CommandDoc batchDocBase(std::string summary) {
  CommandDoc doc;
  doc.Use = "batch <input>...";
  doc.Summary = std::move(summary);
  doc.Output = {"pretty", "json"};
  doc.Prints = printsBatch();
  doc.Args = cmdtree::ArbitraryArgs();
  return doc;
}

// Said in every submit document: the view is for people, scripts take --output or --jq.
const char* const kStructuredNote =
    "\n\nWith --output or --jq the submitted batch is printed as a record (JSON\nunless --output names another "
    "mode), filtered by --jq, instead of the view.";

template <class Kind>
CommandDoc processorBatchDoc(App& app, CommandDoc doc) {
  auto flags = std::make_shared<batchFlags>();
  doc.Details += kStructuredNote;
  doc.Configure = [flags](cmdtree::Command& command) { flags->attach(command, "using", true); };
  doc.RunE = [&app, flags](cmdtree::Command& command, const cmdtree::Args& args) {
    return runProcessorBatch<Kind>(command.Context(), app, args, *flags);
  };
  return doc;
}

const std::vector<std::string> kBatchGotchas = {
    "Maximum 1,000 inputs per batch.",
    "--metadata and --tag apply to every input identically; per-item metadata is not supported.",
    "Batch submission returns immediately; use 'korvel batches watch <id>' to follow progress."};

// The uploads of the local inputs (their indexes in `uploads`) into `refs`.
Result<void> uploadLocalInputs(const korvel::Context& context, const App& app, const korvel::client::Client& client,
                               const std::vector<korvelx::ResolvedInput>& resolved,
                               const std::vector<std::size_t>& uploads, std::vector<korvelx::FileRef>& refs,
                               std::int64_t workers, const std::string& password);

}  // namespace

Result<std::vector<std::string>> collectBatchInputs(const korvel::Context& context,
                                                    const std::vector<std::string>& args, const std::string& files_from,
                                                    std::istream* in) {
  std::vector<std::string> inputs = args;
  bool cut = false;
  if (!files_from.empty() && inputs.size() <= kMaxBatchInputs) {
    auto read = readListFile(context, files_from, in, kMaxBatchInputs - inputs.size(), inputs);
    if (!read) return korvel::Fail(korvel::Error::Prefix("read --files-from", read.error()));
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
      uploads.push_back(resolved.size());
    }
    resolved.push_back(std::move(one));
  }
  std::vector<korvelx::FileRef> refs(inputs.size());
  for (std::size_t index = 0; index < resolved.size(); ++index) {
    if (resolved[index].LocalPath.empty()) {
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
  worker_count = std::min(worker_count, uploads.size());
  if (worker_count <= 1) {
    for (std::size_t nth = 0; nth < uploads.size(); ++nth) {
      if (auto ended = context.Err()) return korvel::Fail(*ended);
      KORVEL_TRY(upload(context, nth));
    }
    return {};
  }
  return korvelx::ForEachIndexConcurrently(context, uploads.size(), worker_count, upload);
}

}  // namespace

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
  return batchSubmitPrep{std::move(client), std::move(refs), std::move(map)};
}

Result<batchSubmitPrep> prepBatchSubmit(const korvel::Context& context, App& app, const std::vector<std::string>& args,
                                        const batchFlags& flags) {
  return prepBatchSubmitArgs(context, app, args, flags.FilesFrom, flags.UploadConcurrency, flags.Password,
                             flags.Meta.metadata, flags.Meta.tags);
}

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

CommandDoc newExtractBatchDoc(App& app) {
  CommandDoc doc = batchDocBase("Run extraction on up to 1,000 files in one batch");
  doc.Triggers = {"extract from many documents at once", "bulk extract a folder of pdfs", "submit an extract batch run",
                  "process up to 1000 files in one extract batch"};
  doc.WhenToUse = dedent(R"(
      Use when you have many inputs to extract against the same extractor and
      want a single batch run to track. Prefer single-document 'extract' for
      one-off requests; prefer 'run batch' if you need a multi-step workflow.
  )");
  doc.Details = dedent(R"(
      Per-input metadata may be attached via --metadata/--tag (applied to
      every input identically); the server schema does not accept top-level
      metadata for processor batches. After submission, the command prints the
      batch ID and a hint for following progress.

      Track progress with `korvel batches watch <id>` or list contained
      runs with `korvel runs list --type extract --batch <id>`.
  )");
  doc.Examples = {{"From positional args", "korvel extract batch invoice1.pdf invoice2.pdf --using ex_abc", ""},
                  {"From a list file", "korvel extract batch --files-from list.txt --using ex_abc", ""},
                  {"From stdin", "ls *.pdf | korvel extract batch --files-from - --using ex_abc", ""}};
  doc.Gotchas = {"Maximum 1,000 inputs per batch; submit multiple batches for larger sets.", kBatchGotchas[1],
                 kBatchGotchas[2]};
  doc.SeeAlso = {"extract", "batches watch", "batches get", "runs list"};
  return processorBatchDoc<korvelx::ExtractRunKind>(app, std::move(doc));
}

CommandDoc newClassifyBatchDoc(App& app) {
  CommandDoc doc = batchDocBase("Run classification on up to 1,000 files in one batch");
  doc.Triggers = {"classify many documents at once", "bulk label a folder of pdfs", "submit a classify batch run",
                  "classify up to 1000 files in one batch"};
  doc.WhenToUse = dedent(R"(
      Use when you have many inputs to classify against the same classifier
      and want a single batch run to track. Prefer single-document 'classify'
      for one-off requests.
  )");
  doc.Details = dedent(R"(
      Per-input metadata is set via --metadata/--tag and applied to every input
      identically; the server schema does not accept top-level metadata for
      processor batches. After submission, the command prints the batch ID and a
      hint for following progress.

      Track progress with `korvel batches watch <id>` or list contained
      runs with `korvel runs list --type classify --batch <id>`.
  )");
  doc.Examples = {{"From positional args", "korvel classify batch invoice1.pdf invoice2.pdf --using cl_abc", ""},
                  {"From a list file", "korvel classify batch --files-from list.txt --using cl_abc", ""},
                  {"From stdin", "ls *.pdf | korvel classify batch --files-from - --using cl_abc", ""}};
  doc.Gotchas = kBatchGotchas;
  doc.SeeAlso = {"classify", "batches watch", "batches get", "runs list"};
  return processorBatchDoc<korvelx::ClassifyRunKind>(app, std::move(doc));
}

CommandDoc newSplitBatchDoc(App& app) {
  CommandDoc doc = batchDocBase("Run splitting on up to 1,000 files in one batch");
  doc.Triggers = {"split many multi-document pdfs at once", "bulk split a folder of bundles",
                  "submit a split batch run", "split up to 1000 files in one batch"};
  doc.WhenToUse = dedent(R"(
      Use when you have many bundle PDFs to split against the same splitter and
      want a single batch run to track. Prefer single-document 'split' for
      one-off requests.
  )");
  doc.Details = dedent(R"(
      Per-input metadata is set via --metadata/--tag and applied to every input
      identically; the server schema does not accept top-level metadata for
      processor batches.

      Track progress with `korvel batches watch <id>` or list contained
      runs with `korvel runs list --type split --batch <id>`.
  )");
  doc.Examples = {{"From positional args", "korvel split batch bundle1.pdf bundle2.pdf --using spl_abc", ""},
                  {"From a list file", "korvel split batch --files-from list.txt --using spl_abc", ""}};
  doc.Gotchas = kBatchGotchas;
  doc.SeeAlso = {"split", "batches watch", "batches get", "runs list"};
  return processorBatchDoc<korvelx::SplitRunKind>(app, std::move(doc));
}

CommandDoc newParseBatchDoc(App& app) {
  auto options = std::make_shared<parseBatchOptions>();
  CommandDoc doc = batchDocBase("Parse up to 1,000 files in one batch");
  doc.Triggers = {"parse many documents at once", "bulk convert pdfs to markdown", "submit a parse batch run",
                  "parse up to 1000 files in one batch"};
  doc.WhenToUse = dedent(R"(
      Use when you have many inputs to parse and want a single batch run to
      track. Prefer single-document 'parse' for one-off requests.
  )");
  doc.Details = dedent(R"(
      Unlike processor batches (extract/classify/split), parse batches do not
      take a processor reference; the engine is selected via --engine and
      --engine-version. Per-input metadata is set via --metadata/--tag.

      The same parse tuning as single 'parse' applies to every input:
      --chunk-strategy/--chunk-min-chars/--chunk-max-chars, plus --block-options
      and --advanced-options (see 'korvel parse --help' for the JSON field
      catalogs). --password applies to URL inputs only.

      Track progress with `korvel batches watch <id>` or list contained
      runs with `korvel runs list --type parse --batch <id>`.
  )") + kStructuredNote;
  doc.Examples = {
      {"From positional args", "korvel parse batch file_a file_b", ""},
      {"Specific engine", "korvel parse batch --engine parse_performance --engine-version 1.0.1 file_a file_b", ""},
      {"Spatial target from list", "korvel parse batch --target spatial --files-from list.txt", ""}};
  doc.Gotchas = {"Maximum 1,000 inputs per batch.",
                 "No processor reference is required; engine is selected via --engine/--engine-version.",
                 "Parse runs cannot be cancelled once submitted."};
  doc.SeeAlso = {"parse", "batches watch", "batches get", "runs list"};
  doc.Configure = [options](cmdtree::Command& command) {
    auto& flags = command.Flags();
    parseOptions& parse = options->Parse;
    flags.String(&options->FilesFrom, "files-from", 0, "", "Path to a file with one input per line (- for stdin)");
    flags.String(&parse.Target, "target", 0, "markdown", "Parse target: markdown or spatial");
    flags.String(&parse.Engine, "engine", 0, "", "Engine: parse_performance or parse_light (default: server default)");
    flags.String(&parse.EngineVersion, "engine-version", 0, "", "Engine version (e.g. latest, 1.0.1, 2.0.0-beta)");
    flags.String(&parse.ChunkStrategy, "chunk-strategy", 0, "",
                 "Chunking strategy: page|document|section (none omits chunkingStrategy)");
    flags.Int64(&parse.ChunkMinChars, "chunk-min-chars", 0, 0, "Minimum characters per chunk (server default if 0)");
    flags.Int64(&parse.ChunkMaxChars, "chunk-max-chars", 0, 0, "Maximum characters per chunk (server default if 0)");
    flags.String(&parse.BlockOptions, "block-options", 0, "",
                 "blockOptions for fine-grained block detection (figures/tables/text/barcodes/keyValue/formulas). "
                 "Source: inline JSON, path, file:// URI, or '-' for stdin.");
    flags.String(&parse.AdvancedOptions, "advanced-options", 0, "",
                 "advancedOptions for parse tuning (returnOcr, pageRanges, etc.). Source: inline JSON, path, file:// "
                 "URI, or '-' for stdin.");
    flags.String(&options->Password, "password", 0, "",
                 "Password for password-protected PDFs (URL inputs only; all inputs must be URLs)");
    flags.Int64(&options->Priority, "priority", 0, 0, "Priority 0-100 (lower = higher priority); 0 = default");
    flags.Int64(&options->UploadConcurrency, "upload-concurrency", 0, kDefaultUploadWorkers,
                "Concurrent uploads when local file paths are passed");
    options->Meta.attach(command);
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    return runParseBatch(command.Context(), app, args, *options);
  };
  return doc;
}

CommandDoc newWorkflowBatchDoc(App& app) {
  auto options = std::make_shared<workflowBatchOptions>();
  CommandDoc doc = batchDocBase("Run a workflow on up to 1,000 files in one batch");
  doc.Prints = printsBatch().IdentifiedBy(".batchId");
  doc.Triggers = {"start a workflow run on many documents", "bulk submit a workflow batch",
                  "run a korvel workflow on a folder of files", "trigger up to 1000 workflow runs at once"};
  doc.WhenToUse = dedent(R"(
      Use when you have many inputs to feed through the same workflow and want
      to fan them out as a single batch. Prefer single-input 'run' for one-off
      runs.
  )");
  doc.Details = dedent(R"(
      Workflow batches return only a batch_id; unlike processor batches there
      is no GET /batch_runs/{id} endpoint for workflow batches and
      'korvel batches watch' will not work on them. Track progress with:

          korvel runs list --type workflow --batch <batch-id>
  )") + kStructuredNote;
  doc.Examples = {{"From positional args", "korvel run batch doc1.pdf doc2.pdf --using workflow_abc", ""},
                  {"From a list file", "korvel run batch --files-from inputs.txt --using workflow_abc", ""}};
  doc.Gotchas = {"Workflow batch does not accept --priority (server schema omits it).",
                 "Workflow batch does not accept top-level --metadata/--tag (only per-input metadata is allowed; the "
                 "CLI rejects top-level use).",
                 "'korvel batches watch' does not work on workflow batches; use 'korvel runs list --type workflow "
                 "--batch <id>' to follow progress."};
  doc.SeeAlso = {"run", "runs list"};
  doc.Configure = [options](cmdtree::Command& command) {
    options->Flags.attach(command, "using", false);
    command.Flags().StringArray(&options->Secrets, "secret", 0, {},
                                "key=value secret available to step actions, applied to every input (repeatable)");
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    return runWorkflowBatch(command.Context(), app, args, *options);
  };
  return doc;
}

}  // namespace cli
