#pragma once
// Declarations of records, request records, enumerations and unions.
//
// A declaration generates the struct with its public fields, the accessors, the
// private state and one static field table; the generic codec (codec.hpp,
// codec.cpp) does all reading and writing from that table. Declare at namespace
// scope in namespace korvel: in a topic header of the library (see below), or
// elsewhere after including sdk/internal/codec.hpp.
//
// Records:
//   KORVEL_RECORD(Name, Constant, Field...)
//   Constant: (none), (object, "value"), (type, "value"), (success) or
//             (any_type, "value") / (any_object, "value"): a constant that accepts
//             any value as read, writes it back, and writes "value" when the
//             record was built in code.
//   Field:    (FieldName, "jsonKey", Presence, C++ type)
//   Presence: required, required_nullable, optional, optional_keep_empty, each
//             optionally `| no_getter` or `| no_setter`.
//   Generates per field the member FieldName, GetFieldName() and
//   SetFieldName(value) (which marks bit i of the explicit-field set), and per
//   record a constructor that zeroes its numbers and flags,
//   Object()/Type()/Success() for the constant, GetExtraProperties(),
//   UnmarshalJSON, MarshalJSON, String and KorvelRecordInfo().
//
// Request records:
//   KORVEL_REQUEST(Name, Field...)
//   Field:    (FieldName, Placement, Presence, C++ type) where Placement is
//             "jsonKey" (body), header("x-korvel-workspace-id"),
//             query("key"[, date_only][, keep_empty]) or form("field").
//   Generates the members and setters (no getters), and UnmarshalJSON and
//   MarshalJSON when the record has body or form fields.
//
// Enumerations:
//   KORVEL_ENUM(Name)                 any string, no parser
//   KORVEL_ENUM(Name, "a", "b", ...)  also NewNameFromString, exact match
//
// Unions:
//   KORVEL_UNION(Name, (MemberName, Keys, C++ type)...)   untagged, chosen by the
//     keys that identify each member: keys("a", "b") (the object holds them),
//     each_value_keys("a", "b") (a map member: every member value holds them),
//     constant_value (the record's constant member holds its value),
//     member_keys (a member that is a union: one of its own) or
//     any_other_object (a map member: an object no other member is named by).
//     Only the members the object names are tried: those named by keys of
//     the object itself before those named by keys one level down, then the
//     one naming more keys first, member order among equals; an object that
//     names none fails.
//   KORVEL_OUTPUT_UNION(...)  the same, but an object that names no member is
//     read by the first member, in member order, that reads it: a response is
//     never lost for an output whose keys tell no member (an empty object).
//   KORVEL_TAGGED_UNION(Name, (DiscriminantField, "key"), (MemberName, "VALUE", C++ type)...)
//   KORVEL_OPEN_TAGGED_UNION(...)  the same, but an object of an unknown kind is
//                                  kept whole and written back as read.
//   Members are held in Box<T>; GetMemberName() returns a pointer or null. Each
//   union has a NameVisitor interface with VisitMemberName(const T&) and Accept,
//   and an Accept that takes one callable for every member (a generic lambda).
//
// C++ types of fields: std::string, std::int64_t, double, bool, korvel::Time
// (a required date-time) or std::optional<korvel::Time>, korvel::Value, an
// enumeration, a record, a union, std::optional<T>, korvel::Box<T> (records
// that contain themselves, and records another header defines that a topic
// names only), std::vector<T> and std::map<std::string, T>. A
// required record, union, list or map that may hold nothing is std::optional
// (written null when absent); elements of a list that may be null are
// std::optional too and are written back as null.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "sdk/internal/preprocessor.hpp"
#include "sdk/internal/record_parts.hpp"

#define KORVEL_PP_SECOND(...) KORVEL_PP_SECOND_I(__VA_ARGS__, ~, ~)
#define KORVEL_PP_SECOND_I(a, b, ...) b
#define KORVEL_PP_ARGS_(...) (__VA_ARGS__)
// m(d, i, elements of the tuple t...)
#define KORVEL_PP_APPLY_(m, d, i, t) KORVEL_PP_EXPAND(m KORVEL_PP_ARGS_(d, i, KORVEL_PP_REM t))

// The generated members that reach the codec are templates of the record's own
// type, so their codec code is instantiated only in files that use them, not
// in every file that includes a declaration.
#define KORVEL_DEFERRED_(Name) template <class KorvelSelf = Name>

// ---- Where the field tables are compiled ----------------------------------------

