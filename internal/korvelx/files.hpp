#pragma once
// Uploads of local files, downloads of stored files through their short-lived
// links (to a stream, or into place on disk), and the file artifacts of
// workflow runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/client/client.hpp"
#include "sdk/context.hpp"
#include "sdk/core/http.hpp"
#include "sdk/core/request_options.hpp"
#include "sdk/error.hpp"
#include "sdk/file_param.hpp"
#include "sdk/files.hpp"

// The runs whose files are fetched here, declared in their topics' headers:
// the many files that upload or download include this header, few of them
// read a run.
namespace korvel {
struct EditRun;
struct SplitRun;
struct StepRun;
struct WorkflowRun;
}  // namespace korvel

namespace korvelx {

struct FileSettings {
  std::string Password;
};

// One input document: exactly one of URL, ID and Text is set.
struct FileRef {
  std::string URL;
  std::string ID;
  std::string Text;
  std::string Name;
  std::optional<FileSettings> Settings;

  static FileRef FromURL(std::string url) {
    FileRef ref;
    ref.URL = std::move(url);
    return ref;
  }
  static FileRef FromID(std::string id) {
    FileRef ref;
    ref.ID = std::move(id);
    return ref;
  }
  static FileRef FromText(std::string text, std::string name) {
    FileRef ref;
    ref.Text = std::move(text);
    ref.Name = std::move(name);
    return ref;
  }
};

// The per-call option of an upload: an HTTP client without a time limit and
// outside the debug log (`http`, or a fresh one when null); the client-level
// headers still apply. Passing one client to several uploads lets them reuse
// its connections.
korvel::core::RequestOption UploadOption(std::shared_ptr<korvel::core::HTTPClient> http = nullptr);

// Whether the path can be uploaded, checked without sending anything: it opens
// for reading and is a regular file (a pipe or a device would be read without end).
korvel::Result<void> CheckUploadable(const std::string& path);

korvel::Result<korvel::File> UploadFile(const korvel::Context& context, const korvel::client::Client& client,
                                        const std::string& path,
                                        std::shared_ptr<korvel::core::HTTPClient> http = nullptr);
// Uploads the file under its base name with the content type its suffix
// suggests, after CheckUploadable.
korvel::Result<korvel::File> UploadFileWithOptions(const korvel::Context& context, const korvel::client::Client& client,
                                                   const std::string& path, bool convert_to_pdf,
                                                   const std::string& password,
                                                   std::shared_ptr<korvel::core::HTTPClient> http = nullptr);
korvel::Result<korvel::File> UploadStreamWithOptions(const korvel::Context& context,
                                                     const korvel::client::Client& client, korvel::UploadData reader,
                                                     const std::string& filename, const std::string& content_type,
                                                     bool convert_to_pdf, const std::string& password,
                                                     std::shared_ptr<korvel::core::HTTPClient> http = nullptr);

// The content type for the path's suffix (case ignored), or "".
std::string GuessContentType(std::string_view path);

// Receives the bytes of a download as they arrive.
using Writer = std::function<korvel::Result<void>(std::string_view chunk)>;

// Fetches the file's record for its link, then the link itself without the
// API key, streaming the body to the writer. Returns the number of bytes
// written. Only http and https links are followed. Storage that cannot be
// reached gives "download from storage failed: Get "ORIGIN": cause", the
// link's scheme and host alone: its path or query is its credential.
korvel::Result<std::int64_t> DownloadFile(const korvel::Context& context, const korvel::client::Client& client,
                                          const std::string& file_id, const Writer& writer);

// How a download meets what is already at its path.
enum class Placing {
  // The user named the path (-O): an existing regular file is replaced, a
  // device, pipe or socket is written into, a symbolic link is followed.
  Replace,
  // The service chose the name: nothing existing is ever replaced; the first
  // free "name-N.ext" is taken instead.
  NewName,
};

struct Placed {
  std::int64_t Bytes = 0;
  // Where the bytes went: the target, or the free name taken beside it.
  std::string Path;
};

// The one download of a stored file to disk. A regular file is written to a
// temporary file ".korvel-dl-*" (mode 0600) beside the target and moved into
// place only when complete, so an interrupted or failed download never leaves
// a partial file; the temporary file never outlives the call. Its own errors
// are "create temp: ...", "open PATH: ..." and "rename: ...".
korvel::Result<Placed> DownloadToPath(const korvel::Context& context, const korvel::client::Client& client,
                                      const std::string& file_id, const std::string& target, Placing placing);

// Whether a download can be placed at the path the user named, checked before
// anything is sent: the path is no folder, and a new file can be made in the
// folder that holds it (it exists, is a folder and takes new files); a device
// or pipe that exists is written into and needs neither. "-" (standard
// output) always can. Each error names the flag and the path.
korvel::Result<void> CheckDownloadTarget(std::string_view flag, const std::string& path);
// Whether files can be written into the folder, which is created when
// missing: the folder, or the nearest of its parents that exists, is a folder
// that takes new files.
korvel::Result<void> CheckDownloadFolder(std::string_view flag, const std::string& folder);

// The longest file name the common file systems take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// A stored name reduced to one plain file name: its last element (slash and
// backslash both separate, trailing separators and a drive prefix ignored);
// "" when nothing usable is left or the name holds control characters; each
// bidirectional control (U+202A to U+202E, U+2066 to U+2069) becomes "_".
// A name longer than kMaxFileNameBytes keeps its extension and loses the end
// of its stem, cut between characters.
std::string SafeFileName(std::string_view stored);
// The name unchanged when unused, else "stem-N.ext" with the first free N from
// 2, the stem shortened when the number would make the name too long.
std::string uniqueName(const std::string& name, const std::set<std::string>& used);
// The directory and its parents, created when missing with the mode (less the
// file-creation mask): "mkdir DIR: reason".
korvel::Result<void> MakeDirectory(const std::string& directory, unsigned mode = 0777);
// The directory joined with a file name, cleaned: "." and repeated slashes
// drop out, so the current directory gives the bare name.
std::string JoinPath(const std::string& directory, const std::string& name);

// The files of the step run's member; none for a kind the library does not know.
std::vector<korvel::FileSummary> stepRunFiles(const korvel::StepRun& step_run);
// What the step table of a workflow run shows of one step run: the step's
// name and type and the step run's status. An absent entry gives three empty
// texts; the type falls back to the step run's stepType when no step names
// one, as for a kind the library does not know.
struct StepRunInfo {
  std::string Name;
  std::string Type;
  std::string Status;
};
StepRunInfo stepRunInfo(const std::optional<korvel::StepRun>& step_run);
// The distinct file IDs of the run's step runs, in first-seen order.
std::vector<std::string> collectWorkflowFiles(const korvel::WorkflowRun& run);
// The ID of an edit run's filled PDF, or "" when the run names none.
std::string EditedFileID(const korvel::EditRun& run);
// The stored files a run left behind, which `download` fetches: the filled PDF
// of an edit run ("edit run %s has no editedFile output (status: %s)" without
// one), the file of each split segment ("split run %s has no output (status:
// %s)" without output; the list may be empty) and the files of a workflow
// run's step runs.
korvel::Result<std::vector<std::string>> FileArtifacts(const korvel::EditRun& run);
korvel::Result<std::vector<std::string>> FileArtifacts(const korvel::SplitRun& run);
korvel::Result<std::vector<std::string>> FileArtifacts(const korvel::WorkflowRun& run);
// FileArtifacts of the run with the ID, fetched through the row of `kind` in
// the run-kind table; "no such kind" for a kind whose runs leave no files.
korvel::Result<std::vector<std::string>> RetrieveFileArtifacts(const korvel::Context& context,
                                                               const korvel::client::Client& client,
                                                               std::string_view kind, const std::string& id);

// "404 Not Found": the code and its standard reason phrase.
std::string statusLine(int code);

}  // namespace korvelx
