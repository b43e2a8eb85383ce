// `korvel files ...` and `korvel download`: stored files and the file
// artifacts of runs, fetched through their short-lived links.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <set>

#include <fmt/format.h>

#include "internal/cli/files.hpp"
#include "internal/cli/inputs.hpp"
#include "internal/cli/palette.hpp"
#include "internal/cli/render.hpp"
#include "internal/cli/root.hpp"
#include "internal/korvelx/files.hpp"
#include "sdk/client/client.hpp"

namespace cli {
namespace {

using korvel::Result;

// Removes the temporary file unless it was moved into place.
class TempFileGuard {
 public:
  // The guard keeps its own copy of the path, so it has to be built after mkstemp has filled in
  // the final name. Built earlier, it would hold the unexpanded template and unlink nothing
  // useful.
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  // Runs on each way out of the owning scope, so the early error returns in writeFileFromKorvel
  // need no cleanup of their own. The result of unlink is ignored because a destructor has no way
  // to report it.
  ~TempFileGuard() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  // A copy would hold the same path and unlink it a second time, possibly after the original had
  // been released and the name reused.
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  // An empty path is the "nothing to remove" state the destructor tests for. Call it once the
  // rename has succeeded, not before.
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

// Takes the code by value so that callers read errno at the point of failure, before another
// library call can overwrite it.
korvel::Error systemError(int code) { return korvel::Error(std::strerror(code)); }

// Adapts a stream to the chunk callback that DownloadFile takes. The stream is captured by
// reference and must outlive the returned writer.
korvelx::Writer streamWriter(std::ostream& out) {
  return [&out](std::string_view chunk) -> Result<void> {
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // The stream state is checked after each chunk, so a closed pipe or a full disk comes back as
    // an error Result from that chunk.
    if (!out) return korvel::Fail("write to standard output failed");
    return {};
  };
}

// Sends the file's bytes to app.IO.Out with no status line, so a pipe receives the content alone.
// Nothing is buffered into a temporary file here, which means that a download failing halfway has
// already emitted its first chunks.
Result<void> streamToStdout(const korvel::Context& context, const App& app, const korvel::client::Client& client,
                            const std::string& file_id) {
  auto written = korvelx::DownloadFile(context, client, file_id, streamWriter(*app.IO.Out));
  if (!written) return korvel::Fail(written.error());
  // Pushes out what the stream still buffers, since the byte count from DownloadFile covers chunks
  // handed to the writer and not what has left the buffer.
  app.IO.Out->flush();
  return {};
}

// The name for a download: the stored name reduced to one plain file name,
// else the fallback.
std::string downloadName(const std::string& stored, const std::string& fallback) {
  // safeFileName signals an unusable name with an empty string, and that is what selects the
  // fallback. For example "reports/q1.pdf" gives "q1.pdf", while ".." gives the fallback.
  std::string name = safeFileName(stored);
  return name.empty() ? fallback : name;
}

// The directory joined with a file name, cleaned: "." and repeated slashes
// drop out, so the current directory gives the bare name.
std::string joinPath(const std::string& directory, const std::string& name) {
  // The path operator lets an absolute right-hand side replace the directory altogether, so name
  // has to be a bare file name, as safeFileName produces. With "out/" and "a.pdf" the result is
  // "out/a.pdf".
  return (std::filesystem::path(directory) / name).lexically_normal().string();
}

// Costs one metadata request, so callers ask for it just when the user gave no explicit target.
// The name is returned as stored and has to pass through downloadName before it is used as a path.
Result<std::string> storedName(const korvel::Context& context, const korvel::client::Client& client,
                               const std::string& file_id) {
  auto file = client.Files.Retrieve(context, file_id, korvel::FilesRetrieveRequest{});
  if (!file) return korvel::Fail(file.error());
  return file->GetName();
}

// Creates missing parents too, and a directory that already exists counts as success. The
// error_code overload reports failure through the variable instead of throwing, which lets it
// become a Result.
Result<void> makeDirectory(const std::string& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) return korvel::Fail(fmt::format("mkdir {}: {}", directory, error.message()));
  return {};
}

// The client is built when the command runs and not when its doc is built, so a client failure
// surfaces here as an ordinary command error. The uploaded file's metadata is then rendered, with
// "json" as the default format.
Result<void> runFilesUpload(const korvel::Context& context, App& app, const std::string& path, bool convert_to_pdf,
                            const std::string& password) {
  auto client = app.NewClient();
  if (!client) return korvel::Fail(client.error());
  auto file = korvelx::UploadFileWithOptions(context, *client, path, convert_to_pdf, password);
  if (!file) return korvel::Fail(korvel::Error::Prefix("upload", file.error()));
  return renderWithDefault(app, *file, "json", context);
}

Result<void> runFilesGet(const korvel::Context& context, App& app, const std::string& id, bool raw_text,
                         bool markdown, bool html) {
  auto client = app.NewClient();
  if (!client) return korvel::Fail(client.error());
  korvel::FilesRetrieveRequest request;
  // Each content field is assigned just when its flag was given. Otherwise it stays at the
  // request's default rather than being set to false, and the three flags can be combined freely.
  if (raw_text) request.RawText = true;
  if (markdown) request.Markdown = true;
  if (html) request.HTML = true;
  auto file = client->Files.Retrieve(context, id, request);
  if (!file) return korvel::Fail(file.error());
  return renderWithDefault(app, *file, "json", context);
}

// Filled by the flag parser through the addresses bound in newFilesListDoc and read later by
// runFilesList, so one instance must be shared by both.
struct FilesListFlags {
  std::string NameContains;
  output::PagingFlags Paging;
};

Result<void> runFilesList(const cmdtree::Command& command, App& app, const FilesListFlags& flags) {
  auto client = app.NewClient();
  if (!client) return korvel::Fail(client.error());
  // One request object serves all pages. The filter and sort are set once here, and the fetch
  // callback below changes just the page size and token, which keeps the query identical from page
  // to page.
  korvel::FilesListRequest request;
  if (!flags.NameContains.empty()) request.NameContains = flags.NameContains;
  // Parsed before the first list call, so a bad --sort value fails without fetching a page.
  auto sort = output::parseEnumFlag("--sort", flags.Paging.Sort, korvel::NewSortDirFromString);
  if (!sort) return korvel::Fail(sort.error());
  request.SortDir = *sort;
  const korvel::Context& context = command.Context();
  // Captures the client, request and context by reference, so the callback is valid just while
  // this function is running. It must not be stored beyond the runList call.
  auto fetch = [&](const output::PageQuery& query) -> Result<output::FetchedPage> {
    request.MaxPageSize = query.MaxPageSize;
    // An empty token stands for the first page and is passed on as an absent value, not as an
    // empty string. Assigning on each call also clears the token left by the previous page.
    request.NextPageToken = query.PageToken.empty() ? std::nullopt : std::optional(query.PageToken);
    auto page = client->Files.List(context, request);
    if (!page) return korvel::Fail(page.error());
    std::vector<output::Row> rows;
    for (const korvel::FileSummary& file : page->GetData()) {
      // The cells must follow the column order given to runList below: id, name, type, created.
      // The type is optional and becomes an empty cell, so the row keeps its four columns.
      rows.push_back({file.GetID(), output::truncate(file.GetName()),
                      file.GetType() ? file.GetType()->String() : "", output::relTime(file.GetCreatedAt())});
    }
    // The page goes along with the rows because the rows hold shortened display text, while the
    // page still has the full values.
    return output::fetchedPage(*page, std::move(rows));
  };
  return runList(command, app, flags.Paging, {{"id", "name", "type", "created"}, "No files."}, fetch);
}

// Confirmation comes before the delete request and has three outcomes: an error when it cannot be
// obtained, false when the user declines, and true to go ahead.
Result<void> runFilesDelete(const korvel::Context& context, App& app, const std::string& id, bool yes) {
  auto client = app.NewClient();
  if (!client) return korvel::Fail(client.error());
  auto confirmed = confirmDeletion(
      context, app, yes, fmt::format("Delete file {}? [y/N]: ", id),
      "refusing to delete without confirmation; pass --yes to skip prompt in non-interactive contexts");
  if (!confirmed) return korvel::Fail(confirmed.error());
  // Declining is a normal outcome, so the command returns success without deleting or printing a
  // confirmation line.
  if (!*confirmed) return {};
  // The success line below goes to the error stream and is reached just when the service accepted
  // the deletion, so standard output stays empty.
  auto deleted = client->Files.Delete(context, id, korvel::FilesDeleteRequest{});
  if (!deleted) return korvel::Fail(deleted.error());
  *app.IO.ErrOut << fmt::format("{} Deleted {}\n", paletteFor(app.IO).Green("✓"), id);
  return {};
}

// Picks one of three targets: "-" streams, a non-empty path is used as given, and an empty one is
// derived from the stored name. The derived name is relative and so lands in the current
// directory.
Result<void> runFilesDownload(const korvel::Context& context, App& app, const std::string& id,
                              const std::string& output_file) {
  auto client = app.NewClient();
  if (!client) return korvel::Fail(client.error());
  // Tested before the name lookup, so streaming skips the metadata request, and a literal "-" is
  // not taken as a file name.
  if (output_file == "-") return streamToStdout(context, app, *client, id);
  std::string target = output_file;
  if (target.empty()) {
    auto name = storedName(context, *client, id);
    if (!name) return korvel::Fail(name.error());
    // The fallback here is the bare file ID, without the ".bin" suffix that the artifact download
    // adds.
    target = downloadName(*name, id);
  }
  return writeFileFromKorvel(context, app, *client, id, target);
}

// Handles a source that resolved to exactly one file. With output_dir "out" and the stored name
// "a.pdf" the target is "out/a.pdf". An explicit output_file is used as it stands, and its
// directory is not created.
Result<void> downloadSingleFile(const korvel::Context& context, App& app, const korvel::client::Client& client,
                                const std::string& file_id, const std::string& output_dir,
                                const std::string& output_file) {
  if (output_file == "-") return streamToStdout(context, app, client, file_id);
  std::string target = output_file;
  if (output_file.empty()) {
    auto name = storedName(context, client, file_id);
    if (!name) return korvel::Fail(name.error());
    std::string directory = output_dir.empty() ? "." : output_dir;
    // Comes after the name lookup, so a failed lookup leaves no new directory behind. It must come
    // before writeFileFromKorvel, which creates its temporary file inside that directory.
    if (auto made = makeDirectory(directory); !made) return made;
    target = joinPath(directory, downloadName(*name, file_id + ".bin"));
  } else if (!output_dir.empty()) {
    // Both options name a destination, so the combination is refused instead of letting one
    // silently win or joining the two.
    return korvel::Fail("pass either --output-file or --output-dir, not both");
  }
  return writeFileFromKorvel(context, app, client, file_id, target);
}

// Downloads in the order of targets and stops at the first failure. Files finished before that
// stay on disk, and the error is prefixed with the ID that failed.
Result<void> downloadMultipleFiles(const korvel::Context& context, App& app, const korvel::client::Client& client,
                                   const std::vector<std::string>& targets, const std::string& output_dir) {
  std::string directory = output_dir.empty() ? "." : output_dir;
  if (auto made = makeDirectory(directory); !made) return made;
  // Holds the names handed out during this call. It knows nothing of files already on disk, so a
  // name found there is not avoided.
  std::set<std::string> used;
  for (const std::string& id : targets) {
    auto name = storedName(context, client, id);
    if (!name) return korvel::Fail(korvel::Error::Prefix("get " + id, name.error()));
    // Two files both stored as "page.pdf" are written as "page.pdf" and "page-2.pdf". Without this
    // the second rename would replace the first file.
    std::string chosen = uniqueName(downloadName(*name, id + ".bin"), used);
    // The chosen name is recorded, not the stored one. If a third file is really called
    // "page-2.pdf", it then collides with the generated name and becomes "page-2-2.pdf".
    used.insert(chosen);
    auto written = writeFileFromKorvel(context, app, client, id, joinPath(directory, chosen));
    if (!written) return korvel::Fail(korvel::Error::Prefix("download " + id, written.error()));
  }
  return {};
}

// Resolves the ID to file IDs first, then lets their number decide the path. A split run that
// yields one file is therefore treated as a single-file source and accepts --output-file.
Result<void> runDownload(const korvel::Context& context, App& app, const std::string& id,
                         const std::string& output_dir, const std::string& output_file) {
  auto client = app.NewClient();
  if (!client) return korvel::Fail(client.error());
  auto targets = resolveDownloadTargets(context, *client, id);
  if (!targets) return korvel::Fail(targets.error());
  // A split or workflow run can resolve successfully to an empty list. Rejecting that here also
  // keeps the single-file and multi-file paths below from running with nothing to fetch.
  if (targets->empty()) return korvel::Fail(fmt::format("{} produced no downloadable file artifacts", id));
  // Several files cannot share one path. The test is on a non-empty value, so "-" is refused as
  // well, which prevents several files from being run together on standard output.
  if (!output_file.empty() && targets->size() > 1) {
    return korvel::Fail(fmt::format("--output-file requires a single-file source; {} has {} (use --output-dir)", id,
                                    targets->size()));
  }
  // Calling front() relies on the size being one, as this condition checks.
  if (targets->size() == 1) return downloadSingleFile(context, app, *client, targets->front(), output_dir, output_file);
  return downloadMultipleFiles(context, app, *client, *targets, output_dir);
}

// The doc is returned before any flag is parsed, so the flag values live in a shared_ptr that
// Configure and RunE both capture. App is captured by reference and must outlive the returned doc.
// The other command builders follow the same pattern.
CommandDoc newFilesUploadDoc(App& app) {
  struct Flags {
    bool ConvertToPdf = false;
    std::string Password;
  };
  auto flags = std::make_shared<Flags>();
  CommandDoc doc;
  doc.Use = "upload <path>";
  doc.Summary = "Upload a local file and print its file_id";
  doc.Triggers = {"upload a file to korvel storage", "get a file_id for a local pdf",
                  "persist a document for use across multiple runs", "pre-upload a file before extracting"};
  doc.WhenToUse =
      "Use when you want to upload once and reference the file_id from multiple\nsubsequent runs, or when scripting "
      "against the API directly. The action\nverbs (extract, classify, parse, split, edit, run) auto-upload local "
      "paths,\nso direct upload is only required for these reuse and scripting cases.";
  doc.Details =
      "Upload a local file to Korvel's storage and return the file metadata,\nincluding the file_id used by "
      "subsequent runs.\n\n--convert-to-pdf converts an image/Office/HTML input to PDF at upload time\n(useful when "
      "downstream steps need a PDF or spatial output). --password\nunlocks a password-protected PDF on ingest so "
      "subsequent runs can read it.";
  doc.Examples = {
      {"Basic", "korvel files upload invoice.pdf", ""},
      {"ID-only output", "korvel files upload doc.pdf -o id", ""},
      {"Convert to PDF", "korvel files upload scan.png --convert-to-pdf", ""},
      {"Unlock a protected PDF", "korvel files upload locked.pdf --password marble7", ""},
      {"Capture and reuse", "FID=$(korvel files upload doc.pdf -o id) && korvel extract \"$FID\" --using ex_abc", ""},
  };
  doc.Gotchas = {"Upload size is bounded by the API; very large files may exceed limits.",
                 "Files persist until explicitly deleted; clean up in long-running pipelines.",
                 "--password here unlocks an uploaded PDF; the action verbs' --password applies only to URL inputs."};
  doc.SeeAlso = {"files list", "files get", "extract", "parse"};
  doc.Output = {"json", "json"};
  // RunE reads args[0] without a check, so this count is what makes the access valid.
  doc.Args = cmdtree::ExactArgs(1);
  // Binds the flags to addresses inside the shared struct. Parsing writes there, and RunE reads
  // the same object afterwards, so the struct must not be copied or replaced in between.
  doc.Configure = [flags](cmdtree::Command& command) {
    command.Flags().Bool(&flags->ConvertToPdf, "convert-to-pdf", 0, false,
                         "Convert an image/Office/HTML input to PDF at upload time");
    command.Flags().String(&flags->Password, "password", 0, "", "Password to unlock a password-protected PDF on upload");
  };
  // Fields are read at call time, not when the doc is built, so the action sees parsed values and
  // not the defaults.
  doc.RunE = [&app, flags](cmdtree::Command& command, const cmdtree::Args& args) {
    return runFilesUpload(command.Context(), app, args[0], flags->ConvertToPdf, flags->Password);
  };
  return doc;
}

// Uses the named FilesListFlags type instead of a local struct because runFilesList takes the
// whole set as a parameter.
CommandDoc newFilesListDoc(App& app) {
  auto flags = std::make_shared<FilesListFlags>();
  CommandDoc doc;
  doc.Use = "list";
  doc.Summary = "List uploaded files";
  doc.Triggers = {"list uploaded files in the workspace", "find a previously uploaded file id",
                  "page through stored documents", "search files by name substring"};
  doc.WhenToUse =
      "Use to discover file_ids of previously uploaded files. Filter by\n--name-contains for substring matching on the "
      "original filename. Page\nwith --page-token; avoid --all in agent contexts because it auto-paginates.";
  doc.Details =
      "By default returns the first --limit (default 20) files; advance pages by\npassing the response's "
      "nextPageToken to --page-token.\n\nPagination: pass --max N to fetch up to N total results, auto-paginating\n"
      "internally. Use --all to fetch every page when you really want everything\n(scripts only; agents should bound "
      "the fetch). Power users who want\nexplicit cursor control can use --page-token, but most callers should\nnot "
      "need to see tokens at all. The stderr hint emitted on TTYs prints\nthe exact next-page command for you when "
      "one is needed.";
  doc.Examples = {
      {"Basic", "korvel files list", ""},
      {"Filter by name", "korvel files list --name-contains invoice --limit 50", ""},
      {"Next page", "korvel files list --page-token <token-from-previous-response>", ""},
      {"Just IDs", "korvel files list -o json --jq '.data[].id'", ""},
  };
  doc.SeeAlso = {"files upload", "files get", "files delete"};
  doc.Output = {"table", "json"};
  doc.Args = cmdtree::ArbitraryArgs();
  doc.Configure = [flags](cmdtree::Command& command) {
    command.Flags().String(&flags->NameContains, "name-contains", 0, "",
                           "Filter to files whose name contains this substring");
    output::PagingHelp help;
    help.Sort = "Sort direction: asc|desc (by createdAt)";
    // Registers the paging flags on the same Paging member that runFilesList later hands to
    // runList. A separate copy would leave the user's limits and token unread.
    output::AddPagingFlags(command.Flags(), flags->Paging, help);
  };
  doc.RunE = [&app, flags](cmdtree::Command& command, const cmdtree::Args&) {
    return runFilesList(command, app, *flags);
  };
  return doc;
}

CommandDoc newFilesGetDoc(App& app) {
  struct Flags {
    bool RawText = false;
    bool Markdown = false;
    bool HTML = false;
  };
  auto flags = std::make_shared<Flags>();
  CommandDoc doc;
  doc.Use = "get <file-id>";
  doc.Summary = "Show metadata for a file (with presigned download URL)";
  doc.Triggers = {"get metadata for an uploaded file", "fetch the presigned url for a file",
                  "retrieve raw text content of a stored file", "inspect a previously uploaded document"};
  doc.WhenToUse =
      "Use to retrieve the file metadata, presigned download URL, or\noptionally raw text/markdown/html contents of a "
      "previously uploaded file.";
  doc.Details =
      "By default returns the file summary (id, name, type, presignedUrl,\nmetadata).\n\nPass --raw-text, --markdown, "
      "or --html to additionally request structured\ncontent under the response's \"contents\" field. The flags may "
      "be combined.";
  doc.Examples = {
      {"Get raw text", "korvel files get file_xK9 --raw-text", ""},
      {"Markdown and HTML", "korvel files get file_xK9 --markdown --html -o json", ""},
  };
  doc.Gotchas = {"Content flags trigger server-side processing and may take longer than the bare metadata fetch."};
  doc.SeeAlso = {"files list", "files download", "files delete"};
  doc.Output = {"json", "json"};
  doc.Args = cmdtree::ExactArgs(1);
  // The three switches are independent, so setting one does not clear another. Their values reach
  // runFilesGet in the order raw text, markdown, HTML; as all are bool, a swapped argument would
  // still compile.
  doc.Configure = [flags](cmdtree::Command& command) {
    command.Flags().Bool(&flags->RawText, "raw-text", 0, false, "Include raw text content under contents.rawText");
    command.Flags().Bool(&flags->Markdown, "markdown", 0, false,
                         "Include markdown content under contents.markdown / contents.pages[].markdown");
    command.Flags().Bool(&flags->HTML, "html", 0, false, "Include HTML content under contents.pages[].html");
  };
  doc.RunE = [&app, flags](cmdtree::Command& command, const cmdtree::Args& args) {
    return runFilesGet(command.Context(), app, args[0], flags->RawText, flags->Markdown, flags->HTML);
  };
  return doc;
}

CommandDoc newFilesDeleteDoc(App& app) {
  // A single flag needs no struct, but it still has to be on the heap: a plain local would be gone
  // by the time the parser writes to it.
  auto yes = std::make_shared<bool>(false);
  CommandDoc doc;
  doc.Use = "delete <file-id>";
  doc.Summary = "Delete an uploaded file";
  doc.Triggers = {"delete an uploaded file", "remove a previously stored document", "clean up files in korvel storage"};
  doc.WhenToUse =
      "Use to permanently remove an uploaded file from storage. Existing run\nrecords that reference the file are not "
      "affected, but the file's content\ncan no longer be retrieved via 'korvel files download'.";
  doc.Details =
      "Prompts for confirmation when stdin is a TTY; pass --yes to skip the\nprompt (required in non-interactive "
      "scripts).";
  doc.Examples = {
      {"With prompt", "korvel files delete file_xK9", ""},
      {"Skip confirmation", "korvel files delete file_xK9 --yes", ""},
  };
  doc.Gotchas = {"Deletion is permanent; the file content cannot be recovered.",
                 "Without --yes in non-TTY contexts, the command refuses to delete."};
  doc.SeeAlso = {"files list", "files get"};
  doc.Output = {"none", "none"};
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [yes](cmdtree::Command& command) {
    command.Flags().Bool(yes.get(), "yes", 'y', false, "Skip confirmation prompt");
  };
  // The flag is dereferenced when the command runs, so confirmDeletion sees whether --yes was
  // given on this command line.
  doc.RunE = [&app, yes](cmdtree::Command& command, const cmdtree::Args& args) {
    return runFilesDelete(command.Context(), app, args[0], *yes);
  };
  return doc;
}

CommandDoc newFilesDownloadDoc(App& app) {
  // Starts empty, and empty is meaningful: runFilesDownload takes it as "use the stored name".
  auto output_file = std::make_shared<std::string>();
  CommandDoc doc;
  doc.Use = "download <file-id>";
  doc.Summary = "Download a file to local disk (or stdout with -O -)";
  doc.Triggers = {"download a file from korvel storage", "fetch a previously uploaded pdf",
                  "retrieve the bytes of a stored file", "save an uploaded file to local disk"};
  doc.WhenToUse =
      "Use to retrieve the bytes of a previously uploaded file by ID. Combine\nwith -O - to stream to stdout for use "
      "in pipelines.";
  doc.Details =
      "Download a previously uploaded file via its presigned URL.\n\nBy default, writes to a file in the current "
      "directory using the file's name.\nPass --output-file <path> to choose a path, or --output-file - to stream "
      "to\nstdout.";
  doc.Examples = {
      {"Save with name", "korvel files download file_xK9 --output-file invoice.pdf", ""},
      {"Stream to pipe", "korvel files download file_xK9 -O - | wc -c", ""},
  };
  doc.Gotchas = {"Without --output-file, the command writes to the current directory using the file's stored name.",
                 "Use --output-file - to stream to stdout (no terminal heuristics)."};
  doc.SeeAlso = {"files get", "files list"};
  doc.Output = {"binary", "binary"};
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [output_file](cmdtree::Command& command) {
    command.Flags().String(output_file.get(), "output-file", 'O', "",
                           "Output path (defaults to file's name; '-' for stdout)");
  };
  doc.RunE = [&app, output_file](cmdtree::Command& command, const cmdtree::Args& args) {
    return runFilesDownload(command.Context(), app, args[0], *output_file);
  };
  return doc;
}

}  // namespace

// Reduces a name to its last path component, or returns an empty string when nothing usable is
// left. For example "C:\docs\a.pdf" gives "a.pdf", and "reports/2024/" gives "2024". Callers must
// treat the empty result as "choose another name".
std::string safeFileName(std::string_view stored) {
  // Names from the service never choose a directory, and control characters
  // would make a name that a terminal or a shell shows as something else.
  for (unsigned char c : stored) {
    // One control character rejects the whole name instead of being stripped, so the user never
    // gets a silently altered one. The loop variable is unsigned so that UTF-8 bytes from 0x80 up
    // are not negative and do not fall under the 0x20 test.
    if (c < 0x20 || c == 0x7f) return "";
  }
  std::string_view name = stored;
  // Drops a drive prefix, so "C:a.pdf", which has no separator to cut at, becomes "a.pdf". The
  // size test guards both index accesses, and the cast keeps isalpha within its defined range.
  // Trailing separators go next, as otherwise the cut below would leave an empty name.
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) name.remove_prefix(2);
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
  // Both slash kinds count on every platform, since the name may have been stored from a different
  // system than the one downloading it.
  std::size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  // Separators alone, such as "///", end up empty here. "." and ".." are names of directories and
  // could not serve as the target of a file rename.
  if (name.empty() || name == "." || name == "..") return "";
  return std::string(name);
}

