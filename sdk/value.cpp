#include "sdk/value.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "sdk/internal/json_writer.hpp"
#include "sdk/internal/value_tape.hpp"
#include "sdk/json_value.hpp"

namespace korvel {

namespace {

using internal::DecodedBody;
using internal::ValueTape;

// How a value holds what it holds (the last byte of its storage). The first
// eight bytes hold a scalar or a pointer; a short string takes the first
// fourteen and its length the fifteenth; a value on a tape keeps its slot in
// bytes eight to eleven.
//
// A string value keeps its text in shared parts, so that the text of
// AsString lives as long as any copy does: At and Find hand out copies, and
// `v.At(i).AsString()` must outlive the copy. Only the empty string, whose
// text is never read, and the keys of members, which are never handed out as
// values and live in their object's parts, are held in place.
enum Tag : unsigned char {
  kNull = 0,
  kBool,
  kInt,
  kUint,
  kDouble,
  kShortString,
  kString,  // StringRep
  kArray,   // ArrayRep
  kObject,  // ObjectRep
  kTape,    // a slot of a body's tape, keeping the body alive
  kHeld,    // the same, held by the body itself
};

constexpr std::size_t kShortMax = 14;
constexpr std::size_t kTagAt = 15;
constexpr std::size_t kShortSizeAt = 14;
constexpr std::size_t kSlotAt = 8;

// The parts a value built in code refers to; shared by its copies, changed
// only while a single value refers to them.
struct Shared {
  std::atomic<std::uint32_t> refs{1};
};

struct StringRep : Shared {
  std::size_t size = 0;
  char* data() { return reinterpret_cast<char*>(this + 1); }
  const char* data() const { return reinterpret_cast<const char*>(this + 1); }
};

struct ArrayRep : Shared {
  std::vector<Value> items;
};

struct Member {
  Value key;
  Value value;
};

// Members in ascending byte order of their keys, each key once.
struct ObjectRep : Shared {
  std::vector<Member> members;
};

StringRep* NewString(std::string_view text) {
  void* memory = ::operator new(sizeof(StringRep) + text.size());
  auto* rep = new (memory) StringRep;
  rep->size = text.size();
  if (!text.empty()) std::memcpy(rep->data(), text.data(), text.size());
  return rep;
}

void FreeString(StringRep* rep) {
  rep->~StringRep();
  ::operator delete(rep);
}

}  // namespace

struct ValueAccess {
  static Tag TagOf(const Value& v) { return static_cast<Tag>(v.storage_[kTagAt]); }
  static void SetTag(Value& v, Tag tag) { v.storage_[kTagAt] = tag; }
  template <class T>
  static T Load(const Value& v) {
    T out;
    std::memcpy(&out, v.storage_, sizeof out);
    return out;
  }
  template <class T>
  static void Put(Value& v, Tag tag, T payload) {
    std::memcpy(v.storage_, &payload, sizeof payload);
    SetTag(v, tag);
  }
  static std::uint32_t SlotOf(const Value& v) {
    std::uint32_t slot;
    std::memcpy(&slot, v.storage_ + kSlotAt, sizeof slot);
    return slot;
  }
  static const DecodedBody* BodyOf(const Value& v) { return Load<const DecodedBody*>(v); }
  static void PutTape(Value& v, const DecodedBody* body, std::uint32_t slot, Tag tag) {
    std::memcpy(v.storage_, &body, sizeof body);
    std::memcpy(v.storage_ + kSlotAt, &slot, sizeof slot);
    SetTag(v, tag);
  }
  static void PutShort(Value& v, std::string_view text) {
    std::memcpy(v.storage_, text.data(), text.size());
    v.storage_[kShortSizeAt] = static_cast<unsigned char>(text.size());
    SetTag(v, kShortString);
  }
  static std::string_view ShortOf(const Value& v) {
    return std::string_view(reinterpret_cast<const char*>(v.storage_), v.storage_[kShortSizeAt]);
  }
  static void Clear(Value& v) { SetTag(v, kNull); }
  // A member's key, short ones in place.
  static Value Key(std::string_view key) {
    Value v;
    if (key.size() <= kShortMax) {
      PutShort(v, key);
    } else {
      Put(v, kString, NewString(key));
    }
    return v;
  }

  // A new reference to what the value refers to; a value the body holds
  // becomes one that keeps the body alive.
  static void AddRef(Value& v) {
    switch (TagOf(v)) {
      case kString:
      case kArray:
      case kObject: Load<Shared*>(v)->refs.fetch_add(1, std::memory_order_relaxed); break;
      case kHeld: SetTag(v, kTape); [[fallthrough]];
      case kTape: internal::RetainBody(BodyOf(v)); break;
      default: break;
    }
  }
  static void Release(Value& v) noexcept;

