#pragma once
// The JSON reading layer under the record codec: the state of one decoding
// run and its errors, strings with their escapes, number tokens, generic
// values and the parsers kept per thread. The small steps that every value
// takes are inline here; the rest is in json_reader.cpp. Heavy (simdjson):
// included only by codec.cpp and json_reader.cpp.

#include <fmt/format.h>
#include <pthread.h>
#include <simdjson.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/internal/codec.hpp"
#include "sdk/internal/value_tape.hpp"

namespace korvel::internal {

namespace od = simdjson::ondemand;

// Deeper input than kMaxDepth (json_writer.hpp) is refused with a clear
// error; every reading and writing step recurses at most this deep, so hostile
// input cannot exhaust the stack.
// Parsers whose buffers grew past this are freed after use instead of kept.
inline constexpr std::size_t kKeepParserCapacity = std::size_t{4} << 20;

// ---- The state of one decoding run -------------------------------------------

// The positions of a repaired body at which an invalid byte became U+FFFD:
// one bit per byte of the repaired text and a count per block of bits, so a
// body of invalid bytes costs an eighth of its repaired size here rather than
// four bytes a repair, and a position is translated with a few popcounts.
class RepairMarks {
 public:
  // Positions are marked in ascending order; Finish comes after the last.
  void Mark(std::uint32_t position) {
    const std::size_t word = position / 64;
    if (word >= words_.size()) words_.resize(word + 1, 0);
    words_[word] |= std::uint64_t{1} << (position % 64);
  }
  void Finish() {
    counts_.assign(words_.size() / kWordsPerBlock + 1, 0);
    total_ = 0;
    for (std::size_t i = 0; i < words_.size(); ++i) {
      if (i % kWordsPerBlock == 0) counts_[i / kWordsPerBlock] = total_;
      total_ += static_cast<std::uint32_t>(std::popcount(words_[i]));
    }
  }
  // The marks at positions below `position`.
  std::uint32_t Before(std::uint32_t position) const {
    const std::size_t word = position / 64;
    if (word >= words_.size()) return total_;
    const std::size_t block = word / kWordsPerBlock;
    std::uint32_t count = counts_[block];
    for (std::size_t i = block * kWordsPerBlock; i < word; ++i) {
      count += static_cast<std::uint32_t>(std::popcount(words_[i]));
    }
    const std::uint64_t below = (std::uint64_t{1} << (position % 64)) - 1;
    return count + static_cast<std::uint32_t>(std::popcount(words_[word] & below));
  }

