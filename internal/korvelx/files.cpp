#include "internal/korvelx/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "internal/korvelx/run_calls.hpp"
#include "internal/korvelx/run_kinds.hpp"
#include "sdk/core/http.hpp"
#include "sdk/file_param.hpp"
#include "sdk/file_requests.hpp"
#include "sdk/files.hpp"
#include "sdk/option/option.hpp"
#include "sdk/runs.hpp"
#include "sdk/step_runs.hpp"
#include "sdk/text.hpp"
#include "sdk/workflow_runs.hpp"

namespace korvelx {
namespace {

std::string_view lastElement(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

korvel::Error systemError(int code) { return korvel::Error(std::strerror(code)); }

// Removes the temporary file unless it was moved into place.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  ~TempFileGuard() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

}  // namespace

korvel::core::RequestOption UploadOption(std::shared_ptr<korvel::core::HTTPClient> http) {
  return korvel::option::WithHTTPClient(http ? std::move(http) : korvel::core::NewHTTPClient({}));
}

korvel::Result<void> CheckUploadable(const std::string& path) {
  // Without O_NONBLOCK, opening a pipe would wait for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return korvel::Fail(korvel::Error::Prefix("open " + path, systemError(errno)));
  struct stat info {};
  int stat_result = fstat(fd, &info);
  int stat_errno = errno;
  close(fd);
  if (stat_result != 0) return korvel::Fail(korvel::Error::Prefix("open " + path, systemError(stat_errno)));
  if (S_ISDIR(info.st_mode)) return korvel::Fail(korvel::Error::Prefix("read " + path, systemError(EISDIR)));
  if (!S_ISREG(info.st_mode)) {
    return korvel::Fail(fmt::format("{} is not a regular file (pipes and devices cannot be uploaded)", path));
  }
  return {};
}

korvel::Result<korvel::File> UploadFile(const korvel::Context& context, const korvel::client::Client& client,
                                        const std::string& path, std::shared_ptr<korvel::core::HTTPClient> http) {
  return UploadFileWithOptions(context, client, path, false, "", std::move(http));
}

korvel::Result<korvel::File> UploadFileWithOptions(const korvel::Context& context, const korvel::client::Client& client,
                                                   const std::string& path, bool convert_to_pdf,
                                                   const std::string& password,
                                                   std::shared_ptr<korvel::core::HTTPClient> http) {
  // The library reads the file as the request goes out; checking it here
  // reports a missing or unreadable file before anything is sent.
  KORVEL_TRY(CheckUploadable(path));
  return UploadStreamWithOptions(context, client, korvel::UploadData::FromPath(path), std::string(lastElement(path)),
                                 GuessContentType(path), convert_to_pdf, password, std::move(http));
}

korvel::Result<korvel::File> UploadStreamWithOptions(const korvel::Context& context,
                                                     const korvel::client::Client& client, korvel::UploadData reader,
                                                     const std::string& filename, const std::string& content_type,
                                                     bool convert_to_pdf, const std::string& password,
                                                     std::shared_ptr<korvel::core::HTTPClient> http) {
  korvel::FilesUploadRequest request;
  if (convert_to_pdf) request.ConvertToPdf = true;
  if (!password.empty()) request.Password = password;
  korvel::FileParam param(std::move(reader), filename, content_type);
  return client.Files.Upload(context, param, request, {UploadOption(std::move(http))});
}

std::string GuessContentType(std::string_view path) {
  std::string_view name = lastElement(path);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string suffix = korvel::ToLower(name.substr(dot));
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".pdf", "application/pdf"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".tif", "image/tiff"},
      {".tiff", "image/tiff"},
      {".heic", "image/heic"},
      {".txt", "text/plain"},
      {".md", "text/plain"},
      {".csv", "text/csv"},
      {".htm", "text/html"},
      {".html", "text/html"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
  };
  for (const auto& [key, type] : kTypes) {
    if (suffix == key) return std::string(type);
  }
  return "";
}

std::string statusLine(int code) {
  static constexpr std::pair<int, std::string_view> kReasons[] = {
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {412, "Precondition Failed"},
      {413, "Request Entity Too Large"},
      {416, "Requested Range Not Satisfiable"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
  };
  for (const auto& [known, reason] : kReasons) {
    if (known == code) return fmt::format("{} {}", code, reason);
  }
  return std::to_string(code);
}

namespace {

korvel::Error storageDownloadError(const korvel::Error& error) {
  // A link keeps its credential in its query or its path: the failure is
  // told again with the storage's host alone, and without the library's
  // request error, which carries the whole link (and would be explained as
  // a failure to reach the API).
  const auto* failure = error.As<korvel::core::RequestError>();
  if (failure == nullptr) return korvel::Error::Prefix("download", error);
  // The cause is what the error that carries the detail wraps.
  const korvel::Error* carrier = &error;
  while (carrier->Unwrap() != nullptr && carrier->Unwrap()->As<korvel::core::RequestError>() != nullptr) {
    carrier = carrier->Unwrap();
  }
  std::string op = failure->method;
  for (std::size_t i = 1; i < op.size(); ++i)
    op[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(op[i])));
  return korvel::Error(fmt::format("download from storage {}: {} {}: {}", failure->timed_out ? "timed out" : "failed",
                                   op, korvel::Quote(korvel::core::URLOrigin(failure->url)),
                                   carrier->Unwrap() != nullptr ? carrier->Unwrap()->Message() : "no response"));
}

}  // namespace

korvel::Result<std::int64_t> DownloadFile(const korvel::Context& context, const korvel::client::Client& client,
                                          const std::string& file_id, const Writer& writer) {
  KORVEL_TRY(korvel::File file, client.Files.Retrieve(context, file_id, korvel::FilesRetrieveRequest{}));
  const auto& link = file.GetPresignedURL();
  if (!link || link->empty()) {
    return korvel::Fail(fmt::format("file {} has no presigned URL (may have expired or be unavailable)", file_id));
  }
  // The link comes from outside; it must not reach local files or other protocols.
  std::string scheme = korvel::ToLower(link->substr(0, link->find(':')));
  if (link->find("://") == std::string::npos || (scheme != "http" && scheme != "https")) {
    return korvel::Fail(fmt::format("download: link of file {} is not an http or https URL", file_id));
  }

  std::int64_t written = 0;
  korvel::core::HTTPRequest request;
  request.method = "GET";
  request.url = *link;
  request.context = context;
  request.body_sink = [&](std::string_view chunk) -> korvel::Result<void> {
    KORVEL_TRY(writer(chunk));
    written += static_cast<std::int64_t>(chunk.size());
    return {};
  };
  auto response = korvel::core::NewHTTPClient({})->Do(request);
  if (!response) {
    if (auto err = context.Err()) return korvel::Fail(*err);
    return korvel::Fail(storageDownloadError(response.error()));
  }
  if (response->status_code >= 400) {
    return korvel::Fail(fmt::format("download: storage returned {}", statusLine(response->status_code)));
  }
  return written;
}

namespace {

// Writes every byte of the chunk to the descriptor.
korvel::Result<void> writeAll(int fd, std::string_view chunk) {
  while (!chunk.empty()) {
    ssize_t count = write(fd, chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return korvel::Fail(korvel::Error::Prefix("write", systemError(errno)));
    chunk.remove_prefix(static_cast<std::size_t>(count));
  }
  return {};
}

// The path a symbolic link leads to, followed to its end (also when that end
// does not exist yet); the path itself when it is no link.
korvel::Result<std::string> followLinks(const std::string& path) {
  std::filesystem::path current = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error))) return current.string();
    std::filesystem::path next = std::filesystem::read_symlink(current, error);
    if (error) return korvel::Fail(fmt::format("read link {}: {}", current.string(), error.message()));
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return korvel::Fail(korvel::Error::Prefix("open " + path, systemError(ELOOP)));
}