  static ArrayRep* Array(const Value& v) { return Load<ArrayRep*>(v); }
  static ObjectRep* Object(const Value& v) { return Load<ObjectRep*>(v); }
  static bool OnTape(const Value& v) { return TagOf(v) == kTape || TagOf(v) == kHeld; }
};

namespace {

using VA = ValueAccess;

// Frees arrays and objects whose last reference went, and theirs in turn,
// without recursion: a value built in code may nest to any depth.
void FreeContainers(Shared* first, Tag first_tag) noexcept {
  std::vector<std::pair<Shared*, Tag>> pending;
  Shared* rep = first;
  Tag tag = first_tag;
  for (;;) {
    auto take = [&pending](Value& child) {
      const Tag t = VA::TagOf(child);
      if (t != kArray && t != kObject) return;
      auto* r = VA::Load<Shared*>(child);
      VA::Clear(child);
      if (r->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) pending.emplace_back(r, t);
    };
    if (tag == kArray) {
      auto* array = static_cast<ArrayRep*>(rep);
      for (Value& item : array->items) take(item);
      delete array;
    } else {
      auto* object = static_cast<ObjectRep*>(rep);
      for (Member& member : object->members) take(member.value);
      delete object;
    }
    if (pending.empty()) return;
    std::tie(rep, tag) = pending.back();
    pending.pop_back();
  }
}

}  // namespace

void ValueAccess::Release(Value& v) noexcept {
  switch (TagOf(v)) {
    case kString: {
      auto* rep = Load<StringRep*>(v);
      if (rep->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeString(rep);
      break;
    }
    case kArray:
    case kObject: {
      auto* rep = Load<Shared*>(v);
      if (rep->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeContainers(rep, TagOf(v));
      break;
    }
    case kTape: internal::DropBody(BodyOf(v)); break;
    default: break;
  }
  Clear(v);
}

// ---- Tokens of a tape ------------------------------------------------------------

namespace internal {

namespace {

constexpr std::array<bool, 256> kNumberBytes = [] {
  std::array<bool, 256> table{};
  for (char c : std::string_view("0123456789+-.eE")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

}  // namespace

std::string_view TokenAt(std::string_view text, std::size_t position) {
  std::size_t end = position;
  if (end < text.size() && (text[end] == 't' || text[end] == 'n')) return text.substr(position, 4);
  if (end < text.size() && text[end] == 'f') return text.substr(position, 5);
  while (end < text.size() && kNumberBytes[static_cast<unsigned char>(text[end])]) ++end;
  return text.substr(position, end - position);
}

bool ReadTokenNumber(std::string_view token, TokenNumber& out) {
  const char* begin = token.data();
  const char* end = begin + token.size();
  if (token.empty()) return false;
  if (token == "-0") {
    out.kind = Value::Kind::Double;
    out.d = -0.0;
    return true;
  }
  // An integer's digits are taken as they are scanned; a fraction, an
  // exponent or more than 64 bits make the token a double's.
  const bool negative = token[0] == '-';
  std::size_t i = negative ? 1 : 0;
  std::uint64_t magnitude = 0;
  bool fits = i < token.size();
  for (; i < token.size(); ++i) {
    const unsigned digit = static_cast<unsigned char>(token[i]) - '0';
    if (digit > 9) {
      fits = false;
      break;
    }
    if (magnitude > (UINT64_MAX - digit) / 10) fits = false;
    magnitude = magnitude * 10 + digit;
  }
  if (fits && !negative) {
    out.kind = Value::Kind::Uint;
    out.u = magnitude;
    return true;
  }
  if (fits && magnitude <= std::uint64_t{1} << 63) {
    out.kind = Value::Kind::Int;
    out.i = magnitude == std::uint64_t{1} << 63 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    return true;
  }
  auto [p, ec] = std::from_chars(begin, end, out.d);
  if (ec == std::errc::result_out_of_range && JSONNumberToken(token)) {
    const double magnitude_bound = BeyondDoubleRange(token) ? std::numeric_limits<double>::infinity() : 0.0;
    out.d = negative ? -magnitude_bound : magnitude_bound;
    out.kind = Value::Kind::Double;
    return true;
  }
  if (ec != std::errc() || p != end || !std::isfinite(out.d)) return false;
  out.kind = Value::Kind::Double;
  return true;
}

bool JSONNumberToken(std::string_view token) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
    return i - start;
  };
  if (i < token.size() && token[i] == '-') ++i;
  const std::size_t int_start = i;
  const std::size_t int_digits = digits();
  if (int_digits == 0 || (int_digits > 1 && token[int_start] == '0')) return false;
  if (i < token.size() && token[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == token.size();
}

bool BeyondDoubleRange(std::string_view token) {
  if (!JSONNumberToken(token)) return false;
  double value = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc::result_out_of_range) return false;
  // Out of range one way or the other: the decimal exponent of the first
  // significant digit tells which (a huge exponent saturates).
  const std::size_t mantissa_end = std::min(token.find_first_of("eE"), token.size());
  const std::string_view mantissa = token.substr(token[0] == '-' ? 1 : 0, mantissa_end - (token[0] == '-' ? 1 : 0));
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_not_of("0.");
  if (first == std::string_view::npos) return false;
  std::int64_t exponent =
      first < point ? static_cast<std::int64_t>(point - first) - 1 : -static_cast<std::int64_t>(first - point);
  if (mantissa_end < token.size()) {
    std::string_view written = token.substr(mantissa_end + 1);
    const bool negative = !written.empty() && written[0] == '-';
    if (!written.empty() && (written[0] == '-' || written[0] == '+')) written.remove_prefix(1);
    std::int64_t magnitude = 0;
    for (char c : written) magnitude = std::min<std::int64_t>(magnitude * 10 + (c - '0'), std::int64_t{1} << 40);
    exponent += negative ? -magnitude : magnitude;
  }
  return exponent > 0;
}

}  // namespace internal

namespace {

// One slot of one tape, as the value functions below read it.
struct TapeSlot {
  const ValueTape* tape;
  std::uint32_t slot;

  bool IsPosition() const { return (slot & ValueTape::kRun) == 0; }
  bool IsRun() const { return (slot & ValueTape::kKindBits) == ValueTape::kRun; }
  std::uint32_t Run() const { return slot & ValueTape::kIndexBits; }
  std::uint32_t Header() const { return tape->Slot(Run()); }
  std::size_t Count() const { return Header() & ~ValueTape::kObject; }
  bool IsObjectRun() const { return (Header() & ValueTape::kObject) != 0; }
  std::uint32_t Element(std::size_t i) const { return tape->Slot(Run() + 1 + static_cast<std::uint32_t>(i)); }
  std::uint32_t KeySlot(std::size_t i) const { return tape->Slot(Run() + 1 + 2 * static_cast<std::uint32_t>(i)); }
  std::uint32_t MemberSlot(std::size_t i) const { return tape->Slot(Run() + 2 + 2 * static_cast<std::uint32_t>(i)); }

  // The token of a scalar (a string's opening quote first), or empty for a
  // stored string or number.
  std::string_view Token() const {
    if (IsPosition()) return internal::TokenAt(tape->text(), slot);
    if (tape->StoredKind(slot) == ValueTape::Stored::Token) return tape->StoredBytes(slot);
    return {};
  }
  char First() const {
    if (IsPosition()) return tape->text()[slot];
    switch (tape->StoredKind(slot)) {
      case ValueTape::Stored::String: return '"';
      case ValueTape::Stored::Token: {
        std::string_view bytes = tape->StoredBytes(slot);
        return bytes.empty() ? 'n' : bytes[0];
      }
      default: return '0';
    }
  }
  bool IsString() const { return !IsRun() && First() == '"'; }
  std::string_view String() const {
    if (IsPosition()) {
      const char* begin = tape->text().data() + slot + 1;
      const char* end = static_cast<const char*>(std::memchr(begin, '"', tape->text().size() - slot - 1));
      return std::string_view(begin, static_cast<std::size_t>(end - begin));
    }
    return tape->StoredBytes(slot);
  }
  bool Number(internal::TokenNumber& out) const {
    if (!IsPosition()) {
      std::string_view bytes = tape->StoredBytes(slot);
      switch (tape->StoredKind(slot)) {
        case ValueTape::Stored::Int:
          out.kind = Value::Kind::Int;
          std::memcpy(&out.i, bytes.data(), 8);
          return true;
        case ValueTape::Stored::Uint:
          out.kind = Value::Kind::Uint;
          std::memcpy(&out.u, bytes.data(), 8);
          return true;
        case ValueTape::Stored::Double:
          out.kind = Value::Kind::Double;
          std::memcpy(&out.d, bytes.data(), 8);
          return true;
        case ValueTape::Stored::Token: return internal::ReadTokenNumber(bytes, out);
        case ValueTape::Stored::String: return false;
      }
    }
    return internal::ReadTokenNumber(Token(), out);
  }
  Value::Kind Kind() const {
    if (IsRun()) return IsObjectRun() ? Value::Kind::Object : Value::Kind::Array;
    switch (First()) {
      case '"': return Value::Kind::String;
      case 't':
      case 'f': return Value::Kind::Bool;
      case 'n': return Value::Kind::Null;
      default: {
        internal::TokenNumber number;
        return Number(number) ? number.kind : Value::Kind::Null;
      }
    }
  }
  // The member index with the key, or Count() when there is none.
  std::size_t FindKey(std::string_view key) const {
    std::size_t low = 0;
    std::size_t high = Count();
    const std::size_t count = high;
    while (low < high) {
      const std::size_t mid = low + (high - low) / 2;
      const int order = TapeSlot{tape, KeySlot(mid)}.String().compare(key);
      if (order == 0) return mid;
      if (order < 0) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return count;
  }
};

TapeSlot SlotOf(const Value& v) { return TapeSlot{&VA::BodyOf(v)->tape, VA::SlotOf(v)}; }

Value FromSlot(const Value& owner, std::uint32_t slot) { return internal::TapeValue(VA::BodyOf(owner), slot); }

std::size_t FindMember(const ObjectRep& object, std::string_view key) {
  auto it = std::lower_bound(object.members.begin(), object.members.end(), key,
                             [](const Member& m, std::string_view k) { return m.key.AsString() < k; });
  if (it != object.members.end() && it->key.AsString() == key)
    return static_cast<std::size_t>(it - object.members.begin());
  return object.members.size();
}

// The number a value holds, exactly as it holds it.
bool NumberOf(const Value& v, internal::TokenNumber& out) {
  switch (VA::TagOf(v)) {
    case kInt:
      out.kind = Value::Kind::Int;
      out.i = VA::Load<std::int64_t>(v);
      return true;
    case kUint:
      out.kind = Value::Kind::Uint;
      out.u = VA::Load<std::uint64_t>(v);
      return true;
    case kDouble:
      out.kind = Value::Kind::Double;
      out.d = VA::Load<double>(v);
      return true;
    case kTape:
    case kHeld: {
      TapeSlot s = SlotOf(v);
      if (s.IsRun()) return false;
      const char first = s.First();
      if (first == '"' || first == 't' || first == 'f' || first == 'n') return false;
      return s.Number(out);
    }
    default: return false;
  }
}

// Members sorted by key, of two under one key the later kept.
void SortMembers(std::vector<Member>& members) {
  bool sorted = true;
  for (std::size_t i = 1; i < members.size() && sorted; ++i) {
    sorted = members[i - 1].key.AsString() < members[i].key.AsString();
  }
  if (sorted) return;
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return a.key.AsString() < b.key.AsString(); });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i].key.AsString() == members[i + 1].key.AsString()) continue;
    if (kept != i) members[kept] = std::move(members[i]);
    ++kept;
  }
  members.resize(kept);
}

}  // namespace

