/*
 * Reads JSON through simdjson and explains what stopped a read. Reading steps return false on
 * failure and leave the first error in the DecodeContext; on the way out FailedInMember and
 * FailedInElement build the path to it, and DecodeError joins path and message. JsonBuilder reads
 * generic values onto the body's tape, in parts, or merely checks them. TextScanner walks the raw
 * text on its own to find the place of a syntax error or a breach of the strict policy.
 * ParserLease lends out the parsers of a thread.
 */
#include "sdk/internal/json_reader.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "sdk/internal/json_writer.hpp"
#include "sdk/json_value.hpp"
#include "sdk/text.hpp"

namespace korvel::internal {

// ---- Errors ---------------------------------------------------------------------

bool SetError(DecodeContext& ctx, std::string message, bool syntax) {
  // The first error wins, since one raised later, while callers unwind, would hide the cause. The
  // result is false either way, so a step can end with `return SetError(...)`.
  if (!ctx.error) {
    ctx.error = Error(std::move(message));
    ctx.syntax_error = syntax;
  }
  return false;
}

// DEPTH_ERROR gets the same words as JsonBuilder::Enter, so the message does not depend on whether
// the parser or the builder meets the limit first.
bool SyntaxError(DecodeContext& ctx, simdjson::error_code code) {
  if (code == simdjson::DEPTH_ERROR) {
    return SetError(ctx, fmt::format("json: nesting depth exceeds {}", kMaxDepth), true);
  }
  if (code == simdjson::CAPACITY) return TooLarge(ctx);
  if (code == simdjson::MEMALLOC) {
    if (!ctx.error) ctx.limit_error = true;
    return SetError(ctx, "json: cannot read: out of memory", true);
  }
  // The parser's own words; the place and what was expected there replace
  // them once the read has ended (FindTextProblem).
  return SetError(ctx, fmt::format("json: syntax error: {}", simdjson::error_message(code)), true);
}

// Serves the parser's capacity limit as well as a tape that takes no more. The flag has to be set
// before SetError runs, because afterwards ctx.error is filled and the test could not tell whether
// this error was the first.
bool TooLarge(DecodeContext& ctx) {
  if (!ctx.error) ctx.limit_error = true;
  return SetError(ctx, "json: body too large to read", true);
}

namespace {

// What a reading step takes, in the words of JSON: a record, a map and a
// union of records all take an object.
std::string_view Wanted(std::string_view type) {
  if (type == "int64") return "an integer";
  if (type == "float64") return "a number";
  if (type == "string") return "a string";
  if (type == "bool") return "true or false";
  if (type == "array") return "an array";
  return "an object";
}

// `what` is a type name or "number " followed by the token. For a number the token itself is
// shown, cut from position 7, the length of that prefix; "string" gives "a string".
std::string Found(std::string_view what) {
  if (what.starts_with("number ")) return Excerpt(what.substr(7));
  if (what == "array" || what == "object") return fmt::format("an {}", what);
  if (what == "bool") return "a boolean";
  if (what == "null") return "null";
  return fmt::format("a {}", what);
}

}  // namespace

namespace {

// Four hexadecimal digits of `text` at `at`, as a number.
bool Hex4(std::string_view text, std::size_t at, std::uint32_t& code) {
  // A text that ends within the four digits fails here, before a byte past its end is read.
  if (at + 4 > text.size()) return false;
  code = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    const char c = text[k];
    // Each digit shifts in four bits, in either letter case: 00e9 gives 0x00E9. On false, `code`
    // may hold part of the number.
    code <<= 4;
    if (c >= '0' && c <= '9') code |= static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') code |= static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') code |= static_cast<std::uint32_t>(c - 'A' + 10);
    else return false;
  }
  return true;
}

// Marks the error as one that gets a path. This happens for the first error alone: SetError drops
// later messages, and a path would then be attached to an error it does not belong to.
bool PlacedError(DecodeContext& ctx, std::string message) {
  if (!ctx.error) ctx.error_has_place = true;
  return SetError(ctx, std::move(message), false);
}

}  // namespace

bool TypeError(DecodeContext& ctx, std::string_view what, std::string_view type) {
  return PlacedError(ctx, fmt::format("json: expected {}, got {}", Wanted(type), Found(what)));
}

// Out of range for int64 ends in "for an integer"; for float64 nothing is added.
bool RangeError(DecodeContext& ctx, std::string_view token, std::string_view type) {
  return PlacedError(ctx, fmt::format("json: the number {} is out of range{}", Excerpt(token),
                                      type == "float64" ? "" : fmt::format(" for {}", Wanted(type))));
}

// Called from the inside out while a failure travels up, so each level goes in front of the path
// so far. A failure in "name" of element 2 of "items" grows from name to [2].name to
// items[2].name. The dot is left out before a bracket and at the innermost level. Errors without a
// place, such as syntax errors, are left as they are.
void FailedInMember(DecodeContext& ctx, std::string_view key) {
  if (!ctx.error_has_place) return;
  std::string at(key);
  if (!ctx.error_at.empty() && ctx.error_at.front() != '[') at.push_back('.');
  ctx.error_at.insert(0, at);
}

// Same rule for the dot as in FailedInMember: element 1 within element 0 gives [0][1].
void FailedInElement(DecodeContext& ctx, std::size_t index) {
  if (!ctx.error_has_place) return;
  std::string at = fmt::format("[{}]", index);
  if (!ctx.error_at.empty() && ctx.error_at.front() != '[') at.push_back('.');
  ctx.error_at.insert(0, at);
}

Error DecodeError(const DecodeContext& ctx) {
  if (!ctx.error) return Error("json: syntax error");
  constexpr std::string_view kPrefix = "json: ";
  std::string_view message = ctx.error->Message();
  if (ctx.error_at.empty() || !message.starts_with(kPrefix)) return *ctx.error;
  return Error(fmt::format("{}member {}: {}", kPrefix, ctx.error_at, message.substr(kPrefix.size())));
}