// Returns the name unchanged when it is free, otherwise the first free numbered variant. It does
// not add the result to used; the caller must do that before asking again.
std::string uniqueName(const std::string& name, const std::set<std::string>& used) {
  if (!used.contains(name)) return name;
  std::size_t separator = name.find_last_of("/\\");
  std::size_t dot = name.rfind('.');
  std::string stem = name;
  std::string extension;
  // The dot counts just when it lies in the last path component. "a.b/file" has no extension and
  // gives "a.b/file-2", while "report.tar.gz" splits at its last dot and gives "report.tar-2.gz".
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  // Starts at 2 because the plain name counts as the first. The loop has no bound of its own but
  // ends because used is finite, so some number is free.
  for (int number = 2;; ++number) {
    std::string candidate = fmt::format("{}-{}{}", stem, number, extension);
    if (!used.contains(candidate)) return candidate;
  }
}

// The step type string selects which member to read. A type that is not listed gives an empty
// list, so a new file-producing step type has to be added here before its files can be downloaded.
std::vector<korvel::FileSummary> stepRunFiles(const korvel::StepRun& step_run) {
  std::vector<korvel::FileSummary> none;
  // Generic because the accessors return pointers to different types that share a GetFiles method.
  // A null member or an absent file list both count as no files.
  auto files_of = [&](const auto* member) -> std::vector<korvel::FileSummary> {
    if (member == nullptr || !member->GetFiles()) return none;
    return *member->GetFiles();
  };
  std::string_view type = step_run.GetStepType();
  if (type == "PARSE") return files_of(step_run.GetParse());
  if (type == "EXTRACT") return files_of(step_run.GetExtract());
  if (type == "CLASSIFY") return files_of(step_run.GetClassify());
  if (type == "SPLIT") return files_of(step_run.GetSplit());
  if (type == "MERGE_EXTRACT") return files_of(step_run.GetMergeExtract());
  if (type == "CONDITIONAL_EXTRACT") return files_of(step_run.GetConditionalExtract());
  if (type == "RULE_VALIDATION") return files_of(step_run.GetRuleValidation());
  if (type == "EXTERNAL_DATA_VALIDATION") return files_of(step_run.GetExternalDataValidation());
  return none;
}

