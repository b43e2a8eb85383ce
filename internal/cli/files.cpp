// `korvel files ...` and `korvel download`: stored files and the file
// artifacts of runs, fetched through their short-lived links.
//
// Each verb is an options record, a run function taking (context, App,
// options) and a document whose flags bind into the options; README.md has the
// checklist. Transfers and temporary files are korvelx's.

#include "internal/cli/files.hpp"

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/cli/palette.hpp"
#include "internal/cli/prompts.hpp"
#include "internal/cli/render.hpp"
#include "internal/korvelx/files.hpp"
#include "internal/korvelx/runs.hpp"
#include "sdk/client/client.hpp"
#include "sdk/enums.hpp"
#include "sdk/file_requests.hpp"
#include "sdk/files.hpp"

namespace cli {
namespace {

using korvel::Result;
using korvel::client::Client;

// ---- Downloads ------------------------------------------------------------------

// Moves the file into place at the target (or, for a name the service chose,
// the first free name beside it) and says where on standard error.
Result<void> writeFileFromKorvel(const korvel::Context& context, const App& app, const Client& client,
                                 const std::string& file_id, const std::string& target, korvelx::Placing placing) {
  // A failed download returns here with its error, so the report below is only printed for a file
  // that reached its final place.
  KORVEL_TRY(korvelx::Placed placed, korvelx::DownloadToPath(context, client, file_id, target, placing));
  // Reports the place that came back rather than `target`: under NewName the file may have landed
  // on a different free name.
  printWrote(app, placed);
  return {};
}

// Fetches the record with an empty request, so none of the content that runFilesGet can ask for is
// requested. The name comes back exactly as the service holds it; callers pass it through
// downloadName before it becomes part of a path.
Result<std::string> storedName(const korvel::Context& context, const Client& client, const std::string& file_id) {
  KORVEL_TRY(korvel::File file, client.Files.Retrieve(context, file_id, korvel::FilesRetrieveRequest{}));
  return file.GetName();
}

// The name for a download: the stored name reduced to one plain file name,
// else the fallback.
std::string downloadName(const std::string& stored, const std::string& fallback) {
  // An empty reduction is the sign to take the fallback, which is used as given. Callers build it
  // from the file ID: `files download` passes the ID alone, while `download` adds ".bin", so
  // file_xK9 becomes file_xK9.bin.
  std::string name = korvelx::SafeFileName(stored);
  return name.empty() ? fallback : name;
}

// ---- files upload -----------------------------------------------------------------

struct FilesUploadOptions {
  // Filled from the positional argument when the command runs, not by a flag.
  std::string Path;
  bool ConvertToPDF = false;
  // Empty when the flag is not given. It is handed on as it stands, so leaving the flag out and
  // passing an empty value look the same from here.
  std::string Password;
};

// Uploads first and prints afterwards. The upload result is kept whole instead of going through
// KORVEL_TRY because its error needs extra wording before it is returned.
Result<void> runFilesUpload(const korvel::Context& context, App& app, const FilesUploadOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  auto file = korvelx::UploadFileWithOptions(context, client, options.Path, options.ConvertToPDF, options.Password);
  // The failure is wrapped with what was being attempted and the command that lists files, instead
  // of being returned bare. Past this line `file` holds a value and may be dereferenced.
  if (!file) return korvel::Fail(createFailed("upload", "the file", "korvel files list", file.error()));
  // The new ID is used twice, once to name the record and once to build a follow-up command the
  // user can paste. The rendering callback borrows `file`, `app` and `context` by reference, so it
  // must run before this function returns. Its "json" default matches the format the document
  // declares in Output; change the two together.
  return printCreated(app, {"file " + file->GetID(), "korvel files get " + file->GetID(), ""},
                      [&] { return renderWithDefault(app, *file, "json", context); });
}

// The options record is shared because it has to outlive this function: Configure hands the flag
// parser pointers into it, parsing writes through them, and RunE reads the result later. `app` is
// captured by reference, so it must outlive the returned document. The other builders for commands
// that run follow the same pattern.
CommandDoc newFilesUploadDoc(App& app) {
  auto options = std::make_shared<FilesUploadOptions>();
  CommandDoc doc;
  doc.Use = "upload <path>";
  doc.Summary = "Upload a local file and print its file_id";
  doc.Triggers = {"upload a file to korvel storage", "get a file_id for a local pdf",
                  "persist a document for use across multiple runs", "pre-upload a file before extracting"};
  doc.WhenToUse = dedent(R"(
      Use when you want to upload once and reference the file_id from multiple
      subsequent runs, or when scripting against the API directly. The action
      verbs (extract, classify, parse, split, edit, run) auto-upload local paths,
      so direct upload is only required for these reuse and scripting cases.
  )");
  doc.Details = dedent(R"(
      Upload a local file to Korvel's storage and return the file metadata,
      including the file_id used by subsequent runs.

      --convert-to-pdf converts an image/Office/HTML input to PDF at upload time
      (useful when downstream steps need a PDF or spatial output). --password
      unlocks a password-protected PDF on ingest so subsequent runs can read it.
  )");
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
  doc.Prints = printsRecord();
  doc.Args = cmdtree::ExactArgs(1);
  // The shared pointer is captured by value, which keeps the record alive for as long as the
  // document holds this callback. Capturing the local by reference would leave the flags bound to
  // a record that is gone.
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().Bool(&options->ConvertToPDF, "convert-to-pdf", 0, false,
                         "Convert an image/Office/HTML input to PDF at upload time");
    command.Flags().String(&options->Password, "password", 0, "",
                           "Password to unlock a password-protected PDF on upload");
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    // ExactArgs(1) above is what guarantees that this element exists; loosening it would call for
    // a length check here.
    options->Path = args[0];
    return runFilesUpload(command.Context(), app, *options);
  };
  return doc;
}

// ---- files list -------------------------------------------------------------------

struct FilesListOptions {
  // Empty means no filter on the name.
  std::string NameContains;
  // The paging and output settings that list commands share: addListFlags binds flags to them and
  // runList reads them.
  ListOptions List;
};

// Prepares one request holding the filter and the sort direction, then leaves paging and printing
// to runList. The two callbacks below are the parts specific to files: how to fetch a page and how
// to turn a file into a table row.
Result<void> runFilesList(const korvel::Context& context, App& app, const FilesListOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  korvel::FilesListRequest request;
  // The field stays unset without the flag, so the listing is not asked to match an empty
  // substring.
  if (!options.NameContains.empty()) request.NameContains = options.NameContains;
  // Turns the flag's text into the SDK's enum before any listing call, so a value that does not
  // parse ends the command here, with an error that can name --sort.
  KORVEL_TRY(request.SortDir, output::parseEnumFlag("--sort", options.List.Paging.Sort, korvel::NewSortDirFromString));
  return runList(context, app, options.List,
                 output::ListCall(
                     request,
                     [&](const korvel::FilesListRequest& page, const korvel::CallOptions& call) {
                       // Sends `page`, the request handed in for this call, and not the outer
                       // `request`, which is only the starting point. Using the outer one would
                       // ignore whatever the paging code changed between calls, such as the page
                       // token.
                       return client.Files.List(context, page, call);
                     },
                     [](const korvel::FileSummary& file) -> output::TableRow {
                       // The cells must stay in the order of the headers below: id, name, type,
                       // created. The ID is shown whole so it can be copied into another command,
                       // while the name is cut for display. The type can be absent, so it is
                       // tested before it is read and gives an empty cell instead.
                       return {file.GetID(), output::truncate(file.GetName()),
                               file.GetType() ? file.GetType()->String() : "", output::relTime(file.GetCreatedAt())};
                     },
                     {.Headers = {"id", "name", "type", "created"}, .EmptyMessage = "No files."}));
}

// Builds the list command. Filter and paging flags write into one shared record, and the handler
// passes that record on without looking at positional arguments.
CommandDoc newFilesListDoc(App& app) {
  auto options = std::make_shared<FilesListOptions>();
  CommandDoc doc;
  doc.Use = "list";
  doc.Summary = "List uploaded files";
  doc.Triggers = {"list uploaded files in the workspace", "find a previously uploaded file id",
                  "page through stored documents", "search files by name substring"};
  doc.WhenToUse = dedent(R"(
      Use to discover file_ids of previously uploaded files. Filter by
      --name-contains for substring matching on the original filename. Page
      with --page-token; avoid --all in agent contexts because it auto-paginates.
  )");
  // The text particular to this command comes first; the blank line added by hand makes the shared
  // pagination text start as its own paragraph.
  doc.Details = dedent(R"(
      By default returns the first --limit (default 20) files; advance pages by
      passing the response's nextPageToken to --page-token.
  )") + "\n\n" + std::string(paginationDoc);
  doc.Examples = {
      {"Basic", "korvel files list", ""},
      {"Filter by name", "korvel files list --name-contains invoice --limit 50", ""},
      {"Next page", "korvel files list --page-token <token-from-previous-response>", ""},
      {"Just IDs", "korvel files list -o json --jq '.data[].id'", ""},
  };
  doc.SeeAlso = {"files upload", "files get", "files delete"};
  doc.Output = {"table", "table"};
  doc.Prints = printsList();
  doc.Args = cmdtree::ArbitraryArgs();
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().String(&options->NameContains, "name-contains", 0, "",
                           "Filter to files whose name contains this substring");
    // Only the sort wording is set here, to say which field files are ordered by; the other help
    // texts keep their defaults.
    output::PagingHelp help;
    help.Sort = "Sort direction: asc|desc (by createdAt)";
    addListFlags(command, options->List, help);
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runFilesList(command.Context(), app, *options);
  };
  return doc;
}