bool BadLiteral(DecodeContext& ctx) { return SetError(ctx, "json: syntax error: expected true, false or null", true); }

// ---- Strings --------------------------------------------------------------------

bool UnescapeLenient(DecodeContext& ctx, std::string_view raw, std::string& out) {
  out.clear();
  // Encodes one code point as UTF-8 in one to four bytes: U+20AC gives E2 82 AC. Half surrogates
  // have been replaced before they get here.
  auto append_rune = [&out](std::uint32_t r) {
    if (r < 0x80) {
      out.push_back(static_cast<char>(r));
    } else if (r < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (r >> 6)));
      out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
    } else if (r < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (r >> 12)));
      out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (r >> 18)));
      out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
    }
  };
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      const std::size_t next = raw.find('\\', i);
      const std::size_t end = next == std::string_view::npos ? raw.size() : next;
      out.append(raw.substr(i, end - i));
      // `end` is the next backslash or the end of the text; the loop's ++i then steps onto it.
      i = end - 1;
      continue;
    }
    if (++i >= raw.size()) return SetError(ctx, "json: syntax error: invalid escape in a string", true);
    switch (raw[i]) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        std::uint32_t r = 0;
        if (!Hex4(raw, i + 1, r)) return SetError(ctx, "json: syntax error: invalid \\u escape in a string", true);
        // From the 'u' to the last digit, so that i + 1 is the first byte after the escape, where
        // the low half must begin.
        i += 4;
        if (r >= 0xD800 && r < 0xDC00) {
          std::uint32_t low = 0;
          if (i + 2 < raw.size() && raw[i + 1] == '\\' && raw[i + 2] == 'u' && Hex4(raw, i + 3, low) && low >= 0xDC00 &&
              low < 0xE000) {
            // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            r = 0x10000 + ((r - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          } else {
            r = 0xFFFD;
            ctx.altered = true;
          }
        } else if (r >= 0xDC00 && r < 0xE000) {
          r = 0xFFFD;
          ctx.altered = true;
        }
        append_rune(r);
        break;
      }
      default: return SetError(ctx, "json: syntax error: invalid escape in a string", true);
    }
  }
  return true;
}

// ---- Where a text stops being JSON -----------------------------------------------

std::size_t SequenceAt(const unsigned char* s, std::size_t size, std::size_t i) {
  // The callers take zero to mean that no valid UTF-8 sequence starts at i.
  return ValidSequenceLength(s + i, size - i);
}

namespace {

// The grammar of RFC 8259, one token at a time. Nesting is kept on a stack
// of its own, so no depth exhausts the call stack; the reader's own depth
// limit is not the scanner's business.
class TextScanner {
 public:
  // The options are held by reference and must outlive the scanner.
  TextScanner(std::string_view text, bool first_value_only, const ReadOptions& options)
      : text_(text),
        s_(reinterpret_cast<const unsigned char*>(text.data())),
        size_(text.size()),
        first_value_only_(first_value_only),
        options_(options) {}

  // A state machine: expect_ says what may come next, and each turn skips white space and takes
  // one token. {"a":1} passes through Value, FirstKeyOrEnd, Colon, Value, CommaOrEndObject and
  // End. No result means that no problem was found.
  std::optional<TextProblem> Run() {
    for (;;) {
      while (at_ < size_ && IsSpace(text_[at_])) ++at_;
      // With first_value_only_ the scan ends here whatever follows; otherwise just white space may
      // come after the value.
      if (expect_ == Expect::End && (first_value_only_ || at_ == size_)) return std::nullopt;
      if (at_ == size_) return Problem(size_, Expected());
      const char c = text_[at_];
      switch (expect_) {
        case Expect::End: return Problem(at_, "expected the end of the text after the value");
        case Expect::Colon:
          if (c != ':') return Problem(at_, "expected ':' after the member name");
          ++at_;
          expect_ = Expect::Value;
          continue;
        case Expect::CommaOrEndObject:
        case Expect::CommaOrEndArray: {
          const bool object = expect_ == Expect::CommaOrEndObject;
          if (c == ',') {
            ++at_;
            // Key and Value, unlike their First forms, do not allow a closing bracket, and this is
            // what refuses the trailing comma of [1,].
            expect_ = object ? Expect::Key : Expect::Value;
          } else if (c == (object ? '}' : ']')) {
            ++at_;
            Close();
          } else {
            return Problem(at_, Expected());
          }
          continue;
        }
        case Expect::FirstKeyOrEnd:
        case Expect::Key:
          if (expect_ == Expect::FirstKeyOrEnd && c == '}') {
            ++at_;
            Close();
            continue;
          }
          if (c != '"') return Problem(at_, Expected());
          if (auto problem = Key()) return problem;
          expect_ = Expect::Colon;
          continue;
        case Expect::FirstValueOrEnd:
        case Expect::Value:
          if (expect_ == Expect::FirstValueOrEnd && c == ']') {
            ++at_;
            Close();
            continue;
          }
          if (auto problem = Value(c)) return problem;
          continue;
      }
    }
  }

 private:
  // The two First states stand right after an opening bracket, where an empty container may close
  // at once.
  enum class Expect : std::uint8_t {
    Value,
    FirstValueOrEnd,
    FirstKeyOrEnd,
    Key,
    Colon,
    CommaOrEndObject,
    CommaOrEndArray,
    End
  };

  std::string_view Expected() const {
    switch (expect_) {
      case Expect::Value: return "expected a value";
      case Expect::FirstValueOrEnd: return "expected a value or ']'";
      case Expect::FirstKeyOrEnd: return "expected a member name or '}'";
      case Expect::Key: return "expected a member name";
      case Expect::Colon: return "expected ':' after the member name";
      case Expect::CommaOrEndObject: return "expected ',' or '}'";
      case Expect::CommaOrEndArray: return "expected ',' or ']'";
      case Expect::End: break;
    }
    return "expected the end of the text after the value";
  }