// A header of the library names its topic (`#define KORVEL_TOPIC runs` before
// its declarations, `#undef KORVEL_TOPIC` after them), and the build writes one
// source file per topic of its list KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt)
// that includes sdk/internal/codec.hpp and defines KORVEL_DEFINES_<topic> as
// `~, 1` before it includes that header. A declaration then ends in one of
// three ways:
//   0  in every other file: the field table, the codec behind the generated
//      members and the enumeration parsers are declared extern, so that a
//      file including a header parses declarations, not the codec;
//   1  in the topic's unit: they are defined and instantiated, once;
//   2  outside a topic header (tests, benchmarks): they are defined where
//      they are used, and the file includes sdk/internal/codec.hpp before
//      its declarations.
#define KORVEL_DEFINES_KORVEL_TOPIC ~, 2
#define KORVEL_IN_TOPIC_(prefix_) \
  KORVEL_PP_CAT(prefix_, KORVEL_PP_SECOND(KORVEL_PP_CAT(KORVEL_DEFINES_, KORVEL_TOPIC), 0))

// The table `info_` of `function_` and the members' codec `json_`, defined
// by `define_(Name, args...)`.
#define KORVEL_TABLES_(Name, info_, function_, json_, define_, ...) \
  KORVEL_IN_TOPIC_(KORVEL_TABLES_IN_)(Name, info_, function_, json_, define_, __VA_ARGS__)
#define KORVEL_TABLES_IN_0(Name, info_, function_, json_, define_, ...)     \
  extern template const ::korvel::internal::info_& Name::function_<Name>(); \
  extern template struct ::korvel::internal::json_<Name>
#define KORVEL_TABLES_IN_1(Name, info_, function_, json_, define_, ...)                         \
  define_(Name, __VA_ARGS__) template const ::korvel::internal::info_& Name::function_<Name>(); \
  template struct ::korvel::internal::json_<Name>
#define KORVEL_TABLES_IN_2(Name, info_, function_, json_, define_, ...) define_(Name, __VA_ARGS__) static_assert(true)
// What is defined once in a topic's unit is inline outside a topic.
#define KORVEL_INLINE_IN_1
#define KORVEL_INLINE_IN_2 inline

// ---- Member order --------------------------------------------------------------

// Records write their members in declaration order, except that a topic of
// the document and workflow records writes its date-time fields after the
// others. A topic whose records follow their declaration order throughout
// says so with `#define KORVEL_MEMBER_ORDER declared` beside its KORVEL_TOPIC
// (and `#undef KORVEL_MEMBER_ORDER` after its declarations).
#define KORVEL_DATE_TIMES_LAST_ KORVEL_PP_CAT(KORVEL_DATE_TIMES_LAST_IS_, KORVEL_MEMBER_ORDER)
#define KORVEL_DATE_TIMES_LAST_IS_KORVEL_MEMBER_ORDER true
#define KORVEL_DATE_TIMES_LAST_IS_declared false

// UnmarshalJSON and MarshalJSON of a record or union, through its codec `json_`.
#define KORVEL_JSON_MEMBERS_(Name, json_)                                                           \
  KORVEL_DEFERRED_(Name)                                                                            \
  ::korvel::Result<void> UnmarshalJSON(std::string_view data) {                                     \
    return ::korvel::internal::json_<KorvelSelf>::Unmarshal(data, static_cast<KorvelSelf&>(*this)); \
  }                                                                                                 \
  KORVEL_DEFERRED_(Name)                                                                            \
  ::korvel::Result<std::string> MarshalJSON() const {                                               \
    return ::korvel::internal::json_<KorvelSelf>::Marshal(static_cast<const KorvelSelf&>(*this));   \
  }

// ---- Fields --------------------------------------------------------------------

#define KORVEL_FIELD_ALIAS_(d, i, f) KORVEL_PP_APPLY_(KORVEL_FIELD_ALIAS_I_, d, i, f)
#define KORVEL_FIELD_ALIAS_I_(d, i, field_, where_, presence_, ...) using T##i = __VA_ARGS__;
// The declaration words are in scope only where the field's placement and
// presence are read.
#define KORVEL_FIELD_DECLARED_(d, i, f) KORVEL_PP_APPLY_(KORVEL_FIELD_DECLARED_I_, d, i, f)
#define KORVEL_FIELD_DECLARED_I_(d, i, field_, where_, presence_, ...) \
  inline constexpr ::korvel::internal::FieldSpec f##i = ::korvel::internal::MakeFieldSpec(where_, presence_);