// ---- Construction ----------------------------------------------------------------

Value::Value() noexcept { std::memset(storage_, 0, sizeof storage_); }
Value::Value(bool b) noexcept : Value() { VA::Put(*this, kBool, b); }
void Value::InitInt(std::int64_t i) noexcept {
  std::memset(storage_, 0, sizeof storage_);
  VA::Put(*this, kInt, i);
}
void Value::InitUint(std::uint64_t u) noexcept {
  std::memset(storage_, 0, sizeof storage_);
  VA::Put(*this, kUint, u);
}
Value::Value(double d) noexcept : Value() { VA::Put(*this, kDouble, d); }
Value::Value(std::string_view s) : Value() {
  if (s.empty()) {
    VA::PutShort(*this, s);
  } else {
    VA::Put(*this, kString, NewString(s));
  }
}
Value::Value(ValueList elements) : Value() {
  auto* rep = new ArrayRep;
  rep->items = std::move(elements);
  VA::Put(*this, kArray, rep);
}
Value::Value(ValueMap members) : Value() {
  auto* rep = new ObjectRep;
  rep->members.reserve(members.size());
  // A map's keys come in ascending byte order already, each once.
  for (auto& [key, member] : members) rep->members.push_back(Member{VA::Key(key), std::move(member)});
  VA::Put(*this, kObject, rep);
}