  // `syntax` is false for text that follows the grammar but breaks the strict policy;
  // TextProblemError then leaves out the words "syntax error". An offset at the end of the text
  // adds that the text ended there.
  std::optional<TextProblem> Problem(std::size_t offset, std::string_view what, bool syntax = true) const {
    std::string text(what);
    if (offset >= size_) text += ", found the end of the text";
    return TextProblem{offset, std::move(text), syntax};
  }

  // Whether the strict policy holds where the scanner stands.
  bool Strict() const { return options_.strict && (options_.strict_members.empty() || in_strict_member_); }
  // True while the scanner stands directly in a top-level object. It turns false once a member's
  // value opens a container and true again when that closes, so the strict flags change only
  // between root members. A top-level array has no such members.
  bool AtRootMember() const { return open_.size() == 1 && open_[0] == '{'; }

  void Close() {
    // Popped first, as AfterValue looks at the surrounding level to choose the next state.
    open_.pop_back();
    AfterValue();
  }
  void AfterValue() {
    if (open_.empty()) {
      expect_ = Expect::End;
      return;
    }
    // The value of a root member has just ended, and its strictness must not carry over to the
    // next key.
    if (AtRootMember()) in_strict_member_ = false;
    expect_ = open_.back() == '{' ? Expect::CommaOrEndObject : Expect::CommaOrEndArray;
  }

  std::optional<TextProblem> Key() {
    const std::size_t start = at_;
    // When strict_members is in use, a root key is itself read leniently, as in_strict_member_ is
    // still false there. Keys further down follow the member they lie in.
    if (auto problem = String(Strict())) return problem;
    if (AtRootMember() && options_.strict && !options_.strict_members.empty()) {
      // at_ is past the closing quote, so two less than the token's length drops both quotes: "ab"
      // takes four bytes and gives a key of two.
      std::string_view key = text_.substr(start + 1, at_ - start - 2);
      std::string unescaped;
      if (HasEscape(key)) {
        DecodeContext scratch;
        if (UnescapeLenient(scratch, key, unescaped)) key = unescaped;
      }
      next_is_strict_ = std::ranges::find(options_.strict_members, key) != options_.strict_members.end();
    }
    return std::nullopt;
  }

  std::optional<TextProblem> Value(char c) {
    // Must come before a bracket is pushed: with two levels open AtRootMember is false, and the
    // choice made by the key would be lost.
    if (AtRootMember()) in_strict_member_ = next_is_strict_;
    if (c == '{' || c == '[') {
      open_.push_back(c);
      ++at_;
      expect_ = c == '{' ? Expect::FirstKeyOrEnd : Expect::FirstValueOrEnd;
      return std::nullopt;
    }
    std::optional<TextProblem> problem;
    if (c == '"') {
      problem = String(Strict());
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      problem = Number();
    } else if (c == 't' || c == 'f' || c == 'n') {
      const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      // Only the word is compared here. What follows is left to Run: in [truex] the x fails there,
      // being neither ',' nor ']'.
      if (text_.substr(at_, word.size()) != word) return Problem(at_, "expected true, false or null");
      at_ += word.size();
    } else {
      return Problem(at_, Expected());
    }
    if (!problem) AfterValue();
    return problem;
  }

  bool Digit() const { return at_ < size_ && text_[at_] >= '0' && text_[at_] <= '9'; }

  // Checks the form alone, not the range, and stops at the first byte that cannot belong to the
  // number. 01 is refused at the 1, and 1.e5 at the e, because a digit must follow the point.
  std::optional<TextProblem> Number() {
    if (text_[at_] == '-') ++at_;
    if (at_ < size_ && text_[at_] == '0') {
      ++at_;
      if (Digit()) return Problem(at_, "a number has no leading zeros");
    } else if (Digit()) {
      while (Digit()) ++at_;
    } else {
      return Problem(at_, "expected a digit");
    }
    if (at_ < size_ && text_[at_] == '.') {
      ++at_;
      if (!Digit()) return Problem(at_, "expected a digit after the decimal point");
      while (Digit()) ++at_;
    }
    if (at_ < size_ && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < size_ && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!Digit()) return Problem(at_, "expected a digit in the exponent");
      while (Digit()) ++at_;
    }
    return std::nullopt;
  }

  // A string from its opening quote to past its closing one.
  std::optional<TextProblem> String(bool strict) {
    // The opening quote's offset is kept because an unclosed string is reported there; the end of
    // the text would say little about which string it was.
    const std::size_t start = at_++;
    for (;;) {
      if (at_ >= size_) return Problem(start, "the string has no closing quote");
      const unsigned char b = s_[at_];
      if (b == '"') {
        ++at_;
        return std::nullopt;
      }
      if (b < 0x20) return Problem(at_, "control character in a string (write it as an escape)");
      if (b == '\\') {
        const std::size_t escape = at_++;
        if (at_ >= size_) return Problem(start, "the string has no closing quote");
        const char e = text_[at_];
        if (e != 'u') {
          if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
            return Problem(escape, "invalid escape in a string");
          }
          ++at_;
          continue;
        }
        std::uint32_t code = 0;
        if (!Hex4(text_, at_ + 1, code)) return Problem(escape, "invalid \\u escape: expected four hexadecimal digits");
        // Past the 'u' and its four digits, to where the low half of a pair would start.
        at_ += 5;
        // A low half seen here has no high half before it, since a matched pair is taken as a
        // whole below.
        bool lone = code >= 0xDC00 && code < 0xE000;
        if (code >= 0xD800 && code < 0xDC00) {
          std::uint32_t low = 0;
          if (at_ + 1 < size_ && text_[at_] == '\\' && text_[at_ + 1] == 'u' && Hex4(text_, at_ + 2, low) &&
              low >= 0xDC00 && low < 0xE000) {
            at_ += 6;
          } else {
            lone = true;
          }
        }
        // The six bytes from the backslash on are the escape as written. The last argument marks
        // this as a breach of policy, not of syntax.
        if (lone && strict) return Problem(escape, fmt::format("lone surrogate {}", text_.substr(escape, 6)), false);
        continue;
      }
      // Without the strict policy, bytes from 0x80 up pass one at a time and unchecked. The
      // closing quote is still found, because UTF-8 uses no ASCII byte inside a longer sequence.
      if (b < 0x80 || !strict) {
        ++at_;
        continue;
      }
      const std::size_t length = SequenceAt(s_, size_, at_);
      if (length == 0) return Problem(at_, "invalid UTF-8", false);
      at_ += length;
    }
  }

  std::string_view text_;
  // The same bytes as text_, unsigned, so that the tests against 0x20 and 0x80 hold where char is
  // signed.
  const unsigned char* s_;
  std::size_t size_;
  bool first_value_only_;
  const ReadOptions& options_;
  std::size_t at_ = 0;
  Expect expect_ = Expect::Value;
  // '{' or '[' per open level.
  std::vector<char> open_;
  // Within the value of a member of the top-level object that strict_members names.
  bool in_strict_member_ = false;
  // Set by the latest root key and applied when its value begins.
  bool next_is_strict_ = false;
};

}  // namespace

