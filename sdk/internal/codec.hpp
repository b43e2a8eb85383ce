#pragma once
// The record codec: type descriptions that the one generic reader and writer
// walk. Every record, request record and union describes its fields once (see
// sdk/internal/record.hpp for the declarations); the templates here turn each
// C++ field type into a small table of functions, and the reading and writing
// of records, unions and generic values lives in codec.cpp. A file that reads
// or writes values of a type through these templates includes this header;
// the members of a declared record reach them through RecordJSON and its
// siblings (sdk/internal/record_parts.hpp), compiled in the topic's unit.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "sdk/box.hpp"
#include "sdk/error.hpp"
#include "sdk/internal/json_writer.hpp"
#include "sdk/internal/record_parts.hpp"
#include "sdk/time.hpp"
#include "sdk/value.hpp"

namespace korvel::core {
class PageRowReader;
}  // namespace korvel::core

namespace korvel::internal {

// A non-owning reference to a callable, for the reader's callbacks.
template <class Signature>
class FunctionRef;
template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef>)
  FunctionRef(F&& f)
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* object, Args... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...);
        }) {}
  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

class Reader;

// What the codec knows of one C++ field type.
struct TypeOps {
  // Reads one JSON value into the object (null included).
  bool (*decode)(Reader& reader, void* object);
  // Writes the object; false when the writer failed.
  bool (*encode)(JSONWriter& writer, const void* object);
  // Holds nothing: a required field writes null.
  bool (*holds_nothing)(const void* object);
  // Left out by an optional field: absent, an empty list or map, a null value.
  bool (*is_empty)(const void* object);
  // Query texts of the value (one per list element); none when it is absent.
  void (*query_texts)(const void* object, const Placement& placement, std::vector<std::string>& out);
  // Empty as a query value: absent, 0, false, "", an empty list, the zero date-time.
  bool (*query_empty)(const void* object);
  // A source-like rendering of the value, for records that cannot be written.
  void (*dump)(std::string& out, const void* object);
  // The record behind the type (a record, or an optional or boxed one); else null.
  const RecordInfo* (*record)();
  // A date-time field: written after the other fields where the record's
  // topic writes them last.
  bool is_date_time;
};

struct FieldInfo {
  std::string_view name;
  FieldSpec spec;
  const TypeOps* ops;
  void* (*get)(void* record);
  const void* Get(const void* record) const { return get(const_cast<void*>(record)); }
};

enum class ConstantKind : std::uint8_t {
  None,
  // A string compared exactly on reading (`object`, `type`).
  String,
  // The boolean `success`, which must be true.
  Bool,
  // Any value accepted on reading and written back as read; a record built in
  // code writes the fixed value.
  Any,
};

struct ConstantInfo {
  ConstantKind kind = ConstantKind::None;
  std::string_view key;
  std::string_view value;
  void* (*get)(void* record) = nullptr;
};

struct RecordInfo {
  // %T of messages without the star: "korvel.BatchRun".
  std::string_view type_name;
  bool request;
  std::span<const FieldInfo> fields;
  ConstantInfo constant;
  RecordState* (*state)(void* record);
  // Its date-time fields are written after the others (the records of the
  // document and workflow topics); false where there are none, or where the
  // members follow the declaration order throughout.
  bool date_times_last = false;
  // The field indexes in ascending order of their JSON keys, for writers that
  // sort members; empty when not worked out in advance.
  std::span<const std::uint8_t> key_order = {};
};

constexpr bool AnyDateTime(std::span<const FieldInfo> fields) {
  for (const FieldInfo& f : fields) {
    if (f.ops->is_date_time) return true;
  }
  return false;
}

// Sorts field indexes by JSON key (byte order; declared keys are ASCII).
constexpr void SortByKey(std::span<const FieldInfo> fields, std::uint8_t* order, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 1; i < n; ++i) {
    const std::uint8_t x = order[i];
    std::size_t j = i;
    for (; j > 0 && fields[x].spec.placement.json_key < fields[order[j - 1]].spec.placement.json_key; --j) {
      order[j] = order[j - 1];
    }
    order[j] = x;
  }
}

template <std::size_t N>
constexpr std::array<std::uint8_t, N> KeyOrder(const std::array<FieldInfo, N>& fields) {
  std::array<std::uint8_t, N> order{};
  SortByKey(fields, order.data(), N);
  return order;
}