// ---- files get --------------------------------------------------------------------

struct FilesGetOptions {
  std::string ID;
  // This flag and the two below are independent, and each asks for one more form of the content.
  // With all three off, only the metadata is requested.
  bool RawText = false;
  bool Markdown = false;
  bool HTML = false;
};

// Maps the flags onto one retrieve request and renders the returned record, so metadata and any
// requested content arrive in a single call.
Result<void> runFilesGet(const korvel::Context& context, App& app, const FilesGetOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  korvel::FilesRetrieveRequest request;
  // A flag that is off leaves its field untouched instead of sending false. With no flags at all,
  // the request is the same default-built one that storedName sends.
  if (options.RawText) request.RawText = true;
  if (options.Markdown) request.Markdown = true;
  if (options.HTML) request.HTML = true;
  KORVEL_TRY(korvel::File file, client.Files.Retrieve(context, options.ID, request));
  return renderWithDefault(app, file, "json", context);
}

// Builds the get command. The content flags bind to the shared record, and the file ID joins them
// there when the command runs.
CommandDoc newFilesGetDoc(App& app) {
  auto options = std::make_shared<FilesGetOptions>();
  CommandDoc doc;
  doc.Use = "get <file-id>";
  doc.Summary = "Show metadata for a file (with presigned download URL)";
  doc.Triggers = {"get metadata for an uploaded file", "fetch the presigned url for a file",
                  "retrieve raw text content of a stored file", "inspect a previously uploaded document"};
  doc.WhenToUse = dedent(R"(
      Use to retrieve the file metadata, presigned download URL, or
      optionally raw text/markdown/html contents of a previously uploaded file.
  )");
  doc.Details = dedent(R"(
      By default returns the file summary (id, name, type, presignedUrl,
      metadata).

      Pass --raw-text, --markdown, or --html to additionally request structured
      content under the response's "contents" field. The flags may be combined.
  )");
  doc.Examples = {
      {"Get raw text", "korvel files get file_xK9 --raw-text", ""},
      {"Markdown and HTML", "korvel files get file_xK9 --markdown --html -o json", ""},
  };
  doc.Gotchas = {"Content flags trigger server-side processing and may take longer than the bare metadata fetch."};
  doc.SeeAlso = {"files list", "files download", "files delete"};
  doc.Output = {"json", "json"};
  doc.Prints = printsRecord();
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().Bool(&options->RawText, "raw-text", 0, false, "Include raw text content under contents.rawText");
    command.Flags().Bool(&options->Markdown, "markdown", 0, false,
                         "Include markdown content under contents.markdown / contents.pages[].markdown");
    command.Flags().Bool(&options->HTML, "html", 0, false, "Include HTML content under contents.pages[].html");
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runFilesGet(command.Context(), app, *options);
  };
  return doc;
}