Value::Value(const Value& other) noexcept {
  std::memcpy(storage_, other.storage_, sizeof storage_);
  VA::AddRef(*this);
}
Value::Value(Value&& other) noexcept {
  std::memcpy(storage_, other.storage_, sizeof storage_);
  if (VA::TagOf(other) == kHeld) {
    VA::AddRef(*this);
  }
  VA::Clear(other);
}
Value& Value::operator=(const Value& other) noexcept {
  if (this != &other) {
    Value copy(other);
    VA::Release(*this);
    std::memcpy(storage_, copy.storage_, sizeof storage_);
    VA::Clear(copy);
  }
  return *this;
}
Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    Value taken(std::move(other));
    VA::Release(*this);
    std::memcpy(storage_, taken.storage_, sizeof storage_);
    VA::Clear(taken);
  }
  return *this;
}
Value::~Value() { VA::Release(*this); }

// ---- Reading -----------------------------------------------------------------------

Value::Kind Value::GetKind() const {
  switch (VA::TagOf(*this)) {
    case kBool: return Kind::Bool;
    case kInt: return Kind::Int;
    case kUint: return Kind::Uint;
    case kDouble: return Kind::Double;
    case kShortString:
    case kString: return Kind::String;
    case kArray: return Kind::Array;
    case kObject: return Kind::Object;
    case kTape:
    case kHeld: return SlotOf(*this).Kind();
    default: return Kind::Null;
  }
}

bool Value::AsBool() const {
  switch (VA::TagOf(*this)) {
    case kBool: return VA::Load<bool>(*this);
    case kTape:
    case kHeld: {
      TapeSlot s = SlotOf(*this);
      return !s.IsRun() && s.First() == 't';
    }
    default: return false;
  }
}

std::int64_t Value::AsInt() const {
  internal::TokenNumber n;
  if (!NumberOf(*this, n)) return 0;
  if (n.kind == Kind::Int) return n.i;
  if (n.kind == Kind::Uint) return n.u <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(n.u) : 0;
  return 0;
}

std::uint64_t Value::AsUint() const {
  internal::TokenNumber n;
  if (!NumberOf(*this, n)) return 0;
  if (n.kind == Kind::Uint) return n.u;
  if (n.kind == Kind::Int) return n.i >= 0 ? static_cast<std::uint64_t>(n.i) : 0;
  return 0;
}

double Value::AsDouble() const {
  internal::TokenNumber n;
  if (!NumberOf(*this, n)) return 0.0;
  if (n.kind == Kind::Int) return static_cast<double>(n.i);
  if (n.kind == Kind::Uint) return static_cast<double>(n.u);
  return n.d;
}

std::string_view Value::AsString() const {
  switch (VA::TagOf(*this)) {
    case kShortString: return VA::ShortOf(*this);
    case kString: {
      const auto* rep = VA::Load<const StringRep*>(*this);
      return std::string_view(rep->data(), rep->size);
    }
    case kTape:
    case kHeld: {
      TapeSlot s = SlotOf(*this);
      return s.IsString() ? s.String() : std::string_view();
    }
    default: return {};
  }
}