// How an object identifies a member of an untagged union: by keys it holds
// (all of the member's identifying keys), by keys every member value of it
// holds (a map member), by the record's constant member holding its value, by
// one member of a member that is itself a union, or, for the one catch-all
// member, by no other member being identified. Keys that several members
// share and that none requires (a display name, settings) identify nothing.
struct IdentifyingKeys {
  enum class Of : std::uint8_t { None, Object, EachValue, Constant, Members, Other };
  static constexpr std::size_t kMax = 8;
  Of of = Of::None;
  std::array<std::string_view, kMax> keys{};
  std::uint8_t count = 0;
};

namespace declare {
template <class... Keys>
constexpr IdentifyingKeys MakeIdentifyingKeys(IdentifyingKeys::Of of, Keys... keys) {
  static_assert(sizeof...(Keys) >= 1 && sizeof...(Keys) <= IdentifyingKeys::kMax, "a member names 1 to 8 keys");
  return IdentifyingKeys{of, {std::string_view(keys)...}, static_cast<std::uint8_t>(sizeof...(Keys))};
}
template <class... Keys>
constexpr IdentifyingKeys keys(Keys... k) {
  return MakeIdentifyingKeys(IdentifyingKeys::Of::Object, k...);
}
template <class... Keys>
constexpr IdentifyingKeys each_value_keys(Keys... k) {
  return MakeIdentifyingKeys(IdentifyingKeys::Of::EachValue, k...);
}
inline constexpr IdentifyingKeys constant_value{IdentifyingKeys::Of::Constant, {}, 1};
inline constexpr IdentifyingKeys member_keys{IdentifyingKeys::Of::Members, {}, 0};
inline constexpr IdentifyingKeys any_other_object{IdentifyingKeys::Of::Other, {}, 0};
}  // namespace declare

struct UnionMemberInfo {
  // The member field's name (GetX, VisitX).
  std::string_view name;
  // Tagged unions: the member's discriminant value.
  std::string_view tag;
  // Reads into a fresh value and stores it in the member only on success.
  bool (*decode)(Reader& reader, void* member);
  bool (*encode)(JSONWriter& writer, const void* member);
  // The member's value inside its Box, or null.
  const void* (*value)(const void* member);
  bool (*is_set)(const void* member);
  void (*clear)(void* member);
  // The member's record, or null for a map member.
  const RecordInfo* (*record)();
  void* (*get)(void* union_value);
  const void* Get(const void* union_value) const { return get(const_cast<void*>(union_value)); }
  // Untagged unions: how an object names this member.
  IdentifyingKeys identity{};
  // The member's union, for a member that is one; else null.
  const UnionInfo* (*union_info)() = nullptr;
};

struct UnionInfo {
  std::string_view type_name;
  bool tagged;
  // Tagged unions that keep an object of an unknown kind and write it back.
  bool keep_unknown;
  std::string_view discriminant_key;
  std::span<const UnionMemberInfo> members;
  UnionState* (*state)(void* union_value);
  // Tagged unions: the public discriminant field.
  std::string* (*discriminant)(void* union_value);
  // Untagged unions: an object that names no member is read by the first
  // member, in member order, that reads it.
  bool read_unnamed_in_order = false;
};

// ---- Reading -----------------------------------------------------------------

// A cursor on one JSON value of the body being decoded. The reading functions
// report a problem through Fail and return false; the caller stops.
class Reader {
 public:
  // Consumes the value when it is null.
  bool ConsumeNull();
  bool ReadString(std::string& out);
  bool ReadBool(bool& out);
  // Only a number without fraction or exponent, in range.
  bool ReadInt64(std::int64_t& out);
  bool ReadDouble(double& out);
  bool ReadValue(Value& out);
  // A date-time string or whole number of Unix seconds.
  bool ReadTime(korvel::Time& out);
  // `element_type` tags the elements' C++ type (kTypeTag), for the rows of
  // a list page that a call's row reader takes.
  bool ReadArray(FunctionRef<bool(Reader&)> each_element, const void* element_type);
  // The same after counting the elements (one more pass over the array's
  // text): reserve is told how many to make room for, at most as many of
  // element_size bytes as four times the body holds, so an array of empty
  // elements in a hostile body cannot ask for more.
  bool ReadArray(std::size_t element_size, FunctionRef<void(std::size_t)> reserve,
                 FunctionRef<bool(Reader&)> each_element, const void* element_type);
  bool ReadObject(FunctionRef<bool(std::string_view key, Reader&)> each_member);
  bool ReadRecord(const RecordInfo& info, void* record);
  bool ReadUnion(const UnionInfo& info, void* union_value);
  bool Fail(std::string message);