// ---- files delete -----------------------------------------------------------------

struct FilesDeleteOptions {
  std::string ID;
  // Skips the question when set; confirmDeletion receives it together with the prompt and the
  // refusal text.
  bool Yes = false;
};

// The client is built before the question is asked, so a setup problem shows up before the user
// has confirmed anything. The delete call is reached only after a confirmation.
Result<void> runFilesDelete(const korvel::Context& context, App& app, const FilesDeleteOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  // There are three outcomes to keep apart. An error, such as a refusal when nobody can be asked,
  // returns from here; false means the user declined; true lets the deletion go ahead.
  KORVEL_TRY(bool confirmed,
             confirmDeletion(context, app, options.Yes, fmt::format("Delete file {}? [y/N]: ", options.ID),
                             "refusing to delete without confirmation; pass --yes to skip prompt in non-interactive "
                             "contexts"));
  // Declining is not a failure: the command ends successfully with nothing deleted, which
  // exitStatus turns into 0 unless the context was cancelled.
  if (!confirmed) return {};
  // A failed deletion returns here, so the confirmation below is never printed for a file the
  // service did not delete. That line goes to standard error, leaving standard output empty as the
  // document's printsNothing declares.
  KORVEL_TRY(client.Files.Delete(context, options.ID, korvel::FilesDeleteRequest{}));
  *app.IO.ErrOut << fmt::format("{} Deleted {}\n", paletteFor(app.IO).Green("✓"), options.ID);
  return {};
}

