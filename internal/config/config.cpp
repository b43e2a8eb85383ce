#include "internal/config/config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "sdk/json.hpp"
#include "sdk/value.hpp"

namespace config {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string SystemError(int error_number) {
  std::string text = std::strerror(error_number);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

korvel::Error PathError(std::string_view operation, std::string_view path, int error_number) {
  return korvel::Error(fmt::format("{} {}: {}", operation, path, SystemError(error_number)));
}

std::string Dirname(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Creates each missing folder of the path, one by one, with mode 0700;
// folders that exist keep their mode.
korvel::Result<void> MakeFolders(const std::string& folder) {
  std::size_t position = 0;
  while (position != std::string::npos) {
    position = folder.find('/', position + 1);
    std::string prefix = folder.substr(0, position);
    if (prefix.empty()) continue;
    if (mkdir(prefix.c_str(), 0700) == 0) continue;
    int error_number = errno;
    struct stat info {};
    if (error_number == EEXIST && stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    return korvel::Fail(PathError("mkdir", prefix, error_number == EEXIST ? ENOTDIR : error_number));
  }
  return {};
}

// The members of the file that korvel reads, read strictly: a key or a region
// is used as written or the file is refused. Other members, which a person or
// another tool may have added, are read leniently, so that a stray byte in one
// of them does not cost the file its key.
constexpr std::string_view kReadMembers[] = {"version", "region", "baseUrl", "workspaceId", "auth", "apiKey"};

korvel::Result<void> DecodeString(const korvel::Value& object, const char* key, std::string& target,
                                  std::string_view where) {
  auto member = object.Find(key);
  if (!member || member->IsNull()) return {};
  if (!member->IsString()) return korvel::Fail(fmt::format("{}{}: want a string", where, key));
  target = std::string(member->AsString());
  return {};
}

}  // namespace

std::string File::APIKey() const {
  if (Auth && Auth->Type == AuthMethodAPIKey) return Auth->APIKey;
  return "";
}

korvel::Result<void> File::UnmarshalJSON(std::string_view document) {
  if (document.starts_with(kByteOrderMark)) document.remove_prefix(kByteOrderMark.size());
  korvel::Value root;
  // The reader's syntax errors name a place and quote nothing, as the file holds the key.
  KORVEL_TRY(korvel::FromJSON(document, root, korvel::JSONReadOptions{.strict = true, .strict_members = kReadMembers}));
  File decoded;
  if (root.IsNull()) {
    *this = decoded;
    return {};
  }
  if (!root.IsObject()) return korvel::Fail("want a JSON object");
  if (auto member = root.Find("version"); member && !member->IsNull()) {
    if (!member->IsInteger()) return korvel::Fail("version: want an integer");
    // An integer past the signed range wraps, as a signed read of its bits does.
    auto value =
        member->GetKind() == korvel::Value::Kind::Uint ? static_cast<std::int64_t>(member->AsUint()) : member->AsInt();
    if (value < INT32_MIN || value > INT32_MAX) return korvel::Fail("version: out of range");
    decoded.Version = static_cast<int>(value);
  }
  for (auto [key, target] : {std::pair{"region", &decoded.Region}, std::pair{"baseUrl", &decoded.BaseURL},
                             std::pair{"workspaceId", &decoded.WorkspaceID}}) {
    KORVEL_TRY(DecodeString(root, key, *target, ""));
  }
  if (auto member = root.Find("auth"); member && !member->IsNull()) {
    if (!member->IsObject()) return korvel::Fail("auth: want an object");
    config::Auth auth;
    KORVEL_TRY(DecodeString(*member, "type", auth.Type, "auth."));
    KORVEL_TRY(DecodeString(*member, "apiKey", auth.APIKey, "auth."));
    decoded.Auth = auth;
  }
  std::string legacy_key;
  KORVEL_TRY(DecodeString(root, "apiKey", legacy_key, ""));
  if (!decoded.Auth && !legacy_key.empty()) decoded.Auth = config::Auth{std::string(AuthMethodAPIKey), legacy_key};
  *this = std::move(decoded);
  return {};
}

std::string File::MarshalJSON() const {
  // The members in the order a person reads them, so not a Value's key order.
  korvel::JSONWriter writer(korvel::JSONWriteOptions{.escape_html = false, .indent = 2});
  writer.BeginObject();
  writer.Key("version");
  writer.Int(Version == 0 ? 1 : Version);
  for (auto [key, value] :
       {std::pair{"region", &Region}, std::pair{"baseUrl", &BaseURL}, std::pair{"workspaceId", &WorkspaceID}}) {
    if (value->empty()) continue;
    writer.Key(key);
    writer.String(*value);
  }
  if (Auth) {
    writer.Key("auth");
    writer.BeginObject();
    writer.Key("type");
    writer.String(Auth->Type);
    if (!Auth->APIKey.empty()) {
      writer.Key("apiKey");
      writer.String(Auth->APIKey);
    }
    writer.EndObject();
  }
  writer.EndObject();
  return writer.Take() + "\n";
}

korvel::Result<std::string> HomeDir(const iostreams::LookupEnv& env) {
  // An empty or unset HOME names no folder: writing into the account's home
  // from the user database would surprise a caller who cleared it on purpose.
  std::string home = env("HOME").value_or("");
  if (home.empty()) return korvel::Fail("$HOME is not defined");
  return home;
}

korvel::Result<std::string> Path(const iostreams::LookupEnv& env) {
  std::string base = env("XDG_CONFIG_HOME").value_or("");
  if (!base.empty()) return base + "/korvel/config.json";
  auto home = HomeDir(env);
  if (!home) return korvel::Fail(korvel::Error::Prefix("locate home directory", home.error()));
  return *home + "/.config/korvel/config.json";
}

korvel::Result<File> loadFrom(const std::string& path) {
  // Without O_NONBLOCK, opening a pipe at the path would wait for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return File{};
    return korvel::Fail(PathError("open", path, errno));
  }
  // Only a regular file of a configuration's size is read: a pipe would wait
  // without end and a device such as /dev/zero would fill the memory.
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error_number = errno;
    const bool folder = S_ISDIR(info.st_mode);
    close(fd);
    if (folder) return korvel::Fail(PathError("read", path, EISDIR));
    if (info.st_mode == 0) return korvel::Fail(PathError("read", path, error_number));
    return korvel::Fail(fmt::format("read {}: not a regular file", path));
  }
  std::string data;
  char buffer[8192];
  for (;;) {
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      int error_number = errno;
      close(fd);
      return korvel::Fail(PathError("read", path, error_number));
    }
    data.append(buffer, static_cast<std::size_t>(count));
    if (data.size() > kMaxFileSize) {
      close(fd);
      return korvel::Fail(
          fmt::format("read {}: larger than {} bytes, too large for a configuration file", path, kMaxFileSize));
    }
  }
  close(fd);
  File file;
  if (auto decoded = file.UnmarshalJSON(data); !decoded) {
    return korvel::Fail(korvel::Error::Prefix(fmt::format("parse {}", path), decoded.error()));
  }
  return file;
}

