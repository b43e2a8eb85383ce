#pragma once
// The configuration file: config.json in a korvel folder under XDG_CONFIG_HOME,
// else under ~/.config. Read on every settings resolution; written only by the
// setup command, atomically, with mode 0600 in 0700 folders.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "internal/iostreams/iostreams.hpp"
#include "sdk/error.hpp"

namespace config {

// The only value of an AuthMethod.
inline constexpr std::string_view AuthMethodAPIKey = "api_key";

struct Auth {
  std::string Type;  // an AuthMethod; always written
  std::string APIKey;
};

struct File {
  int Version = 0;  // written as 1 when zero
  std::string Region;
  std::string BaseURL;
  std::string WorkspaceID;
  std::optional<config::Auth> Auth;

  // The stored key: that of an "api_key" auth object, else empty.
  std::string APIKey() const;
  // Decodes a document; a top-level "apiKey" (the older form) is read when
  // there is no "auth" object. Unknown keys are ignored.
  korvel::Result<void> UnmarshalJSON(std::string_view document);
  // The document as written: keys in a fixed order, empty ones left out,
  // indented by two spaces, with a newline at the end.
  std::string MarshalJSON() const;
};

// The user's home folder: HOME, else the account database's entry.
korvel::Result<std::string> HomeDir(const iostreams::LookupEnv& env = iostreams::ProcessEnv);
korvel::Result<std::string> Path(const iostreams::LookupEnv& env = iostreams::ProcessEnv);
korvel::Result<File> Load(const iostreams::LookupEnv& env = iostreams::ProcessEnv);
// A missing file gives an empty record and no error.
// The largest configuration file read; one holds a handful of settings.
inline constexpr std::size_t kMaxFileSize = 256 * 1024;
korvel::Result<File> loadFrom(const std::string& path);
// Returns the path written.
korvel::Result<std::string> Save(File file, const iostreams::LookupEnv& env = iostreams::ProcessEnv);
korvel::Result<void> saveTo(const std::string& path, File file);

}  // namespace config
