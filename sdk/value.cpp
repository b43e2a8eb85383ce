#include "sdk/value.hpp"

#include <new>

#include "sdk/json_value.hpp"

namespace korvel {

static_assert(sizeof(Json) <= 16 && alignof(Json) <= 8, "korvel::Value holds the JSON value in place");

struct ValueAccess {
  static Json& Get(Value& v) { return *std::launder(reinterpret_cast<Json*>(v.storage_)); }
  static const Json& Get(const Value& v) { return *std::launder(reinterpret_cast<const Json*>(v.storage_)); }
  static void Construct(Value& v, Json&& json) { new (v.storage_) Json(std::move(json)); }
};

namespace {
const std::string& EmptyString() {
  static const std::string empty;
  return empty;
}
}  // namespace

Value::Value() noexcept { new (storage_) Json(); }
Value::Value(bool b) { new (storage_) Json(b); }
void Value::InitInt(std::int64_t i) { new (storage_) Json(i); }
void Value::InitUint(std::uint64_t u) { new (storage_) Json(u); }
Value::Value(double d) { new (storage_) Json(d); }
Value::Value(std::string s) { new (storage_) Json(std::move(s)); }
Value::Value(ValueList elements) {
  Json array = Json::array();
  array.get_ref<Json::array_t&>().reserve(elements.size());
  for (Value& e : elements) array.push_back(std::move(ValueAccess::Get(e)));
  new (storage_) Json(std::move(array));
}
Value::Value(ValueMap members) {
  Json object = Json::object();
  auto& map = object.get_ref<Json::object_t&>();
  for (auto& [key, member] : members) map.emplace(key, std::move(ValueAccess::Get(member)));
  new (storage_) Json(std::move(object));
}

Value::Value(const Value& other) { new (storage_) Json(ValueAccess::Get(other)); }
Value::Value(Value&& other) noexcept { new (storage_) Json(std::move(ValueAccess::Get(other))); }
Value& Value::operator=(const Value& other) {
  if (this != &other) ValueAccess::Get(*this) = ValueAccess::Get(other);
  return *this;
}
Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) ValueAccess::Get(*this) = std::move(ValueAccess::Get(other));
  return *this;
}
Value::~Value() { ValueAccess::Get(*this).~Json(); }

Value::Kind Value::GetKind() const {
  switch (ValueAccess::Get(*this).type()) {
    case Json::value_t::boolean: return Kind::Bool;
    case Json::value_t::number_integer: return Kind::Int;
    case Json::value_t::number_unsigned: return Kind::Uint;
    case Json::value_t::number_float: return Kind::Double;
    case Json::value_t::string: return Kind::String;
    case Json::value_t::array: return Kind::Array;
    case Json::value_t::object: return Kind::Object;
    default: return Kind::Null;
  }
}

bool Value::AsBool() const {
  const Json& j = ValueAccess::Get(*this);
  return j.is_boolean() && j.get<bool>();
}
std::int64_t Value::AsInt() const {
  const Json& j = ValueAccess::Get(*this);
  if (j.is_number_integer() && !j.is_number_unsigned()) return j.get<std::int64_t>();
  if (j.is_number_unsigned()) {
    auto u = j.get<std::uint64_t>();
    return u <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(u) : 0;
  }
  return 0;
}
std::uint64_t Value::AsUint() const {
  const Json& j = ValueAccess::Get(*this);
  if (j.is_number_unsigned()) return j.get<std::uint64_t>();
  if (j.is_number_integer()) {
    auto i = j.get<std::int64_t>();
    return i >= 0 ? static_cast<std::uint64_t>(i) : 0;
  }
  return 0;
}
double Value::AsDouble() const {
  const Json& j = ValueAccess::Get(*this);
  return j.is_number() ? j.get<double>() : 0.0;
}
const std::string& Value::AsString() const {
  const Json& j = ValueAccess::Get(*this);
  return j.is_string() ? j.get_ref<const std::string&>() : EmptyString();
}

std::size_t Value::Size() const {
  const Json& j = ValueAccess::Get(*this);
  return j.is_array() || j.is_object() ? j.size() : 0;
}
ValueList Value::Elements() const {
  ValueList out;
  const Json& j = ValueAccess::Get(*this);
  if (!j.is_array()) return out;
  out.reserve(j.size());
  for (const Json& e : j) out.push_back(ValueFromJson(e));
  return out;
}
ValueMap Value::Members() const {
  ValueMap out;
  const Json& j = ValueAccess::Get(*this);
  if (!j.is_object()) return out;
  for (const auto& [key, member] : j.items()) out.emplace(key, ValueFromJson(member));
  return out;
}
Value Value::At(std::size_t i) const {
  const Json& j = ValueAccess::Get(*this);
  if (!j.is_array() || i >= j.size()) return Value();
  return ValueFromJson(j[i]);
}
std::optional<Value> Value::Find(std::string_view key) const {
  const Json& j = ValueAccess::Get(*this);
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(key);
  if (it == j.end()) return std::nullopt;
  return ValueFromJson(*it);
}
bool Value::Contains(std::string_view key) const {
  const Json& j = ValueAccess::Get(*this);
  return j.is_object() && j.find(key) != j.end();
}

void Value::Append(Value element) {
  Json& j = ValueAccess::Get(*this);
  if (j.is_null()) j = Json::array();
  if (j.is_array()) j.push_back(std::move(ValueAccess::Get(element)));
}
void Value::Set(std::string key, Value member) {
  Json& j = ValueAccess::Get(*this);
  if (j.is_null()) j = Json::object();
  if (j.is_object()) j[std::move(key)] = std::move(ValueAccess::Get(member));
}

bool operator==(const Value& a, const Value& b) { return ValueAccess::Get(a) == ValueAccess::Get(b); }

const Json& JsonOf(const Value& value) { return ValueAccess::Get(value); }
Json& JsonOf(Value& value) { return ValueAccess::Get(value); }
Value ValueFromJson(Json&& json) {
  Value v;
  JsonOf(v) = std::move(json);
  return v;
}
Value ValueFromJson(const Json& json) {
  Value v;
  JsonOf(v) = json;
  return v;
}

}  // namespace korvel