 private:
  friend struct ReaderAccess;
  Reader(void* value, void* context) : value_(value), context_(context) {}
  void* value_;
  void* context_;
};

// ---- Writing -----------------------------------------------------------------

bool EncodeRecord(JSONWriter& writer, const RecordInfo& info, const void* record);
bool EncodeUnion(JSONWriter& writer, const UnionInfo& info, const void* union_value);
bool EncodeValue(JSONWriter& writer, const Value& value);
// The DateTime form: RFC 3339 to whole seconds.
bool EncodeTime(JSONWriter& writer, const korvel::Time& time);

std::string QueryTimeText(const korvel::Time& time, bool date_only);
void AppendQuotedForDump(std::string& out, std::string_view text);
void DumpRecord(std::string& out, const RecordInfo& info, const void* record);
void DumpUnion(std::string& out, const UnionInfo& info, const void* union_value);
void DumpValue(std::string& out, const Value& value);
void DumpTime(std::string& out, const korvel::Time& time);

// ---- Codecs of the field types -------------------------------------------------

template <class T>
struct Codec;

// The identity of a C++ type, by its address.
template <class T>
inline constexpr char kTypeTag = 0;

template <class T>
bool DecodeAny(Reader& reader, T& out) {
  if (reader.ConsumeNull()) {
    Codec<T>::OnNull(out);
    return true;
  }
  return Codec<T>::Decode(reader, out);
}

// Defaults shared by scalar codecs.
template <class T>
struct ScalarCodecBase {
  static constexpr bool kCanBeEmpty = false;
  static constexpr bool kIsDateTime = false;
  static void OnNull(T&) {}
  static bool HoldsNothing(const T&) { return false; }
  static bool IsEmpty(const T&) { return false; }
  static const RecordInfo* Record() { return nullptr; }
};

template <>
struct Codec<std::string> : ScalarCodecBase<std::string> {
  static bool Decode(Reader& r, std::string& v) { return r.ReadString(v); }
  static bool Encode(JSONWriter& w, const std::string& v) { return w.String(v); }
  static void QueryTexts(const std::string& v, const Placement&, std::vector<std::string>& out) { out.push_back(v); }
  static bool QueryEmpty(const std::string& v) { return v.empty(); }
  static void Dump(std::string& out, const std::string& v) { AppendQuotedForDump(out, v); }
};

template <>
struct Codec<bool> : ScalarCodecBase<bool> {
  static bool Decode(Reader& r, bool& v) { return r.ReadBool(v); }
  static bool Encode(JSONWriter& w, const bool& v) { return w.Bool(v); }
  static void QueryTexts(const bool& v, const Placement&, std::vector<std::string>& out) {
    out.emplace_back(v ? "true" : "false");
  }
  static bool QueryEmpty(const bool& v) { return !v; }
  static void Dump(std::string& out, const bool& v) { out += v ? "true" : "false"; }
};

template <>
struct Codec<std::int64_t> : ScalarCodecBase<std::int64_t> {
  static bool Decode(Reader& r, std::int64_t& v) { return r.ReadInt64(v); }
  static bool Encode(JSONWriter& w, const std::int64_t& v) { return w.Int(v); }
  static void QueryTexts(const std::int64_t& v, const Placement&, std::vector<std::string>& out) {
    out.push_back(std::to_string(v));
  }
  static bool QueryEmpty(const std::int64_t& v) { return v == 0; }
  static void Dump(std::string& out, const std::int64_t& v) { out += std::to_string(v); }
};

template <>
struct Codec<double> : ScalarCodecBase<double> {
  static bool Decode(Reader& r, double& v) { return r.ReadDouble(v); }
  static bool Encode(JSONWriter& w, const double& v) { return w.Double(v); }
  static void QueryTexts(const double& v, const Placement&, std::vector<std::string>& out) {
    std::string text;
    AppendDouble(text, v);
    out.push_back(std::move(text));
  }
  static bool QueryEmpty(const double& v) { return v == 0; }
  static void Dump(std::string& out, const double& v) { AppendDouble(out, v); }
};