// Gathers file IDs across step runs in the order they are first seen. Steps yielding a, b and then
// b, c give a, b, c, so a file passed through several steps is downloaded once.
std::vector<std::string> collectWorkflowFiles(const korvel::WorkflowRun& run) {
  std::vector<std::string> ids;
  std::set<std::string> seen;
  if (!run.GetStepRuns()) return ids;
  for (const auto& step_run : *run.GetStepRuns()) {
    // Entries in the list can be empty and are skipped before being dereferenced.
    if (!step_run) continue;
    for (const korvel::FileSummary& file : stepRunFiles(*step_run)) {
      // insert reports through second whether the ID was new, so one call both tests and records
      // it. The empty check comes first, which keeps blank IDs out of the result.
      if (file.GetID().empty() || !seen.insert(file.GetID()).second) continue;
      ids.push_back(file.GetID());
    }
  }
  return ids;
}

// Maps an ID to the file IDs behind it by prefix alone. An error means that the ID cannot be
// resolved, while success with an empty list is possible for split and workflow runs and is left
// for the caller to judge.
Result<std::vector<std::string>> resolveDownloadTargets(const korvel::Context& context,
                                                        const korvel::client::Client& client, const std::string& id) {
  auto starts = [&id](std::string_view prefix) { return id.starts_with(prefix); };
  // Returned without contacting the service, so a file ID that does not exist fails later, at the
  // name lookup or the download.
  if (starts("file_")) return std::vector<std::string>{id};
  if (starts("edr_")) {
    auto run = client.EditRuns.Retrieve(context, id, korvel::EditRunsRetrieveRequest{});
    if (!run) return korvel::Fail(run.error());
    const auto& output = run->GetOutput();
    // Each level may be absent, and the short-circuit order keeps a missing one from being
    // dereferenced. The error below includes the status, which helps tell an unfinished run from
    // one without a file.
    if (output && output->GetEditedFile() && !output->GetEditedFile()->GetID().empty()) {
      return std::vector<std::string>{output->GetEditedFile()->GetID()};
    }
    return korvel::Fail(
        fmt::format("edit run {} has no editedFile output (status: {})", id, run->GetStatus().String()));
  }
  if (starts("splr_")) {
    auto run = client.SplitRuns.Retrieve(context, id, korvel::SplitRunsRetrieveRequest{});
    if (!run) return korvel::Fail(run.error());
    const auto& output = run->GetOutput();
    if (!output) return korvel::Fail(fmt::format("split run {} has no output (status: {})", id, run->GetStatus().String()));
    std::vector<std::string> ids;
    if (output->GetSplits()) {
      for (const auto& split : *output->GetSplits()) {
        // Splits without a file ID are left out, so the list can be shorter than the number of
        // splits or even empty. Unlike the workflow case, repeated IDs are kept.
        if (!split.GetFileID().empty()) ids.push_back(split.GetFileID());
      }
    }
    return ids;
  }
  if (starts("workflow_run_")) {
    auto run = client.WorkflowRuns.Retrieve(context, id, korvel::WorkflowRunsRetrieveRequest{});
    if (!run) return korvel::Fail(run.error());
    return collectWorkflowFiles(*run);
  }
  // These prefixes are recognised just to give a more helpful error that points to the right
  // command. Without the table they would end in the generic message about an unrecognized prefix.
  const std::pair<std::string_view, std::string_view> json_runs[] = {
      {"exr_", "extract"}, {"pr_", "parse"}, {"clr_", "classify"}};
  for (const auto& [prefix, kind] : json_runs) {
    if (starts(prefix)) {
      return korvel::Fail(fmt::format("{} runs produce JSON, not files; use 'korvel runs get {}'", kind, id));
    }
  }
  return korvel::Fail(fmt::format(
      "unrecognized ID prefix for download: {} (expected file_, edr_, splr_, or workflow_run_)", id));
}