// Number ranges and nesting depth are not looked at, so a text the reader refused for those can
// come out without a problem here.
std::optional<TextProblem> FindTextProblem(std::string_view text, bool first_value_only, const ReadOptions& options) {
  return TextScanner(text, first_value_only, options).Run();
}

Error TextProblemError(std::string_view text, const TextProblem& problem, bool by_offset) {
  std::string where;
  if (by_offset) {
    where = fmt::format("byte offset {}", problem.offset);
  } else {
    const std::size_t end = std::min(problem.offset, text.size());
    std::size_t first = 0;
    // The search starts one byte before the problem, so a newline at the problem itself still
    // belongs to the line it ends. At offset 0 there is nothing to search, and end - 1 would wrap
    // around.
    if (const std::size_t newline = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
        newline != std::string_view::npos) {
      first = newline + 1;
    }
    const auto line =
        1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(first), '\n'));
    // Columns count characters, as an editor shows them; a byte that starts
    // no character counts as one.
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t column = 1;
    // A step of at least one byte keeps the loop moving where no valid sequence starts.
    for (std::size_t i = first; i < end; ++column) i += std::max<std::size_t>(1, SequenceAt(s, text.size(), i));
    where = fmt::format("line {}, column {}", line, column);
  }
  if (problem.syntax) return Error(fmt::format("json: syntax error at {}: {}", where, problem.what));
  return Error(fmt::format("json: {} at {}", problem.what, where));
}

// ---- Numbers and generic values -----------------------------------------------

namespace {

// Ascending byte order; most keys differ in their first byte.
[[gnu::always_inline]] inline bool KeyBefore(std::string_view a, std::string_view b) {
  // Compared as unsigned bytes to agree with string_view's own order. With a signed char, keys
  // that start at 0x80 or above would sort before ASCII ones here and after them in the full
  // comparison.
  if (!a.empty() && !b.empty() && a[0] != b[0]) {
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  }
  return a < b;
}

// One member during sorting: its key's text, the tape slots of key and value, and its place in the
// object before sorting, which MemberOrder remembers.
struct MemberSlots {
  std::string_view key;
  std::uint32_t key_slot;
  std::uint32_t value_slot;
  std::uint32_t index;
};

// The order the last unsorted object's members took: the objects of an array
// mostly share their keys and the order of them.
struct MemberOrder {
  // The keys as the object had them, duplicates included. They are views, so they have to be
  // cleared before the body they point into goes away.
  std::vector<std::string_view> keys;
  // The members kept, in key order, by their place in the object.
  std::vector<std::uint32_t> order;
  // A copy of the slots to read from while the array itself is overwritten in the new order.
  std::vector<std::uint32_t> pairs;
  void clear() {
    keys.clear();
    order.clear();
  }
};

// Sorts an object's key and member slots (each key's text beside it) by key,
// of two under one key the later kept, and returns how many stay. They mostly
// come sorted already.
std::size_t SortMemberSlots(std::uint32_t* pairs, const std::string_view* keys, std::size_t count,
                            std::vector<MemberSlots>& buffer, MemberOrder* last) {
  // Equal neighbours count as unsorted, as KeyBefore is strict, so duplicates always reach the
  // code that drops them.
  bool sorted = true;
  for (std::size_t i = 1; i < count && sorted; ++i) sorted = KeyBefore(keys[i - 1], keys[i]);
  if (sorted) return count;
  // The same keys in the same sequence as last time: the remembered order is replayed without
  // sorting. For keys b, a the order is 1, 0, so member 1's pair of slots is written first.
  if (last != nullptr && last->keys.size() == count && std::equal(keys, keys + count, last->keys.begin())) {
    last->pairs.assign(pairs, pairs + 2 * count);
    for (std::size_t j = 0; j < last->order.size(); ++j) {
      pairs[2 * j] = last->pairs[2 * last->order[j]];
      pairs[2 * j + 1] = last->pairs[2 * last->order[j] + 1];
    }
    // Smaller than count when the remembered object had duplicate keys, which have no entry in the
    // order.
    return last->order.size();
  }
  buffer.clear();
  for (std::size_t i = 0; i < count; ++i) {
    buffer.push_back(MemberSlots{keys[i], pairs[2 * i], pairs[2 * i + 1], static_cast<std::uint32_t>(i)});
  }
  auto before = [](const MemberSlots& a, const MemberSlots& b) { return KeyBefore(a.key, b.key); };
  if (buffer.size() <= 32) {
    // Small objects: a stable insertion sort, with no buffer to allocate.
    for (std::size_t i = 1; i < buffer.size(); ++i) {
      MemberSlots m = buffer[i];
      std::size_t j = i;
      // Moves past strictly greater keys only, so equal keys stay in the order they came; the
      // choice of the later one below depends on that.
      for (; j > 0 && before(m, buffer[j - 1]); --j) buffer[j] = buffer[j - 1];
      buffer[j] = m;
    }
  } else {
    std::stable_sort(buffer.begin(), buffer.end(), before);
  }
  if (last != nullptr) {
    last->keys.assign(keys, keys + count);
    last->order.clear();
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    // Equal keys now lie side by side, the latest last, and all but that one are skipped. Keys b,
    // a, b sort to members 1, 0, 2; member 0 is dropped, the order becomes 1, 2 and the result is
    // 2.
    if (i + 1 < buffer.size() && buffer[i].key == buffer[i + 1].key) continue;
    pairs[2 * kept] = buffer[i].key_slot;
    pairs[2 * kept + 1] = buffer[i].value_slot;
    if (last != nullptr) last->order.push_back(buffer[i].index);
    ++kept;
  }
  return kept;
}

// Appends a run (its count, then its slots) to the tape: its slot.
bool AppendRun(DecodeContext& ctx, std::uint32_t header, const std::uint32_t* slots, std::size_t count,
               std::uint32_t& slot) {
  // The slot is the run's position with the kRun mark, in one 32-bit word, so a position above
  // kIndexBits is refused as too large.
  ValueTape& tape = ctx.body->tape;
  const std::size_t run = tape.size();
  if (run > ValueTape::kIndexBits || !tape.Append(&header, 1) || !tape.Append(slots, count)) {
    return TooLarge(ctx);
  }
  slot = ValueTape::kRun | static_cast<std::uint32_t>(run);
  return true;
}

// Reads a generic value: onto the body's tape, as a value built part by part
// (a body too large for the tape's positions), or only checked. Nesting is
// followed with a stack of its own rather than recursion: generic values take
// any JSON, hostile input included.
class JsonBuilder {
 public:
  enum class Mode { Check, Tape, Parts };