 private:
  static constexpr std::size_t kWordsPerBlock = 8;
  std::vector<std::uint64_t> words_;
  std::vector<std::uint32_t> counts_;
  std::uint32_t total_ = 0;
};

// One decoding run over one body.
struct DecodeContext {
  // The bytes being parsed (the body or its repaired copy), padded.
  const char* base = nullptr;
  std::size_t length = 0;
  // The body as received, which raw spans point into.
  DecodedBody* body = nullptr;
  // Parse-buffer positions at which an invalid byte became U+FFFD (two bytes longer).
  RepairMarks repairs;
  std::optional<Error> error;
  bool syntax_error = false;
  // The error is a limit of the reader (a body too large, memory), which no
  // look at the text explains.
  bool limit_error = false;
  // A lone surrogate escape read as U+FFFD.
  bool altered = false;
  // For an error that says what a member should have held (TypeError,
  // RangeError): where in the value it lies, gathered as the reads that
  // failed return ("lines[2].total"); empty at the root.
  bool error_has_place = false;
  std::string error_at;
  int depth = 0;
  // Sub-parses in progress (untagged unions, case-folded keys).
  int sub_depth = 0;
  // The row reader of a list call, and whether the value about to be read is
  // the root record's "data", whose elements it reads.
  core::PageRowReader* rows = nullptr;
  bool rows_next = false;
};

// ---- Errors ---------------------------------------------------------------------

// Records the first error of the run; returns false.
bool SetError(DecodeContext& ctx, std::string message, bool syntax);
bool SyntaxError(DecodeContext& ctx, simdjson::error_code code);
// "json: body too large to read".
bool TooLarge(DecodeContext& ctx);
// "json: expected an integer, got 2.5": `what` is a kind (KindName) or
// "number TOKEN", `type` the reader's type ("int64", "float64", "string",
// "bool", "array", "map") or a record's or union's name.
bool TypeError(DecodeContext& ctx, std::string_view what, std::string_view type);
// "json: the number 1e400 is out of range" (of a type that is not "float64": "for an integer").
bool RangeError(DecodeContext& ctx, std::string_view token, std::string_view type);
// A token of letters that is not true, false or null; not quoted, as the text
// may hold a secret (a configuration file's key).
bool BadLiteral(DecodeContext& ctx);
// A read that failed inside the member `key`, or the element `index`, of the
// value being read: the place of a type or range error is one step deeper.
void FailedInMember(DecodeContext& ctx, std::string_view key);
void FailedInElement(DecodeContext& ctx, std::size_t index);
// The run's error as the caller sees it, its place named: "json: member
// lines[2].total: expected a number, got a string".
Error DecodeError(const DecodeContext& ctx);

inline std::string_view KindName(od::json_type t) {
  switch (t) {
    case od::json_type::array: return "array";
    case od::json_type::object: return "object";
    case od::json_type::number: return "number";
    case od::json_type::string: return "string";
    case od::json_type::boolean: return "bool";
    case od::json_type::null: return "null";
  }
  return "value";
}

// ---- Where a text stops being JSON -----------------------------------------------

// The first place where a text is no JSON, or holds what the strict policy
// refuses: its byte offset and what was expected there ("expected ',' or
// '}'"), or what reading would alter ("lone surrogate \udc00").
struct TextProblem {
  std::size_t offset = 0;
  std::string what;
  bool syntax = true;
};

// Walks the text token by token with a stack of its own; run only once a read
// has failed, or has altered a text read strictly, so valid input never pays
// for it. With `first_value_only` the bytes after the first value are not
// looked at, as a response body's are not read.
std::optional<TextProblem> FindTextProblem(std::string_view text, bool first_value_only, const ReadOptions& options);

// The error of a problem, placed by byte offset (a response body) or by line
// and column (a text, its columns counted in characters).
Error TextProblemError(std::string_view text, const TextProblem& problem, bool by_offset);

// The length of the valid UTF-8 sequence that starts at `i`, 0 when its first
// byte starts none.
std::size_t SequenceAt(const unsigned char* s, std::size_t size, std::size_t i);

// ---- Depth ----------------------------------------------------------------------

// Whether the calling thread has less than a safety margin of stack left.
inline bool StackNearlyExhausted() {
  constexpr std::size_t kMargin = std::size_t{512} << 10;
  thread_local const char* low = [] {
    const char* bottom = nullptr;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* addr = nullptr;
      std::size_t size = 0;
      if (pthread_attr_getstack(&attr, &addr, &size) == 0) bottom = static_cast<const char*>(addr);
      pthread_attr_destroy(&attr);
    }
    return bottom;
  }();
  if (low == nullptr) return false;
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  return here < low + kMargin;
}

// Typed records recurse as they nest. Besides the depth limit, reading and
// writing stop short of the end of the thread's stack, whose size differs
// between threads and builds (sanitizers make frames several times larger).
struct DepthGuard {
  DecodeContext& ctx;
  bool ok;
  explicit DepthGuard(DecodeContext& c) : ctx(c), ok(++c.depth <= kMaxDepth) {
    if (!ok) {
      SetError(ctx, fmt::format("json: nesting depth exceeds {}", kMaxDepth), true);
    } else if (StackNearlyExhausted()) {
      ok = false;
      SetError(ctx, "json: nesting too deep to read", true);
    }
  }
  ~DepthGuard() { --ctx.depth; }
};

// ---- Tokens ---------------------------------------------------------------------

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The raw token of a scalar, without trailing white space.
inline std::string_view ScalarToken(od::value& v) { return TrimRight(v.raw_json_token()); }

// Whether a number token is written without fraction or exponent.
inline bool IsIntegerToken(std::string_view token) {
  // A byte at a time: a token is short, and find_first_of asks for each byte
  // of it whether it is one of three.
  for (const char c : token) {
    if (c == '.' || c == 'e' || c == 'E') return false;
  }
  return true;
}

// The double of a number token that the parser refuses though it is one of
// JSON's numbers: an infinity beyond the range of a double, and 0 (or -0) for
// one too close to zero or with an exponent of more digits than the parser
// holds (1e-99999999999999999999). False when the token is no number.
inline bool OutOfRangeDouble(std::string_view token, double& out) {
  TokenNumber read;
  if (!JSONNumberToken(token) || !ReadTokenNumber(token, read) || read.kind != Value::Kind::Double) return false;
  out = read.d;
  return true;
}