#define KORVEL_FIELD_ALIASES_(Name, ...)                       \
  namespace korvel_fields_##Name {                             \
    KORVEL_PP_FOR_EACH(KORVEL_FIELD_ALIAS_, ~, __VA_ARGS__)    \
    namespace spec {                                           \
    using namespace ::korvel::internal::declare;               \
    KORVEL_PP_FOR_EACH(KORVEL_FIELD_DECLARED_, ~, __VA_ARGS__) \
    }                                                          \
  }

#define KORVEL_FIELD_MEMBER_(R, i, f) KORVEL_PP_APPLY_(KORVEL_FIELD_MEMBER_I_, R, i, f)
#define KORVEL_FIELD_MEMBER_I_(R, i, field_, where_, presence_, ...) korvel_fields_##R::T##i field_;
// Numbers and flags start at zero. The constructor is defined with the field
// table, not in the struct: a member with an initializer would instantiate
// the constructors of every field type in each file that includes the
// declaration.
#define KORVEL_ZEROING_CONSTRUCTOR_(Name) Name();
#define KORVEL_FIELD_ZERO_(R, i, f) KORVEL_PP_APPLY_(KORVEL_FIELD_ZERO_I_, R, i, f)
#define KORVEL_FIELD_ZERO_I_(R, i, field_, where_, presence_, ...) ::korvel::internal::ZeroScalar(field_);

#define KORVEL_FIELD_SPEC_(R, i, f) KORVEL_PP_APPLY_(KORVEL_FIELD_SPEC_I_, R, i, f)
#define KORVEL_FIELD_SPEC_I_(R, i, field_, where_, presence_, ...) \
  static constexpr ::korvel::internal::FieldSpec korvel_spec_##i = korvel_fields_##R::spec::f##i;

