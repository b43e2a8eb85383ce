/*
 * Fetches JSON named on the command line and combines it with flag overrides. readJSONSource tells
 * inline text from a file, converts file URIs with pathFromFileURI and reads through readBodyFile;
 * readJSONFile adds the strict syntax check and the label on errors, and mergeBody builds request
 * bodies on top of that. The size cap covers what is read from a path or standard input, while
 * inline text does not pass through it.
 */
#include "internal/cli/json_sources.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "internal/cli/inputs.hpp"
#include "sdk/json.hpp"
#include "sdk/text.hpp"
#include "sdk/value.hpp"

namespace cli {
namespace {

using korvel::Result;

// Gives -1 for anything but a hex digit, so callers can tell a bad digit from the value 0.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads at most one byte more than the cap, so an oversized body is noticed
// without reading it whole.
Result<std::string> readCapped(const korvel::Context& context, InputFile& file) {
  std::string data;
  char buffer[65536];
  while (data.size() <= kMaxBodyBytes) {
    // The requested size is at least 1 while the loop runs, so a count of 0 can only mean the end.
    // At the cap itself one more byte is asked for, and getting it proves the body too large.
    KORVEL_TRY(std::size_t count, file.read(context, buffer, std::min(sizeof buffer, kMaxBodyBytes + 1 - data.size())));
    if (count == 0) break;
    data.append(buffer, count);
  }
  if (data.size() > kMaxBodyBytes) return korvel::Fail(fmt::format("body exceeded {} bytes", kMaxBodyBytes));
  return data;
}

}  // namespace

Result<std::string> pathFromFileURI(const std::string& source) {
  // The empty result means "not a file URI". A URI that lacks a path fails at the end instead, so
  // the caller cannot mistake it for a plain path.
  if (korvel::ToLower(std::string_view(source).substr(0, 7)) != "file://") return std::string();
  std::string_view rest = std::string_view(source).substr(7);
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
    int high = i + 2 < raw_path.size() ? hexValue(raw_path[i + 1]) : -1;
    int low = i + 2 < raw_path.size() ? hexValue(raw_path[i + 2]) : -1;
    // Both digits must be present and valid. "%00" is refused too, since a zero byte would cut the
    // path short when it is opened as a C string.
    if (high < 0 || low < 0 || (high == 0 && low == 0)) {
      std::string escape(raw_path.substr(i, 3));
      return korvel::Fail(
          fmt::format("parse file URI {}: invalid URL escape {}", korvel::Quote(source), korvel::Quote(escape)));
    }
    // "%41" gives 4 * 16 + 1 = 65, the letter A.
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (path.empty()) return korvel::Fail("file URI must include a path");
  return path;
}

Result<std::string> readBodyFile(const korvel::Context& context, const std::string& path, std::istream* in) {
  KORVEL_TRY(InputFile file, InputFile::open(path, in));
  return readCapped(context, file);
}

Result<std::string> readJSONSource(const korvel::Context& context, const std::string& source, std::istream* in) {
  std::string_view trimmed = korvel::TrimSpace(source);
  // Only objects and arrays count as inline; a bare 42 or "x" is taken as a path. The path branch
  // uses the untrimmed source, so spaces in a file name survive.
  if (trimmed.starts_with('{') || trimmed.starts_with('[')) return std::string(trimmed);
  KORVEL_TRY(std::string path, pathFromFileURI(source));
  return readBodyFile(context, path.empty() ? source : path, in);
}

Result<std::string> readJSONFile(const korvel::Context& context, const std::string& source, std::string_view label,
                                 std::istream* in) {
  auto bytes = readJSONSource(context, source, in);
  if (!bytes) return korvel::Fail(korvel::Error::Prefix(label, bytes.error()));
  // Read strictly: the reader would take invalid UTF-8 and a lone surrogate
  // escape as U+FFFD, and every command decodes what it reads here before it
  // sends it, so such a text is refused rather than sent other than written.
  korvel::Value parsed;
  if (auto read = korvel::FromJSON(std::string_view(*bytes), parsed, korvel::JSONReadOptions{.strict = true}); !read) {
    std::string_view cause = read.error().Message();
    // Drops the reader's own six-character prefix, which would say JSON twice in the message.
    if (cause.starts_with("json: ")) cause.remove_prefix(6);
    return korvel::Fail(korvel::Error::Wrap(fmt::format("{}: invalid JSON: {}", label, cause), read.error()));
  }
  // The text goes back as it was read; the parsed value served only for the check.
  return bytes;
}

Result<MergedBody> mergeBody(const korvel::Context& context, const std::string& from_file,
                             const std::map<std::string, std::string>& overrides, std::istream* in) {
  bool any_override = false;
  // An empty value means the flag was not given, so an override cannot set a member to the empty
  // string.
  for (const auto& [key, value] : overrides) any_override = any_override || !value.empty();
  // With nothing to merge, the checked text is passed on unchanged and may be any JSON value. Once
  // there is an override, the body has to be an object.
  if (!from_file.empty() && !any_override) {
    KORVEL_TRY(std::string stored, readJSONFile(context, from_file, "--from-file", in));
    return MergedBody{std::move(stored), {}};
  }
  korvel::Value body{korvel::ValueMap{}};
  if (!from_file.empty()) {
    KORVEL_TRY(std::string bytes, readJSONFile(context, from_file, "--from-file", in));
    KORVEL_TRY(korvel::FromJSON(std::string_view(bytes), body));
    if (!body.IsObject()) {
      // A null body has no members to set the overrides into.
      return korvel::Fail(
          fmt::format("--from-file: the body must be a JSON object to apply overrides to, got {}", jsonTypeName(body)));
    }
  }
  MergedBody merged;
  for (const auto& [key, value] : overrides) {
    if (value.empty()) continue;
    // Must come before Set, after which the key would be present in any case.
    if (!body.Contains(key)) merged.AddedByFlags.push_back(key);
    body.Set(key, korvel::Value(value));
  }
  KORVEL_TRY(merged.Bytes, korvel::ToJSON(body, korvel::JSONWriteOptions{.escape_html = false}));
  return merged;
}

std::string_view jsonTypeName(const korvel::Value& value) {
  switch (value.GetKind()) {
    case korvel::Value::Kind::Null: return "null";
    case korvel::Value::Kind::Bool: return "boolean";
    case korvel::Value::Kind::Int:
    case korvel::Value::Kind::Uint:
    case korvel::Value::Kind::Double: return "number";
    case korvel::Value::Kind::String: return "string";
    case korvel::Value::Kind::Array: return "array";
    case korvel::Value::Kind::Object: return "object";
  }
  return "value";
}

}  // namespace cli
