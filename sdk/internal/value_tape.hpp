#pragma once
// The compact form of the generic values read from one body: one tape of
// 32-bit slots over the body's own text, kept with the body and shared by
// every value read from it. A string without escapes, a number or a literal
// is the position of its token in the text; an array or object is a run of
// slots on the tape; what the text cannot hold as it is (a string with
// escapes, a token of a scalar parsed from a copy, a number that only the
// parser reads exactly) is stored beside the tape. Light: no parser here.
// The tape's members are defined in value_tape.cpp; the values of its slots
// and the readers of its tokens in sdk/value.cpp, beside the value's layout.

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/internal/codec.hpp"
#include "sdk/value.hpp"

namespace korvel::internal {

class ValueTape {
 public:
  // A slot:
  //   top bit clear   the position in text() of a token: a string's opening
  //                   quote (its content holds no escape), a number, a literal
  //   top bits 10     an array or object: the index of its run on the tape
  //   top bits 11     an entry stored beside the tape, by its offset in words
  static constexpr std::uint32_t kRun = 0x80000000u;
  static constexpr std::uint32_t kStored = 0xC0000000u;
  static constexpr std::uint32_t kKindBits = 0xC0000000u;
  static constexpr std::uint32_t kIndexBits = 0x3FFFFFFFu;
  // Texts up to this long are addressed by position.
  static constexpr std::size_t kMaxText = 0x7FFFFFFFu;
  // A run's first slot: the count of elements (of members, with kObject set);
  // then each element, or each member's key and value, keys in ascending
  // byte order and each once.
  static constexpr std::uint32_t kObject = 0x80000000u;

  // What a stored entry holds.
  enum class Stored : char {
    String = 's',  // the content of a string
    Token = 't',   // a scalar's token
    Int = 'i',     // an exact number as the reader took it, 8 bytes
    Uint = 'u',
    Double = 'd',
  };

  ValueTape() = default;
  ValueTape(const ValueTape&) = delete;
  ValueTape& operator=(const ValueTape&) = delete;

  // The text that positions index. Set once, before the first slot.
  std::string_view text() const { return text_; }
  void SetText(std::string_view text) { text_ = text; }
  // Whether a value was read onto the tape (its slots may point into the text).
  bool InUse() const { return in_use_; }
  void Use() { in_use_ = true; }

  std::uint32_t Slot(std::uint32_t index) const { return chunks_[index >> kChunkBits][index & kChunkMask]; }
  // The index the next slot takes.
  std::size_t size() const { return size_; }
  // Appends slots; false when the tape is full.
  bool Append(const std::uint32_t* slots, std::size_t count);
  // Drops the slots from `size` on, which no value refers to.
  void Truncate(std::size_t size) {
    if (size < size_) size_ = size;
  }

  // Stores an entry; false when the store is full.
  bool Store(Stored kind, std::string_view bytes, std::uint32_t& slot);
  Stored StoredKind(std::uint32_t slot) const { return static_cast<Stored>(*EntryAt(slot)); }
  std::string_view StoredBytes(std::uint32_t slot) const {
    const char* entry = EntryAt(slot);
    std::uint32_t length = 0;
    std::memcpy(&length, entry + 4, 4);
    return std::string_view(entry + 8, length);
  }

 private:
  static constexpr unsigned kChunkBits = 16;
  static constexpr std::uint32_t kChunkMask = (1u << kChunkBits) - 1;
  // Store blocks: entries never straddle two; a larger entry has its own.
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

  const char* EntryAt(std::uint32_t slot) const;

  std::string_view text_;
  bool in_use_ = false;
  std::vector<std::unique_ptr<std::uint32_t[]>> chunks_;
  std::size_t size_ = 0;
  struct Block {
    // Offset of the block's first byte in the store, in words.
    std::size_t start;
    std::size_t used;
    std::size_t capacity;
    std::unique_ptr<char[]> bytes;
  };
  std::vector<Block> blocks_;
  std::size_t stored_words_ = 0;
};

// The undeclared members of one decoded record: an object on the body's tape,
// made a map when first asked for (few callers ever ask). A body too large for
// the tape holds the map from the start.
struct ExtraMembers {
  std::uint32_t slot = 0;
  std::unique_ptr<ValueMap> map;
};

// A body as received, with the generic values read from it and the undeclared
// members of the records decoded from it, by the record's offset and type
// (members of an untagged union may be tried at the same offset). The values
// held here refer to the body without keeping it alive, as it keeps them.
struct DecodedBody : SharedBody {
  std::string text;
  // The body with each byte that starts no valid UTF-8 sequence replaced by
  // U+FFFD, when it had any: what the reader parsed.
  std::string repaired;
  ValueTape tape;
  std::map<std::pair<std::uint32_t, const RecordInfo*>, ExtraMembers> extras;
  // Guards making the maps of `extras`, which records read from several
  // threads may ask for at once.
  std::mutex extras_mutex;
};

// ---- Values on a tape ----------------------------------------------------------

// The value at a slot of the body's tape, keeping the body alive.
Value TapeValue(const DecodedBody* body, std::uint32_t slot);
// Fills an empty map with the members of an object on the body's tape, as
// values the body holds (its undeclared members) without being kept alive by
// them; copies of them keep it alive.
void HoldMembers(const DecodedBody* body, std::uint32_t slot, ValueMap& out);

// The kind of a number token as a generic value holds it, and its value: -0,
// fractions, exponents and integers beyond 64 bits are doubles; a number
// beyond the range of a double is an infinity (its token is what is written
// out), one too close to zero is zero. False when the token is no number.
struct TokenNumber {
  Value::Kind kind = Value::Kind::Double;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
};
bool ReadTokenNumber(std::string_view token, TokenNumber& out);
// Whether a number token is one of JSON's numbers, and whether that number
// lies beyond the range of a double (1e400, -1e309).
bool JSONNumberToken(std::string_view token);
bool BeyondDoubleRange(std::string_view token);
// The token at a position of a text: a number or a literal.
std::string_view TokenAt(std::string_view text, std::size_t position);
// Whether a number token is a fraction written as the writer writes its
// double: plain decimals, no trailing zero, at most 15 significant digits
// (which a double tells apart, so no shorter text reads back to it) and at
// least 1e-6.
bool CanonicalFractionToken(std::string_view token);

}  // namespace korvel::internal
