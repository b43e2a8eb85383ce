#pragma once
// JSON from the command line: a flag value that is inline JSON, a path, a
// file:// URI or standard input, read into a record or merged with the
// overrides of a create or update body.

#include <cstddef>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/context.hpp"
#include "sdk/error.hpp"
#include "sdk/value.hpp"

namespace cli {

// The largest JSON body read from a path, a file URI or standard input.
inline constexpr std::size_t kMaxBodyBytes = 5242880;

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
struct MergedBody {
  std::string Bytes;
  // The keys of the overrides set where the body had no such member: what
  // the request holds of the flags alone (a member the body has and a flag
  // replaces is still the body's).
  std::vector<std::string> AddedByFlags;
};
korvel::Result<MergedBody> mergeBody(const korvel::Context& context, const std::string& from_file,
                                     const std::map<std::string, std::string>& overrides, std::istream* in = nullptr);

// The JSON type a value holds, as the errors name it: "object", "array",
// "string", "number", "boolean" or "null".
std::string_view jsonTypeName(const korvel::Value& value);

}  // namespace cli