korvel::Result<File> Load(const iostreams::LookupEnv& env) {
  KORVEL_TRY(std::string path, Path(env));
  return loadFrom(path);
}

korvel::Result<std::string> Save(File file, const iostreams::LookupEnv& env) {
  KORVEL_TRY(std::string path, Path(env));
  KORVEL_TRY(saveTo(path, std::move(file)));
  return path;
}

korvel::Result<void> saveTo(const std::string& path, File file) {
  if (file.Version == 0) file.Version = 1;
  std::string folder = Dirname(path);
  if (auto made = MakeFolders(folder); !made)
    return korvel::Fail(korvel::Error::Prefix("create config dir", made.error()));
  std::string bytes = file.MarshalJSON();

  std::string temp_path = folder + "/.config-XXXXXX.json";
  std::vector<char> name(temp_path.begin(), temp_path.end());
  name.push_back('\0');
  int fd = mkstemps(name.data(), 5);
  if (fd < 0) return korvel::Fail(korvel::Error::Prefix("create temp config", PathError("open", temp_path, errno)));
  temp_path = name.data();
  // On every way out only the installed file may remain.
  struct RemoveTemp {
    const std::string& path;
    bool keep = false;
    ~RemoveTemp() {
      if (!keep) unlink(path.c_str());
    }
  } remove_temp{temp_path};
  auto fail = [&](std::string_view step, std::string_view operation, int error_number) {
    if (fd >= 0) close(fd);
    return korvel::Fail(korvel::Error::Prefix(step, PathError(operation, temp_path, error_number)));
  };
  if (fchmod(fd, 0600) != 0) return fail("chmod temp config", "chmod", errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return fail("write temp config", "write", errno);
    }
    written += static_cast<std::size_t>(count);
  }
  // The rename may only expose a file whose bytes are on disk.
  if (fsync(fd) != 0) return fail("write temp config", "sync", errno);
  int closed = close(fd);
  fd = -1;
  if (closed != 0) return fail("close temp config", "close", errno);
  if (rename(temp_path.c_str(), path.c_str()) != 0) {
    int error_number = errno;
    return korvel::Fail(korvel::Error::Prefix(
        "install config", korvel::Error(fmt::format("rename {} {}: {}", temp_path, path, SystemError(error_number)))));
  }
  remove_temp.keep = true;
  if (int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return {};
}

}  // namespace config