// Builds the delete command. The confirmation wording in the details and in the gotchas comes from
// shared constants, so a change to it belongs there and not in this text.
CommandDoc newFilesDeleteDoc(App& app) {
  auto options = std::make_shared<FilesDeleteOptions>();
  CommandDoc doc;
  doc.Use = "delete <file-id>";
  doc.Summary = "Delete an uploaded file";
  doc.Triggers = {"delete an uploaded file", "remove a previously stored document", "clean up files in korvel storage"};
  doc.WhenToUse = dedent(R"(
      Use to permanently remove an uploaded file from storage. Existing run
      records that reference the file are not affected, but the file's content
      can no longer be retrieved via 'korvel files download'.
  )");
  doc.Details = std::string(deleteConfirmationDoc);
  doc.Examples = {
      {"With prompt", "korvel files delete file_xK9", ""},
      {"Skip confirmation", "korvel files delete file_xK9 --yes", ""},
  };
  doc.Gotchas = {"Deletion is permanent; the file content cannot be recovered.", std::string(deleteConfirmationGotcha)};
  doc.SeeAlso = {"files list", "files get"};
  doc.Output = {"none", "none"};
  doc.Prints = printsNothing();
  doc.Args = cmdtree::ExactArgs(1);
  // Binds the field inside the shared record, which is the same one the handler below reads after
  // parsing.
  doc.Configure = [options](cmdtree::Command& command) { addYesFlag(command, options->Yes); };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runFilesDelete(command.Context(), app, *options);
  };
  return doc;
}

// ---- files download ---------------------------------------------------------------

struct FilesDownloadOptions {
  std::string ID;
  // Has three meanings: empty saves under the stored name in the current directory, "-" streams to
  // standard output, and anything else is the path to write.
  std::string OutputFile;
};