// Writes to a temporary file beside the target and renames it once the download is complete. A
// failed download thus leaves an existing target untouched. The target's directory must already
// exist.
Result<void> writeFileFromKorvel(const korvel::Context& context, const App& app, const korvel::client::Client& client,
                                 const std::string& file_id, const std::string& target) {
  std::filesystem::path directory = std::filesystem::path(target).parent_path();
  // A bare name such as "a.pdf" has no parent path, so the current directory is named explicitly.
  // Staying in the target's directory matters because rename cannot move a file between file
  // systems.
  if (directory.empty()) directory = ".";
  std::string pattern = (directory / ".korvel-dl-XXXXXX").string();
  // mkstemp creates the file exclusively with permissions 0600.
  int fd = mkstemp(pattern.data());
  // Nothing has been created at this point, so there is nothing to clean up. The guard starts just
  // below, once mkstemp has replaced the X characters in pattern with the real name.
  if (fd < 0) return korvel::Fail(korvel::Error::Prefix("create temp", systemError(errno)));
  TempFileGuard guard(pattern);
  auto written = korvelx::DownloadFile(context, client, file_id, [fd](std::string_view chunk) -> Result<void> {
    // write may accept fewer bytes than it was given. With a chunk of 1000 bytes and a count of
    // 600, the view moves forward and the next round writes the remaining 400.
    while (!chunk.empty()) {
      ssize_t count = write(fd, chunk.data(), chunk.size());
      // A signal arriving before any byte was written is no failure; the same data is tried again.
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return korvel::Fail(korvel::Error::Prefix("write", systemError(errno)));
      chunk.remove_prefix(static_cast<std::size_t>(count));
    }
    return {};
  });
  // Closed before the result is examined, so the descriptor is released on success and failure
  // alike, and ahead of the rename.
  close(fd);
  if (!written) return korvel::Fail(written.error());
  // On POSIX systems this replaces an existing target in one step, so another process sees either
  // the old file or the complete new one. The file keeps the permissions it was created with.
  if (std::rename(pattern.c_str(), target.c_str()) != 0) {
    return korvel::Fail(korvel::Error::Prefix("rename", systemError(errno)));
  }
  // The temporary name no longer exists after the rename. Releasing the guard keeps it from
  // unlinking whatever might have taken that name since.
  guard.Release();
  *app.IO.ErrOut << fmt::format("Wrote {} bytes to {}\n", *written, target);
  return {};
}