  JsonBuilder(DecodeContext& ctx, Mode mode)
      : ctx_(ctx),
        mode_(mode),
        buffers_(Borrow()),
        stack_(buffers_.stack),
        scratch_(buffers_.scratch),
        keys_(buffers_.keys),
        members_(buffers_.members) {
    // The tape refers to the text by position, so without a body, or with a text above kMaxText,
    // the value is built in parts. Later code must go by mode_, not by the mode that was asked
    // for.
    if (mode_ == Mode::Tape && (ctx_.body == nullptr || ctx_.body->tape.text().size() > ValueTape::kMaxText)) {
      mode_ = Mode::Parts;
    }
    if (mode_ == Mode::Tape) {
      tape_ = &ctx_.body->tape;
      tape_->Use();
    }
  }
  ~JsonBuilder() {
    // A failed read leaves frames behind, each of which raised the depth by one. A finished read
    // has an empty stack and changes nothing here.
    ctx_.depth -= static_cast<int>(stack_.size());
    if (own_) return;
    // Kept for the next builder of the thread, unless a large value made them large.
    constexpr std::size_t kKeep = std::size_t{1} << 16;
    if (stack_.capacity() > kKeep || scratch_.capacity() > kKeep || keys_.capacity() > kKeep ||
        members_.capacity() > kKeep) {
      // Assigning a fresh set gives the memory back; clear() would keep the capacity.
      buffers_ = Buffers();
    } else {
      stack_.clear();
      scratch_.clear();
      keys_.clear();
      members_.clear();
      // Its keys point into this reading's body.
      order_.clear();
    }
    buffers_.in_use = false;
  }
  JsonBuilder(const JsonBuilder&) = delete;
  JsonBuilder& operator=(const JsonBuilder&) = delete;

  // Open finishes a scalar at once and only pushes a frame for a container. Run then works through
  // the frames, or returns immediately when there are none.
  bool Value(od::value& v, korvel::Value* out) { return Open(v) && Run() && Finish(out); }

  bool Object(od::object& obj, korvel::Value* out) { return PushObject(obj) && Run() && Finish(out); }

 private:
  // One open container; an object uses the field iterators, an array the element ones. `pending`
  // says that the current entry has been handed out and the iterator has yet to step past it.
  struct Frame {
    bool object = false;
    bool pending = false;
    od::object_iterator field, fields_end;
    od::array_iterator element, elements_end;
    // Where the container's slots, and an object's keys, begin in scratch_ and keys_.
    std::size_t first = 0;
    std::size_t first_key = 0;
  };

  bool Enter() {
    // The depth is kept in the context, not in the builder, so nesting around this value counts
    // towards the limit. A refused level takes its step back at once, because no frame will stand
    // for it.
    if (++ctx_.depth > kMaxDepth) {
      --ctx_.depth;
      return SetError(ctx_, fmt::format("json: nesting depth exceeds {}", kMaxDepth), true);
    }
    return true;
  }

  // For failures between Enter and the push of the frame: the destructor gives back one level per
  // frame on the stack and would miss this one.
  bool PopWith(bool result) {
    --ctx_.depth;
    return result;
  }

  bool Full() { return TooLarge(ctx_); }

  // Whether a position of the parse buffer lies in the text the tape indexes
  // (not in a copy made to parse a scalar on its own).
  bool InText(const char* p) const {
    const std::string_view text = tape_->text();
    return p >= text.data() && p < text.data() + text.size();
  }
  std::uint32_t Position(const char* p) const { return static_cast<std::uint32_t>(p - tape_->text().data()); }

  // A complete value: the next element or member, or the whole value.
  void Slot(std::uint32_t slot) {
    if (stack_.empty()) {
      root_ = slot;
    } else {
      scratch_.push_back(slot);
    }
  }
  void Part(korvel::Value value) { parts_.Put(std::move(value)); }