// Chooses among three destinations, and the choice also settles what may be overwritten: a path
// the user typed is replaced, while a name taken from the service never displaces a file that is
// already there.
Result<void> runFilesDownload(const korvel::Context& context, App& app, const FilesDownloadOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  // Has to come before the path check below, or "-" would be treated as the name of a file to
  // write.
  if (options.OutputFile == "-") return streamToStdout(context, app, client, options.ID);
  if (!options.OutputFile.empty()) {
    // Checks the path before the transfer, so an unusable target is reported without fetching the
    // file first.
    KORVEL_TRY(korvelx::CheckDownloadTarget("--output-file", options.OutputFile));
    return writeFileFromKorvel(context, app, client, options.ID, options.OutputFile, korvelx::Placing::Replace);
  }
  // The stored name costs an extra request, made only when the user gave no destination.
  KORVEL_TRY(std::string name, storedName(context, client, options.ID));
  // The name has no directory in front, so the file lands in the current one. With invoice.pdf
  // already present, NewName picks a free name beside it and leaves the existing file alone.
  return writeFileFromKorvel(context, app, client, options.ID, downloadName(name, options.ID),
                             korvelx::Placing::NewName);
}

// Builds `files download`, which accepts a file ID only and treats it as one without looking at
// its prefix. The top-level `download` is the command that also resolves run IDs.
CommandDoc newFilesDownloadDoc(App& app) {
  auto options = std::make_shared<FilesDownloadOptions>();
  CommandDoc doc;
  doc.Use = "download <file-id>";
  doc.Summary = "Download a file to local disk (or stdout with -O -)";
  doc.Triggers = {"download a file from korvel storage", "fetch a previously uploaded pdf",
                  "retrieve the bytes of a stored file", "save an uploaded file to local disk"};
  doc.WhenToUse = dedent(R"(
      Use to retrieve the bytes of a previously uploaded file by ID. Combine
      with -O - to stream to stdout for use in pipelines.
  )");
  doc.Details = dedent(R"(
      Download a previously uploaded file via its presigned URL.

      By default, writes to a file in the current directory using the file's name.
      Pass --output-file <path> to choose a path, or --output-file - to stream to
      stdout.
  )");
  doc.Examples = {
      {"Save with name", "korvel files download file_xK9 --output-file invoice.pdf", ""},
      {"Stream to pipe", "korvel files download file_xK9 -O - | wc -c", ""},
  };
  doc.Gotchas = {"Without --output-file, the command writes to the current directory using the file's stored name.",
                 "Use --output-file - to stream to stdout (no terminal heuristics)."};
  doc.SeeAlso = {"files get", "files list"};
  doc.Output = {"binary", "binary"};
  doc.Prints = printsStream();
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().String(&options->OutputFile, "output-file", 'O', "",
                           "Output path (defaults to file's name; '-' for stdout)");
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runFilesDownload(command.Context(), app, *options);
  };
  return doc;
}

// ---- download ---------------------------------------------------------------------

struct DownloadOptions {
  std::string ID;
  // Empty stands for the current directory. A directory that does not exist yet is created before
  // files are written to it.
  std::string OutputDir;
  // Usable only when the ID resolves to exactly one file; "-" stands for standard output.
  std::string OutputFile;
};

// The stored files behind an ID, chosen by its prefix: a stored file itself,
// or what a run of a kind that leaves files behind left.
Result<std::vector<std::string>> resolveDownloadTargets(const korvel::Context& context, const Client& client,
                                                        const std::string& id) {
  // No request is made for a file ID: it becomes a list of one as it stands. An ID that does not
  // exist is therefore noticed later, when its name or bytes are fetched.
  if (id.starts_with("file_")) return std::vector<std::string>{id};
  // Null means that the ID matches no known kind of run; the row must be tested before its fields
  // are read.
  const korvelx::RunKindRow* row = korvelx::RunKindOfID(id);
  if (row == nullptr) {
    return korvel::Fail(
        fmt::format("unrecognized ID prefix for download: {} (expected file_, edr_, splr_, or workflow_run_)", id));
  }
  // The kind is known but leaves no files, so the error points to the command that does show its
  // output. This is decided from the table row alone, without a request.
  if (!row->FileArtifacts) {
    return korvel::Fail(fmt::format("{} runs produce JSON, not files; use 'korvel runs get {}'", row->Kind, id));
  }
  // The one branch that contacts the service. The list may come back empty, for which runDownload
  // has its own message.
  return korvelx::RetrieveFileArtifacts(context, client, row->Kind, id);
}

