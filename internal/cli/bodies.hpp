#pragma once
// Request inputs of the run-starting and resource commands: the input
// document with its upload, JSON bodies from the command line, body merges,
// metadata flags, comma lists and the pointer helpers of optional fields.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/app.hpp"
#include "internal/cmdtree/command.hpp"
#include "internal/korvelx/files.hpp"
#include "sdk/client/client.hpp"
#include "sdk/context.hpp"
#include "sdk/error.hpp"
#include "sdk/value.hpp"

namespace cli {

// The largest JSON body read from a path, a file URI or standard input.
inline constexpr std::size_t kMaxBodyBytes = 5242880;

// ResolveInput, then the upload of a local path with its progress lines.
korvel::Result<korvelx::FileRef> uploadOrResolveWith(const korvel::Context& context, const App& app,
                                                     const korvel::client::Client& client, const std::string& input,
                                                     const std::string& password);
// The input of a single-document action: the positional argument or --text,
// with --name and --password applied.
korvel::Result<korvelx::FileRef> resolveInputOrText(const korvel::Context& context, const App& app,
                                                    const korvel::client::Client& client, const std::string& input,
                                                    const std::string& text, const std::string& name,
                                                    const std::string& password);

// The bytes of a JSON flag value: inline ("{" or "[" after trimming), a path,
// a file:// URI or "-" (standard input, `in`), validated as one JSON value.
// Errors begin with the label ("--config: ...").
korvel::Result<std::string> readJSONFile(const std::string& source, std::string_view label,
                                         std::istream* in = nullptr);
korvel::Result<std::string> readJSONSource(const std::string& source, std::istream* in = nullptr);
// The POSIX path of a file:// URI ("file:///p", "file://localhost/p"), "" when
// the source is no file URI. Other hosts are refused.
korvel::Result<std::string> pathFromFileURI(const std::string& source);
korvel::Result<std::string> readBodyFile(const std::string& path, std::istream* in = nullptr);

// readJSONFile, then decoding into the record.
template <class Record>
korvel::Result<void> readJSONInto(const std::string& source, std::string_view label, Record& target,
                                  std::istream* in = nullptr) {
  KORVEL_TRY(std::string bytes, readJSONFile(source, label, in));
  if (auto decoded = target.UnmarshalJSON(bytes); !decoded) {
    return korvel::Fail(korvel::Error::Prefix(label, decoded.error()));
  }
  return {};
}

// A create or update body: the --from-file body as stored when no override is
// given, else the body's object (or {}) with every non-empty override set as a
// text member, written compactly with sorted keys.
korvel::Result<std::string> mergeBody(const std::string& from_file, const std::map<std::string, std::string>& overrides,
                                      std::istream* in = nullptr);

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
inline std::optional<korvel::ValueMap> metadataPtr(const std::optional<korvel::ValueMap>& metadata) {
  return metadata;
}

}  // namespace cli
