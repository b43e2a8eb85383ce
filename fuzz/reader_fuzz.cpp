// The JSON reader and writer on arbitrary bytes: reading never crashes, and a
// value read is written as text that reads back to the same value, in compact
// and in indented layout. The scanner that places syntax errors agrees with
// the parser on which texts are JSON, and a strict read takes what a lenient
// one reads unaltered.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "sdk/internal/codec.hpp"
#include "sdk/internal/json_reader.hpp"

using korvel::Value;
namespace internal = korvel::internal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Value first;
  (void)internal::DecodeFirstJSON(std::string(text), first);

  Value value;
  const auto read = internal::UnmarshalJSON(text, value);
  const auto problem = internal::FindTextProblem(text, false, {});
  if (read && problem) std::abort();
  // Past the reader's depth limit a text may be JSON and still not read.
  if (!read && !problem && !read.error().Message().starts_with("json: nesting")) std::abort();
  Value strict;
  if (internal::UnmarshalJSON(text, strict, internal::ReadOptions{.strict = true}) && (!read || !(strict == value))) {
    std::abort();
  }
  if (!read) return 0;
  auto written = internal::MarshalJSON(value);
  if (!written) std::abort();
  Value again;
  if (!internal::UnmarshalJSON(*written, again) || !(again == value)) std::abort();
  if (!(first == value)) std::abort();

  for (const auto options : {internal::WriteOptions{}, internal::WriteOptions{.escape_html = false, .indent = 2}}) {
    Value reformatted;
    if (!internal::UnmarshalJSON(internal::ReformatJSON(text, options), reformatted) || !(reformatted == value)) {
      std::abort();
    }
  }
  return 0;
}