template <EnumType E>
struct Codec<E> : ScalarCodecBase<E> {
  static bool Decode(Reader& r, E& v) {
    std::string text;
    if (!r.ReadString(text)) return false;
    v = E(std::move(text));
    return true;
  }
  static bool Encode(JSONWriter& w, const E& v) { return w.String(v.String()); }
  static void QueryTexts(const E& v, const Placement&, std::vector<std::string>& out) { out.push_back(v.String()); }
  static bool QueryEmpty(const E& v) { return v.empty(); }
  static void Dump(std::string& out, const E& v) { AppendQuotedForDump(out, v.String()); }
};

// A required date-time: the zero instant when missing or null.
template <>
struct Codec<korvel::Time> : ScalarCodecBase<korvel::Time> {
  static constexpr bool kIsDateTime = true;
  static void OnNull(korvel::Time& v) { v = korvel::Time(); }
  static bool Decode(Reader& r, korvel::Time& v) { return r.ReadTime(v); }
  static bool Encode(JSONWriter& w, const korvel::Time& v) { return EncodeTime(w, v); }
  static void QueryTexts(const korvel::Time& v, const Placement& p, std::vector<std::string>& out) {
    out.push_back(QueryTimeText(v, p.date_only));
  }
  static bool QueryEmpty(const korvel::Time& v) { return v.IsZero(); }
  static void Dump(std::string& out, const korvel::Time& v) { DumpTime(out, v); }
};

template <>
struct Codec<Value> {
  static constexpr bool kCanBeEmpty = true;
  static constexpr bool kIsDateTime = false;
  static void OnNull(Value& v) { v = Value(); }
  static bool Decode(Reader& r, Value& v) { return r.ReadValue(v); }
  static bool Encode(JSONWriter& w, const Value& v) { return EncodeValue(w, v); }
  static bool HoldsNothing(const Value& v) { return v.IsNull(); }
  static bool IsEmpty(const Value& v) { return v.IsNull(); }
  static const RecordInfo* Record() { return nullptr; }
  // Generic values take no part in queries.
  static void QueryTexts(const Value&, const Placement&, std::vector<std::string>&) {}
  static bool QueryEmpty(const Value& v) { return v.IsNull(); }
  static void Dump(std::string& out, const Value& v) { DumpValue(out, v); }
};

template <RecordType R>
struct Codec<R> {
  static constexpr bool kCanBeEmpty = false;
  static constexpr bool kIsDateTime = false;
  static void OnNull(R&) {}
  static bool Decode(Reader& r, R& v) { return r.ReadRecord(R::KorvelRecordInfo(), &v); }
  static bool Encode(JSONWriter& w, const R& v) { return EncodeRecord(w, R::KorvelRecordInfo(), &v); }
  static bool HoldsNothing(const R&) { return false; }
  static bool IsEmpty(const R&) { return false; }
  static const RecordInfo* Record() { return &R::KorvelRecordInfo(); }
  // No query field of the library is a record.
  static void QueryTexts(const R&, const Placement&, std::vector<std::string>&) {}
  static bool QueryEmpty(const R&) { return false; }
  static void Dump(std::string& out, const R& v) { DumpRecord(out, R::KorvelRecordInfo(), &v); }
};

template <UnionType U>
struct Codec<U> {
  static constexpr bool kCanBeEmpty = false;
  static constexpr bool kIsDateTime = false;
  static void OnNull(U&) {}
  static bool Decode(Reader& r, U& v) { return r.ReadUnion(U::KorvelUnionInfo(), &v); }
  static bool Encode(JSONWriter& w, const U& v) { return EncodeUnion(w, U::KorvelUnionInfo(), &v); }
  static bool HoldsNothing(const U&) { return false; }
  static bool IsEmpty(const U&) { return false; }
  static const RecordInfo* Record() { return nullptr; }
  static void QueryTexts(const U&, const Placement&, std::vector<std::string>&) {}
  static bool QueryEmpty(const U&) { return false; }
  static void Dump(std::string& out, const U& v) { DumpUnion(out, U::KorvelUnionInfo(), &v); }
};