// The type of the value, or false with a syntax error.
inline bool TypeOf(DecodeContext& ctx, od::value& v, od::json_type& out) {
  if (auto err = v.type().get(out)) {
    SyntaxError(ctx, err);
    return false;
  }
  return true;
}

// ---- Strings --------------------------------------------------------------------

// Decodes the escapes of a raw string token's content; unpaired surrogates
// become U+FFFD. Used when the fast path refuses such an escape.
bool UnescapeLenient(DecodeContext& ctx, std::string_view raw, std::string& out);

// The content of a raw string token (between the quotes). The parser has
// checked every string: it is closed and holds no raw control character.
inline std::string_view StringContent(const char* begin) {
  const char* p = begin;
  for (;;) {
    p = static_cast<const char*>(rawmemchr(p, '"'));
    std::size_t backslashes = 0;
    while (p - static_cast<std::ptrdiff_t>(backslashes) > begin &&
           p[-1 - static_cast<std::ptrdiff_t>(backslashes)] == '\\') {
      ++backslashes;
    }
    if (backslashes % 2 == 0) break;
    ++p;
  }
  return std::string_view(begin, static_cast<std::size_t>(p - begin));
}

inline bool HasEscape(std::string_view content) { return std::memchr(content.data(), '\\', content.size()) != nullptr; }

inline bool ReadStringValue(DecodeContext& ctx, od::value& v, std::string& out) {
  od::raw_json_string raw;
  auto err = v.get_raw_json_string().get(raw);
  if (err) return SyntaxError(ctx, err);
  std::string_view content = StringContent(raw.raw());
  if (!HasEscape(content)) {
    out.assign(content);
    return true;
  }
  return UnescapeLenient(ctx, content, out);
}

// A key, unescaped when it holds escapes.
inline bool KeyOf(DecodeContext& ctx, od::field& field, std::string_view& key, std::string& scratch) {
  std::string_view content = StringContent(field.key().raw());
  if (!HasEscape(content)) {
    key = content;
    return true;
  }
  if (!UnescapeLenient(ctx, content, scratch)) return false;
  key = scratch;
  return true;
}

// ---- Numbers and generic values -----------------------------------------------

// Reads a generic value, or the rest of an object already opened: on the
// body's tape (a body too large for it: as a value built part by part).
bool ReadJson(DecodeContext& ctx, od::value& v, Value& out);
bool ReadJsonObject(DecodeContext& ctx, od::object& obj, Value& out);
// The undeclared members of a record as they are read: key and member slots
// on the body's tape, or a map for a body too large for the tape.
struct ExtraBuilder {
  std::vector<std::uint32_t> slots;
  std::vector<std::string_view> keys;
  std::unique_ptr<ValueMap> map;
  bool empty() const { return keys.empty() && !map; }
};
// Reads one undeclared member: its key (`key`, whose raw content in the parse
// buffer starts at `raw_key`) and its value. A later member under the same
// key replaces an earlier one.
bool ReadExtraMember(DecodeContext& ctx, const char* raw_key, std::string_view key, od::value& v, ExtraBuilder& extra);
// Keeps the members with the body, for the record at that offset and of that type.
bool StoreExtraMembers(DecodeContext& ctx, std::pair<std::uint32_t, const RecordInfo*> at, ExtraBuilder& extra);
// Consumes a value (or the rest of an object) it does not keep, checking that
// it is well formed.
bool SkipChecked(DecodeContext& ctx, od::value& v);
bool SkipCheckedObject(DecodeContext& ctx, od::object& obj);

// ---- Parsers ----------------------------------------------------------------------

// Parsers kept per thread for reuse. A parse in progress holds one; parses
// nested inside it (unions, case-folded keys) take the next.
class ParserLease {
 public:
  ParserLease();
  ~ParserLease();
  ParserLease(const ParserLease&) = delete;
  ParserLease& operator=(const ParserLease&) = delete;
  // The parser, with room for a document of `size` bytes at the full depth.
  od::parser* parser(std::size_t size);

 private:
  static thread_local std::vector<std::unique_ptr<od::parser>> pool_;
  static thread_local std::size_t in_use_;
  std::size_t level_;
};

}  // namespace korvel::internal
