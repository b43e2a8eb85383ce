#pragma once
// Request inputs of the run-starting and resource commands: the input
// document with its upload, JSON bodies from the command line, body merges,
// metadata flags, comma lists and the pointer helpers of optional fields.

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/app.hpp"
#include "internal/cmdtree/command.hpp"
#include "internal/korvelx/files.hpp"
#include "internal/korvelx/inputs.hpp"
#include "sdk/client/client.hpp"
#include "sdk/context.hpp"
#include "sdk/error.hpp"
#include "sdk/json.hpp"
#include "sdk/parse_config.hpp"
#include "sdk/value.hpp"

namespace cli {

// The largest JSON body read from a path, a file URI or standard input.
inline constexpr std::size_t kMaxBodyBytes = 5242880;

// The input as ResolveInput reads it, with the refusals that need no request
// ("-", --password beside anything but a URL).
korvel::Result<korvelx::ResolvedInput> resolveLocally(const std::string& input, const std::string& password);
// Uploads a local path with its progress lines through `upload_http` (a fresh
// client when null); any other input is already a reference.
korvel::Result<korvelx::FileRef> uploadResolved(const korvel::Context& context, const App& app,
                                                const korvel::client::Client& client,
                                                const korvelx::ResolvedInput& resolved, const std::string& password,
                                                std::shared_ptr<korvel::core::HTTPClient> upload_http);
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
// Reading waits for a FIFO's writer or a terminal only as long as the context runs.
korvel::Result<std::string> readJSONFile(const korvel::Context& context, const std::string& source,
                                         std::string_view label, std::istream* in = nullptr);
korvel::Result<std::string> readJSONSource(const korvel::Context& context, const std::string& source,
                                           std::istream* in = nullptr);
// The POSIX path of a file:// URI ("file:///p", "file://localhost/p"), "" when
// the source is no file URI. Other hosts are refused.
korvel::Result<std::string> pathFromFileURI(const std::string& source);
korvel::Result<std::string> readBodyFile(const korvel::Context& context, const std::string& path,
                                         std::istream* in = nullptr);

// readJSONFile, then decoding into the record.
template <class Record>
korvel::Result<void> readJSONInto(const korvel::Context& context, const std::string& source, std::string_view label,
                                  Record& target, std::istream* in = nullptr) {
  KORVEL_TRY(std::string bytes, readJSONFile(context, source, label, in));
  if (auto decoded = target.UnmarshalJSON(bytes); !decoded) {
    return korvel::Fail(korvel::Error::Prefix(label, decoded.error()));
  }
  return {};
}

// A create or update body: the --from-file body as stored when no override is
// given, else the body's object (or {}) with every non-empty override set as a
// text member, written compactly with sorted keys.
struct mergedBody {
  std::string Bytes;
  // The keys of the overrides set where the body had no such member: what
  // the request holds of the flags alone (a member the body has and a flag
  // replaces is still the body's).
  std::vector<std::string> AddedByFlags;
};
korvel::Result<mergedBody> mergeBody(const korvel::Context& context, const std::string& from_file,
                                     const std::map<std::string, std::string>& overrides, std::istream* in = nullptr);

// What a body loses on its way into a request record, found by comparing the
// body with the record's JSON form. Paths read "config.schema", "items[0].fileId".
struct bodyLosses {
  // Members with a value that the record does not send (a misspelt key, a
  // member the request does not have); null members carry nothing and are left out.
  std::vector<std::string> Dropped;
  // Members the body leaves out that the record would send as null, which
  // the service takes as "erase".
  std::vector<std::string> Nulled;
  // The body's top-level members with a value that the record sends.
  std::vector<std::string> Kept;
};
bodyLosses compareSentBody(const korvel::Value& body, const korvel::Value& sent);

// Refuses a body with Nulled members, and one whose Dropped members leave the
// request nothing of the body but what `added_by_flags` added (--name, where
// the body had none); else writes one warning line naming the Dropped ones to
// `warnings`.
korvel::Result<void> checkSentBody(std::string_view body, const korvel::Value& sent, std::ostream& warnings,
                                   const std::vector<std::string>& added_by_flags = {});

// The body decoded into a request record (a failure is "<label>: <cause>"),
// then checkSentBody.
template <class Request>
korvel::Result<Request> decodeBody(std::string_view body, std::string_view label, std::ostream& warnings,
                                   const std::vector<std::string>& added_by_flags = {}) {
  Request request;
  if (auto decoded = korvel::FromJSON(body, request); !decoded) {
    return korvel::Fail(korvel::Error::Prefix(label, decoded.error()));
  }
  KORVEL_TRY(korvel::Value sent, korvel::ToValue(request));
  KORVEL_TRY(checkSentBody(body, sent, warnings, added_by_flags));
  return request;
}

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

// The options of `korvel parse`, whose configuration flags `parse batch` shares.
struct parseOptions {
  std::string Input;
  std::string Target = "markdown";
  std::string Engine;
  std::string EngineVersion;
  std::string ChunkStrategy;
  std::int64_t ChunkMinChars = 0;
  std::int64_t ChunkMaxChars = 0;
  std::string BlockOptions;     // a JSON source, read by buildParseConfig
  std::string AdvancedOptions;  // a JSON source, read by buildParseConfig
  std::string Password;
  bool Wait = true;
  cmdtree::Duration Timeout = std::chrono::minutes(30);
  std::optional<korvel::ValueMap> Metadata;
};

// The parse configuration of the target, engine, chunking and option flags;
// the first bad value is the error. Reads the option sources (files or
// standard input) but sends nothing.
korvel::Result<korvel::ParseConfig> buildParseConfig(const korvel::Context& context, const parseOptions& options,
                                                     std::istream* in = nullptr);
// Empty, "page", "document" or "section"; anything else is an error.
korvel::Result<void> validateParseChunkStrategy(const std::string& value);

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
