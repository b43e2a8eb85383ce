#pragma once
// What a record declaration is made of (sdk/internal/record.hpp): the private
// state of records and unions, the words of field declarations, enumerations,
// and the entry points through which the generated members reach the codec.
// Light on purpose: every header of records includes it, while the codec's
// templates (sdk/internal/codec.hpp) are compiled where records are read and
// written.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "sdk/box.hpp"
#include "sdk/error.hpp"
#include "sdk/value.hpp"

namespace korvel::internal {

// The body buffer that decoded records point into, kept alive by counting the
// records (and copies) that refer to it; the last one to go deletes it.
// codec.cpp defines the full object. The count is atomic, and changed only
// through RetainBody and DropBody, which keep the atomic operations out of the
// header that every record includes.
struct SharedBody {
  mutable std::uint32_t refs = 0;
  const char* data = nullptr;
};
void RetainBody(const SharedBody* body) noexcept;
void DropBody(const SharedBody* body) noexcept;

// The exact source bytes of a decoded JSON value: a span of the one shared
// body buffer that every record decoded from that body points into. Small on
// purpose: every decoded record holds one.
class RawJSON {
 public:
  RawJSON() = default;
  // Takes a new reference to the body.
  RawJSON(const SharedBody* body, std::uint32_t offset, std::uint32_t length) noexcept
      : body_(body), offset_(offset), length_(length) {
    if (body_) RetainBody(body_);
  }
  RawJSON(const RawJSON& other) noexcept : RawJSON(other.body_, other.offset_, other.length_) {}
  RawJSON(RawJSON&& other) noexcept
      : body_(std::exchange(other.body_, nullptr)), offset_(other.offset_), length_(std::exchange(other.length_, 0)) {}
  RawJSON& operator=(RawJSON other) noexcept {
    std::swap(body_, other.body_);
    std::swap(offset_, other.offset_);
    std::swap(length_, other.length_);
    return *this;
  }
  ~RawJSON() {
    if (body_) DropBody(body_);
  }
  std::string_view view() const {
    return body_ ? std::string_view(body_->data + offset_, length_) : std::string_view();
  }
  bool empty() const { return length_ == 0; }
  const SharedBody* body() const { return body_; }
  std::uint32_t offset() const { return offset_; }

 private:
  const SharedBody* body_ = nullptr;
  std::uint32_t offset_ = 0;
  std::uint32_t length_ = 0;
};

// The private state of a record: the explicit-field set and the raw bytes of
// the last decoded object. Its undeclared members live beside the body (see
// ExtraProperties), since few records have any. Request records use only the set.
struct RecordState {
  std::uint64_t explicit_fields = 0;
  RawJSON raw;
};

// The private state of a union: which member the last reading filled (-1 for
// none) and, for tagged unions that keep unknown kinds, the object as read.
struct UnionState {
  std::int8_t decoded = -1;
  RawJSON unknown;
};

// ---- Field descriptions ------------------------------------------------------

// Presence of a record member (how it is written):
//   Required          always written; a value that holds nothing is written as null.
//   Optional          left out when absent; a list or map also when it is empty,
//                     an any-value field also when it is null.
//   OptionalKeepEmpty left out only when absent: the collections that are
//                     written whenever present, also as [] or {}.
// A field marked by its setter is written in every case.
enum class Presence : std::uint8_t { Required, Optional, OptionalKeepEmpty };

// Where a field of a request record travels. Records have body fields only.
enum class Where : std::uint8_t { Body, Header, Query, Form };

struct Placement {
  Where where = Where::Body;
  // The JSON key of body and form fields; empty for header and query fields.
  std::string_view json_key;
  // The header name, the query key or the form field name.
  std::string_view name;
  // Query fields: left out of the query when empty (every query field of the
  // library is); a date-time sent as its date alone.
  bool omit_empty = true;
  bool date_only = false;

