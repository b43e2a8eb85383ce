#pragma once
// Any JSON value: null, a boolean, an exact integer (signed or unsigned 64-bit),
// a double, a string, an array or an object whose members are kept in ascending
// byte order of their keys, each key once. Records hold their "any JSON value"
// fields, metadata maps and extra properties in it.
//
// Integers stay exact: only numbers written with a fraction or an exponent, -0
// and integers beyond 64 bits are read as doubles, so an ID or an amount above
// 2^53 is never altered.
//
// A value costs 16 bytes. A value read from a body stays a reference into the
// body it came from: its strings are the body's own bytes and its arrays and
// objects one compact index of them, shared by every copy and kept alive by
// them, so a large result takes about its own size once. Values built in code
// hold their own parts, shared between copies too; changing a copy (Set,
// Append) never changes another. sdk/json_value.hpp walks and builds values
// for .cpp files without copying them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sdk/internal/cxx23.hpp"

namespace korvel {

class Value;
// A JSON object: members by key, in ascending byte order.
using ValueMap = std::map<std::string, Value>;
using ValueList = std::vector<Value>;

class Value {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Int, Uint, Double, String, Array, Object };

  Value() noexcept;  // null
  Value(std::nullptr_t) noexcept : Value() {}
  Value(bool b) noexcept;
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
  Value(I i)
  noexcept {
    if constexpr (std::is_signed_v<I>) {
      InitInt(static_cast<std::int64_t>(i));
    } else {
      InitUint(static_cast<std::uint64_t>(i));
    }
  }
  Value(double d) noexcept;
  Value(std::string_view s);
  Value(const std::string& s) : Value(std::string_view(s)) {}
  Value(const char* s) : Value(std::string_view(s)) {}
  Value(ValueList elements);
  Value(ValueMap members);

  Value(const Value& other) noexcept;
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other) noexcept;
  Value& operator=(Value&& other) noexcept;
  ~Value();

  Kind GetKind() const;
  bool IsNull() const { return GetKind() == Kind::Null; }
  bool IsBool() const { return GetKind() == Kind::Bool; }
  // An integer held exactly, signed or unsigned.
  bool IsInteger() const { return GetKind() == Kind::Int || GetKind() == Kind::Uint; }
  bool IsNumber() const { return IsInteger() || GetKind() == Kind::Double; }
  bool IsString() const { return GetKind() == Kind::String; }
  bool IsArray() const { return GetKind() == Kind::Array; }
  bool IsObject() const { return GetKind() == Kind::Object; }

  // The held value; a kind other than the one asked for gives false, 0 or the
  // empty string. AsDouble converts integers. The text of AsString lives as
  // long as the value (or a copy of it) does, so `v.At(i).AsString()` and
  // `v.Find(k)->AsString()` live as long as `v`.
  bool AsBool() const;
  std::int64_t AsInt() const;
  std::uint64_t AsUint() const;
  double AsDouble() const;
  std::string_view AsString() const;

  // Elements of an array or members of an object; 0 for any other kind.
  std::size_t Size() const;
  // Copies of the elements or members (empty for other kinds); a copy costs
  // no more than the value's 16 bytes, whatever it holds.
  ValueList Elements() const;
  ValueMap Members() const;
  // The i-th element of an array, or null.
  Value At(std::size_t i) const;
  // The member of an object with the key, if there is one.
  std::optional<Value> Find(std::string_view key) const;
  bool Contains(std::string_view key) const;

  // Appends to an array (a null value becomes an empty array first).
  void Append(Value element);
  // Sets a member of an object (a null value becomes an empty object first).
  void Set(std::string_view key, Value member);

  friend bool operator==(const Value& a, const Value& b);

 private:
  friend struct ValueAccess;
  void InitInt(std::int64_t i) noexcept;
  void InitUint(std::uint64_t u) noexcept;
  // What the value holds and how (sdk/value.cpp): a scalar or a short string
  // in place, or a reference to shared parts.
  alignas(8) unsigned char storage_[16];
};

}  // namespace korvel