  // For bytes that cannot be pointed to in the text: an unescaped string, or a token from a copy.
  bool Stored(ValueTape::Stored kind, std::string_view bytes) {
    std::uint32_t slot = 0;
    if (!tape_->Store(kind, bytes, slot)) return Full();
    Slot(slot);
    return true;
  }

  bool PushObject(od::object& obj) {
    if (!Enter()) return false;
    Frame f;
    f.object = true;
    f.first = scratch_.size();
    f.first_key = keys_.size();
    if (auto err = obj.begin().get(f.field)) return PopWith(SyntaxError(ctx_, err));
    if (auto err = obj.end().get(f.fields_end)) return PopWith(SyntaxError(ctx_, err));
    if (mode_ == Mode::Parts) parts_.BeginObject();
    stack_.push_back(std::move(f));
    return true;
  }

  bool String(od::value& v) {
    // The token ends where the parser's next structural character begins.
    const std::string_view token = ScalarToken(v);
    od::raw_json_string raw;
    if (auto err = v.get_raw_json_string().get(raw)) return SyntaxError(ctx_, err);
    // When the token starts at this string's opening quote and ends in a quote, the content is
    // what lies between. Otherwise StringContent works it out from the first byte after the
    // opening quote.
    std::string_view content = token.size() >= 2 && token.back() == '"' && token.data() + 1 == raw.raw()
                                   ? token.substr(1, token.size() - 2)
                                   : StringContent(raw.raw());
    // Checking still unescapes, since that is what finds an invalid escape; the result is not
    // used.
    if (mode_ == Mode::Check) return !HasEscape(content) || UnescapeLenient(ctx_, content, text_);
    if (HasEscape(content)) {
      if (!UnescapeLenient(ctx_, content, text_)) return false;
      content = text_;
    } else if (mode_ == Mode::Tape && InText(raw.raw() - 1)) {
      // A string without escapes stays where it is in the body, and its slot is the position of
      // its opening quote.
      Slot(Position(raw.raw() - 1));
      return true;
    }
    if (mode_ == Mode::Parts) {
      Part(korvel::Value(content));
      return true;
    }
    return Stored(ValueTape::Stored::String, content);
  }

  // A number as a generic value holds it: integers exact; -0, fractions,
  // exponents and integers beyond 64 bits as doubles. The parser reads the
  // token once, which checks it and moves past it; on the tape it stays its
  // token, which reads to the same number whenever it is asked for (both
  // readers round correctly). One out of the range of a double, which the
  // parser refuses, keeps its token.
  bool Number(od::value& v) {
    // Taken before the get calls below, which move the parser past the number.
    const std::string_view token = ScalarToken(v);
    const bool integer = IsIntegerToken(token);
    TokenNumber read;
    bool parsed = false;
    if (integer) {
      // The sign picks the integer type: 18446744073709551615 fits the unsigned one, while
      // 18446744073709551616 fits neither and is read as a double below.
      if (!token.empty() && token[0] == '-') {
        parsed = !v.get_int64().get(read.i);
        read.kind = korvel::Value::Kind::Int;
      } else {
        parsed = !v.get_uint64().get(read.u);
        read.kind = korvel::Value::Kind::Uint;
      }
    }
    if (!parsed) {
      read.kind = korvel::Value::Kind::Double;
      // A failed read is let through when the token is a well-formed number beyond a double's
      // range, such as 1e400.
      if (auto err = v.get_double().get(read.d); err && !OutOfRangeDouble(token, read.d)) {
        return SyntaxError(ctx_, err);
      }
    }
    switch (mode_) {
      case Mode::Check: return true;
      case Mode::Parts:
        // An integer zero has no sign, so -0 is made a double here whatever kind was read.
        if (token == "-0") {
          Part(korvel::Value(-0.0));
        } else {
          Part(read.kind == korvel::Value::Kind::Int    ? korvel::Value(read.i)
               : read.kind == korvel::Value::Kind::Uint ? korvel::Value(read.u)
                                                        : korvel::Value(read.d));
        }
        return true;
      case Mode::Tape: break;
    }
    if (InText(token.data())) {
      Slot(Position(token.data()));
      return true;
    }
    return Stored(ValueTape::Stored::Token, token);
  }

  // true, false or null, checked; on the tape as its token.
  bool Literal(od::value& v, od::json_type t) {
    std::string_view token = ScalarToken(v);
    bool flag = false;
    if (t == od::json_type::boolean) {
      if (v.get_bool().get(flag)) return BadLiteral(ctx_);
    } else {
      bool is_null = false;
      // Both an error and a plain "no" from is_null mean that the word is something other than
      // null.
      if (v.is_null().get(is_null) || !is_null) return BadLiteral(ctx_);
    }
    switch (mode_) {
      case Mode::Check: return true;
      case Mode::Parts: Part(t == od::json_type::boolean ? korvel::Value(flag) : korvel::Value()); return true;
      case Mode::Tape: break;
    }
    if (InText(token.data())) {
      Slot(Position(token.data()));
      return true;
    }
    return Stored(ValueTape::Stored::Token, token);
  }

  // Starts one value: a scalar is read to its end, a container gets a frame whose content Run
  // reads later. Once Enter has succeeded, a failure must leave through PopWith until the frame is
  // on the stack.
  bool Open(od::value& v) {
    od::json_type t;
    if (!TypeOf(ctx_, v, t)) return false;
    switch (t) {
      case od::json_type::object: {
        od::object obj;
        if (auto err = v.get_object().get(obj)) return SyntaxError(ctx_, err);
        return PushObject(obj);
      }
      case od::json_type::array: {
        if (!Enter()) return false;
        od::array arr;
        if (auto err = v.get_array().get(arr)) return PopWith(SyntaxError(ctx_, err));
        Frame f;
        f.first = scratch_.size();
        if (auto err = arr.begin().get(f.element)) return PopWith(SyntaxError(ctx_, err));
        if (auto err = arr.end().get(f.elements_end)) return PopWith(SyntaxError(ctx_, err));
        if (mode_ == Mode::Parts) parts_.BeginArray();
        stack_.push_back(std::move(f));
        return true;
      }
      case od::json_type::number: return Number(v);
      case od::json_type::string: return String(v);
      case od::json_type::boolean:
      case od::json_type::null: return Literal(v, t);
    }
    return SyntaxError(ctx_, simdjson::TAPE_ERROR);
  }

