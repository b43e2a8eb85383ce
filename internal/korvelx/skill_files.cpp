#include "internal/korvelx/skill_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include <fmt/format.h>

namespace korvelx {
namespace {

korvel::Error causeOf(int error_number) { return korvel::Error(std::strerror(error_number)); }

std::string baseNameOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Unlinks the temporary name on every way out unless it was renamed into place.
struct TemporaryName {
  std::string path;
  ~TemporaryName() {
    if (!path.empty()) unlink(path.c_str());
  }
};

korvel::Result<void> writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t count = write(fd, text.data(), text.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return korvel::Fail(korvel::Error::Prefix("write", causeOf(errno)));
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  return {};
}

void syncFolder(const std::string& folder) {
  if (int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

}  // namespace

korvel::Result<void> WriteSkillFile(const std::string& path, std::string_view text) {
  mode_t mode = 0644;
  struct stat existing {};
  if (lstat(path.c_str(), &existing) == 0) {
    // Writing through a link or into a special file would change something
    // other than the skill file; only a plain file is ours to replace.
    if (S_ISLNK(existing.st_mode))
      return korvel::Fail(fmt::format("{} is a symbolic link; refusing to replace it", path));
    if (S_ISDIR(existing.st_mode)) return korvel::Fail(fmt::format("{} is a directory", path));
    if (!S_ISREG(existing.st_mode)) return korvel::Fail(fmt::format("{} is not a regular file", path));
    mode = existing.st_mode & 07777;
  } else if (errno != ENOENT) {
    return korvel::Fail(korvel::Error::Prefix(fmt::format("stat {}", path), causeOf(errno)));
  }

  std::string folder = FolderOf(path);
  std::string pattern = fmt::format("{}/.{}.tmp-XXXXXX", folder, baseNameOf(path));
  // mkstemp creates the name exclusively, so nothing else is opened by mistake.
  int fd = mkstemp(pattern.data());
  if (fd < 0) return korvel::Fail(korvel::Error::Prefix("create temporary file", causeOf(errno)));
  TemporaryName temporary{pattern};
  auto written = writeAll(fd, text);
  if (written && fchmod(fd, mode) != 0) written = korvel::Fail(korvel::Error::Prefix("chmod", causeOf(errno)));
  // The rename may only expose bytes that are on disk.
  if (written && fsync(fd) != 0) written = korvel::Fail(korvel::Error::Prefix("sync", causeOf(errno)));
  if (close(fd) != 0 && written) written = korvel::Fail(korvel::Error::Prefix("close", causeOf(errno)));
  KORVEL_TRY(written);
  if (rename(pattern.c_str(), path.c_str()) != 0) {
    return korvel::Fail(korvel::Error::Prefix(fmt::format("rename {}", path), causeOf(errno)));
  }
  temporary.path.clear();
  syncFolder(folder);
  return {};
}

korvel::Result<void> ReplaceSymlink(const std::string& link, const std::string& target) {
  struct stat existing {};
  bool replacing = false;
  if (lstat(link.c_str(), &existing) == 0) {
    if (!S_ISLNK(existing.st_mode))
      return korvel::Fail(fmt::format("{} exists and is not a symlink; left untouched", link));
    replacing = true;
  }
  // The new link is made under a free name beside the old one and renamed
  // over it. rename never replaces a folder by a link, so a real folder that
  // appears at the path in the meantime stays as it is.
  std::random_device random;
  std::string temporary_path;
  for (int attempt = 0;; ++attempt) {
    temporary_path = fmt::format("{}.tmp-{:08x}", link, random());
    if (symlink(target.c_str(), temporary_path.c_str()) == 0) break;
    if (errno != EEXIST || attempt == 99) {
      return korvel::Fail(korvel::Error::Prefix(fmt::format("symlink {} -> {}", link, target), causeOf(errno)));
    }
  }
  TemporaryName temporary{temporary_path};
  if (rename(temporary_path.c_str(), link.c_str()) != 0) {
    int error_number = errno;
    if (replacing) {
      return korvel::Fail(
          korvel::Error::Prefix(fmt::format("replace existing symlink {}", link), causeOf(error_number)));
    }
    return korvel::Fail(korvel::Error::Prefix(fmt::format("symlink {} -> {}", link, target), causeOf(error_number)));
  }
  temporary.path.clear();
  return {};
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace korvelx
