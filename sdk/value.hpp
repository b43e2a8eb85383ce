#pragma once
// Any JSON value: null, a boolean, an exact integer (signed or unsigned 64-bit),
// a double, a string, an array or an object whose members are kept in ascending
// byte order of their keys. Records hold their "any JSON value" fields, metadata
// maps and extra properties in it.
//
// Integers stay exact: only numbers written with a fraction or an exponent, -0
// and integers beyond 64 bits are read as doubles, so an ID or an amount above
// 2^53 is never altered. The JSON library behind it stays out of this header;
// sdk/json_value.hpp gives .cpp files access to it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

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
  Value(bool b);
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
  Value(I i) {
    if constexpr (std::is_signed_v<I>) {
      InitInt(static_cast<std::int64_t>(i));
    } else {
      InitUint(static_cast<std::uint64_t>(i));
    }
  }
  Value(double d);
  Value(std::string s);
  Value(std::string_view s) : Value(std::string(s)) {}
  Value(const char* s) : Value(std::string(s)) {}
  Value(ValueList elements);
  Value(ValueMap members);

  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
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
  // empty string. AsDouble converts integers.
  bool AsBool() const;
  std::int64_t AsInt() const;
  std::uint64_t AsUint() const;
  double AsDouble() const;
  const std::string& AsString() const;

  // Elements of an array or members of an object; 0 for any other kind.
  std::size_t Size() const;
  // Copies of the elements or members (empty for other kinds).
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
  void Set(std::string key, Value member);

  friend bool operator==(const Value& a, const Value& b);

 private:
  friend struct ValueAccess;
  void InitInt(std::int64_t i);
  void InitUint(std::uint64_t u);
  // Holds the JSON library's value in place, so a Value costs no extra allocation.
  alignas(8) unsigned char storage_[16];
};

}  // namespace korvel