// std::optional<T> and Box<T>: absent or a value.
template <class Holder, class T>
struct OptionalCodecBase {
  static constexpr bool kCanBeEmpty = true;
  static constexpr bool kIsDateTime = Codec<T>::kIsDateTime;
  static void OnNull(Holder& v) { v.reset(); }
  static bool Decode(Reader& r, Holder& v) {
    if (!Codec<T>::Decode(r, v.emplace())) return false;
    if constexpr (std::is_same_v<T, korvel::Time>) {
      // An optional date-time read as the zero instant is absent.
      if (v->IsZero()) v.reset();
    }
    return true;
  }
  static bool Encode(JSONWriter& w, const Holder& v) {
    if (!v) return w.Null();
    return Codec<T>::Encode(w, *v);
  }
  static bool HoldsNothing(const Holder& v) { return !v; }
  static bool IsEmpty(const Holder& v) {
    if (!v) return true;
    if constexpr (requires { Codec<T>::kIsCollection; }) return Codec<T>::IsEmpty(*v);
    return false;
  }
  static const RecordInfo* Record() { return Codec<T>::Record(); }
  static void QueryTexts(const Holder& v, const Placement& p, std::vector<std::string>& out) {
    if (v) Codec<T>::QueryTexts(*v, p, out);
  }
  // A present value counts as empty only when it is the zero date-time.
  static bool QueryEmpty(const Holder& v) {
    if (!v) return true;
    if constexpr (std::is_same_v<T, korvel::Time>) return v->IsZero();
    return false;
  }
  static void Dump(std::string& out, const Holder& v) {
    if (!v) {
      out += "<nil>";
      return;
    }
    Codec<T>::Dump(out, *v);
  }
};

template <class T>
struct Codec<std::optional<T>> : OptionalCodecBase<std::optional<T>, T> {};
template <class T>
struct Codec<Box<T>> : OptionalCodecBase<Box<T>, T> {};

template <class T>
struct Codec<std::vector<T>> {
  static constexpr bool kCanBeEmpty = true;
  static constexpr bool kIsCollection = true;
  static constexpr bool kIsDateTime = false;
  static void OnNull(std::vector<T>& v) { v.clear(); }
  static bool Decode(Reader& r, std::vector<T>& v) {
    v.clear();
    auto each = [&v](Reader& element) {
      if constexpr (std::is_same_v<T, bool>) {
        // std::vector<bool> hands out proxies, not references.
        bool b = false;
        if (!DecodeAny(element, b)) return false;
        v.push_back(b);
        return true;
      } else {
        return DecodeAny(element, v.emplace_back());
      }
    };
    if constexpr (sizeof(T) > 64) {
      // Large elements (records) are counted first: growing by doubling
      // would hold the old and the new storage at once, three times the
      // array's size, at the last step.
      if (!r.ReadArray(
              sizeof(T), [&v](std::size_t count) { v.reserve(count); }, each, &kTypeTag<T>))
        return false;
      if (v.capacity() - v.size() > v.size() / 4 + 1) v.shrink_to_fit();
      return true;
    } else {
      return r.ReadArray(each, &kTypeTag<T>);
    }
  }
  static bool Encode(JSONWriter& w, const std::vector<T>& v) {
    w.BeginArray();
    for (const T& element : v) {
      if (!Codec<T>::Encode(w, element)) return false;
    }
    return w.EndArray();
  }
  static bool HoldsNothing(const std::vector<T>&) { return false; }
  static bool IsEmpty(const std::vector<T>& v) { return v.empty(); }
  static const RecordInfo* Record() { return nullptr; }
  static void QueryTexts(const std::vector<T>& v, const Placement& p, std::vector<std::string>& out) {
    for (const T& element : v) Codec<T>::QueryTexts(element, p, out);
  }
  static bool QueryEmpty(const std::vector<T>& v) { return v.empty(); }
  static void Dump(std::string& out, const std::vector<T>& v) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out += ", ";
      Codec<T>::Dump(out, v[i]);
    }
    out += ']';
  }
};

template <class T>
struct Codec<std::map<std::string, T>> {
  using Map = std::map<std::string, T>;
  static constexpr bool kCanBeEmpty = true;
  static constexpr bool kIsCollection = true;
  static constexpr bool kIsDateTime = false;
  static void OnNull(Map& v) { v.clear(); }
  static bool Decode(Reader& r, Map& v) {
    v.clear();
    return r.ReadObject([&v](std::string_view key, Reader& member) {
      // A repeated key starts again from an empty value: the last one wins.
      auto [slot, inserted] = v.try_emplace(std::string(key));
      if (!inserted) slot->second = T();
      return DecodeAny(member, slot->second);
    });
  }
  static bool Encode(JSONWriter& w, const Map& v) {
    w.BeginObject();
    for (const auto& [key, member] : v) {
      w.Key(key);
      if (!Codec<T>::Encode(w, member)) return false;
    }
    return w.EndObject();
  }
  static bool HoldsNothing(const Map&) { return false; }
  static bool IsEmpty(const Map& v) { return v.empty(); }
  static const RecordInfo* Record() { return nullptr; }
  // No query field of the library is a map.
  static void QueryTexts(const Map&, const Placement&, std::vector<std::string>&) {}
  static bool QueryEmpty(const Map& v) { return v.empty(); }
  static void Dump(std::string& out, const Map& v) {
    out += "map[";
    bool first = true;
    for (const auto& [key, member] : v) {
      if (!first) out += ' ';
      first = false;
      out += key;
      out += ':';
      Codec<T>::Dump(out, member);
    }
    out += ']';
  }
};

