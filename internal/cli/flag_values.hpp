#pragma once
// Flag values turned into request fields: key=value pairs, comma lists, the
// --metadata and --tag flags, --secret entries, and the optional fields that
// an empty flag leaves unset.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/app.hpp"
#include "internal/cmdtree/command.hpp"
#include "sdk/error.hpp"
#include "sdk/value.hpp"

namespace cli {

// key=value pairs; the first "=" splits, a later key replaces an earlier one.
korvel::Result<std::map<std::string, std::string>> parseKVPairs(std::string_view label,
                                                                const std::vector<std::string>& values);
// Every value split at commas, pieces trimmed, empty pieces dropped.
std::vector<std::string> splitCSV(const std::vector<std::string>& values);

// --metadata and --tag of a command.
struct metaFlags {
  std::vector<std::string> metadata;
  std::vector<std::string> tags;

  void attach(cmdtree::Command& command);
  // The pairs as text members, the tags as a list under "korvel:usage_tags";
  // no map when both are empty.
  korvel::Result<std::optional<korvel::ValueMap>> build() const;
};

// The --secret entries of a workflow run or batch: key=value, split at the
// first "="; a later key replaces an earlier one; no map without entries. A
// malformed entry is named by its position only: it may hold the secret. The
// values join App::SecretsInUse, so that neither the Error block nor the debug
// log shows one that the service echoes.
korvel::Result<std::optional<korvel::ValueMap>> parseSecrets(App& app, const std::vector<std::string>& entries);

template <class T>
T deref(const std::optional<T>& value) {
  return value ? *value : T{};
}
inline std::optional<std::string> versionPtr(const std::string& version) {
  if (version.empty()) return std::nullopt;
  return version;
}
inline std::optional<std::int64_t> priorityPtr(std::int64_t priority) {
  if (priority <= 0) return std::nullopt;
  return priority;
}
inline std::optional<korvel::ValueMap> metadataPtr(const std::optional<korvel::ValueMap>& metadata) { return metadata; }

}  // namespace cli