#define KORVEL_FIELD_GETTER_(R, i, f) KORVEL_PP_APPLY_(KORVEL_FIELD_GETTER_I_, R, i, f)
#define KORVEL_FIELD_GETTER_I_(R, i, field_, where_, presence_, ...) \
  template <class KorvelSelf = R>                                    \
    requires(KorvelSelf::korvel_spec_##i.getter)                     \
  const korvel_fields_##R::T##i& Get##field_() const { return field_; }

#define KORVEL_FIELD_SETTER_(R, i, f) KORVEL_PP_APPLY_(KORVEL_FIELD_SETTER_I_, R, i, f)
#define KORVEL_FIELD_SETTER_I_(R, i, field_, where_, presence_, ...) \
  template <class KorvelSelf = R>                                    \
    requires(KorvelSelf::korvel_spec_##i.setter)                     \
  void Set##field_(korvel_fields_##R::T##i value) {                  \
    field_ = std::move(value);                                       \
    korvel_state_.explicit_fields |= std::uint64_t{1} << (i);        \
  }

#define KORVEL_FIELD_INFO_(R, i, f) KORVEL_PP_APPLY_(KORVEL_FIELD_INFO_I_, R, i, f)
#define KORVEL_FIELD_INFO_I_(R, i, field_, where_, presence_, ...) \
  ::korvel::internal::MakeFieldInfo<korvel_fields_##R::T##i>(      \
      #field_, R::korvel_spec_##i, [](void* r) -> void* { return &static_cast<R*>(r)->field_; }),

#define KORVEL_FIELD_IS_BODY_(R, i, f) || !korvel_spec_##i.placement.json_key.empty()

// ---- Constant members -----------------------------------------------------------

// String and boolean constants are held as whether the last reading found the
// fixed value; the accessor returns that value or the empty one.
#define KORVEL_CONSTANT_ACCESSOR_(C) KORVEL_PP_CAT(KORVEL_CONST_ACCESSOR_, KORVEL_PP_HEAD C)(C)
#define KORVEL_CONST_ACCESSOR_none(C)
#define KORVEL_CONST_ACCESSOR_FIXED_(name_, C)                              \
  const std::string& name_() const {                                        \
    static const std::string korvel_fixed(KORVEL_PP_SECOND C), korvel_none; \
    return korvel_constant_ ? korvel_fixed : korvel_none;                   \
  }
#define KORVEL_CONST_ACCESSOR_object(C) KORVEL_CONST_ACCESSOR_FIXED_(Object, C)
#define KORVEL_CONST_ACCESSOR_type(C) KORVEL_CONST_ACCESSOR_FIXED_(Type, C)
#define KORVEL_CONST_ACCESSOR_success(C) \
  bool Success() const { return korvel_constant_; }
// A constant of any value is text held in the record: not handed out of a temporary one.
#define KORVEL_CONST_ACCESSOR_any_type(C)                                                       \
  std::string_view Type() const& { return ::korvel::internal::ConstantText(korvel_constant_); } \
  std::string_view Type() const&& = delete;
#define KORVEL_CONST_ACCESSOR_any_object(C)                                                       \
  std::string_view Object() const& { return ::korvel::internal::ConstantText(korvel_constant_); } \
  std::string_view Object() const&& = delete;

#define KORVEL_CONSTANT_STORAGE_(C) KORVEL_PP_CAT(KORVEL_CONST_STORAGE_, KORVEL_PP_HEAD C)
#define KORVEL_CONST_STORAGE_none
#define KORVEL_CONST_STORAGE_object bool korvel_constant_ = false;
#define KORVEL_CONST_STORAGE_type bool korvel_constant_ = false;
#define KORVEL_CONST_STORAGE_success bool korvel_constant_ = false;
#define KORVEL_CONST_STORAGE_any_type ::korvel::Value korvel_constant_;
#define KORVEL_CONST_STORAGE_any_object ::korvel::Value korvel_constant_;

#define KORVEL_CONSTANT_INFO_(R, C) KORVEL_PP_CAT(KORVEL_CONST_INFO_, KORVEL_PP_HEAD C)(R, C)
#define KORVEL_CONST_INFO_none(R, C) \
  ::korvel::internal::ConstantInfo {}
#define KORVEL_CONST_INFO_KIND_(R, kind_, key_, value_)                                                  \
  ::korvel::internal::ConstantInfo {                                                                     \
    ::korvel::internal::ConstantKind::kind_, key_, value_,                                               \
        [](void* r) -> void* { return ::korvel::internal::RecordAccess::Constant(*static_cast<R*>(r)); } \
  }
#define KORVEL_CONST_INFO_object(R, C) KORVEL_CONST_INFO_KIND_(R, String, "object", KORVEL_PP_SECOND C)
#define KORVEL_CONST_INFO_type(R, C) KORVEL_CONST_INFO_KIND_(R, String, "type", KORVEL_PP_SECOND C)
#define KORVEL_CONST_INFO_success(R, C) KORVEL_CONST_INFO_KIND_(R, Bool, "success", "true")
#define KORVEL_CONST_INFO_any_type(R, C) KORVEL_CONST_INFO_KIND_(R, Any, "type", KORVEL_PP_SECOND C)
#define KORVEL_CONST_INFO_any_object(R, C) KORVEL_CONST_INFO_KIND_(R, Any, "object", KORVEL_PP_SECOND C)

// ---- Records ----------------------------------------------------------------------

// The field table of a record or request record.
#define KORVEL_RECORD_INFO_(Name, request_, Constant, ...)                                                 \
  KORVEL_IN_TOPIC_(KORVEL_INLINE_IN_)                                                                      \
  Name::Name() { KORVEL_PP_FOR_EACH(KORVEL_FIELD_ZERO_, Name, __VA_ARGS__) }                               \
  template <class KorvelSelf>                                                                              \
  const ::korvel::internal::RecordInfo& Name::KorvelRecordInfo() {                                         \
    static_assert(KORVEL_PP_COUNT(__VA_ARGS__) <= 64, "a record has at most 64 fields");                   \
    static constexpr std::array<::korvel::internal::FieldInfo, KORVEL_PP_COUNT(__VA_ARGS__)> fields = {    \
        KORVEL_PP_FOR_EACH(KORVEL_FIELD_INFO_, Name, __VA_ARGS__)};                                        \
    static constexpr auto order = ::korvel::internal::KeyOrder(fields);                                    \
    static constexpr ::korvel::internal::RecordInfo info{                                                  \
        "korvel." #Name,                                                                                   \
        request_,                                                                                          \
        fields,                                                                                            \
        KORVEL_CONSTANT_INFO_(Name, Constant),                                                             \
        [](void* r) -> ::korvel::internal::RecordState* { return &static_cast<Name*>(r)->korvel_state_; }, \
        ::korvel::internal::AnyDateTime(fields) && KORVEL_DATE_TIMES_LAST_,                                \
        order};                                                                                            \
    return info;                                                                                           \
  }

#define KORVEL_RECORD(Name, Constant, ...)                                                                       \
  struct Name;                                                                                                   \
  KORVEL_FIELD_ALIASES_(Name, __VA_ARGS__)                                                                       \
  struct Name {                                                                                                  \
    KORVEL_PP_FOR_EACH(KORVEL_FIELD_MEMBER_, Name, __VA_ARGS__)                                                  \
    KORVEL_ZEROING_CONSTRUCTOR_(Name)                                                                            \
    KORVEL_PP_FOR_EACH(KORVEL_FIELD_SPEC_, Name, __VA_ARGS__)                                                    \
    KORVEL_PP_FOR_EACH(KORVEL_FIELD_GETTER_, Name, __VA_ARGS__)                                                  \
    KORVEL_PP_FOR_EACH(KORVEL_FIELD_SETTER_, Name, __VA_ARGS__)                                                  \
    KORVEL_CONSTANT_ACCESSOR_(Constant)                                                                          \
    /* The members of the last decoded object that match no field; null when none. They live */                  \
    /* with the record's body, so a temporary record's are not handed out. */                                    \
    KORVEL_DEFERRED_(Name)                                                                                       \
    const ::korvel::ValueMap* GetExtraProperties() const& {                                                      \
      return ::korvel::internal::RecordJSON<KorvelSelf>::ExtraProperties(static_cast<const KorvelSelf&>(*this)); \
    }                                                                                                            \
    KORVEL_DEFERRED_(Name)                                                                                       \
    const ::korvel::ValueMap* GetExtraProperties() const&& = delete;                                             \
    KORVEL_JSON_MEMBERS_(Name, RecordJSON)                                                                       \
    KORVEL_DEFERRED_(Name)                                                                                       \
    std::string String() const {                                                                                 \
      return ::korvel::internal::RecordJSON<KorvelSelf>::String(static_cast<const KorvelSelf&>(*this));          \
    }                                                                                                            \
    KORVEL_DEFERRED_(Name)                                                                                       \
    static const ::korvel::internal::RecordInfo& KorvelRecordInfo();                                             \
                                                                                                                 \
   private:                                                                                                      \
    friend struct ::korvel::internal::RecordAccess;                                                              \
    KORVEL_CONSTANT_STORAGE_(Constant)                                                                           \
    ::korvel::internal::RecordState korvel_state_;                                                               \
  };                                                                                                             \
  KORVEL_TABLES_(Name, RecordInfo, KorvelRecordInfo, RecordJSON, KORVEL_RECORD_INFO_, false, Constant, __VA_ARGS__)

#define KORVEL_REQUEST(Name, ...)                                                                                 \
  struct Name;                                                                                                    \
  KORVEL_FIELD_ALIASES_(Name, __VA_ARGS__)                                                                        \
  struct Name {                                                                                                   \
    KORVEL_PP_FOR_EACH(KORVEL_FIELD_MEMBER_, Name, __VA_ARGS__)                                                   \
    KORVEL_ZEROING_CONSTRUCTOR_(Name)                                                                             \
    KORVEL_PP_FOR_EACH(KORVEL_FIELD_SPEC_, Name, __VA_ARGS__)                                                     \
    static constexpr bool korvel_has_body = false KORVEL_PP_FOR_EACH(KORVEL_FIELD_IS_BODY_, Name, __VA_ARGS__);   \
    KORVEL_PP_FOR_EACH(KORVEL_FIELD_SETTER_, Name, __VA_ARGS__)                                                   \
    template <class KorvelSelf = Name>                                                                            \
      requires(KorvelSelf::korvel_has_body)                                                                       \
    ::korvel::Result<void> UnmarshalJSON(std::string_view data) {                                                 \
      return ::korvel::internal::RequestJSON<KorvelSelf>::Unmarshal(data, static_cast<KorvelSelf&>(*this));       \
    }                                                                                                             \
    template <class KorvelSelf = Name>                                                                            \
      requires(KorvelSelf::korvel_has_body)                                                                       \
    ::korvel::Result<std::string> MarshalJSON()                                                                   \
    const { return ::korvel::internal::RequestJSON<KorvelSelf>::Marshal(static_cast<const KorvelSelf&>(*this)); } \
    KORVEL_DEFERRED_(Name)                                                                                        \
    static const ::korvel::internal::RecordInfo& KorvelRecordInfo();                                              \
                                                                                                                  \
   private:                                                                                                       \
    friend struct ::korvel::internal::RecordAccess;                                                               \
    ::korvel::internal::RecordState korvel_state_;                                                                \
  };                                                                                                              \
  KORVEL_TABLES_(Name, RecordInfo, KorvelRecordInfo, RequestJSON, KORVEL_RECORD_INFO_, true, (none), __VA_ARGS__)

// ---- Enumerations ------------------------------------------------------------------

#define KORVEL_ENUM(Name, ...)                                                                                     \
  struct Name : ::korvel::internal::StringEnum<Name> {                                                             \
    using StringEnum::StringEnum;                                                                                  \
    [[maybe_unused]] static constexpr std::string_view korvel_type_name = "korvel." #Name;                         \
    [[maybe_unused]] static constexpr std::array<std::string_view, KORVEL_PP_COUNT(__VA_ARGS__)> korvel_values = { \
        __VA_ARGS__};                                                                                              \
  };                                                                                                               \
  __VA_OPT__(KORVEL_IN_TOPIC_(KORVEL_ENUM_PARSER_IN_)(Name))                                                       \
  static_assert(true)
#define KORVEL_ENUM_PARSER_IN_0(Name) ::korvel::Result<Name> New##Name##FromString(std::string_view text);
#define KORVEL_ENUM_PARSER_IN_1(Name)                                   \
  ::korvel::Result<Name> New##Name##FromString(std::string_view text) { \
    return ::korvel::internal::ParseEnum<Name>(text);                   \
  }