std::size_t Value::Size() const {
  switch (VA::TagOf(*this)) {
    case kArray: return VA::Array(*this)->items.size();
    case kObject: return VA::Object(*this)->members.size();
    case kTape:
    case kHeld: {
      TapeSlot s = SlotOf(*this);
      return s.IsRun() ? s.Count() : 0;
    }
    default: return 0;
  }
}

ValueList Value::Elements() const {
  ValueList out;
  if (!IsArray()) return out;
  const std::size_t n = Size();
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(At(i));
  return out;
}

ValueMap Value::Members() const {
  ValueMap out;
  if (!IsObject()) return out;
  const std::size_t n = Size();
  for (std::size_t i = 0; i < n; ++i)
    out.emplace_hint(out.end(), std::string(MemberKey(*this, i)), MemberValue(*this, i));
  return out;
}

Value Value::At(std::size_t i) const {
  switch (VA::TagOf(*this)) {
    case kArray: {
      const auto& items = VA::Array(*this)->items;
      return i < items.size() ? items[i] : Value();
    }
    case kTape:
    case kHeld: {
      TapeSlot s = SlotOf(*this);
      if (!s.IsRun() || s.IsObjectRun() || i >= s.Count()) return Value();
      return FromSlot(*this, s.Element(i));
    }
    default: return Value();
  }
}

std::optional<Value> Value::Find(std::string_view key) const {
  switch (VA::TagOf(*this)) {
    case kObject: {
      const ObjectRep& object = *VA::Object(*this);
      std::size_t at = FindMember(object, key);
      if (at == object.members.size()) return std::nullopt;
      return object.members[at].value;
    }
    case kTape:
    case kHeld: {
      TapeSlot s = SlotOf(*this);
      if (!s.IsRun() || !s.IsObjectRun()) return std::nullopt;
      std::size_t at = s.FindKey(key);
      if (at == s.Count()) return std::nullopt;
      return FromSlot(*this, s.MemberSlot(at));
    }
    default: return std::nullopt;
  }
}

bool Value::Contains(std::string_view key) const {
  switch (VA::TagOf(*this)) {
    case kObject: return FindMember(*VA::Object(*this), key) != VA::Object(*this)->members.size();
    case kTape:
    case kHeld: {
      TapeSlot s = SlotOf(*this);
      return s.IsRun() && s.IsObjectRun() && s.FindKey(key) != s.Count();
    }
    default: return false;
  }
}

std::string_view MemberKey(const Value& object, std::size_t i) {
  switch (VA::TagOf(object)) {
    case kObject: {
      const auto& members = VA::Object(object)->members;
      return i < members.size() ? members[i].key.AsString() : std::string_view();
    }
    case kTape:
    case kHeld: {
      TapeSlot s = SlotOf(object);
      if (!s.IsRun() || !s.IsObjectRun() || i >= s.Count()) return {};
      return TapeSlot{s.tape, s.KeySlot(i)}.String();
    }
    default: return {};
  }
}

Value MemberValue(const Value& object, std::size_t i) {
  switch (VA::TagOf(object)) {
    case kObject: {
      const auto& members = VA::Object(object)->members;
      return i < members.size() ? members[i].value : Value();
    }
    case kTape:
    case kHeld: {
      TapeSlot s = SlotOf(object);
      if (!s.IsRun() || !s.IsObjectRun() || i >= s.Count()) return Value();
      return FromSlot(object, s.MemberSlot(i));
    }
    default: return Value();
  }
}

// ---- Changing ------------------------------------------------------------------------

namespace {

// The value's array or object parts, its own to change: parts shared with
// another value are copied first (their elements are shared, not copied), and
// a value on a tape takes parts of its own.
ArrayRep* OwnArray(Value& v) {
  switch (VA::TagOf(v)) {
    case kNull: {
      auto* rep = new ArrayRep;
      VA::Put(v, kArray, rep);
      return rep;
    }
    case kArray: {
      ArrayRep* rep = VA::Array(v);
      if (rep->refs.load(std::memory_order_acquire) == 1) return rep;
      auto* copy = new ArrayRep;
      copy->items = rep->items;
      VA::Release(v);
      VA::Put(v, kArray, copy);
      return copy;
    }
    case kTape:
    case kHeld: {
      TapeSlot s = SlotOf(v);
      if (!s.IsRun() || s.IsObjectRun()) return nullptr;
      auto* rep = new ArrayRep;
      rep->items.reserve(s.Count());
      for (std::size_t i = 0; i < s.Count(); ++i) rep->items.push_back(FromSlot(v, s.Element(i)));
      VA::Release(v);
      VA::Put(v, kArray, rep);
      return rep;
    }
    default: return nullptr;
  }
}

ObjectRep* OwnObject(Value& v) {
  switch (VA::TagOf(v)) {
    case kNull: {
      auto* rep = new ObjectRep;
      VA::Put(v, kObject, rep);
      return rep;
    }
    case kObject: {
      ObjectRep* rep = VA::Object(v);
      if (rep->refs.load(std::memory_order_acquire) == 1) return rep;
      auto* copy = new ObjectRep;
      copy->members = rep->members;
      VA::Release(v);
      VA::Put(v, kObject, copy);
      return copy;
    }
    case kTape:
    case kHeld: {
      TapeSlot s = SlotOf(v);
      if (!s.IsRun() || !s.IsObjectRun()) return nullptr;
      auto* rep = new ObjectRep;
      rep->members.reserve(s.Count());
      for (std::size_t i = 0; i < s.Count(); ++i) {
        rep->members.push_back(Member{FromSlot(v, s.KeySlot(i)), FromSlot(v, s.MemberSlot(i))});
      }
      VA::Release(v);
      VA::Put(v, kObject, rep);
      return rep;
    }
    default: return nullptr;
  }
}

}  // namespace