  constexpr Placement() = default;
  constexpr Placement(const char* key) : json_key(key) {}
  constexpr Placement(std::string_view key) : json_key(key) {}
};

struct FieldSpec {
  Placement placement;
  Presence presence = Presence::Required;
  bool getter = true;
  bool setter = true;
};

// The words of field declarations (used inside the declaration macros).
namespace declare {
struct PresenceWord {
  Presence presence;
  bool getter = true;
  bool setter = true;
};
struct AccessorWord {
  bool no_getter = false;
  bool no_setter = false;
};
constexpr PresenceWord operator|(PresenceWord p, AccessorWord a) {
  if (a.no_getter) p.getter = false;
  if (a.no_setter) p.setter = false;
  return p;
}
inline constexpr PresenceWord required{Presence::Required};
// The tables' "required, nullable": always written, null when it holds nothing.
inline constexpr PresenceWord required_nullable{Presence::Required};
inline constexpr PresenceWord optional{Presence::Optional};
inline constexpr PresenceWord optional_keep_empty{Presence::OptionalKeepEmpty};
inline constexpr AccessorWord no_getter{true, false};
inline constexpr AccessorWord no_setter{false, true};

struct QueryWord {
  bool keep_empty = false;
  bool date_only = false;
};
inline constexpr QueryWord date_only{false, true};
inline constexpr QueryWord keep_empty{true, false};

constexpr Placement header(const char* name) {
  Placement p;
  p.where = Where::Header;
  p.name = name;
  return p;
}
template <class... Words>
constexpr Placement query(const char* key, Words... words) {
  Placement p;
  p.where = Where::Query;
  p.name = key;
  for (QueryWord w : {QueryWord{}, words...}) {
    if (w.keep_empty) p.omit_empty = false;
    if (w.date_only) p.date_only = true;
  }
  return p;
}
// A multipart form field that is also a member of the record's JSON form.
constexpr Placement form(const char* name) {
  Placement p;
  p.where = Where::Form;
  p.json_key = name;
  p.name = name;
  return p;
}
}  // namespace declare

constexpr FieldSpec MakeFieldSpec(Placement where, declare::PresenceWord presence) {
  return FieldSpec{where, presence.presence, presence.getter, presence.setter};
}

struct RecordInfo;
struct UnionInfo;

// ---- Enumerations ------------------------------------------------------------

// A string type with named values; any string is accepted and kept.
template <class Derived>
class StringEnum {
 public:
  StringEnum() = default;
  StringEnum(std::string value) : value_(std::move(value)) {}
  StringEnum(std::string_view value) : value_(value) {}
  StringEnum(const char* value) : value_(value) {}

  const std::string& String() const { return value_; }
  // A view of the held text, so not of a temporary's.
  operator std::string_view() const& { return value_; }
  operator std::string_view() const&& = delete;
  bool empty() const { return value_.empty(); }
  // A new optional holding a copy of the value.
  std::optional<Derived> Ptr() const { return static_cast<const Derived&>(*this); }

  friend bool operator==(const StringEnum& a, const StringEnum& b) { return a.value_ == b.value_; }
  friend bool operator==(const StringEnum& a, std::string_view b) { return a.value_ == b; }
  friend bool operator==(const StringEnum& a, const char* b) { return a.value_ == b; }

 private:
  std::string value_;
};

template <class T>
concept EnumType = std::is_base_of_v<StringEnum<T>, T>;
template <class T>
concept RecordType = requires {
  T::KorvelRecordInfo();
};
template <class T>
concept UnionType = requires {
  T::KorvelUnionInfo();
};

// The enumeration parser: an exact match of one of the listed values, else
// "%s is not a valid %T" with the empty value.
template <EnumType E>
Result<E> ParseEnum(std::string_view text) {
  for (std::string_view known : E::korvel_values) {
    if (known == text) return E(std::string(text));
  }
  std::string message(text);
  message.append(" is not a valid ").append(E::korvel_type_name);
  return Fail(std::move(message));
}

// ---- Access to the private state of records and unions -------------------------

struct RecordAccess {
  template <class T>
  static auto& State(T& value) {
    return value.korvel_state_;
  }
  template <class T>
  static const auto& State(const T& value) {
    return value.korvel_state_;
  }
  template <class T>
  static auto* Constant(T& value) {
    return &value.korvel_constant_;
  }
  template <class U>
  static Result<void> Validate(const U& value) {
    return value.validate();
  }
};

// The constant's text of a record whose constant accepts any value.
std::string_view ConstantText(const Value& constant);

// A record's constructor zeroes its numbers and flags and leaves the rest to
// their own constructors.
template <class T>
void ZeroScalar(T& field) {
  if constexpr (std::is_scalar_v<T>) field = T{};
}

// The member that writing and Accept take: the first set one; -1 for none.
int ChosenMember(const UnionInfo& info, const void* union_value);
Result<void> ValidateTagged(const UnionInfo& info, const void* union_value);
// The error texts of unions.
Error UnionNoMemberError(const UnionInfo& info, bool star);

// ---- The codec behind the generated members ---------------------------------------

// What the members of a record, union or request record do through the codec.
// Their definitions are in sdk/internal/codec.hpp; a record of a topic has
// them compiled once, in the topic's unit, and every other file only calls them.
template <class R>
struct RecordJSON {
  static Result<void> Unmarshal(std::string_view data, R& out);
  static Result<std::string> Marshal(const R& value);
  static std::string String(const R& value);
  static const ValueMap* ExtraProperties(const R& value);
};

template <class U>
struct UnionJSON {
  static Result<void> Unmarshal(std::string_view data, U& out);
  static Result<std::string> Marshal(const U& value);
};

// Only a request record with body or form fields has a JSON form.
template <class R, bool = R::korvel_has_body>
struct RequestJSON {};
template <class R>
struct RequestJSON<R, true> {
  static Result<void> Unmarshal(std::string_view data, R& out);
  static Result<std::string> Marshal(const R& value);
};

}  // namespace korvel::internal