// Moves the finished temporary file onto the target without replacing
// anything there: false when the target exists.
korvel::Result<bool> placeWithoutReplacing(const std::string& temp, const std::string& target) {
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return korvel::Fail(korvel::Error::Prefix("rename", systemError(errno)));
  }
  // A file system without the exclusive rename: a hard link is exclusive too.
  if (link(temp.c_str(), target.c_str()) != 0) {
    if (errno == EEXIST) return false;
    return korvel::Fail(korvel::Error::Prefix("rename", systemError(errno)));
  }
  unlink(temp.c_str());
  return true;
}

// The download into a temporary file beside the target, moved into place
// only once complete.
korvel::Result<Placed> downloadViaTemp(const korvel::Context& context, const korvel::client::Client& client,
                                       const std::string& file_id, const std::string& target, Placing placing) {
  std::filesystem::path directory = std::filesystem::path(target).parent_path();
  if (directory.empty()) directory = ".";
  std::string pattern = (directory / ".korvel-dl-XXXXXX").string();
  // mkstemp creates the file exclusively with permissions 0600.
  int fd = mkstemp(pattern.data());
  if (fd < 0) return korvel::Fail(korvel::Error::Prefix("create temp", systemError(errno)));
  TempFileGuard guard(pattern);
  auto written = DownloadFile(context, client, file_id,
                              [fd](std::string_view chunk) -> korvel::Result<void> { return writeAll(fd, chunk); });
  close(fd);
  KORVEL_TRY(std::int64_t bytes, std::move(written));
  if (placing == Placing::Replace) {
    if (std::rename(pattern.c_str(), target.c_str()) != 0) {
      return korvel::Fail(korvel::Error::Prefix("rename", systemError(errno)));
    }
    guard.Release();
    return Placed{bytes, target};
  }
  const std::filesystem::path wanted(target);
  const std::string name = wanted.filename().string();
  std::set<std::string> taken;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    std::string candidate = (wanted.parent_path() / uniqueName(name, taken)).string();
    KORVEL_TRY(bool placed, placeWithoutReplacing(pattern, candidate));
    if (placed) {
      guard.Release();
      return Placed{bytes, candidate};
    }
    taken.insert(std::filesystem::path(candidate).filename().string());
  }
  return korvel::Fail(fmt::format("rename: no free name beside {}", target));
}

}  // namespace