template <class T>
inline constexpr TypeOps kTypeOps = {
    [](Reader& r, void* o) { return DecodeAny(r, *static_cast<T*>(o)); },
    [](JSONWriter& w, const void* o) { return Codec<T>::Encode(w, *static_cast<const T*>(o)); },
    [](const void* o) { return Codec<T>::HoldsNothing(*static_cast<const T*>(o)); },
    [](const void* o) { return Codec<T>::IsEmpty(*static_cast<const T*>(o)); },
    [](const void* o, const Placement& p, std::vector<std::string>& out) {
      Codec<T>::QueryTexts(*static_cast<const T*>(o), p, out);
    },
    [](const void* o) { return Codec<T>::QueryEmpty(*static_cast<const T*>(o)); },
    [](std::string& out, const void* o) { Codec<T>::Dump(out, *static_cast<const T*>(o)); },
    &Codec<T>::Record,
    Codec<T>::kIsDateTime,
};

// Checks a field declaration while the record's table is built at compile time
// (the table is constexpr, so a failed check is a compile error).
template <class T>
constexpr FieldInfo MakeFieldInfo(std::string_view name, FieldSpec spec, void* (*get)(void*)) {
  if (spec.presence != Presence::Required && !Codec<T>::kCanBeEmpty) {
    throw "an optional field must hold a type that can be absent: std::optional, Box, a list, a map or Value";
  }
  if (spec.placement.where == Where::Body && spec.placement.json_key.empty()) {
    throw "a body field needs a JSON key";
  }
  for (char c : spec.placement.json_key) {
    // Declared keys are written without escaping.
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') {
      throw "a JSON key must be printable ASCII without quotes, backslashes, <, > or &";
    }
  }
  return FieldInfo{name, spec, &kTypeOps<T>, get};
}

template <class T>
constexpr UnionMemberInfo MakeUnionMember(std::string_view name, std::string_view tag, void* (*get)(void*),
                                          IdentifyingKeys identity = {}) {
  if (identity.of == IdentifyingKeys::Of::Object && !RecordType<T>) throw "keys(...) is for a record member";
  if (identity.of == IdentifyingKeys::Of::EachValue && !requires { typename T::mapped_type; }) {
    throw "each_value_keys(...) is for a map member";
  }
  if (identity.of == IdentifyingKeys::Of::Members && !UnionType<T>) throw "member_keys is for a member that is a union";
  if (identity.of == IdentifyingKeys::Of::Constant && !RecordType<T>) throw "constant_value is for a record member";
  if (identity.of == IdentifyingKeys::Of::Other && RecordType<T>) throw "any_other_object is for a map member";
  if (tag.empty() && identity.of == IdentifyingKeys::Of::None) throw "an untagged member names its identifying keys";
  return UnionMemberInfo{
      name,
      tag,
      [](Reader& r, void* member) {
        T value{};
        if (!DecodeAny(r, value)) return false;
        *static_cast<Box<T>*>(member) = std::move(value);
        return true;
      },
      [](JSONWriter& w, const void* member) { return Codec<T>::Encode(w, **static_cast<const Box<T>*>(member)); },
      [](const void* member) -> const void* { return static_cast<const Box<T>*>(member)->get(); },
      [](const void* member) { return static_cast<const Box<T>*>(member)->has_value(); },
      [](void* member) { static_cast<Box<T>*>(member)->reset(); },
      &Codec<T>::Record,
      get,
      identity,
      [] {
        if constexpr (UnionType<T>) {
          return +[]() -> const UnionInfo* { return &T::KorvelUnionInfo(); };
        } else {
          return static_cast<const UnionInfo* (*)()>(nullptr);
        }
      }(),
  };
}

// The members of the object a record was last decoded from that match no
// field of `info`, its type; null when there are none.
const ValueMap* ExtraProperties(const RecordState& state, const RecordInfo& info);