// Handles any source that resolved to exactly one file, including a run that happened to leave
// just one. The order of the cases matters: standard output first, then a named path, then the
// stored name inside a directory.
Result<void> downloadSingleFile(const korvel::Context& context, App& app, const Client& client,
                                const std::string& file_id, const std::string& output_dir,
                                const std::string& output_file) {
  // Returns before the check on combined flags, so --output-dir has no effect when streaming.
  if (output_file == "-") return streamToStdout(context, app, client, file_id);
  if (!output_file.empty()) {
    if (!output_dir.empty()) return korvel::Fail("pass either --output-file or --output-dir, not both");
    return writeFileFromKorvel(context, app, client, file_id, output_file, korvelx::Placing::Replace);
  }
  // The name is looked up before the directory is made, so a failed lookup does not leave an empty
  // directory behind.
  KORVEL_TRY(std::string name, storedName(context, client, file_id));
  std::string directory = output_dir.empty() ? "." : output_dir;
  KORVEL_TRY(korvelx::MakeDirectory(directory));
  // The name came from the service, so an existing file is kept and a free name is used instead.
  // If the stored name reduces to nothing, file_xK9 is saved as file_xK9.bin.
  return writeFileFromKorvel(context, app, client, file_id,
                             korvelx::JoinPath(directory, downloadName(name, file_id + ".bin")),
                             korvelx::Placing::NewName);
}

// Fetches the files one after another and stops at the first failure. Files finished before that
// stay on disk, and running the command again writes them under new names, because NewName does
// not replace them.
Result<void> downloadMultipleFiles(const korvel::Context& context, App& app, const Client& client,
                                   const std::vector<std::string>& targets, const std::string& output_dir) {
  std::string directory = output_dir.empty() ? "." : output_dir;
  KORVEL_TRY(korvelx::MakeDirectory(directory));
  // Names already given out by this call, compared after reduction to plain file names, since two
  // different stored names can reduce to the same one.
  std::set<std::string> used;
  for (const std::string& id : targets) {
    auto name = storedName(context, client, id);
    // The ID is put in front of the error because several files are in play and the bare message
    // might not tell which one failed.
    if (!name) return korvel::Fail(korvel::Error::Prefix("get " + id, name.error()));
    std::string chosen = korvelx::uniqueName(downloadName(*name, id + ".bin"), used);
    // Records the chosen name, not the stored one. With three files all called part.pdf, the first
    // keeps that name and the second becomes part-2.pdf; the third must see both entries to get
    // part-3.pdf.
    used.insert(chosen);
    // `used` only covers this call. NewName deals with files that were in the directory before, so
    // the final path can still differ from `chosen`.
    auto written =
        writeFileFromKorvel(context, app, client, id, korvelx::JoinPath(directory, chosen), korvelx::Placing::NewName);
    if (!written) return korvel::Fail(korvel::Error::Prefix("download " + id, written.error()));
  }
  return {};
}

// Works in three steps: check the destination, resolve the ID to a list of file IDs, then pick the
// single or the multiple path by the length of that list.
Result<void> runDownload(const korvel::Context& context, App& app, const DownloadOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  // The places named are checked before anything is fetched; --output-dir
  // does not count beside --output-file.
  if (!options.OutputFile.empty()) {
    // This check also receives "-", which runFilesDownload handles before its own check, so it has
    // to accept that value for streaming to work.
    KORVEL_TRY(korvelx::CheckDownloadTarget("--output-file", options.OutputFile));
  } else if (!options.OutputDir.empty()) {
    KORVEL_TRY(korvelx::CheckDownloadFolder("--output-dir", options.OutputDir));
  }
  KORVEL_TRY(std::vector<std::string> targets, resolveDownloadTargets(context, client, options.ID));
  // Only a run can get here, since a file ID always resolves to itself. Passing this line
  // guarantees that `targets` has a first element.
  if (targets.empty()) return korvel::Fail(fmt::format("{} produced no downloadable file artifacts", options.ID));
  // Covers "-" as well as a path, so several files are never run together on standard output. A
  // run with three files and --output-file out.pdf fails here with "has 3", before any of them is
  // downloaded. It is also why downloadMultipleFiles takes no output file.
  if (!options.OutputFile.empty() && targets.size() > 1) {
    return korvel::Fail(fmt::format("--output-file requires a single-file source; {} has {} (use --output-dir)",
                                    options.ID, targets.size()));
  }
  // The count decides, not the kind of ID: a split run that left one file takes this path and may
  // use --output-file.
  if (targets.size() == 1) {
    return downloadSingleFile(context, app, client, targets.front(), options.OutputDir, options.OutputFile);
  }
  return downloadMultipleFiles(context, app, client, targets, options.OutputDir);
}

}  // namespace