  // On the tape each key adds one slot to scratch_ and one text to keys_, and the member's value
  // then adds the second slot. Close relies on this alternation when it sorts the pairs.
  bool Key(od::field& field) {
    const char* raw = field.key().raw();
    std::string_view content = StringContent(raw);
    if (mode_ == Mode::Check) return !HasEscape(content) || UnescapeLenient(ctx_, content, text_);
    if (HasEscape(content)) {
      if (!UnescapeLenient(ctx_, content, text_)) return false;
      content = text_;
    } else if (mode_ == Mode::Tape && InText(raw - 1)) {
      scratch_.push_back(Position(raw - 1));
      keys_.push_back(content);
      return true;
    }
    if (mode_ == Mode::Parts) {
      parts_.Key(content);
      return true;
    }
    std::uint32_t slot = 0;
    if (!tape_->Store(ValueTape::Stored::String, content, slot)) return Full();
    scratch_.push_back(slot);
    // The view is taken from the tape, because text_ is overwritten by the next string that has
    // escapes.
    keys_.push_back(tape_->StoredBytes(slot));
    return true;
  }

  // Closes the innermost container: on the tape, its run (an object's members
  // sorted by key, of two under one key the later kept) becomes one slot.
  bool Close(bool object, std::size_t first, std::size_t first_key) {
    if (mode_ == Mode::Check) return true;
    if (mode_ == Mode::Parts) {
      parts_.End();
      return true;
    }
    std::size_t count = scratch_.size() - first;
    if (object) {
      // An object holds two slots per member, so six slots are three members. If one is a
      // duplicate, the count becomes 2 and the resize keeps the first four slots, already in
      // sorted order.
      count = SortMemberSlots(scratch_.data() + first, keys_.data() + first_key, count / 2, members_, &order_);
      scratch_.resize(first + 2 * count);
      keys_.resize(first_key);
    }
    // The run's header counts members for an object and elements for an array, with kObject
    // telling the two apart.
    const std::uint32_t header = static_cast<std::uint32_t>(count) | (object ? ValueTape::kObject : 0u);
    std::uint32_t slot = 0;
    if (!AppendRun(ctx_, header, scratch_.data() + first, scratch_.size() - first, slot)) return false;
    // The container's own slots come off before its single slot goes on, which then counts as an
    // entry of the container around it or as the root.
    scratch_.resize(first);
    Slot(slot);
    return true;
  }

 public:
  // Reads a value onto the tape: its slot. Only for a builder on the tape.
  bool ValueSlot(od::value& v, std::uint32_t& slot) {
    // The root slot is known only after Run has closed the outermost container.
    if (!Open(v) || !Run()) return false;
    slot = root_;
    return true;
  }
  bool OnTape() const { return mode_ == Mode::Tape; }

 private:
  bool Run() {
    // Each turn takes one entry of the innermost container or closes it, so inner containers
    // finish before outer ones go on. This keeps the reading in the order of the text, which the
    // forward-moving parser needs.
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.object) {
        // The step past the previous member waits until now, when its value has been read in full,
        // nested containers included.
        if (f.pending) ++f.field;
        f.pending = false;
        if (!(f.field != f.fields_end)) {
          // Copied out because pop_back destroys the frame that `f` refers to.
          const std::size_t first = f.first;
          const std::size_t first_key = f.first_key;
          stack_.pop_back();
          --ctx_.depth;
          if (!Close(true, first, first_key)) return false;
          continue;
        }
        f.pending = true;
        od::field field;
        if (auto err = (*f.field).get(field)) return SyntaxError(ctx_, err);
        if (!Key(field)) return false;
        od::value member = field.value();
        // May push a frame: `f` is not used after this.
        if (!Open(member)) return false;
      } else {
        if (f.pending) ++f.element;
        f.pending = false;
        if (!(f.element != f.elements_end)) {
          const std::size_t first = f.first;
          stack_.pop_back();
          --ctx_.depth;
          // An array has no keys, and Close ignores the last argument for it.
          if (!Close(false, first, 0)) return false;
          continue;
        }
        f.pending = true;
        od::value element;
        if (auto err = (*f.element).get(element)) return SyntaxError(ctx_, err);
        if (!Open(element)) return false;
      }
    }
    return true;
  }

  bool Finish(korvel::Value* out) {
    // The checking callers pass null, as they want no value.
    if (out == nullptr) return true;
    if (mode_ == Mode::Parts) {
      *out = parts_.Take();
    } else if (mode_ == Mode::Tape) {
      *out = TapeValue(ctx_.body, root_);
    }
    return true;
  }

  // The builder's working room, one set per thread reused from builder to
  // builder (records read many small generic values one after another).
  struct Buffers {
    std::vector<Frame> stack;
    // The slots of the open containers, the innermost last.
    std::vector<std::uint32_t> scratch;
    // The keys of the open objects' members, parallel to their key slots.
    std::vector<std::string_view> keys;
    std::vector<MemberSlots> members;
    MemberOrder order;
    // Set while a builder holds the shared set, so a second builder alive on the same thread does
    // not write into the first one's stacks.
    bool in_use = false;
  };
  // Gives the thread's shared set, or a set of this builder's own when the shared one is taken.
  // The destructor tells the two cases apart by own_.
  Buffers& Borrow() {
    thread_local Buffers shared;
    if (!shared.in_use) {
      shared.in_use = true;
      return shared;
    }
    own_ = std::make_unique<Buffers>();
    return *own_;
  }

  DecodeContext& ctx_;
  Mode mode_;
  ValueTape* tape_ = nullptr;
  // Must stay declared before buffers_: Borrow runs while buffers_ is initialised and may fill
  // this pointer, which a later initialisation would empty again.
  std::unique_ptr<Buffers> own_;
  Buffers& buffers_;
  std::vector<Frame>& stack_;
  std::vector<std::uint32_t>& scratch_;
  std::vector<std::string_view>& keys_;
  std::vector<MemberSlots>& members_;
  MemberOrder& order_ = buffers_.order;
  // The slot of the whole value, set when a value completes with no container open.
  std::uint32_t root_ = 0;
  ValueBuilder parts_;
  std::string text_;
};

}  // namespace