// ---- Entry points ----------------------------------------------------------------

enum class DecodeMode : std::uint8_t {
  // Exactly one JSON value, as UnmarshalJSON reads it.
  Single,
  // The first JSON value of a response body; bytes after it are ignored.
  First,
};

// How a text is read. By default as a response is read: a lone surrogate
// escape, and each byte of invalid UTF-8, reads as U+FFFD. Strictly, text that
// reading would so alter is refused, with where it lies, so that what a person
// wrote is sent as written or not at all.
struct ReadOptions {
  bool strict = false;
  // With `strict`: only inside the values of these members of the top-level
  // object; the rest of the text is read as by default.
  std::span<const std::string_view> strict_members = {};
};

// Reads into `out`, which must be freshly made. The body is kept in one shared
// buffer that the raw JSON of every decoded record points into: the first form
// takes over the caller's buffer, the second copies the text once. `rows`
// reads the rows of a list page, the elements of a root record's "data".
// A syntax error names its place: a response body (DecodeMode::First) by its
// byte offset, a text by line and column.
Result<void> DecodeJSONBody(std::string body, DecodeMode mode, const TypeOps& ops, void* out,
                            core::PageRowReader* rows = nullptr, const ReadOptions& options = {});
Result<void> DecodeJSONText(std::string_view text, DecodeMode mode, const TypeOps& ops, void* out,
                            const ReadOptions& options = {});

template <class T>
void CommitDecoded(T& out, T&& decoded) {
  if constexpr (RecordType<T>) {
    // A record keeps its explicit-field set across readings; a request record
    // is replaced whole.
    if (!T::KorvelRecordInfo().request) {
      RecordAccess::State(decoded).explicit_fields = RecordAccess::State(out).explicit_fields;
    }
  }
  out = std::move(decoded);
}

// Reads exactly one JSON value into `out`; on failure `out` keeps its value,
// except a tagged union, which then holds the discriminant as read (empty
// when none was) and no member.
template <class T>
Result<void> UnmarshalJSON(std::string_view data, T& out, const ReadOptions& options = {}) {
  T decoded{};
  if (auto read = DecodeJSONText(data, DecodeMode::Single, kTypeOps<T>, &decoded, options); !read) {
    if constexpr (UnionType<T>) {
      if (T::KorvelUnionInfo().tagged) out = std::move(decoded);
    }
    return read;
  }
  CommitDecoded(out, std::move(decoded));
  return {};
}

// UnmarshalJSON over a buffer it takes over.
template <class T>
Result<void> UnmarshalJSONBody(std::string text, T& out, const ReadOptions& options = {}) {
  T decoded{};
  if (auto read = DecodeJSONBody(std::move(text), DecodeMode::Single, kTypeOps<T>, &decoded, nullptr, options); !read) {
    if constexpr (UnionType<T>) {
      if (T::KorvelUnionInfo().tagged) out = std::move(decoded);
    }
    return read;
  }
  CommitDecoded(out, std::move(decoded));
  return {};
}

// Reads the first JSON value of a response body into `out`; on failure `out`
// keeps its value.
template <class T>
Result<void> DecodeFirstJSON(std::string body, T& out) {
  T decoded{};
  KORVEL_TRY(DecodeJSONBody(std::move(body), DecodeMode::First, kTypeOps<T>, &decoded));
  CommitDecoded(out, std::move(decoded));
  return {};
}

template <class T>
Result<std::string> MarshalJSON(const T& value, WriteOptions options = {}) {
  JSONWriter writer(options);
  if constexpr (RecordType<T>) {
    // A decoded record writes about as much as it read.
    const std::size_t read = RecordAccess::State(value).raw.view().size();
    if (read > 0) writer.Reserve(read + read / 8 + 64);
  }
  if (!Codec<T>::Encode(writer, value)) return Fail(*writer.error());
  return writer.Take();
}

// The plain value of what `write` writes: exactly what writing it as JSON and
// reading the text back as a generic value gives, built without the text.
// Fails with the writer's error. Holds no value where only that round trip
// gives the exact result (JSONWriter::NeedsRoundTrip).
Result<std::optional<Value>> PlainValueOf(FunctionRef<bool(JSONWriter&)> write);

// The value written as JSON, indented by two spaces per level.
template <class T>
Result<std::string> StringifyJSON(const T& value) {
  return MarshalJSON(value, WriteOptions{.escape_html = true, .indent = 2});
}