// Builds the parent of the file commands. It sets no handler, flags or argument rule of its own;
// the work is in the subcommands, each built with its own options record and a reference to the
// same `app`.
CommandDoc newFilesDoc(App& app) {
  CommandDoc doc;
  doc.Use = "files";
  doc.Summary = "Manage uploaded files";
  doc.Group = "Inspection";
  doc.WhenToUse = dedent(R"(
      Use these commands to upload, list, inspect, download, and delete files
      in the workspace's storage. The action verbs (extract, classify, parse,
      split, edit, run) auto-upload local paths so direct use is only needed
      when scripting against the API or reusing a single upload across runs.
  )");
  doc.Details = dedent(R"(
      Files are scoped to the current workspace; org-scoped API keys must pass
      --workspace or set KORVEL_WORKSPACE_ID. Uploaded files persist until
      explicitly deleted; runs continue to reference the file even if the user
      later deletes it (run records remain, but the file content is gone).
  )");
  doc.Subcommands = {newFilesUploadDoc(app), newFilesListDoc(app), newFilesGetDoc(app), newFilesDeleteDoc(app),
                     newFilesDownloadDoc(app)};
  return doc;
}

// Builds the top-level `download`, which takes run IDs as well as file IDs. It shares the naming
// and writing helpers with `files download` but keeps a separate record, because it also has a
// directory to choose.
CommandDoc newDownloadDoc(App& app) {
  auto options = std::make_shared<DownloadOptions>();
  CommandDoc doc;
  doc.Use = "download <id>";
  doc.Summary = "Download file artifacts produced by a run, or fetch a file by ID";
  doc.Group = "Inspection";
  doc.Triggers = {"download the filled pdf from an edit run", "save the split files produced by a splitter run",
                  "fetch all output files from a workflow run", "download an uploaded file by its file_xxx id",
                  "get edr/splr/workflow run artifacts to local disk"};
  doc.WhenToUse = dedent(R"(
      Use to fetch file artifacts produced by Korvel runs (edit, split,
      workflow) or referenced by file ID. The ID prefix selects the source;
      the command auto-walks the run record for downloadable files.

      For runs whose output is structured JSON (parse, extract, classify),
      use 'korvel runs get <id>' instead — there is no file to download in
      those cases.
  )");
  doc.Details = dedent(R"(
      Resolves <id> based on its prefix:

        file_*           the file itself
        edr_*            the filled PDF emitted by an edit run
        splr_*           every split file (one per segment) produced by a split run
        workflow_run_*   every file output across the run's step runs

      Single-file sources (file_*, edr_*) accept --output-file to choose the
      exact path or '-' to stream raw bytes to stdout. Multi-file sources
      (splr_*, workflow_run_*) require --output-dir (defaults to cwd); each
      file lands under its server-assigned name. Identically-named files in
      a multi-file download are disambiguated by appending '-2', '-3', etc.

      Bytes-on-stdout (-O -) is reserved for single-file sources because the
      caller has no way to disambiguate concatenated outputs.
  )");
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
  doc.Prints = printsStream();
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) {
    // Both destination flags are registered without a rule between them. Which combinations are
    // allowed depends on how many files the ID resolves to, so that is settled in runDownload and
    // downloadSingleFile.
    command.Flags().String(&options->OutputDir, "output-dir", 'd', "",
                           "Directory to write files to (default: current dir; created if missing)");
    command.Flags().String(&options->OutputFile, "output-file", 'O', "",
                           "Single-file output path; '-' for stdout. Only valid for single-file sources.");
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runDownload(command.Context(), app, *options);
  };
  return doc;
}

}  // namespace cli