void Value::Append(Value element) {
  if (ArrayRep* rep = OwnArray(*this)) rep->items.push_back(std::move(element));
}

void Value::Set(std::string_view key, Value member) {
  ObjectRep* rep = OwnObject(*this);
  if (rep == nullptr) return;
  auto& members = rep->members;
  if (members.empty() || members.back().key.AsString() < key) {
    members.push_back(Member{VA::Key(key), std::move(member)});
    return;
  }
  auto it = std::lower_bound(members.begin(), members.end(), key,
                             [](const Member& m, std::string_view k) { return m.key.AsString() < k; });
  if (it != members.end() && it->key.AsString() == key) {
    it->value = std::move(member);
  } else {
    members.insert(it, Member{VA::Key(key), std::move(member)});
  }
}

// ---- Comparing -----------------------------------------------------------------------

namespace {

bool SameNumber(const internal::TokenNumber& a, const internal::TokenNumber& b) {
  using K = Value::Kind;
  if (a.kind == K::Double || b.kind == K::Double) {
    auto as_double = [](const internal::TokenNumber& n) {
      return n.kind == K::Int ? static_cast<double>(n.i) : n.kind == K::Uint ? static_cast<double>(n.u) : n.d;
    };
    return as_double(a) == as_double(b);
  }
  if (a.kind == b.kind) return a.kind == K::Int ? a.i == b.i : a.u == b.u;
  const std::int64_t i = a.kind == K::Int ? a.i : b.i;
  const std::uint64_t u = a.kind == K::Uint ? a.u : b.u;
  return i >= 0 && static_cast<std::uint64_t>(i) == u;
}

}  // namespace

bool operator==(const Value& a, const Value& b) {
  // Pairs still to compare, without recursion.
  std::vector<std::pair<Value, Value>> pending;
  auto same = [&pending](const Value& x, const Value& y) {
    const Value::Kind kx = x.GetKind();
    const Value::Kind ky = y.GetKind();
    if (x.IsNumber() && y.IsNumber()) {
      internal::TokenNumber nx, ny;
      return NumberOf(x, nx) && NumberOf(y, ny) && SameNumber(nx, ny);
    }
    if (kx != ky) return false;
    switch (kx) {
      case Value::Kind::Null: return true;
      case Value::Kind::Bool: return x.AsBool() == y.AsBool();
      case Value::Kind::String: return x.AsString() == y.AsString();
      case Value::Kind::Array: {
        const std::size_t n = x.Size();
        if (n != y.Size()) return false;
        for (std::size_t i = 0; i < n; ++i) pending.emplace_back(x.At(i), y.At(i));
        return true;
      }
      case Value::Kind::Object: {
        const std::size_t n = x.Size();
        if (n != y.Size()) return false;
        for (std::size_t i = 0; i < n; ++i) {
          if (MemberKey(x, i) != MemberKey(y, i)) return false;
          pending.emplace_back(MemberValue(x, i), MemberValue(y, i));
        }
        return true;
      }
      default: return false;
    }
  };
  if (!same(a, b)) return false;
  while (!pending.empty()) {
    auto [x, y] = std::move(pending.back());
    pending.pop_back();
    if (!same(x, y)) return false;
  }
  return true;
}

// ---- Building ------------------------------------------------------------------------

void ValueBuilder::BeginArray() { frames_.push_back(Frame{false, {}}); }
void ValueBuilder::BeginObject() { frames_.push_back(Frame{true, {}}); }
void ValueBuilder::Key(std::string_view key) {
  if (frames_.empty() || !frames_.back().object) return;
  std::vector<Value>& items = frames_.back().items;
  // A key after a key that got no member replaces it: a key never stands as a member.
  if (items.size() % 2 == 1) {
    items.back() = VA::Key(key);
  } else {
    items.push_back(VA::Key(key));
  }
}
void ValueBuilder::Put(Value value) {
  if (frames_.empty()) {
    root_ = std::move(value);
    return;
  }
  Frame& top = frames_.back();
  // An object's member comes after its key.
  if (top.object && top.items.size() % 2 == 0) return;
  top.items.push_back(std::move(value));
}
void ValueBuilder::End() {
  if (frames_.empty()) return;
  Frame frame = std::move(frames_.back());
  frames_.pop_back();
  if (!frame.object) {
    Put(Value(std::move(frame.items)));
    return;
  }
  auto* rep = new ObjectRep;
  rep->members.reserve(frame.items.size() / 2);
  for (std::size_t i = 0; i + 1 < frame.items.size(); i += 2) {
    rep->members.push_back(Member{std::move(frame.items[i]), std::move(frame.items[i + 1])});
  }
  SortMembers(rep->members);
  Value object;
  VA::Put(object, kObject, rep);
  Put(std::move(object));
}
Value ValueBuilder::Take() {
  while (!frames_.empty()) End();
  return std::exchange(root_, Value());
}

// ---- Values on a tape -------------------------------------------------------------------