// ---- Extra properties ----------------------------------------------------------

// The JSON keys of a value for MarshalJSONWithExtraProperties: every declared
// key of a record (written or not), the keys of a map; a reference to nothing
// has none. Other values have no keys.
template <class T>
Result<std::vector<std::string>> GetKeys(const T& value) {
  std::vector<std::string> keys;
  if constexpr (RecordType<T>) {
    for (const FieldInfo& f : T::KorvelRecordInfo().fields) {
      if (!f.spec.placement.json_key.empty()) keys.emplace_back(f.spec.placement.json_key);
    }
  } else if constexpr (requires {
                         typename T::mapped_type;
                         typename T::key_type;
                       } &&
                       std::is_same_v<typename T::key_type, std::string>) {
    for (const auto& [key, member] : value) keys.push_back(key);
  } else if constexpr (requires {
                         value.has_value();
                         *value;
                       }) {
    if (value.has_value()) return GetKeys(*value);
  } else {
    return Fail("cannot extract keys from value; only structs and maps with string keys are supported");
  }
  return keys;
}

// The text of a value followed by further members inside its object.
Result<std::string> SpliceExtraProperties(std::string text, const std::vector<std::string>& keys, const ValueMap& extra,
                                          WriteOptions options);

// Writes the value and adds the extra members after its own.
template <class T>
Result<std::string> MarshalJSONWithExtraProperties(const T& value, const ValueMap* extra, WriteOptions options = {}) {
  auto text = MarshalJSON(value, options);
  if (!text || extra == nullptr || extra->empty()) return text;
  KORVEL_TRY(auto keys, GetKeys(value));
  return SpliceExtraProperties(*std::move(text), keys, *extra, options);
}

template <class T>
Result<std::string> MarshalJSONWithExtraProperty(const T& value, std::string key, Value member) {
  ValueMap extra;
  extra.emplace(std::move(key), std::move(member));
  return MarshalJSONWithExtraProperties(value, &extra);
}

// The members of a JSON object that the record type does not declare, less the
// excluded keys (compared exactly); absent when none is left.
Result<std::optional<ValueMap>> ExtractExtraPropertiesOf(std::string_view data, const RecordInfo& info,
                                                         std::initializer_list<std::string_view> excluded);

template <RecordType R>
Result<std::optional<ValueMap>> ExtractExtraProperties(std::string_view data, const R* value,
                                                       std::initializer_list<std::string_view> excluded = {}) {
  if (value == nullptr) return Fail("value must be non-nil to extract extra properties");
  return ExtractExtraPropertiesOf(data, R::KorvelRecordInfo(), excluded);
}

// `String` of a record: the raw JSON as received, indented; else its written
// form, indented; else a source-like rendering of its fields.
template <RecordType R>
std::string RecordString(const R& record) {
  const RawJSON& raw = RecordAccess::State(record).raw;
  if (!raw.empty()) return ReformatJSON(raw.view(), WriteOptions{.escape_html = true, .indent = 2});
  if (auto text = StringifyJSON(record)) return *std::move(text);
  std::string out;
  DumpRecord(out, R::KorvelRecordInfo(), &record);
  return out;
}

// ---- The generated members --------------------------------------------------------

template <class R>
Result<void> RecordJSON<R>::Unmarshal(std::string_view data, R& out) {
  return UnmarshalJSON(data, out);
}
template <class R>
Result<std::string> RecordJSON<R>::Marshal(const R& value) {
  return MarshalJSON(value);
}
template <class R>
std::string RecordJSON<R>::String(const R& value) {
  return RecordString(value);
}
template <class R>
const ValueMap* RecordJSON<R>::ExtraProperties(const R& value) {
  return internal::ExtraProperties(RecordAccess::State(value), R::KorvelRecordInfo());
}

template <class U>
Result<void> UnionJSON<U>::Unmarshal(std::string_view data, U& out) {
  return UnmarshalJSON(data, out);
}
template <class U>
Result<std::string> UnionJSON<U>::Marshal(const U& value) {
  return MarshalJSON(value);
}

template <class R>
Result<void> RequestJSON<R, true>::Unmarshal(std::string_view data, R& out) {
  return UnmarshalJSON(data, out);
}
template <class R>
Result<std::string> RequestJSON<R, true>::Marshal(const R& value) {
  return MarshalJSON(value);
}

}  // namespace korvel::internal