#define KORVEL_ENUM_PARSER_IN_2(Name) inline KORVEL_ENUM_PARSER_IN_1(Name)

// ---- Unions -----------------------------------------------------------------------

// Untagged members: (MemberName, Keys, type...); tagged members: (MemberName, "VALUE", type...).
#define KORVEL_TMEMBER_ALIAS_(d, i, m) KORVEL_PP_APPLY_(KORVEL_TMEMBER_ALIAS_I_, d, i, m)
#define KORVEL_TMEMBER_ALIAS_I_(d, i, member_, tag_, ...) using T##i = __VA_ARGS__;

#define KORVEL_MEMBER_FIELD_(U, i, m) KORVEL_PP_APPLY_(KORVEL_MEMBER_FIELD_I_, U, i, m)
#define KORVEL_MEMBER_FIELD_I_(U, i, member_, ...) ::korvel::Box<korvel_members_##U::T##i> member_;

#define KORVEL_MEMBER_GETTER_(U, i, m) KORVEL_PP_APPLY_(KORVEL_MEMBER_GETTER_I_, U, i, m)
#define KORVEL_MEMBER_GETTER_I_(U, i, member_, ...) \
  const korvel_members_##U::T##i* Get##member_() const { return member_.get(); }

#define KORVEL_MEMBER_VISIT_(U, i, m) KORVEL_PP_APPLY_(KORVEL_MEMBER_VISIT_I_, U, i, m)
#define KORVEL_MEMBER_VISIT_I_(U, i, member_, ...) \
  virtual ::korvel::Result<void> Visit##member_(const korvel_members_##U::T##i& value) = 0;

