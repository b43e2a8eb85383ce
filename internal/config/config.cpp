#include "internal/config/config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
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

// Where a document stops being JSON, for a message that names a position
// without quoting the document (the reader's own texts may quote a stored
// key). The offset is that of the byte that broke the text, or of the last
// byte of a token that came where it may not, or the end of the text.
// Nesting is kept on an explicit stack, so no depth exhausts the call stack.
std::optional<std::size_t> SyntaxErrorOffset(std::string_view text) {
  const std::size_t size = text.size();
  std::size_t at = 0;
  auto byte = [&](std::size_t i) -> int { return i < size ? static_cast<unsigned char>(text[i]) : -1; };
  auto in_range = [&](std::size_t i, int low, int high) { return byte(i) >= low && byte(i) <= high; };
  auto hex4 = [&](std::size_t& i, unsigned& code) -> bool {
    code = 0;
    for (int n = 0; n < 4; ++n, ++i) {
      int c = byte(i);
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return false;
      code = code * 16 + static_cast<unsigned>(digit);
    }
    return true;
  };
  // A byte order mark may open the text.
  if (byte(0) == 0xEF) {
    if (byte(1) != 0xBB) return 1;
    if (byte(2) != 0xBF) return 2;
    at = 3;
  }
  enum class Token { End, BeginObject, EndObject, BeginArray, EndArray, Colon, Comma, String, Scalar };
  // Reads the token at `at` and moves past it; a malformed token is the
  // offset of the byte that broke it.
  std::size_t token_last = 0;
  auto next = [&](Token& token) -> std::optional<std::size_t> {
    while (byte(at) == ' ' || byte(at) == '\t' || byte(at) == '\n' || byte(at) == '\r') ++at;
    const std::size_t start = at;
    const int c = byte(at);
    auto single = [&](Token kind) -> std::optional<std::size_t> {
      token = kind;
      token_last = at++;
      return std::nullopt;
    };
    switch (c) {
      case -1:
        token = Token::End;
        token_last = size;
        return std::nullopt;
      case '{': return single(Token::BeginObject);
      case '}': return single(Token::EndObject);
      case '[': return single(Token::BeginArray);
      case ']': return single(Token::EndArray);
      case ':': return single(Token::Colon);
      case ',': return single(Token::Comma);
      default: break;
    }
    if (c == '"') {
      ++at;
      for (;;) {
        const int b = byte(at);
        if (b == '"') break;
        if (b < 0x20) return at;  // a control character or the end of the text
        if (b == '\\') {
          ++at;
          const int e = byte(at);
          if (e == 'u') {
            ++at;
            unsigned code = 0;
            if (!hex4(at, code)) return at;
            if (code >= 0xDC00 && code <= 0xDFFF) return at - 1;
            if (code >= 0xD800 && code <= 0xDBFF) {
              if (byte(at) != '\\') return at;
              if (byte(++at) != 'u') return at;
              ++at;
              if (!hex4(at, code)) return at;
              if (code < 0xDC00 || code > 0xDFFF) return at - 1;
            }
            continue;
          }
          if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't') return at;
          ++at;
          continue;
        }
        if (b < 0x80) {
          ++at;
          continue;
        }
        // UTF-8: the ranges of well-formed sequences, byte by byte.
        std::size_t i = at;
        int follow = 0;
        if (b >= 0xC2 && b <= 0xDF) {
          follow = 1;
        } else if (b == 0xE0) {
          if (!in_range(++i, 0xA0, 0xBF)) return i;
          follow = 1;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
          follow = 2;
        } else if (b == 0xED) {
          if (!in_range(++i, 0x80, 0x9F)) return i;
          follow = 1;
        } else if (b == 0xF0) {
          if (!in_range(++i, 0x90, 0xBF)) return i;
          follow = 2;
        } else if (b >= 0xF1 && b <= 0xF3) {
          follow = 3;
        } else if (b == 0xF4) {
          if (!in_range(++i, 0x80, 0x8F)) return i;
          follow = 2;
        } else {
          return at;
        }
        for (int n = 0; n < follow; ++n) {
          if (!in_range(++i, 0x80, 0xBF)) return i;
        }
        at = i + 1;
      }
      token = Token::String;
      token_last = at++;
      return std::nullopt;
    }
    if (c == 't' || c == 'f' || c == 'n') {
      const std::string_view literal = c == 't' ? "true" : c == 'f' ? "false" : "null";
      for (char expected : literal) {
        if (byte(at) != static_cast<unsigned char>(expected)) return at;
        ++at;
      }
      token = Token::Scalar;
      token_last = at - 1;
      return std::nullopt;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      auto digit = [&] { return byte(at) >= '0' && byte(at) <= '9'; };
      if (c == '-') ++at;
      if (byte(at) == '0') {
        ++at;
      } else {
        if (!digit()) return at;
        while (digit()) ++at;
      }
      if (byte(at) == '.') {
        ++at;
        if (!digit()) return at;
        while (digit()) ++at;
      }
      if (byte(at) == 'e' || byte(at) == 'E') {
        ++at;
        if (byte(at) == '+' || byte(at) == '-') ++at;
        if (!digit()) return at;
        while (digit()) ++at;
      }
      token = Token::Scalar;
      token_last = at - 1;
      (void)start;
      return std::nullopt;
    }
    return at;
  };
  // What may come next: a value, or in an object a key, a colon, a comma or
  // the end of the object, and so on.
  enum class Expect { Value, FirstKeyOrEnd, Key, Colon, CommaOrEndObject, FirstValueOrEnd, CommaOrEndArray, End };
  std::vector<char> open;  // '{' or '[' per level
  Expect expect = Expect::Value;
  for (;;) {
    Token token;
    if (auto broken = next(token)) return broken;
    const std::size_t unexpected = token_last;
    auto after_value = [&] {
      if (open.empty()) return Expect::End;
      return open.back() == '{' ? Expect::CommaOrEndObject : Expect::CommaOrEndArray;
    };
    auto value = [&]() -> bool {
      switch (token) {
        case Token::BeginObject:
          open.push_back('{');
          expect = Expect::FirstKeyOrEnd;
          return true;
        case Token::BeginArray:
          open.push_back('[');
          expect = Expect::FirstValueOrEnd;
          return true;
        case Token::String:
        case Token::Scalar: expect = after_value(); return true;
        default: return false;
      }
    };
    switch (expect) {
      case Expect::Value:
        if (!value()) return unexpected;
        break;
      case Expect::FirstValueOrEnd:
        if (token == Token::EndArray) {
          open.pop_back();
          expect = after_value();
        } else if (!value()) {
          return unexpected;
        }
        break;
      case Expect::FirstKeyOrEnd:
      case Expect::Key:
        if (expect == Expect::FirstKeyOrEnd && token == Token::EndObject) {
          open.pop_back();
          expect = after_value();
        } else if (token == Token::String) {
          expect = Expect::Colon;
        } else {
          return unexpected;
        }
        break;
      case Expect::Colon:
        if (token != Token::Colon) return unexpected;
        expect = Expect::Value;
        break;
      case Expect::CommaOrEndObject:
      case Expect::CommaOrEndArray: {
        const bool object = expect == Expect::CommaOrEndObject;
        if (token == Token::Comma) {
          expect = object ? Expect::Key : Expect::Value;
        } else if (token == (object ? Token::EndObject : Token::EndArray)) {
          open.pop_back();
          expect = after_value();
        } else {
          return unexpected;
        }
        break;
      }
      case Expect::End:
        if (token != Token::End) return unexpected;
        return std::nullopt;
    }
  }
}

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
  if (auto offset = SyntaxErrorOffset(document)) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < std::min(*offset, document.size()); ++i) {
      if (document[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return korvel::Fail(fmt::format("invalid JSON at line {}, column {}", line, column));
  }
  if (document.starts_with(kByteOrderMark)) document.remove_prefix(kByteOrderMark.size());
  korvel::Value root;
  // Only the reader's verdict: its text may quote a stored key.
  if (!korvel::FromJSON(document, root)) return korvel::Fail("invalid JSON");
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