korvel::Result<Placed> DownloadToPath(const korvel::Context& context, const korvel::client::Client& client,
                                      const std::string& file_id, const std::string& target, Placing placing) {
  if (placing == Placing::NewName) return downloadViaTemp(context, client, file_id, target, placing);
  // stat follows every link, also those that lead to no path, as
  // /proc/self/fd/1 (behind /dev/stdout) does to a pipe.
  struct stat info {};
  if (stat(target.c_str(), &info) != 0 || S_ISREG(info.st_mode)) {
    KORVEL_TRY(std::string resolved, followLinks(target));
    KORVEL_TRY(Placed placed, downloadViaTemp(context, client, file_id, resolved, placing));
    placed.Path = target;
    return placed;
  }
  if (S_ISDIR(info.st_mode)) return korvel::Fail(korvel::Error::Prefix("open " + target, systemError(EISDIR)));
  // A device, a pipe or a socket is written in place: replacing it would put
  // a regular file where other writers expect the device.
  int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return korvel::Fail(korvel::Error::Prefix("open " + target, systemError(errno)));
  auto written = DownloadFile(context, client, file_id,
                              [fd](std::string_view chunk) -> korvel::Result<void> { return writeAll(fd, chunk); });
  close(fd);
  KORVEL_TRY(std::int64_t bytes, std::move(written));
  return Placed{bytes, target};
}

namespace {

// Where the extension of the name's last element starts (npos: none). The dot
// that starts a hidden file's name (".bashrc") begins no extension, and an
// extension too long to leave room for a stem counts as part of the stem.
std::size_t extensionStart(std::string_view name) {
  std::size_t separator = name.find_last_of("/\\");
  const std::size_t name_start = separator == std::string_view::npos ? 0 : separator + 1;
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot <= name_start) return std::string_view::npos;
  if (name.size() - dot > kMaxFileNameBytes / 4) return std::string_view::npos;
  return dot;
}

// The first `most` bytes of the text or fewer, never ending inside a UTF-8 sequence.
std::string_view cutBetweenCharacters(std::string_view text, std::size_t most) {
  if (text.size() <= most) return text;
  std::size_t cut = most;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// The name of `stem` + `tail` (a "-N" and the extension) with the stem's last
// element shortened so that the whole last element fits the limit.
std::string fitted(std::string_view stem, std::string_view tail) {
  std::size_t separator = stem.find_last_of("/\\");
  const std::size_t name_start = separator == std::string_view::npos ? 0 : separator + 1;
  std::string_view last = stem.substr(name_start);
  if (last.size() + tail.size() <= kMaxFileNameBytes) return std::string(stem) + std::string(tail);
  std::size_t room = tail.size() < kMaxFileNameBytes ? kMaxFileNameBytes - tail.size() : 0;
  return std::string(stem.substr(0, name_start)) + std::string(cutBetweenCharacters(last, room)) + std::string(tail);
}

}  // namespace

