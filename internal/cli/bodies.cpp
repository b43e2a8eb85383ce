/*
 * Turns command-line values into the parts of a request: file references, JSON bodies, metadata,
 * secrets and a parse configuration. An input passes the checks of resolveLocally before
 * uploadResolved sends anything, so a refused one leaves no upload. A JSON source goes through
 * readJSONSource and readJSONFile to mergeBody, which also records the keys that came from flags
 * alone; checkSentBody takes such a list when it compares the body with what the request would
 * really send. Failures come back as Result errors, mostly naming the flag at fault. The one
 * lasting side effect on the App is in parseSecrets, which adds to SecretsInUse.
 */
#include "internal/cli/bodies.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/cli/inputs.hpp"
#include "internal/cli/render.hpp"
#include "internal/iostreams/iostreams.hpp"
#include "internal/korvelx/inputs.hpp"
#include "sdk/parse_config.hpp"
#include "sdk/text.hpp"

namespace cli {
namespace {

using korvel::Result;

// Gives 0 to 15, or -1 for a character that is no hex digit, which pathFromFileURI relies on to
// spot a bad escape. For example 'F' is 'F' - 'A' + 10 = 15.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads at most one byte more than the cap, so an oversized body is noticed
// without reading it whole.
Result<std::string> readCapped(const korvel::Context& context, inputFile& file) {
  std::string data;
  char buffer[65536];
  while (data.size() <= kMaxBodyBytes) {
    // The size asked for is never 0, since the loop runs only while data is at or below the cap,
    // so a count of 0 means the end of the input. With exactly the cap read, one more byte is
    // asked for: getting none accepts the body, getting one takes it over the cap and it is
    // refused below.
    KORVEL_TRY(std::size_t count, file.read(context, buffer, std::min(sizeof buffer, kMaxBodyBytes + 1 - data.size())));
    if (count == 0) break;
    data.append(buffer, count);
  }
  if (data.size() > kMaxBodyBytes) return korvel::Fail(fmt::format("body exceeded {} bytes", kMaxBodyBytes));
  return data;
}

}  // namespace

// The checks that need no upload, shared by the callers below. An empty Ref.URL covers local paths
// and file IDs alike, so a password passes only beside a URL.
Result<korvelx::ResolvedInput> resolveLocally(const std::string& input, const std::string& password) {
  KORVEL_TRY(korvelx::ResolvedInput resolved, korvelx::ResolveInput(input));
  if (resolved.LocalPath == "-") {
    return korvel::Fail(
        "stdin (-) is not supported; save the input to a file first (the service infers the content type from "
        "the file name's suffix)");
  }
  if (!password.empty() && resolved.Ref.URL.empty()) {
    return korvel::Fail(
        "--password is only honored for URL inputs; the API has no way to attach a password to uploaded files or "
        "file IDs (decrypt the PDF locally first if you need to upload)");
  }
  return resolved;
}

// An empty LocalPath means the reference is already usable and is returned as it is; otherwise the
// file is uploaded and the reference is replaced by one made from the new file's ID. The input
// must have passed resolveLocally with the same password, since nothing is checked again here.
Result<korvelx::FileRef> uploadResolved(const korvel::Context& context, const App& app,
                                        const korvel::client::Client& client, const korvelx::ResolvedInput& resolved,
                                        const std::string& password,
                                        std::shared_ptr<korvel::core::HTTPClient> upload_http) {
  korvelx::FileRef ref = resolved.Ref;
  if (!resolved.LocalPath.empty()) {
    printUploadProgress(app, fmt::format("Uploading {}...\n", resolved.LocalPath));
    auto file = korvelx::UploadFile(context, client, resolved.LocalPath, std::move(upload_http));
    if (!file) return korvel::Fail(createFailed("upload", "the file", "korvel files list", file.error()));
    printUploadProgress(app, fmt::format("Uploaded as {}\n", file->GetID()));
    ref = korvelx::FileRef::FromID(file->GetID());
  }
  // Set after the upload branch, which replaces ref and would discard the setting. For a password
  // that passed resolveLocally, ref is a URL here.
  if (!password.empty()) ref.Settings = korvelx::FileSettings{password};
  return ref;
}

Result<korvelx::FileRef> uploadOrResolveWith(const korvel::Context& context, const App& app,
                                             const korvel::client::Client& client, const std::string& input,
                                             const std::string& password) {
  KORVEL_TRY(korvelx::ResolvedInput resolved, resolveLocally(input, password));
  return uploadResolved(context, app, client, resolved, password, nullptr);
}

// A non-empty text decides the path: it excludes an input and a password and uploads nothing. An
// empty text counts as not given, so an input is then required.
Result<korvelx::FileRef> resolveInputOrText(const korvel::Context& context, const App& app,
                                            const korvel::client::Client& client, const std::string& input,
                                            const std::string& text, const std::string& name,
                                            const std::string& password) {
  if (!text.empty()) {
    if (!input.empty()) return korvel::Fail("provide either an input argument or --text, not both");
    if (!password.empty()) return korvel::Fail("--password does not apply to --text inputs");
    return korvelx::FileRef::FromText(text, name);
  }
  if (input.empty()) return korvel::Fail("provide an input (a file path, file_xxx ID, or https:// URL) or use --text");
  KORVEL_TRY(korvelx::ResolvedInput resolved, resolveLocally(input, password));
  // Refused before the upload, so a misplaced --name leaves no file behind.
  if (!name.empty() && resolved.Ref.URL.empty()) return korvel::Fail("--name applies only to URL or --text inputs");
  KORVEL_TRY(korvelx::FileRef ref, uploadResolved(context, app, client, resolved, password, nullptr));
  // Only a URL reference gets here with a name; for text the name was already given to FromText.
  if (!name.empty()) ref.Name = name;
  return ref;
}

// An empty result means that the source is no file URI, and readJSONSource then uses the source
// itself as the path. A file URI without a path must therefore be an error, never an empty
// success. The scheme is matched in any letter case.
Result<std::string> pathFromFileURI(const std::string& source) {
  if (korvel::ToLower(std::string_view(source).substr(0, 7)) != "file://") return std::string();
  std::string_view rest = std::string_view(source).substr(7);
  // Tested before decoding, so a file name holding these characters can still be written with %3F
  // or %23.
  if (rest.find_first_of("?#") != std::string_view::npos) {
    return korvel::Fail("file URI must not include query or fragment");
  }
  std::size_t slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  std::string_view raw_path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (!host.empty() && host != "localhost") {
    return korvel::Fail(fmt::format("file URI host {} is not supported; use file:///path or file://localhost/path",
                                    korvel::Quote(host)));
  }
  std::string path;
  for (std::size_t i = 0; i < raw_path.size(); ++i) {
    if (raw_path[i] != '%') {
      path += raw_path[i];
      continue;
    }
    // Both digits must lie inside the path, so a "%2" at its end yields -1 and is refused. %00 is
    // refused as well, because a file path cannot contain a NUL byte.
    int high = i + 2 < raw_path.size() ? hexValue(raw_path[i + 1]) : -1;
    int low = i + 2 < raw_path.size() ? hexValue(raw_path[i + 2]) : -1;
    if (high < 0 || low < 0 || (high == 0 && low == 0)) {
      std::string escape(raw_path.substr(i, 3));
      return korvel::Fail(
          fmt::format("parse file URI {}: invalid URL escape {}", korvel::Quote(source), korvel::Quote(escape)));
    }
    // For "%20" this is 2 * 16 + 0 = 32, a space. Adding 2 here, with the loop's own increment,
    // moves past the three characters of the escape; decoded text is not decoded again, so "%2520"
    // becomes "%20".
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (path.empty()) return korvel::Fail("file URI must include a path");
  return path;
}

Result<std::string> readBodyFile(const korvel::Context& context, const std::string& path, std::istream* in) {
  KORVEL_TRY(inputFile file, inputFile::open(path, in));
  return readCapped(context, file);
}

// Text that starts with { or [ after trimming is taken as the JSON itself, without the size cap
// that applies to files. Anything else is a file URI or a path, including scalars such as null; a
// file whose name starts with a brace can be given as ./{name}. The path is used untrimmed.
Result<std::string> readJSONSource(const korvel::Context& context, const std::string& source, std::istream* in) {
  std::string_view trimmed = korvel::TrimSpace(source);
  if (trimmed.starts_with('{') || trimmed.starts_with('[')) return std::string(trimmed);
  KORVEL_TRY(std::string path, pathFromFileURI(source));
  return readBodyFile(context, path.empty() ? source : path, in);
}

Result<std::string> readJSONFile(const korvel::Context& context, const std::string& source, std::string_view label,
                                 std::istream* in) {
  auto bytes = readJSONSource(context, source, in);
  if (!bytes) return korvel::Fail(korvel::Error::Prefix(label, bytes.error()));
  try {
    // Parsed only to validate. The caller gets the original bytes, so member order and the
    // spelling of numbers stay as written.
    nlohmann::json parsed = nlohmann::json::parse(*bytes);
    (void)parsed;
  } catch (const nlohmann::json::exception& error) {
    return korvel::Fail(fmt::format("{}: invalid JSON: {}", label, error.what()));
  }
  return bytes;
}

// Without a non-empty override the file's bytes pass through unchanged. Otherwise the body is
// parsed, the overrides are set as top-level string members, and the result is serialized again,
// which sorts the members by key. With neither a file nor an override the result is "{}".
Result<mergedBody> mergeBody(const korvel::Context& context, const std::string& from_file,
                             const std::map<std::string, std::string>& overrides, std::istream* in) {
  bool any_override = false;
  for (const auto& [key, value] : overrides) any_override = any_override || !value.empty();
  if (!from_file.empty() && !any_override) {
    KORVEL_TRY(std::string stored, readJSONFile(context, from_file, "--from-file", in));
    return mergedBody{std::move(stored), {}};
  }
  nlohmann::json body = nlohmann::json::object();
  if (!from_file.empty()) {
    KORVEL_TRY(std::string bytes, readJSONFile(context, from_file, "--from-file", in));
    // Cannot throw for bad syntax, because readJSONFile has already parsed the same bytes.
    body = nlohmann::json::parse(bytes);
    if (!body.is_object()) {
      // A null body has no members to set the overrides into.
      return korvel::Fail(
          fmt::format("--from-file: the body must be a JSON object to apply overrides to, got {}", body.type_name()));
    }
  }
  mergedBody merged;
  for (const auto& [key, value] : overrides) {
    if (value.empty()) continue;
    // Tested before the assignment, which would make every key present. With the body {"name":"a"}
    // and the overrides id=c and name=b, only id is recorded, and the result is
    // {"id":"c","name":"b"}.
    if (!body.contains(key)) merged.AddedByFlags.push_back(key);
    body[key] = value;
  }
  merged.Bytes = body.dump();
  return merged;
}

namespace {

// Walks both values together and records paths such as config.rules[0].name. With the body
// {"config":{"a":1}} and the sent value {"config":{"b":null}}, config.a is dropped and config.b is
// nulled. Members present on both sides with different scalar values or types are not recorded.
void compareMembers(const korvel::Value& body, const korvel::Value& sent, const std::string& path, bodyLosses& losses) {
  auto member_path = [&](const std::string& key) { return path.empty() ? key : path + "." + key; };
  if (body.IsObject() && sent.IsObject()) {
    for (const auto& [key, value] : body.Members()) {
      std::optional<korvel::Value> counterpart = sent.Find(key);
      if (!counterpart) {
        // A null the body wrote and the request omits carries no content, so it is not counted as
        // a loss.
        if (!value.IsNull()) losses.Dropped.push_back(member_path(key));
        continue;
      }
      compareMembers(value, *counterpart, member_path(key), losses);
    }
    for (const auto& [key, value] : sent.Members()) {
      // A null that the body wrote itself is deliberate; only one that the request adds on its own
      // is recorded.
      if (value.IsNull() && !body.Contains(key)) losses.Nulled.push_back(member_path(key));
    }
    return;
  }
  if (body.IsArray() && sent.IsArray()) {
    std::size_t count = std::min(body.Size(), sent.Size());
    for (std::size_t i = 0; i < count; ++i) {
      compareMembers(body.At(i), sent.At(i), fmt::format("{}[{}]", path, i), losses);
    }
  }
}

std::string joinPaths(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) text += (text.empty() ? "" : ", ") + path;
  return text;
}

}  // namespace

// Kept holds top-level names only, unlike the nested paths in the other two lists. A member counts
// as kept even if everything inside it was dropped.
bodyLosses compareSentBody(const korvel::Value& body, const korvel::Value& sent) {
  bodyLosses losses;
  compareMembers(body, sent, "", losses);
  if (body.IsObject() && sent.IsObject()) {
    for (const auto& [key, value] : body.Members()) {
      if (!value.IsNull() && sent.Contains(key)) losses.Kept.push_back(key);
    }
  }
  return losses;
}

// Unasked nulls are refused first, since they could erase stored values; then a request that keeps
// nothing of the body. A partial loss only produces a warning and the call succeeds.
Result<void> checkSentBody(std::string_view body, const korvel::Value& sent, std::ostream& warnings,
                           const std::vector<std::string>& added_by_flags) {
  korvel::Value read;
  KORVEL_TRY(korvel::FromJSON(body, read));
  bodyLosses losses = compareSentBody(read, sent);
  if (!losses.Nulled.empty()) {
    return korvel::Fail(fmt::format(
        "--from-file: the body leaves out {}, which the request would send as null, replacing any stored value; "
        "add it to the body (or write null there to clear it on purpose)",
        joinPaths(losses.Nulled)));
  }
  // True for an empty Kept list too, which is why Dropped is also tested: the body {} loses
  // nothing and passes. Members added by flags do not count as the body's content, so if only a
  // flag's name survives while schema is dropped, the request is refused.
  bool keeps_none = std::all_of(losses.Kept.begin(), losses.Kept.end(), [&](const std::string& key) {
    return std::find(added_by_flags.begin(), added_by_flags.end(), key) != added_by_flags.end();
  });
  if (!losses.Dropped.empty() && keeps_none) {
    // Sending what is left would make or change a resource with none of the
    // body's content (a bare schema instead of {"config": {"schema": ...}}).
    return korvel::Fail(fmt::format(
        "--from-file: the request takes none of the body's members (dropped: {}); see --help for the body this "
        "command takes",
        iostreams::SanitizeForTerminal(joinPaths(losses.Dropped), iostreams::Lines::One)));
  }
  if (!losses.Dropped.empty()) {
    // The names are the body's own keys: cleaned, so that none moves the
    // cursor or restyles the terminal the warning goes to.
    warnings << fmt::format("warning: --from-file: dropped what the request does not send: {}\n",
                            iostreams::SanitizeForTerminal(joinPaths(losses.Dropped), iostreams::Lines::One));
  }
  return {};
}

// Splits at the first equals sign, so "a=b=c" gives a the value "b=c" and "a=" gives an empty
// value, while "=x" is refused. The last of several entries with the same key wins.
Result<std::map<std::string, std::string>> parseKVPairs(std::string_view label,
                                                        const std::vector<std::string>& values) {
  std::map<std::string, std::string> pairs;
  for (const std::string& value : values) {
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
      // Without a further comma, npos - start is larger than what is left and substr stops at the
      // end of the value. For "a, ,b" the pieces are "a", an empty one that is skipped, and "b".
      // After a trailing comma start equals the size, which substr allows.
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

// Returns nullopt when nothing was given, or when the tags hold only commas and blanks;
// runWorkflowBatch relies on this to tell whether the flags were used.
Result<std::optional<korvel::ValueMap>> metaFlags::build() const {
  KORVEL_TRY(auto pairs, parseKVPairs("--metadata", metadata));
  korvel::ValueMap map;
  for (const auto& [key, value] : pairs) map[key] = korvel::Value(value);
  std::vector<std::string> tag_list = splitCSV(tags);
  if (!tag_list.empty()) {
    korvel::ValueList list;
    for (std::string& tag : tag_list) list.emplace_back(std::move(tag));
    // Set after the pairs, so tags replace a --metadata entry with the same key.
    map["korvel:usage_tags"] = korvel::Value(std::move(list));
  }
  if (map.empty()) return std::nullopt;
  return std::optional(std::move(map));
}

// Unlike parseKVPairs, an error gives the entry's position and not its text, so a secret typed
// without its key is not echoed. For a repeated key the last value is sent, but each value is
// added to SecretsInUse.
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
    app.SecretsInUse.push_back(entry.substr(equals + 1));
  }
  return std::optional(std::move(secrets));
}

// "none" appears in the message but is not accepted here: buildParseConfig turns it into an empty
// string before calling, and any other caller has to do the same.
Result<void> validateParseChunkStrategy(const std::string& value) {
  if (value.empty() || value == "page" || value == "document" || value == "section") return {};
  return korvel::Fail(
      fmt::format("unknown --chunk-strategy {} (want page|document|section|none)", korvel::Quote(value)));
}

// Sets only what the options give; an empty text or a size of 0 or less leaves its field unset.
// Names are converted to the SDK's values one by one, and the first failure ends the build.
Result<korvel::ParseConfig> buildParseConfig(const korvel::Context& context, const parseOptions& options,
                                             std::istream* in) {
  korvel::ParseConfig config;
  if (!options.Target.empty()) {
    auto target = korvel::NewParseConfigTargetFromString(options.Target);
    if (!target) return korvel::Fail(korvel::Error::Prefix("--target", target.error()));
    config.SetTarget(*target);
  }
  if (!options.Engine.empty()) {
    auto engine = korvel::NewParseConfigEngineFromString(options.Engine);
    if (!engine) return korvel::Fail(korvel::Error::Prefix("--engine", engine.error()));
    config.SetEngine(*engine);
  }
  if (!options.EngineVersion.empty()) config.SetEngineVersion(options.EngineVersion);

  std::string strategy = options.ChunkStrategy;
  bool sized = options.ChunkMinChars > 0 || options.ChunkMaxChars > 0;
  // "none" becomes an empty strategy, so no chunking strategy is set at all. Sizes have to be
  // refused first, because they alone would create one below.
  if (strategy == "none") {
    if (sized) return korvel::Fail("--chunk-min-chars/--chunk-max-chars cannot be used with --chunk-strategy none");
    strategy.clear();
  }
  KORVEL_TRY(validateParseChunkStrategy(strategy));
  if (strategy == "section" && options.Target == "spatial") {
    return korvel::Fail("--chunk-strategy section is not supported with --target spatial");
  }
  // Sizes without a strategy still produce a chunking strategy, with its options set and its type
  // left unset.
  if (!strategy.empty() || sized) {
    korvel::ParseConfigChunkingStrategy chunking;
    if (!strategy.empty()) {
      auto type = korvel::NewParseConfigChunkingStrategyTypeFromString(strategy);
      if (!type) return korvel::Fail(korvel::Error::Prefix("--chunk-strategy", type.error()));
      chunking.SetType(*type);
    }
    if (sized) {
      korvel::ParseConfigChunkingStrategyOptions sizes;
      if (options.ChunkMinChars > 0) sizes.SetMinCharacters(options.ChunkMinChars);
      if (options.ChunkMaxChars > 0) sizes.SetMaxCharacters(options.ChunkMaxChars);
      chunking.SetOptions(sizes);
    }
    config.SetChunkingStrategy(chunking);
  }
  if (!options.BlockOptions.empty()) {
    korvel::ParseConfigBlockOptions block_options;
    KORVEL_TRY(readJSONInto(context, options.BlockOptions, "--block-options", block_options, in));
    config.SetBlockOptions(block_options);
  }
  if (!options.AdvancedOptions.empty()) {
    korvel::ParseConfigAdvancedOptions advanced_options;
    KORVEL_TRY(readJSONInto(context, options.AdvancedOptions, "--advanced-options", advanced_options, in));
    config.SetAdvancedOptions(advanced_options);
  }
  return config;
}

}  // namespace cli