namespace internal {

Value TapeValue(const DecodedBody* body, std::uint32_t slot) {
  Value v;
  RetainBody(body);
  VA::PutTape(v, body, slot, kTape);
  return v;
}

void HoldMembers(const DecodedBody* body, std::uint32_t slot, ValueMap& out) {
  TapeSlot object{&body->tape, slot};
  if (!object.IsRun() || !object.IsObjectRun()) return;
  for (std::size_t i = 0; i < object.Count(); ++i) {
    // Made in place: a value the body holds that is moved becomes one that keeps it alive.
    auto it = out.emplace_hint(out.end(), std::piecewise_construct,
                               std::forward_as_tuple(TapeSlot{object.tape, object.KeySlot(i)}.String()),
                               std::forward_as_tuple());
    VA::PutTape(it->second, body, object.MemberSlot(i), kHeld);
  }
}

// ---- Writing ------------------------------------------------------------------------------

namespace {

// A number token of a text, as one scan of it finds it: its bytes (as TokenAt
// gives them) and whether they are already what the writer makes of the
// number: an integer of at most 18 digits that surely fits 64 bits (-0 is a
// double), or a fraction as the writer writes its double
// (CanonicalFractionToken).
struct NumberForm {
  std::string_view token;
  bool short_integer = false;
  bool canonical_fraction = false;
};

NumberForm NumberTokenAt(std::string_view text, std::size_t position) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = position;
  const std::size_t size = text.size();
  const bool negative = i < size && text[i] == '-';
  if (negative) ++i;
  const std::size_t int_start = i;
  while (i < size && digit(text[i])) ++i;
  const std::size_t int_digits = i - int_start;
  bool point = false;
  std::size_t fraction_digits = 0;
  std::size_t leading_zeros = 0;
  if (i < size && text[i] == '.') {
    point = true;
    const std::size_t fraction_start = ++i;
    while (i < size && text[i] == '0') ++i;
    leading_zeros = i - fraction_start;
    while (i < size && digit(text[i])) ++i;
    fraction_digits = i - fraction_start;
  }
  const std::size_t plain_end = i;
  // An exponent, or bytes no number holds there: neither of the forms.
  while (i < size && kNumberBytes[static_cast<unsigned char>(text[i])]) ++i;
  NumberForm form;
  form.token = text.substr(position, i - position);
  if (i != plain_end || int_digits == 0) return form;
  if (!point) {
    form.short_integer = int_digits <= 18 && !(negative && int_digits == 1 && text[int_start] == '0');
    return form;
  }
  // -?(0|[1-9][0-9]*)\.[0-9]*[1-9], with at most 15 significant digits; below
  // 1e-6 the writer uses an exponent.
  if (fraction_digits == 0 || text[i - 1] == '0' || (int_digits > 1 && text[int_start] == '0')) return form;
  const bool zero = text[int_start] == '0';
  if (zero && leading_zeros >= 6) return form;
  const std::size_t significant = zero ? fraction_digits - leading_zeros : fraction_digits + int_digits;
  form.canonical_fraction = significant <= 15;
  return form;
}

// The number token of a scalar slot, scanned once; empty for a number the
// tape stores as its value.
NumberForm NumberFormOf(TapeSlot s) {
  if (s.IsPosition()) return NumberTokenAt(s.tape->text(), s.slot);
  if (s.tape->StoredKind(s.slot) == ValueTape::Stored::Token) return NumberTokenAt(s.tape->StoredBytes(s.slot), 0);
  return {};
}

}  // namespace

bool CanonicalFractionToken(std::string_view token) {
  const NumberForm form = NumberTokenAt(token, 0);
  return form.canonical_fraction && form.token.size() == token.size();
}