std::string SafeFileName(std::string_view stored) {
  // Names from the service never choose a directory, and control characters
  // would make a name that a terminal or a shell shows as something else.
  for (unsigned char c : stored) {
    if (c < 0x20 || c == 0x7f) return "";
  }
  std::string_view name = stored;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) name.remove_prefix(2);
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
  std::size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  if (name.empty() || name == "." || name == "..") return "";
  // A bidirectional control would show the name reordered ("a\u202etxt.exe"
  // as "aexe.txt"), in a listing as in a shell: each becomes "_".
  std::string safe;
  safe.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(name[k]); };
    bool bidi = byte(i) == 0xe2 && i + 2 < name.size() &&
                ((byte(i + 1) == 0x80 && byte(i + 2) >= 0xaa && byte(i + 2) <= 0xae) ||
                 (byte(i + 1) == 0x81 && byte(i + 2) >= 0xa6 && byte(i + 2) <= 0xa9));
    if (bidi) {
      safe += '_';
      i += 2;
    } else {
      safe += name[i];
    }
  }
  // A longer name fails at the rename, after every byte came down.
  if (safe.size() <= kMaxFileNameBytes) return safe;
  std::size_t dot = extensionStart(safe);
  if (dot == std::string::npos) return std::string(cutBetweenCharacters(safe, kMaxFileNameBytes));
  return fitted(std::string_view(safe).substr(0, dot), std::string_view(safe).substr(dot));
}

std::string uniqueName(const std::string& name, const std::set<std::string>& used) {
  if (!used.contains(name)) return name;
  std::size_t dot = extensionStart(name);
  std::string stem = name;
  std::string extension;
  if (dot != std::string::npos) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  for (int number = 2;; ++number) {
    std::string candidate = fitted(stem, fmt::format("-{}{}", number, extension));
    if (!used.contains(candidate)) return candidate;
  }
}

korvel::Result<void> MakeDirectory(const std::string& directory, unsigned mode) {
  for (std::size_t end = directory.find('/', 1);; end = directory.find('/', end + 1)) {
    std::string prefix = directory.substr(0, end);
    if (!prefix.empty() && mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0) {
      int error_number = errno;
      struct stat info {};
      // An existing folder, or a link to one, is as good as a new one.
      bool folder = error_number == EEXIST && stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
      if (!folder) {
        return korvel::Fail(
            fmt::format("mkdir {}: {}", directory, std::strerror(error_number == EEXIST ? ENOTDIR : error_number)));
      }
    }
    if (end == std::string::npos) return {};
  }
}

namespace {

// Whether a new file can be made in the folder: "" when it can, else why not.
std::string folderRefusal(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) {
    return errno == ENOENT ? fmt::format("folder {} does not exist", folder)
                           : fmt::format("folder {}: {}", folder, std::strerror(errno));
  }
  if (!S_ISDIR(info.st_mode)) return fmt::format("{} is not a folder", folder);
  if (access(folder.c_str(), W_OK | X_OK) != 0) return fmt::format("folder {} is not writable", folder);
  return "";
}

}  // namespace

korvel::Result<void> CheckDownloadTarget(std::string_view flag, const std::string& path) {
  if (path == "-") return {};
  auto refuse = [&](const std::string& why) { return korvel::Fail(fmt::format("{} {}: {}", flag, path, why)); };
  if (path.empty() || path.ends_with('/')) return refuse("names a folder; name a file inside it");
  // What is there, through every link, as DownloadToPath sees it.
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return refuse("is a folder; name a file inside it");
    // A device, pipe or socket is written into where it is.
    if (!S_ISREG(info.st_mode)) return {};
  }
  // A file is placed where the links lead.
  auto resolved = followLinks(path);
  if (!resolved) return refuse(resolved.error().Message());
  std::string folder = std::filesystem::path(*resolved).parent_path().string();
  if (std::string why = folderRefusal(folder.empty() ? "." : folder); !why.empty()) return refuse(why);
  return {};
}