#define KORVEL_MEMBER_VISIT_BY_(U, i, m) KORVEL_PP_APPLY_(KORVEL_MEMBER_VISIT_BY_I_, U, i, m)
#define KORVEL_MEMBER_VISIT_BY_I_(U, i, member_, ...) \
  ::korvel::Result<void> Visit##member_(const korvel_members_##U::T##i& value) override { return visit_(value); }

#define KORVEL_MEMBER_CASE_(U, i, m) KORVEL_PP_APPLY_(KORVEL_MEMBER_CASE_I_, U, i, m)
#define KORVEL_MEMBER_CASE_I_(U, i, member_, ...) \
  case i:                                         \
    return visitor.Visit##member_(*member_);

#define KORVEL_KMEMBER_ALIAS_(d, i, m) KORVEL_PP_APPLY_(KORVEL_KMEMBER_ALIAS_I_, d, i, m)
#define KORVEL_KMEMBER_ALIAS_I_(d, i, member_, keys_, ...) using T##i = __VA_ARGS__;
#define KORVEL_KMEMBER_INFO_(U, i, m) KORVEL_PP_APPLY_(KORVEL_KMEMBER_INFO_I_, U, i, m)
#define KORVEL_KMEMBER_INFO_I_(U, i, member_, keys_, ...)                          \
  ::korvel::internal::MakeUnionMember<korvel_members_##U::T##i>(                   \
      #member_, "", [](void* u) -> void* { return &static_cast<U*>(u)->member_; }, \
      [] {                                                                         \
        using namespace ::korvel::internal::declare;                               \
        return keys_;                                                              \
      }()),
#define KORVEL_TMEMBER_INFO_(U, i, m) KORVEL_PP_APPLY_(KORVEL_TMEMBER_INFO_I_, U, i, m)
#define KORVEL_TMEMBER_INFO_I_(U, i, member_, tag_, ...)         \
  ::korvel::internal::MakeUnionMember<korvel_members_##U::T##i>( \
      #member_, tag_, [](void* u) -> void* { return &static_cast<U*>(u)->member_; }),