namespace {

// Strings read from a body are valid UTF-8 (repaired where they were not).
bool WriteSlotScalar(JSONWriter& w, TapeSlot s) {
  switch (s.First()) {
    case '"':
      if (s.IsPosition()) return w.StringInPlace(s.tape->text().substr(s.slot + 1));
      return w.ValidString(s.String());
    case 't': return w.Bool(true);
    case 'f': return w.Bool(false);
    case 'n': return w.Null();
    default: {
      // A token that is the text the writer would make of its number is
      // written as it is.
      const NumberForm form = NumberFormOf(s);
      if (form.short_integer) return w.IntegerText(form.token);
      if (w.WritesText() && form.canonical_fraction) return w.NumberText(form.token);
      TokenNumber n;
      if (!(form.token.empty() ? s.Number(n) : ReadTokenNumber(form.token, n))) return w.Null();
      if (n.kind == Value::Kind::Int) return w.Int(n.i);
      if (n.kind == Value::Kind::Uint) return w.Uint(n.u);
      // A number beyond a double's range is written as it was read.
      if (!std::isfinite(n.d)) return w.RawValue(form.token);
      return w.Double(n.d);
    }
  }
}

bool WriteOwnedScalar(JSONWriter& w, const Value& v) {
  switch (VA::TagOf(v)) {
    case kBool: return w.Bool(VA::Load<bool>(v));
    case kInt: return w.Int(VA::Load<std::int64_t>(v));
    case kUint: return w.Uint(VA::Load<std::uint64_t>(v));
    case kDouble: return w.Double(VA::Load<double>(v));
    case kShortString:
    case kString: return w.String(v.AsString());
    default: return w.Null();
  }
}

// Whether a number is read back from its written text as it is held: a whole
// double within 64 bits is written without fraction and read back as an integer.
bool ReadsBackAsHeld(TapeSlot s) {
  const char first = s.First();
  if (first == '"' || first == 't' || first == 'f' || first == 'n') return true;
  const NumberForm form = NumberFormOf(s);
  if (form.short_integer) return true;
  TokenNumber n;
  if (!(form.token.empty() ? s.Number(n) : ReadTokenNumber(form.token, n)) || n.kind != Value::Kind::Double)
    return true;
  const double d = n.d;
  return !(std::trunc(d) == d && d >= -9223372036854775808.0 && d < 18446744073709551616.0 &&
           !(d == 0 && std::signbit(d)));
}

// How deep a value on a tape nests (0 for a scalar), and, when asked, whether
// each of its numbers reads back from its text as it is held; without recursion.
struct Shape {
  std::size_t nesting = 0;
  bool reads_back = true;
};
Shape ShapeOf(TapeSlot root, bool numbers) {
  Shape shape;
  if (!root.IsRun()) {
    shape.reads_back = !numbers || ReadsBackAsHeld(root);
    return shape;
  }
  struct Level {
    TapeSlot run;
    std::size_t next;
  };
  std::vector<Level> stack{{root, 0}};
  shape.nesting = 1;
  while (!stack.empty()) {
    Level& level = stack.back();
    const bool object = level.run.IsObjectRun();
    if (level.next == level.run.Count()) {
      stack.pop_back();
      continue;
    }
    const std::size_t i = level.next++;
    TapeSlot child{level.run.tape, object ? level.run.MemberSlot(i) : level.run.Element(i)};
    if (child.IsRun()) {
      stack.push_back(Level{child, 0});
      shape.nesting = std::max(shape.nesting, stack.size());
    } else if (numbers && shape.reads_back && !ReadsBackAsHeld(child)) {
      shape.reads_back = false;
    }
  }
  return shape;
}

}  // namespace

// Writes a generic value with a stack of its own, so any depth that reading
// allowed (or code built) is written without recursion. A value on a tape is
// written straight from its slots.
bool EncodeValue(JSONWriter& w, const Value& root) {
  struct Frame {
    // Owned parts, or a run of a tape.
    const ArrayRep* array = nullptr;
    const ObjectRep* object = nullptr;
    TapeSlot run{nullptr, 0};
    bool run_object = false;
    std::size_t next = 0;
    std::size_t count = 0;
  };
  std::vector<Frame> stack;
  // A value read from a body holds nothing a writer could refuse, so a writer
  // that only checks needs no more than how deep it nests.
  const bool checks_only = w.ChecksOnly();
  auto open_slot = [&](TapeSlot s) {
    if (checks_only) return w.Nested(ShapeOf(s, false).nesting);
    if (!s.IsRun()) return WriteSlotScalar(w, s);
    Frame f;
    f.run = s;
    f.run_object = s.IsObjectRun();
    f.count = s.Count();
    stack.push_back(f);
    return f.run_object ? w.BeginObject() : w.BeginArray();
  };
  auto open = [&](const Value& v) {
    switch (VA::TagOf(v)) {
      case kArray: {
        Frame f;
        f.array = VA::Array(v);
        f.count = f.array->items.size();
        stack.push_back(f);
        return w.BeginArray();
      }
      case kObject: {
        Frame f;
        f.object = VA::Object(v);
        f.count = f.object->members.size();
        stack.push_back(f);
        return w.BeginObject();
      }
      case kTape:
      case kHeld: {
        const TapeSlot s = SlotOf(v);
        // A builder of plain values shares a value that reads back from its
        // text as it is held, instead of building its copy.
        if (!checks_only && s.IsRun() && w.TakesValues()) {
          const Shape shape = ShapeOf(s, true);
          if (shape.reads_back) return w.GiveValue(v, shape.nesting);
        }
        return open_slot(s);
      }
      default: return WriteOwnedScalar(w, v);
    }
  };
  if (!open(root)) return false;
  while (!stack.empty()) {
    Frame& f = stack.back();
    const bool is_object = f.object != nullptr || (f.array == nullptr && f.run_object);
    if (f.next == f.count) {
      stack.pop_back();
      if (!(is_object ? w.EndObject() : w.EndArray())) return false;
      continue;
    }
    const std::size_t i = f.next++;
    if (f.array != nullptr) {
      if (!open(f.array->items[i])) return false;
    } else if (f.object != nullptr) {
      const Member& m = f.object->members[i];
      w.Key(m.key.AsString());
      if (!open(m.value)) return false;
    } else if (f.run_object) {
      const TapeSlot run = f.run;
      const TapeSlot key{run.tape, run.KeySlot(i)};
      if (key.IsPosition()) {
        w.KeyInPlace(key.tape->text().substr(key.slot + 1));
      } else {
        w.ValidKey(key.String());
      }
      if (!open_slot(TapeSlot{run.tape, run.MemberSlot(i)})) return false;
    } else {
      const TapeSlot run = f.run;
      if (!open_slot(TapeSlot{run.tape, run.Element(i)})) return false;
    }
  }
  return true;
}

}  // namespace internal

}  // namespace korvel
