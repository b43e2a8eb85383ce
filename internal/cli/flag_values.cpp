/*
 * Repeated flag strings become maps and lists for a request here. metaFlags::attach registers the
 * two vectors that build() reads afterwards, so build() belongs after the flags are parsed; it
 * sends the pairs through parseKVPairs and the tags through splitCSV. parseSecrets splits entries
 * by the same rule in a loop of its own, because its error must not quote the entry.
 */
#include "internal/cli/flag_values.hpp"

#include <fmt/format.h>

#include "sdk/text.hpp"

namespace cli {

using korvel::Result;

Result<std::map<std::string, std::string>> parseKVPairs(std::string_view label,
                                                        const std::vector<std::string>& values) {
  std::map<std::string, std::string> pairs;
  for (const std::string& value : values) {
    // "a=b=c" gives key "a" and value "b=c", and "a=" stores an empty value.
    std::size_t equals = value.find('=');
    if (equals == std::string::npos || equals == 0) {
      return korvel::Fail(fmt::format("invalid {} {} (want key=value)", label, korvel::Quote(value)));
    }
    pairs[value.substr(0, equals)] = value.substr(equals + 1);
  }
  return pairs;
}

std::vector<std::string> splitCSV(const std::vector<std::string>& values) {
  std::vector<std::string> pieces;
  for (const std::string& value : values) {
    std::size_t start = 0;
    for (;;) {
      std::size_t comma = value.find(',', start);
      // For the last piece comma is npos; the length is then too large and substr cuts it at the
      // end of the value.
      std::string_view piece = korvel::TrimSpace(std::string_view(value).substr(start, comma - start));
      if (!piece.empty()) pieces.emplace_back(piece);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return pieces;
}

void metaFlags::attach(cmdtree::Command& command) {
  command.Flags().StringArray(&metadata, "metadata", 0, {}, "key=value metadata (repeatable)");
  command.Flags().StringArray(&tags, "tag", 0, {}, "Usage tag(s); repeatable or comma-separated");
}

Result<std::optional<korvel::ValueMap>> metaFlags::build() const {
  KORVEL_TRY(auto pairs, parseKVPairs("--metadata", metadata));
  korvel::ValueMap map;
  for (const auto& [key, value] : pairs) map[key] = korvel::Value(value);
  std::vector<std::string> tag_list = splitCSV(tags);
  if (!tag_list.empty()) {
    korvel::ValueList list;
    for (std::string& tag : tag_list) list.emplace_back(std::move(tag));
    // Set after the pairs, so --tag replaces a --metadata pair that uses this same key.
    map["korvel:usage_tags"] = korvel::Value(std::move(list));
  }
  if (map.empty()) return std::nullopt;
  return std::optional(std::move(map));
}

Result<std::optional<korvel::ValueMap>> parseSecrets(App& app, const std::vector<std::string>& entries) {
  if (entries.empty()) return std::optional<korvel::ValueMap>();
  korvel::ValueMap secrets;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const std::string& entry = entries[index];
    std::size_t equals = entry.find('=');
    if (equals == std::string::npos || equals == 0) {
      return korvel::Fail(fmt::format("invalid --secret (entry {} of {}): want key=value", index + 1, entries.size()));
    }
    secrets[entry.substr(0, equals)] = korvel::Value(entry.substr(equals + 1));
    // Recorded as each entry is read, so values stay registered even when a later entry fails or
    // replaces the key.
    app.SecretsInUse.push_back(entry.substr(equals + 1));
  }
  return std::optional(std::move(secrets));
}

}  // namespace cli