#define KORVEL_UNION_COMMON_(Name, tagged_) \
  KORVEL_JSON_MEMBERS_(Name, UnionJSON)     \
  KORVEL_DEFERRED_(Name)                    \
  static const ::korvel::internal::UnionInfo& KorvelUnionInfo();

// The visitor interface of a union, the visitor that hands every member to
// one callable (a generic lambda), and the Accepts that hand either the held
// member.
#define KORVEL_UNION_VISITOR_(Name, ...)                           \
  struct Name##Visitor {                                           \
    virtual ~Name##Visitor() = default;                            \
    KORVEL_PP_FOR_EACH(KORVEL_MEMBER_VISIT_, Name, __VA_ARGS__)    \
  };                                                               \
  template <class F>                                               \
  struct Name##VisitorOf final : Name##Visitor {                   \
    explicit Name##VisitorOf(F& visit) : visit_(visit) {}          \
    KORVEL_PP_FOR_EACH(KORVEL_MEMBER_VISIT_BY_, Name, __VA_ARGS__) \
                                                                   \
   private:                                                        \
    F& visit_;                                                     \
  };
// Accept(visitor) is defined out of line, once in the topic's unit, where no
// visitor class is seen: compiled beside a visitor whose Visit calls Accept
// back, g++ 12.2 fails at -O3 with an internal error. A visit costs a virtual
// call anyway.
#define KORVEL_UNION_ACCEPT_(Name, ...)                                       \
  ::korvel::Result<void> Accept(Name##Visitor& visitor) const;                \
  /* The held member handed to one callable that takes every member type: */  \
  /*   run.Accept([&](const auto& member) -> Result<void> { ... });        */ \
  template <class F>                                                          \
    requires(!std::is_base_of_v<Name##Visitor, std::remove_cvref_t<F>>)       \
  ::korvel::Result<void> Accept(F&& visit)                                    \
  const {                                                                     \
    Name##VisitorOf<std::remove_reference_t<F>> visitor(visit);               \
    return Accept(visitor);                                                   \
  }
#define KORVEL_UNION_ACCEPT_IN_0(Name, ...) static_assert(true)
#define KORVEL_UNION_ACCEPT_IN_1(Name, ...)                                                            \
  ::korvel::Result<void> Name::Accept(Name##Visitor& visitor) const {                                  \
    switch (::korvel::internal::ChosenMember(KorvelUnionInfo(), this)) {                               \
      KORVEL_PP_FOR_EACH(KORVEL_MEMBER_CASE_, Name, __VA_ARGS__)                                       \
      default: return ::korvel::Fail(::korvel::internal::UnionNoMemberError(KorvelUnionInfo(), true)); \
    }                                                                                                  \
  }                                                                                                    \
  static_assert(true)
#define KORVEL_UNION_ACCEPT_IN_2(Name, ...) inline KORVEL_UNION_ACCEPT_IN_1(Name, __VA_ARGS__)

#define KORVEL_UNION(Name, ...) \
  KORVEL_UNTAGGED_UNION_IMPL_(Name, false, KORVEL_KMEMBER_ALIAS_, KORVEL_KMEMBER_INFO_, __VA_ARGS__)
#define KORVEL_OUTPUT_UNION(Name, ...) \
  KORVEL_UNTAGGED_UNION_IMPL_(Name, true, KORVEL_KMEMBER_ALIAS_, KORVEL_KMEMBER_INFO_, __VA_ARGS__)

#define KORVEL_UNTAGGED_UNION_IMPL_(Name, read_unnamed_, alias_, info_, ...)                                     \
  struct Name;                                                                                                   \
  namespace korvel_members_##Name{KORVEL_PP_FOR_EACH(alias_, ~, __VA_ARGS__)} KORVEL_UNION_VISITOR_(             \
      Name, __VA_ARGS__) struct Name {                                                                           \
    KORVEL_PP_FOR_EACH(KORVEL_MEMBER_FIELD_, Name, __VA_ARGS__)                                                  \
    KORVEL_PP_FOR_EACH(KORVEL_MEMBER_GETTER_, Name, __VA_ARGS__)                                                 \
    KORVEL_UNION_COMMON_(Name, false)                                                                            \
    KORVEL_UNION_ACCEPT_(Name, __VA_ARGS__)                                                                      \
                                                                                                                 \
   private:                                                                                                      \
    friend struct ::korvel::internal::RecordAccess;                                                              \
    ::korvel::internal::UnionState korvel_state_;                                                                \
  };                                                                                                             \
  KORVEL_TABLES_(Name, UnionInfo, KorvelUnionInfo, UnionJSON, KORVEL_UNTAGGED_UNION_INFO_, read_unnamed_, info_, \
                 __VA_ARGS__);                                                                                   \
  KORVEL_IN_TOPIC_(KORVEL_UNION_ACCEPT_IN_)(Name, __VA_ARGS__)

// The member table of an untagged union.
#define KORVEL_UNTAGGED_UNION_INFO_(Name, read_unnamed_, info_, ...) \
  KORVEL_UNION_INFO_(Name, info_, false, false, "", nullptr, read_unnamed_, __VA_ARGS__)

// The member table of a union: `tag_` reaches a tagged union's discriminant.
#define KORVEL_UNION_INFO_(Name, member_info_, tagged_, keep_unknown_, key_, tag_, read_unnamed_, ...)         \
  template <class KorvelSelf>                                                                                  \
  const ::korvel::internal::UnionInfo& Name::KorvelUnionInfo() {                                               \
    static constexpr std::array<::korvel::internal::UnionMemberInfo, KORVEL_PP_COUNT(__VA_ARGS__)> members = { \
        KORVEL_PP_FOR_EACH(member_info_, Name, __VA_ARGS__)};                                                  \
    static constexpr ::korvel::internal::UnionInfo info{                                                       \
        "korvel." #Name,                                                                                       \
        tagged_,                                                                                               \
        keep_unknown_,                                                                                         \
        key_,                                                                                                  \
        members,                                                                                               \
        [](void* u) -> ::korvel::internal::UnionState* { return &static_cast<Name*>(u)->korvel_state_; },      \
        tag_,                                                                                                  \
        read_unnamed_};                                                                                        \
    return info;                                                                                               \
  }

#define KORVEL_TAGGED_UNION_IMPL_(Name, keep_unknown_, Discriminant, ...)                                              \
  struct Name;                                                                                                         \
  namespace korvel_members_##Name{KORVEL_PP_FOR_EACH(KORVEL_TMEMBER_ALIAS_, ~, __VA_ARGS__)} KORVEL_UNION_VISITOR_(    \
      Name, __VA_ARGS__) struct Name {                                                                                 \
    std::string KORVEL_PP_HEAD Discriminant;                                                                           \
    KORVEL_PP_FOR_EACH(KORVEL_MEMBER_FIELD_, Name, __VA_ARGS__)                                                        \
    const std::string& KORVEL_PP_CAT(Get, KORVEL_PP_HEAD Discriminant)() const { return KORVEL_PP_HEAD Discriminant; } \
    KORVEL_PP_FOR_EACH(KORVEL_MEMBER_GETTER_, Name, __VA_ARGS__)                                                       \
    KORVEL_UNION_COMMON_(Name, true)                                                                                   \
    KORVEL_UNION_ACCEPT_(Name, __VA_ARGS__)                                                                            \
                                                                                                                       \
   private:                                                                                                            \
    friend struct ::korvel::internal::RecordAccess;                                                                    \
    /* The consistency check that writing runs first. */                                                               \
    KORVEL_DEFERRED_(Name)                                                                                             \
    ::korvel::Result<void> validate() const {                                                                          \
      return ::korvel::internal::ValidateTagged(KorvelSelf::KorvelUnionInfo(), this);                                  \
    }                                                                                                                  \
    ::korvel::internal::UnionState korvel_state_;                                                                      \
  };                                                                                                                   \
  KORVEL_TABLES_(Name, UnionInfo, KorvelUnionInfo, UnionJSON, KORVEL_TAGGED_UNION_INFO_, keep_unknown_, Discriminant,  \
                 __VA_ARGS__);                                                                                         \
  KORVEL_IN_TOPIC_(KORVEL_UNION_ACCEPT_IN_)(Name, __VA_ARGS__)

// The member table of a tagged union.
#define KORVEL_TAGGED_UNION_INFO_(Name, keep_unknown_, Discriminant, ...)             \
  KORVEL_UNION_INFO_(                                                                 \
      Name, KORVEL_TMEMBER_INFO_, true, keep_unknown_, KORVEL_PP_SECOND Discriminant, \
      [](void* u) -> std::string* { return &static_cast<Name*>(u)->KORVEL_PP_HEAD Discriminant; }, false, __VA_ARGS__)

#define KORVEL_TAGGED_UNION(Name, Discriminant, ...) KORVEL_TAGGED_UNION_IMPL_(Name, false, Discriminant, __VA_ARGS__)
#define KORVEL_OPEN_TAGGED_UNION(Name, Discriminant, ...) \
  KORVEL_TAGGED_UNION_IMPL_(Name, true, Discriminant, __VA_ARGS__)