korvel::Result<void> CheckDownloadFolder(std::string_view flag, const std::string& folder) {
  std::filesystem::path existing = folder.empty() ? "." : folder;
  struct stat info {};
  // A missing folder is made with its parents: the nearest that exists must take them.
  while (stat(existing.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR) && existing != "." &&
         existing.has_relative_path()) {
    existing = existing.has_parent_path() ? existing.parent_path() : std::filesystem::path(".");
  }
  if (std::string why = folderRefusal(existing.string()); !why.empty()) {
    return korvel::Fail(fmt::format("{} {}: {}", flag, folder, why));
  }
  return {};
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  return (std::filesystem::path(directory) / name).lexically_normal().string();
}

std::vector<korvel::FileSummary> stepRunFiles(const korvel::StepRun& step_run) {
  std::vector<korvel::FileSummary> files;
  // A step run of a kind the library does not know holds no member, and so no files.
  (void)step_run.Accept([&files](const auto& member) -> korvel::Result<void> {
    if (member.GetFiles()) files = *member.GetFiles();
    return {};
  });
  return files;
}

StepRunInfo stepRunInfo(const std::optional<korvel::StepRun>& step_run) {
  StepRunInfo info;
  if (!step_run) return info;
  // The eight members share one shape; a kind without a member leaves all but the type empty.
  (void)step_run->Accept([&info](const auto& member) -> korvel::Result<void> {
    info.Status = member.GetStatus().String();
    if (const auto& step = member.GetStep()) {
      info.Name = step->GetName();
      if (step->Type) info.Type = *step->Type;
    }
    return {};
  });
  if (info.Type.empty()) info.Type = step_run->GetStepType();
  return info;
}

std::vector<std::string> collectWorkflowFiles(const korvel::WorkflowRun& run) {
  std::vector<std::string> ids;
  std::set<std::string> seen;
  if (!run.GetStepRuns()) return ids;
  for (const auto& step_run : *run.GetStepRuns()) {
    if (!step_run) continue;
    for (const korvel::FileSummary& file : stepRunFiles(*step_run)) {
      if (file.GetID().empty() || !seen.insert(file.GetID()).second) continue;
      ids.push_back(file.GetID());
    }
  }
  return ids;
}

std::string EditedFileID(const korvel::EditRun& run) {
  const auto& output = run.GetOutput();
  if (!output || !output->GetEditedFile()) return "";
  return output->GetEditedFile()->GetID();
}

korvel::Result<std::vector<std::string>> FileArtifacts(const korvel::EditRun& run) {
  std::string id = EditedFileID(run);
  if (id.empty()) {
    return korvel::Fail(
        fmt::format("edit run {} has no editedFile output (status: {})", run.GetID(), run.GetStatus().String()));
  }
  return std::vector<std::string>{id};
}

korvel::Result<std::vector<std::string>> FileArtifacts(const korvel::SplitRun& run) {
  const auto& output = run.GetOutput();
  if (!output) {
    return korvel::Fail(fmt::format("split run {} has no output (status: {})", run.GetID(), run.GetStatus().String()));
  }
  std::vector<std::string> ids;
  if (output->GetSplits()) {
    for (const auto& split : *output->GetSplits()) {
      if (!split.GetFileID().empty()) ids.push_back(split.GetFileID());
    }
  }
  return ids;
}

korvel::Result<std::vector<std::string>> FileArtifacts(const korvel::WorkflowRun& run) {
  return collectWorkflowFiles(run);
}

korvel::Result<std::vector<std::string>> RetrieveFileArtifacts(const korvel::Context& context,
                                                               const korvel::client::Client& client,
                                                               std::string_view kind, const std::string& id) {
  korvel::Result<std::vector<std::string>> targets = korvel::Fail("no such kind");
  VisitRunKind(kind, [&]<class Kind>(Kind) {
    if constexpr (Kind::FileArtifacts) {
      auto run = RetrieveRun<Kind>(context, client, id);
      targets = run ? FileArtifacts(*run) : korvel::Fail(run.error());
    }
  });
  return targets;
}

}  // namespace korvelx