// The parent command has no RunE of its own; its work lies in the subcommands, whose docs are
// built here with the same App reference.
CommandDoc newFilesDoc(App& app) {
  CommandDoc doc;
  doc.Use = "files";
  doc.Summary = "Manage uploaded files";
  doc.Group = "Inspection";
  doc.WhenToUse =
      "Use these commands to upload, list, inspect, download, and delete files\nin the workspace's storage. The "
      "action verbs (extract, classify, parse,\nsplit, edit, run) auto-upload local paths so direct use is only "
      "needed\nwhen scripting against the API or reusing a single upload across runs.";
  doc.Details =
      "Files are scoped to the current workspace; org-scoped API keys must pass\n--workspace or set "
      "KORVEL_WORKSPACE_ID. Uploaded files persist until\nexplicitly deleted; runs continue to reference the file "
      "even if the user\nlater deletes it (run records remain, but the file content is gone).";
  doc.Subcommands = {newFilesUploadDoc(app), newFilesListDoc(app), newFilesGetDoc(app), newFilesDeleteDoc(app),
                     newFilesDownloadDoc(app)};
  return doc;
}

// Unlike "files download", this command also accepts run IDs, so it goes through
// resolveDownloadTargets and offers an output directory.
CommandDoc newDownloadDoc(App& app) {
  struct Flags {
    std::string OutputDir;
    std::string OutputFile;
  };
  auto flags = std::make_shared<Flags>();
  CommandDoc doc;
  doc.Use = "download <id>";
  doc.Summary = "Download file artifacts produced by a run, or fetch a file by ID";
  doc.Group = "Inspection";
  doc.Triggers = {"download the filled pdf from an edit run", "save the split files produced by a splitter run",
                  "fetch all output files from a workflow run", "download an uploaded file by its file_xxx id",
                  "get edr/splr/workflow run artifacts to local disk"};
  doc.WhenToUse =
      "Use to fetch file artifacts produced by Korvel runs (edit, split,\nworkflow) or referenced by file ID. The ID "
      "prefix selects the source;\nthe command auto-walks the run record for downloadable files.\n\nFor runs whose "
      "output is structured JSON (parse, extract, classify),\nuse 'korvel runs get <id>' instead — there is no file "
      "to download in\nthose cases.";
  doc.Details =
      "Resolves <id> based on its prefix:\n\n  file_*           the file itself\n  edr_*            the filled PDF "
      "emitted by an edit run\n  splr_*           every split file (one per segment) produced by a split run\n  "
      "workflow_run_*   every file output across the run's step runs\n\nSingle-file sources (file_*, edr_*) accept "
      "--output-file to choose the\nexact path or '-' to stream raw bytes to stdout. Multi-file sources\n(splr_*, "
      "workflow_run_*) require --output-dir (defaults to cwd); each\nfile lands under its server-assigned name. "
      "Identically-named files in\na multi-file download are disambiguated by appending '-2', '-3', etc.\n\n"
      "Bytes-on-stdout (-O -) is reserved for single-file sources because the\ncaller has no way to disambiguate "
      "concatenated outputs.";
  doc.Examples = {
      {"File by ID, default to cwd", "korvel download file_xK9", ""},
      {"File by ID, stream to stdout", "korvel download file_xK9 -O -", ""},
      {"Edit run, write filled PDF to a specific path", "korvel download edr_xK9 --output-file filled.pdf", ""},
      {"Split run, write all parts under ./splits", "korvel download splr_xK9 --output-dir ./splits", ""},
      {"Workflow run, write all file outputs to ./out", "korvel download workflow_run_xK9 --output-dir ./out", ""},
  };
  doc.Gotchas = {
      "Parse, extract, and classify runs have no file artifact; use 'korvel runs get <id>' for their JSON output.",
      "--output-file is rejected for multi-file sources (split or workflow runs); use --output-dir instead.",
      "Presigned URLs expire after one hour; downloading long after the run completed may fail with a 'no presigned "
      "URL' error.",
      "Identically-named files in a multi-file download get '-2', '-3', etc. appended before the extension."};
  doc.SeeAlso = {"files download", "files get", "runs get"};
  doc.Output = {"binary", "binary"};
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [flags](cmdtree::Command& command) {
    command.Flags().String(&flags->OutputDir, "output-dir", 'd', "",
                           "Directory to write files to (default: current dir; created if missing)");
    command.Flags().String(&flags->OutputFile, "output-file", 'O', "",
                           "Single-file output path; '-' for stdout. Only valid for single-file sources.");
  };
  // Both destinations are passed on unchecked. Whether they conflict depends on how many files the
  // ID yields, which is known just after runDownload has resolved it.
  doc.RunE = [&app, flags](cmdtree::Command& command, const cmdtree::Args& args) {
    return runDownload(command.Context(), app, args[0], flags->OutputDir, flags->OutputFile);
  };
  return doc;
}

}  // namespace cli