bool ReadJson(DecodeContext& ctx, od::value& v, Value& out) {
  return JsonBuilder(ctx, JsonBuilder::Mode::Tape).Value(v, &out);
}
bool ReadJsonObject(DecodeContext& ctx, od::object& obj, Value& out) {
  return JsonBuilder(ctx, JsonBuilder::Mode::Tape).Object(obj, &out);
}
// Moves past the value while still checking its numbers, escapes, literals and nesting, so bad
// content in a skipped value is reported all the same.
bool SkipChecked(DecodeContext& ctx, od::value& v) {
  return JsonBuilder(ctx, JsonBuilder::Mode::Check).Value(v, nullptr);
}

bool ReadExtraMember(DecodeContext& ctx, const char* raw_key, std::string_view key, od::value& v, ExtraBuilder& extra) {
  JsonBuilder builder(ctx, JsonBuilder::Mode::Tape);
  // Without a tape the members gather in a map, where a later one replaces an earlier one under
  // the same key. That matches what sorting does to duplicates on the tape.
  if (!builder.OnTape()) {
    Value member;
    if (!builder.Value(v, &member)) return false;
    if (!extra.map) extra.map = std::make_unique<ValueMap>();
    (*extra.map)[std::string(key)] = std::move(member);
    return true;
  }
  ValueTape& tape = ctx.body->tape;
  // The key's text is kept for sorting the members at the record's end, so it
  // must be the body's own bytes or the tape's: `key` may be a caller's copy.
  std::uint32_t key_slot = 0;
  std::string_view key_text;
  const std::string_view text = tape.text();
  // raw_key points just past the opening quote, so it must lie strictly after the start of the
  // text for the quote to be inside too. The comparison with `key` fails for a key with escapes,
  // whose plain form is not in the body and has to be stored.
  if (raw_key != nullptr && raw_key > text.data() && raw_key < text.data() + text.size() &&
      StringContent(raw_key) == key) {
    key_slot = static_cast<std::uint32_t>(raw_key - 1 - text.data());
    key_text = StringContent(raw_key);
  } else {
    if (!tape.Store(ValueTape::Stored::String, key, key_slot)) return TooLarge(ctx);
    key_text = tape.StoredBytes(key_slot);
  }
  std::uint32_t value_slot = 0;
  // The value is read before anything is pushed, so a failure leaves slots and keys matching, two
  // slots to each key.
  if (!builder.ValueSlot(v, value_slot)) return false;
  extra.slots.push_back(key_slot);
  extra.slots.push_back(value_slot);
  extra.keys.push_back(key_text);
  return true;
}

bool StoreExtraMembers(DecodeContext& ctx, std::pair<std::uint32_t, const RecordInfo*> at, ExtraBuilder& extra) {
  // Takes over what ReadExtraMember gathered: the map as it is, or the slots, sorted in place, as
  // one run on the tape. Without extra members the run has count 0.
  ExtraMembers members;
  if (extra.map) {
    members.map = std::move(extra.map);
  } else {
    std::vector<MemberSlots> buffer;
    const std::size_t count =
        SortMemberSlots(extra.slots.data(), extra.keys.data(), extra.keys.size(), buffer, nullptr);
    if (!AppendRun(ctx, static_cast<std::uint32_t>(count) | ValueTape::kObject, extra.slots.data(), 2 * count,
                   members.slot)) {
      return false;
    }
  }
  // Storing again for the same place and record type replaces the earlier members.
  ctx.body->extras.insert_or_assign(at, std::move(members));
  return true;
}
bool SkipCheckedObject(DecodeContext& ctx, od::object& obj) {
  return JsonBuilder(ctx, JsonBuilder::Mode::Check).Object(obj, nullptr);
}

// ---- Parsers ----------------------------------------------------------------------

thread_local std::vector<std::unique_ptr<od::parser>> ParserLease::pool_;
// The number of leases alive on this thread, which is also the pool index the next one gets.
thread_local std::size_t ParserLease::in_use_ = 0;

// A lease taken while another is alive gets the next parser, so an inner read does not disturb the
// outer one's state. Leases must end on their own thread and in reverse order, since a plain count
// tracks them.
ParserLease::ParserLease() : level_(in_use_++) {
  while (pool_.size() <= level_) pool_.push_back(std::make_unique<od::parser>());
}

ParserLease::~ParserLease() {
  --in_use_;
  od::parser& p = *pool_[level_];
  // A parser that grew beyond the limit is replaced by an empty one, so one large body does not
  // hold its memory for the life of the thread.
  if (p.capacity() > kKeepParserCapacity) p = od::parser();
}

od::parser* ParserLease::parser(std::size_t size) {
  od::parser& p = *pool_[level_];
  // Some levels above the reader's limit, so a value nested exactly kMaxDepth deep still fits the
  // parser.
  constexpr std::size_t depth = kMaxDepth + 8;
  if (p.capacity() < size || p.max_depth() != depth) {
    // Allocates only when the parser is too small or has another depth, and at least 4096 bytes,
    // so a run of small bodies of growing size does not allocate each time. Null means that the
    // allocation failed.
    if (p.allocate(std::max<std::size_t>(size, 4096), depth)) return nullptr;
  }
  return &p;
}

}  // namespace korvel::internal
