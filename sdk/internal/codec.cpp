#include "sdk/internal/codec.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>

#include "sdk/core/http.hpp"
#include "sdk/core/request_options.hpp"
#include "sdk/internal/datetime.hpp"
#include "sdk/internal/json_reader.hpp"
#include "sdk/json_value.hpp"
#include "sdk/text.hpp"

namespace korvel::internal {

namespace {

// ---- Where the reader stands -----------------------------------------------------

// A document being walked: the main one or a sub-parse, with its last byte.
struct DocRef {
  od::document* doc;
  const char* end;
};

// What a Reader points at: a value, or an object that a union already opened.
struct Cursor {
  od::value* value = nullptr;
  od::object* object = nullptr;
  // The first byte of the value, for raw spans.
  const char* start = nullptr;
  DocRef* doc = nullptr;
};

}  // namespace

struct ReaderAccess {
  static Reader Make(Cursor* cursor, DecodeContext* ctx) { return Reader(cursor, ctx); }
  static Cursor& CursorOf(Reader& r) { return *static_cast<Cursor*>(r.value_); }
  static DecodeContext& Ctx(Reader& r) { return *static_cast<DecodeContext*>(r.context_); }
};

namespace {

// ---- Raw spans, keys and fields ---------------------------------------------------

// The parse-buffer position as an offset into the body as received.
std::uint32_t BodyOffset(const DecodeContext& ctx, const char* p) {
  auto pos = static_cast<std::uint32_t>(p - ctx.base);
  return pos - 2 * ctx.repairs.Before(pos);
}

RawJSON MakeRaw(const DecodeContext& ctx, const char* begin, const char* end) {
  std::uint32_t from = BodyOffset(ctx, begin);
  std::uint32_t to = BodyOffset(ctx, end);
  return RawJSON(ctx.body, from, to - from);
}

// The end of a value just consumed: the current position with the white space
// before it taken off.
const char* EndOfConsumed(const DecodeContext& ctx, DocRef* doc, const char* start) {
  const char* here = nullptr;
  if (doc == nullptr || doc->doc->current_location().get(here) || here == nullptr) {
    here = doc != nullptr ? doc->end : ctx.base + ctx.length;
  }
  while (here > start && IsSpace(here[-1])) --here;
  return here;
}

// Compares a declared ASCII key with a key read, ignoring letter case as the
// reader does: ASCII letters, and the Kelvin sign and long s that fold to k and s.
bool FoldEqual(std::string_view declared, std::string_view key) {
  std::size_t i = 0;
  for (char want : declared) {
    if (i >= key.size()) return false;
    unsigned char c = static_cast<unsigned char>(key[i]);
    char lower = static_cast<char>(want >= 'A' && want <= 'Z' ? want + 32 : want);
    if (c < 0x80) {
      char got = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      if (got != lower) return false;
      ++i;
      continue;
    }
    if (lower == 'k' && key.substr(i, 3) == "\xE2\x84\xAA") {
      i += 3;
      continue;
    }
    if (lower == 's' && key.substr(i, 2) == "\xC5\xBF") {
      i += 2;
      continue;
    }
    return false;
  }
  return i == key.size();
}

constexpr int kNoField = -1;
constexpr int kConstantField = -2;

// The field a key fills: exact match first, then ignoring case.
int MatchField(const RecordInfo& info, std::string_view key, int hint, bool& exact) {
  const auto& fields = info.fields;
  const int n = static_cast<int>(fields.size());
  exact = true;
  // Members usually come in declaration order.
  if (hint + 1 < n && fields[static_cast<std::size_t>(hint + 1)].spec.placement.json_key == key) return hint + 1;
  for (int i = 0; i < n; ++i) {
    const auto& k = fields[static_cast<std::size_t>(i)].spec.placement.json_key;
    if (!k.empty() && k == key) return i;
  }
  if (info.constant.kind != ConstantKind::None && info.constant.key == key) return kConstantField;
  exact = false;
  for (int i = 0; i < n; ++i) {
    const auto& k = fields[static_cast<std::size_t>(i)].spec.placement.json_key;
    if (!k.empty() && FoldEqual(k, key)) return i;
  }
  if (info.constant.kind != ConstantKind::None && FoldEqual(info.constant.key, key)) return kConstantField;
  return kNoField;
}

// ---- Records --------------------------------------------------------------------

// Parses a span of the parse buffer on its own, for values that are read twice.
// `body` runs with a Reader over the span's root value.
bool SubParse(DecodeContext& ctx, std::string_view span, FunctionRef<bool(Reader&, od::document&)> body);

bool ReadConstant(DecodeContext& ctx, const ConstantInfo& constant, Reader& r, std::string& text, bool& flag,
                  Value& any) {
  switch (constant.kind) {
    case ConstantKind::String: return DecodeAny(r, text);
    case ConstantKind::Bool: return DecodeAny(r, flag);
    case ConstantKind::Any: return DecodeAny(r, any);
    case ConstantKind::None: break;
  }
  (void)ctx;
  return true;
}

[[gnu::noinline]] bool ReadExtra(DecodeContext& ctx, od::field& field, od::value& fv, std::string_view key,
                                 std::unique_ptr<ExtraBuilder>& extra) {
  if (!extra) extra = std::make_unique<ExtraBuilder>();
  return ReadExtraMember(ctx, field.key().raw(), key, fv, *extra);
}

// A member matched only by letter case fills its field and also stays among
// the extra properties, so it is read twice, each time from its own span.
// Kept out of line: the record reader recurses, and its frame should stay small.
[[gnu::noinline]] bool ReadFieldTwice(DecodeContext& ctx, Cursor& cursor, od::field& field, od::value& fv,
                                      std::string_view key, FunctionRef<bool(Reader&)> decode_into,
                                      std::unique_ptr<ExtraBuilder>& extra) {
  std::string key_copy(key);
  const char* raw_key = field.key().raw();
  const char* start = fv.raw_json_token().data();
  od::json_type t;
  if (!TypeOf(ctx, fv, t)) return false;
  bool ok = true;
  std::string_view raw;
  if (t == od::json_type::object) {
    od::object o;
    ok = !fv.get_object().get(o) && !o.raw_json().get(raw);
  } else if (t == od::json_type::array) {
    od::array a;
    ok = !fv.get_array().get(a) && !a.raw_json().get(raw);
  } else {
    ok = SkipChecked(ctx, fv);
  }
  if (!ok) return ctx.error ? false : SyntaxError(ctx, simdjson::TAPE_ERROR);
  const char* end = EndOfConsumed(ctx, cursor.doc, start);
  std::string_view span(start, static_cast<std::size_t>(end - start));
  if (!SubParse(ctx, span, [&](Reader& r, od::document&) { return decode_into(r); })) return false;
  return SubParse(ctx, span, [&](Reader& r, od::document&) {
    if (!extra) extra = std::make_unique<ExtraBuilder>();
    return ReadExtraMember(ctx, raw_key, key_copy, *ReaderAccess::CursorOf(r).value, *extra);
  });
}

// The member of a list page that holds its rows.
constexpr std::string_view kRowsKey = "data";

// Reads a record from an open object.
bool ReadRecordObject(DecodeContext& ctx, Cursor& cursor, od::object& obj, const RecordInfo& info, void* record) {
  RecordState* state = info.state(record);
  std::unique_ptr<ExtraBuilder> extra;
  std::string constant_text;
  bool constant_flag = false;
  Value constant_any;
  int hint = -1;
  std::string scratch;

  for (auto field_result : obj) {
    od::field field;
    if (auto err = std::move(field_result).get(field)) return SyntaxError(ctx, err);
    std::string_view key;
    if (!KeyOf(ctx, field, key, scratch)) return false;
    od::value fv = field.value();
    Cursor fc{&fv, nullptr, nullptr, cursor.doc};
    Reader fr = ReaderAccess::Make(&fc, &ctx);
    bool exact = true;
    int index = MatchField(info, key, hint, exact);
    // A member matched only by letter case fills the field and also stays
    // among the extra properties, so it is read twice from its own span.
    const bool twice = !exact && index != kNoField && !info.request;
    bool ok = true;
    if (index == kNoField) {
      ok = info.request ? SkipChecked(ctx, fv) : ReadExtra(ctx, field, fv, key, extra);
    } else {
      auto decode_into = [&](Reader& r) {
        if (index == kConstantField) {
          return ReadConstant(ctx, info.constant, r, constant_text, constant_flag, constant_any);
        }
        const FieldInfo& f = info.fields[static_cast<std::size_t>(index)];
        ctx.rows_next = ctx.rows != nullptr && ctx.depth == 1 && f.spec.placement.json_key == kRowsKey;
        const bool ok = f.ops->decode(r, f.get(record));
        ctx.rows_next = false;
        return ok;
      };
      if (!twice) {
        ok = decode_into(fr);
        if (index >= 0) hint = index;
      } else {
        ok = ReadFieldTwice(ctx, cursor, field, fv, key, decode_into, extra);
      }
    }
    if (!ok) {
      FailedInMember(ctx, Excerpt(key));
      return false;
    }
  }

  const char* end = EndOfConsumed(ctx, cursor.doc, cursor.start);
  if (info.request) {
    // A request record keeps neither raw bytes nor extra properties.
    return true;
  }
  switch (info.constant.kind) {
    case ConstantKind::String:
      if (constant_text != info.constant.value) {
        return SetError(ctx,
                        fmt::format("unexpected value for literal on type *{}; expected {} got {}", info.type_name,
                                    info.constant.value, Excerpt(constant_text)),
                        false);
      }
      *static_cast<bool*>(info.constant.get(record)) = true;
      break;
    case ConstantKind::Bool:
      if (!constant_flag) {
        return SetError(
            ctx, fmt::format("unexpected value for literal on type *{}; expected true got false", info.type_name),
            false);
      }
      *static_cast<bool*>(info.constant.get(record)) = true;
      break;
    case ConstantKind::Any: *static_cast<Value*>(info.constant.get(record)) = std::move(constant_any); break;
    case ConstantKind::None: break;
  }
  state->raw = MakeRaw(ctx, cursor.start, end);
  if (extra && !extra->empty()) return StoreExtraMembers(ctx, std::pair(state->raw.offset(), &info), *extra);
  return true;
}

// ---- Unions ---------------------------------------------------------------------

// Calls `each` with every member of an object, its key unescaped without
// touching the parser's string buffer.
bool ForEachMember(DecodeContext& ctx, od::object& obj, FunctionRef<bool(std::string_view, od::field&)> each) {
  std::string scratch;
  for (auto field_result : obj) {
    od::field field;
    if (auto err = std::move(field_result).get(field)) return SyntaxError(ctx, err);
    std::string_view key;
    if (!KeyOf(ctx, field, key, scratch)) return false;
    if (!each(key, field)) return false;
  }
  return true;
}

// The keys of an object.
bool ObjectKeys(DecodeContext& ctx, od::object& obj, std::vector<std::string>& keys) {
  return ForEachMember(ctx, obj, [&keys](std::string_view key, od::field&) {
    keys.emplace_back(key);
    return true;
  });
}

std::string UnionReadError(const UnionInfo& info, std::string_view text) {
  return fmt::format("{} cannot be deserialized as a *{}", Excerpt(text), info.type_name);
}

// ---- Untagged unions: the member an object names ---------------------------------

// What the member choice looks at: the object's keys and, parallel to them,
// the keys of each member value that is an object and the text of each that
// is a string.
struct ObjectShape {
  std::vector<std::string> keys;
  std::vector<std::optional<std::vector<std::string>>> value_keys;
  std::vector<std::optional<std::string>> strings;
};

bool ReadShape(DecodeContext& ctx, od::object& obj, ObjectShape& shape) {
  return ForEachMember(ctx, obj, [&ctx, &shape](std::string_view key, od::field& field) {
    shape.keys.emplace_back(key);
    auto& inner = shape.value_keys.emplace_back();
    auto& text = shape.strings.emplace_back();
    od::value fv = field.value();
    od::json_type t;
    if (!TypeOf(ctx, fv, t)) return false;
    if (t == od::json_type::string) return ReadStringValue(ctx, fv, text.emplace());
    if (t != od::json_type::object) return true;
    od::object member;
    if (auto err = fv.get_object().get(member)) return SyntaxError(ctx, err);
    return ObjectKeys(ctx, member, inner.emplace());
  });
}

bool HoldsAll(const IdentifyingKeys& id, const std::vector<std::string>& keys) {
  for (std::size_t i = 0; i < id.count; ++i) {
    if (std::ranges::none_of(keys, [&](const std::string& key) { return FoldEqual(id.keys[i], key); })) return false;
  }
  return true;
}

// Keys of the object itself name a member before keys of some values one
// level down. An object every value of which holds a map member's keys is
// that map, though, even where one of its keys is another member's (a field
// result named "value" beside others): no other member holds such values
// throughout.
constexpr int kOwnKeys = 2 * IdentifyingKeys::kMax;
constexpr int kEveryValue = 2 * kOwnKeys;

// How specifically the object names the member (higher is more specific:
// keys that every member value holds, then keys of its own, then more keys),
// or 0 when the object does not name it.
int Naming(const UnionMemberInfo& member, const ObjectShape& shape) {
  const IdentifyingKeys& id = member.identity;
  switch (id.of) {
    case IdentifyingKeys::Of::None:
    case IdentifyingKeys::Of::Other: return 0;
    case IdentifyingKeys::Of::Object: return HoldsAll(id, shape.keys) ? kOwnKeys + id.count : 0;
    case IdentifyingKeys::Of::EachValue: {
      if (shape.keys.empty()) return 0;
      for (const auto& inner : shape.value_keys) {
        if (!inner || !HoldsAll(id, *inner)) return 0;
      }
      return kEveryValue + id.count;
    }
    case IdentifyingKeys::Of::Constant: {
      const ConstantInfo& constant = member.record()->constant;
      for (std::size_t i = 0; i < shape.keys.size(); ++i) {
        if (FoldEqual(constant.key, shape.keys[i]) && shape.strings[i] == constant.value) return kOwnKeys + 1;
      }
      return 0;
    }
    case IdentifyingKeys::Of::Members: {
      int best = 0;
      for (const UnionMemberInfo& m : member.union_info()->members) best = std::max(best, Naming(m, shape));
      return best;
    }
  }
  return 0;
}

// The members an untagged union tries, in order: those the object names, the
// more specific naming first and member order among equals; when it names
// none, the catch-all member if the union has one, or, in an output union,
// every member in member order. Shared keys that no member requires never
// decide, and a member that the object names but that cannot read it is not
// replaced by another that merely reads anything.
bool Candidates(DecodeContext& ctx, od::object& obj, const UnionInfo& info, std::vector<std::size_t>& order) {
  ObjectShape shape;
  if (!ReadShape(ctx, obj, shape)) return false;
  std::vector<int> namings;
  for (const UnionMemberInfo& m : info.members) namings.push_back(Naming(m, shape));
  for (std::size_t i = 0; i < namings.size(); ++i) {
    if (namings[i] > 0) order.push_back(i);
  }
  std::ranges::stable_sort(order, std::greater<>{}, [&](std::size_t i) { return namings[i]; });
  if (order.empty()) {
    for (std::size_t i = 0; i < namings.size(); ++i) {
      if (info.read_unnamed_in_order || info.members[i].identity.of == IdentifyingKeys::Of::Other) order.push_back(i);
    }
  }
  return true;
}

// Reads an untagged union from its value, or, as the member of another
// union, from the object that union has opened.
bool ReadUntagged(DecodeContext& ctx, Cursor& cursor, const UnionInfo& info, void* u) {
  od::object opened;
  od::object* obj = cursor.object;
  const char* start = cursor.start;
  if (obj == nullptr) {
    od::value& v = *cursor.value;
    start = v.raw_json_token().data();
    od::json_type t;
    if (!TypeOf(ctx, v, t)) return false;
    if (t != od::json_type::object) {
      // Members are records, maps and unions of them: nothing but an object
      // can read. The value is still checked, so malformed input reports its
      // own error first.
      if (!SkipChecked(ctx, v)) return false;
      const char* end = EndOfConsumed(ctx, cursor.doc, start);
      return SetError(ctx, UnionReadError(info, std::string_view(start, static_cast<std::size_t>(end - start))), false);
    }
    if (auto err = v.get_object().get(opened)) return SyntaxError(ctx, err);
    obj = &opened;
  }

  // The object is read in place: its keys first, then each attempt from its
  // start again, so no member costs a second parse of the text.
  std::vector<std::size_t> order;
  if (!Candidates(ctx, *obj, info, order)) {
    return false;
  }
  const auto members = info.members;
  for (std::size_t i : order) {
    if (auto err = obj->reset().error()) return SyntaxError(ctx, err);
    Cursor mc{nullptr, obj, start, cursor.doc};
    Reader mr = ReaderAccess::Make(&mc, &ctx);
    // What a failed attempt put on the tape is no one's any more.
    const std::size_t tape_mark = ctx.body->tape.size();
    if (members[i].decode(mr, members[i].get(u))) {
      info.state(u)->decoded = static_cast<std::int8_t>(i);
      return true;
    }
    if (ctx.syntax_error) return false;
    ctx.error.reset();
    ctx.error_has_place = false;
    ctx.error_at.clear();
    ctx.body->tape.Truncate(tape_mark);
  }
  // Malformed JSON that no attempt reached still reports its own error.
  if (auto err = obj->reset().error()) return SyntaxError(ctx, err);
  if (!SkipCheckedObject(ctx, *obj)) return false;
  std::string_view span;
  if (auto err = obj->reset().error()) return SyntaxError(ctx, err);
  if (auto err = obj->raw_json().get(span)) return SyntaxError(ctx, err);
  return SetError(ctx, UnionReadError(info, TrimRight(span)), false);
}

bool ReadTagged(DecodeContext& ctx, Cursor& cursor, const UnionInfo& info, void* u) {
  od::value& v = *cursor.value;
  const char* start = v.raw_json_token().data();
  od::object obj;
  od::json_type t;
  if (!TypeOf(ctx, v, t)) return false;
  if (t != od::json_type::object) return TypeError(ctx, KindName(t), info.type_name);
  if (auto err = v.get_object().get(obj)) return SyntaxError(ctx, err);

  // The discriminant, read by the reader's key rules; other members are read
  // by the member record below.
  std::string discriminant;
  std::string scratch;
  for (auto field_result : obj) {
    od::field field;
    if (auto err = std::move(field_result).get(field)) return SyntaxError(ctx, err);
    std::string_view key;
    if (!KeyOf(ctx, field, key, scratch)) return false;
    if (key != info.discriminant_key && !FoldEqual(info.discriminant_key, key)) continue;
    od::value fv = field.value();
    od::json_type ft;
    if (!TypeOf(ctx, fv, ft)) return false;
    if (ft == od::json_type::null) continue;
    if (ft != od::json_type::string) {
      TypeError(ctx, KindName(ft), "string");
      FailedInMember(ctx, info.discriminant_key);
      return false;
    }
    if (!ReadStringValue(ctx, fv, discriminant)) return false;
  }
  *info.discriminant(u) = discriminant;
  if (discriminant.empty()) {
    return SetError(ctx, fmt::format("*{} did not include discriminant {}", info.type_name, info.discriminant_key),
                    false);
  }
  if (auto err = obj.reset().error()) return SyntaxError(ctx, err);
  for (const UnionMemberInfo& m : info.members) {
    if (m.tag != discriminant) continue;
    Cursor mc{nullptr, &obj, start, cursor.doc};
    Reader mr = ReaderAccess::Make(&mc, &ctx);
    return m.decode(mr, m.get(u));
  }
  // An unknown kind holds no member; its object is still checked, and kept
  // whole by the unions that write it back.
  if (!SkipCheckedObject(ctx, obj)) return false;
  if (info.keep_unknown) {
    UnionState* state = info.state(u);
    state->unknown = MakeRaw(ctx, start, EndOfConsumed(ctx, cursor.doc, start));
  }
  return true;
}

bool SubParse(DecodeContext& ctx, std::string_view span, FunctionRef<bool(Reader&, od::document&)> body) {
  if (ctx.sub_depth >= kMaxDepth) return SetError(ctx, fmt::format("json: nesting depth exceeds {}", kMaxDepth), true);
  ++ctx.sub_depth;
  ParserLease lease;
  // Scalar documents cannot be handed out as values: a scalar is read as the
  // one element of an array around it.
  const bool scalar = span.empty() || (span.front() != '{' && span.front() != '[');
  std::string wrapped;
  const char* data = span.data();
  std::size_t size = span.size();
  std::size_t room = static_cast<std::size_t>(ctx.base + ctx.length - span.data()) + simdjson::SIMDJSON_PADDING;
  if (scalar) {
    wrapped.reserve(span.size() + 2 + simdjson::SIMDJSON_PADDING);
    wrapped.append("[").append(span).append("]");
    data = wrapped.data();
    size = wrapped.size();
    room = wrapped.capacity();
  }
  bool ok = false;
  od::parser* parser = lease.parser(size);
  if (parser == nullptr) {
    ok = SyntaxError(ctx, simdjson::MEMALLOC);
  } else {
    od::document doc;
    od::value root;
    od::array arr;
    if (auto err = parser->iterate(data, size, room).get(doc)) {
      ok = SyntaxError(ctx, err);
    } else if (scalar) {
      if (auto e = doc.get_array().get(arr)) {
        ok = SyntaxError(ctx, e);
      } else {
        for (auto element_result : arr) {
          if (auto e2 = std::move(element_result).get(root)) {
            ok = SyntaxError(ctx, e2);
          } else {
            DocRef ref{&doc, data + size};
            Cursor c{&root, nullptr, data + 1, &ref};
            Reader r = ReaderAccess::Make(&c, &ctx);
            ok = body(r, doc);
          }
          break;
        }
      }
    } else if (auto e = doc.get_value().get(root)) {
      ok = SyntaxError(ctx, e);
    } else {
      DocRef ref{&doc, span.data() + span.size()};
      Cursor c{&root, nullptr, span.data(), &ref};
      Reader r = ReaderAccess::Make(&c, &ctx);
      ok = body(r, doc);
    }
  }
  --ctx.sub_depth;
  return ok;
}

}  // namespace

// ---- Reader ----------------------------------------------------------------------

bool Reader::Fail(std::string message) { return SetError(ReaderAccess::Ctx(*this), std::move(message), false); }

bool Reader::ConsumeNull() {
  Cursor& c = ReaderAccess::CursorOf(*this);
  if (c.value == nullptr) return false;
  od::json_type t;
  if (c.value->type().get(t) || t != od::json_type::null) return false;
  bool is_null = false;
  if (c.value->is_null().get(is_null) || !is_null) {
    BadLiteral(ReaderAccess::Ctx(*this));
    return false;
  }
  return true;
}

#define KORVEL_READER_VALUE_OR_OBJECT_(ctx, c, type_name)                   \
  if ((c).value == nullptr) return TypeError((ctx), "object", (type_name)); \
  od::value& v = *(c).value;                                                \
  od::json_type t;                                                          \
  if (!TypeOf((ctx), v, t)) return false

bool Reader::ReadString(std::string& out) {
  DecodeContext& ctx = ReaderAccess::Ctx(*this);
  Cursor& c = ReaderAccess::CursorOf(*this);
  KORVEL_READER_VALUE_OR_OBJECT_(ctx, c, "string");
  if (t != od::json_type::string) return TypeError(ctx, KindName(t), "string");
  return ReadStringValue(ctx, v, out);
}

bool Reader::ReadBool(bool& out) {
  DecodeContext& ctx = ReaderAccess::Ctx(*this);
  Cursor& c = ReaderAccess::CursorOf(*this);
  KORVEL_READER_VALUE_OR_OBJECT_(ctx, c, "bool");
  if (t != od::json_type::boolean) return TypeError(ctx, KindName(t), "bool");
  if (v.get_bool().get(out)) return BadLiteral(ctx);
  return true;
}

bool Reader::ReadInt64(std::int64_t& out) {
  DecodeContext& ctx = ReaderAccess::Ctx(*this);
  Cursor& c = ReaderAccess::CursorOf(*this);
  KORVEL_READER_VALUE_OR_OBJECT_(ctx, c, "int64");
  if (t != od::json_type::number) return TypeError(ctx, KindName(t), "int64");
  std::string_view token = ScalarToken(v);
  if (!IsIntegerToken(token)) {
    double d = 0;
    if (auto err = v.get_double().get(d); err && !OutOfRangeDouble(token, d)) return SyntaxError(ctx, err);
    return TypeError(ctx, fmt::format("number {}", token), "int64");
  }
  auto err = v.get_int64().get(out);
  if (!err) return true;
  // The parser takes a token such as -Infinity for a number at first sight.
  if (!JSONNumberToken(token)) return SyntaxError(ctx, simdjson::NUMBER_ERROR);
  if (err == simdjson::NUMBER_OUT_OF_RANGE || err == simdjson::INCORRECT_TYPE) return RangeError(ctx, token, "int64");
  return SyntaxError(ctx, err);
}

bool Reader::ReadDouble(double& out) {
  DecodeContext& ctx = ReaderAccess::Ctx(*this);
  Cursor& c = ReaderAccess::CursorOf(*this);
  KORVEL_READER_VALUE_OR_OBJECT_(ctx, c, "float64");
  if (t != od::json_type::number) return TypeError(ctx, KindName(t), "float64");
  auto err = v.get_double().get(out);
  if (!err) return true;
  const std::string_view token = ScalarToken(v);
  if (err == simdjson::NUMBER_OUT_OF_RANGE || BeyondDoubleRange(token)) return RangeError(ctx, token, "float64");
  // Too close to zero: read as zero, as the parser reads 1e-400.
  if (OutOfRangeDouble(token, out)) return true;
  return SyntaxError(ctx, err);
}

bool Reader::ReadValue(Value& out) {
  DecodeContext& ctx = ReaderAccess::Ctx(*this);
  Cursor& c = ReaderAccess::CursorOf(*this);
  if (c.value == nullptr) return ReadJsonObject(ctx, *c.object, out);
  return ReadJson(ctx, *c.value, out);
}

bool Reader::ReadTime(korvel::Time& out) {
  DecodeContext& ctx = ReaderAccess::Ctx(*this);
  Cursor& c = ReaderAccess::CursorOf(*this);
  KORVEL_READER_VALUE_OR_OBJECT_(ctx, c, "string");
  if (t == od::json_type::string) {
    std::string text;
    if (!ReadStringValue(ctx, v, text)) return false;
    auto parsed = ParseDateTimeString(text);
    if (!parsed) return SetError(ctx, parsed.error().Message(), false);
    out = *parsed;
    return true;
  }
  if (t == od::json_type::number) {
    std::string_view token = ScalarToken(v);
    std::int64_t seconds = 0;
    if (IsIntegerToken(token) && !v.get_int64().get(seconds)) {
      auto time = korvel::Time::FromUnix(seconds);
      if (!time) return SetError(ctx, fmt::format("datetime {}: {}", Excerpt(token), time.error().Message()), false);
      out = *time;
      return true;
    }
    double d = 0;
    if (auto err = v.get_double().get(d); err && err != simdjson::NUMBER_OUT_OF_RANGE && !OutOfRangeDouble(token, d)) {
      return SyntaxError(ctx, err);
    }
    // Neither a string nor a 64-bit integer: the error of reading a string.
    return TypeError(ctx, fmt::format("number {}", token), "string");
  }
  return TypeError(ctx, KindName(t), "string");
}

namespace {

struct ArrayReservation {
  std::size_t element_size;
  FunctionRef<void(std::size_t)> reserve;
};

bool ReadArrayElements(Reader& self, const ArrayReservation* reservation, FunctionRef<bool(Reader&)> each_element,
                       const void* element_type) {
  DecodeContext& ctx = ReaderAccess::Ctx(self);
  Cursor& c = ReaderAccess::CursorOf(self);
  // Only the root record's own "data" holds the rows; arrays inside them do not.
  core::PageRowReader* rows = std::exchange(ctx.rows_next, false) && ctx.depth == 1 ? ctx.rows : nullptr;
  KORVEL_READER_VALUE_OR_OBJECT_(ctx, c, "array");
  if (t != od::json_type::array) return TypeError(ctx, KindName(t), "array");
  DepthGuard guard(ctx);
  if (!guard.ok) return false;
  od::array arr;
  if (auto err = v.get_array().get(arr)) return SyntaxError(ctx, err);
  std::optional<std::size_t> limit;
  bool takes = false;
  if (rows != nullptr) {
    rows->Begin(ctx.length);
    limit = rows->Limit();
    takes = rows->TakesRows();
    if (takes) reservation = nullptr;
  }
  if (reservation != nullptr) {
    std::size_t count = 0;
    if (auto err = arr.count_elements().get(count)) return SyntaxError(ctx, err);
    if (limit) count = std::min(count, *limit);
    reservation->reserve(std::min(count, 4 * ctx.length / reservation->element_size));
  }
  // Rows read that are not null; past the limit, or once the reader wants no
  // more, the rest are passed over unread.
  std::size_t taken = 0;
  bool more = true;
  std::size_t index = 0;
  for (auto element_result : arr) {
    od::value element;
    if (auto err = std::move(element_result).get(element)) return SyntaxError(ctx, err);
    od::json_type element_kind = od::json_type::null;
    if (rows != nullptr) {
      if (!more || (limit && taken >= *limit)) continue;
      if (!TypeOf(ctx, element, element_kind)) return false;
    }
    Cursor ec{&element, nullptr, nullptr, c.doc};
    Reader er = ReaderAccess::Make(&ec, &ctx);
    if (!(takes ? rows->Take(er, element_type, more) : each_element(er))) {
      FailedInElement(ctx, index);
      return false;
    }
    ++index;
    if (element_kind != od::json_type::null) ++taken;
  }
  return true;
}

}  // namespace

bool Reader::ReadArray(FunctionRef<bool(Reader&)> each_element, const void* element_type) {
  return ReadArrayElements(*this, nullptr, each_element, element_type);
}

bool Reader::ReadArray(std::size_t element_size, FunctionRef<void(std::size_t)> reserve,
                       FunctionRef<bool(Reader&)> each_element, const void* element_type) {
  ArrayReservation reservation{element_size, reserve};
  return ReadArrayElements(*this, &reservation, each_element, element_type);
}

bool Reader::ReadObject(FunctionRef<bool(std::string_view key, Reader&)> each_member) {
  DecodeContext& ctx = ReaderAccess::Ctx(*this);
  Cursor& c = ReaderAccess::CursorOf(*this);
  DepthGuard guard(ctx);
  if (!guard.ok) return false;
  od::object obj;
  od::object* target = c.object;
  if (target == nullptr) {
    od::json_type t;
    if (!TypeOf(ctx, *c.value, t)) return false;
    if (t != od::json_type::object) return TypeError(ctx, KindName(t), "map");
    if (auto err = c.value->get_object().get(obj)) return SyntaxError(ctx, err);
    target = &obj;
  }
  std::string scratch;
  for (auto field_result : *target) {
    od::field field;
    if (auto err = std::move(field_result).get(field)) return SyntaxError(ctx, err);
    std::string_view key;
    if (!KeyOf(ctx, field, key, scratch)) return false;
    od::value fv = field.value();
    Cursor fc{&fv, nullptr, nullptr, c.doc};
    Reader fr = ReaderAccess::Make(&fc, &ctx);
    if (!each_member(key, fr)) {
      FailedInMember(ctx, Excerpt(key));
      return false;
    }
  }
  return true;
}

bool Reader::ReadRecord(const RecordInfo& info, void* record) {
  DecodeContext& ctx = ReaderAccess::Ctx(*this);
  Cursor& c = ReaderAccess::CursorOf(*this);
  DepthGuard guard(ctx);
  if (!guard.ok) return false;
  if (c.object != nullptr) return ReadRecordObject(ctx, c, *c.object, info, record);
  od::value& v = *c.value;
  od::json_type t;
  if (!TypeOf(ctx, v, t)) return false;
  const char* start = v.raw_json_token().data();
  if (t != od::json_type::object) {
    std::string what(KindName(t));
    if (t == od::json_type::number) what = fmt::format("number {}", ScalarToken(v));
    return TypeError(ctx, what, info.type_name);
  }
  od::object obj;
  if (auto err = v.get_object().get(obj)) return SyntaxError(ctx, err);
  Cursor oc{nullptr, &obj, start, c.doc};
  return ReadRecordObject(ctx, oc, obj, info, record);
}

bool Reader::ReadUnion(const UnionInfo& info, void* union_value) {
  DecodeContext& ctx = ReaderAccess::Ctx(*this);
  Cursor& c = ReaderAccess::CursorOf(*this);
  DepthGuard guard(ctx);
  if (!guard.ok) return false;
  if (info.tagged) {
    // Tagged unions are never members of unions.
    if (c.value == nullptr) return TypeError(ctx, "object", info.type_name);
    return ReadTagged(ctx, c, info, union_value);
  }
  return ReadUntagged(ctx, c, info, union_value);
}

#undef KORVEL_READER_VALUE_OR_OBJECT_

// ---- Entry point -------------------------------------------------------------------

namespace {

void SkipSpaces(std::string_view text, std::size_t& i) {
  while (i < text.size() && IsSpace(text[i])) ++i;
}

// Skips a string from its opening quote; false when it does not end.
bool SkipStringToken(std::string_view text, std::size_t& i) {
  for (++i; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      ++i;
      return true;
    }
  }
  return false;
}

// The end of the first JSON value in the text (after leading white space), or
// npos when it does not end. The scan only tracks strings and nesting; the
// parser checks everything else.
std::size_t FirstValueEnd(std::string_view text) {
  std::size_t i = 0;
  SkipSpaces(text, i);
  if (i == text.size()) return std::string_view::npos;
  int depth = 0;
  bool scalar = text[i] != '{' && text[i] != '[';
  while (i < text.size()) {
    const char ch = text[i];
    if (ch == '"') {
      if (!SkipStringToken(text, i)) return std::string_view::npos;
      if (scalar || depth == 0) return i;
      continue;
    }
    if (scalar && (IsSpace(ch) || ch == ',' || ch == ']' || ch == '}' || ch == '{' || ch == '[' || ch == ':')) {
      return i;
    }
    if (!scalar && (ch == '{' || ch == '[')) ++depth;
    if (!scalar && (ch == '}' || ch == ']') && --depth == 0) return i + 1;
    ++i;
  }
  return scalar ? text.size() : std::string_view::npos;
}

// ---- Rows past a limit ------------------------------------------------------------

// Skips one value; false when it does not end or its brackets do not match.
// The parser checks everything else of what is kept. `closers` is the
// caller's, kept from one value to the next.
bool SkipValueToken(std::string_view text, std::size_t& i, std::vector<char>& closers) {
  if (i >= text.size()) return false;
  if (text[i] == '"') return SkipStringToken(text, i);
  if (text[i] != '{' && text[i] != '[') {
    const std::size_t start = i;
    while (i < text.size() && !IsSpace(text[i]) && text[i] != ',' && text[i] != '}' && text[i] != ']') ++i;
    return i > start;
  }
  closers.clear();
  while (i < text.size()) {
    const char ch = text[i];
    if (ch == '"') {
      if (!SkipStringToken(text, i)) return false;
      continue;
    }
    if (ch == '{' || ch == '[') {
      closers.push_back(ch == '{' ? '}' : ']');
    } else if (ch == '}' || ch == ']') {
      if (closers.empty() || closers.back() != ch) return false;
      closers.pop_back();
      if (closers.empty()) {
        ++i;
        return true;
      }
    }
    ++i;
  }
  return false;
}

// Cuts the rows of a list page after the first `limit` that are not null:
// the text loses the bytes from the end of the last row kept to the closing
// bracket of its "data", so that the parser never indexes the rows passed
// over. False, the text unchanged, where the scan cannot tell the members
// apart as the reader would (the text is no object, a key holds an escape,
// "data" comes twice or in other letter case, a value does not end), or
// where there is nothing to cut: the reader then passes the rows over itself.
bool CutRows(std::string& text, std::size_t limit) {
  std::string_view t(text);
  std::size_t i = 0;
  SkipSpaces(t, i);
  if (i >= t.size() || t[i] != '{') return false;
  ++i;
  SkipSpaces(t, i);
  if (i < t.size() && t[i] == '}') return false;
  bool seen = false;
  // The bytes to take out: from the end of the last row kept to the bracket.
  std::optional<std::pair<std::size_t, std::size_t>> cut;
  std::vector<char> closers;
  for (;;) {
    SkipSpaces(t, i);
    if (i >= t.size() || t[i] != '"') return false;
    const std::size_t key_start = i + 1;
    if (!SkipStringToken(t, i)) return false;
    const std::string_view key = t.substr(key_start, i - 1 - key_start);
    if (key.find('\\') != std::string_view::npos) return false;
    const bool rows = key == kRowsKey;
    if (FoldEqual(kRowsKey, key)) {
      if (!rows || seen) return false;
      seen = true;
    }
    SkipSpaces(t, i);
    if (i >= t.size() || t[i] != ':') return false;
    ++i;
    SkipSpaces(t, i);
    if (rows && i < t.size() && t[i] == '[') {
      ++i;
      std::size_t kept = 0;
      bool dropped = false;
      // Where the rows kept end: after the bracket until a row is kept.
      std::size_t end_of_kept = i;
      SkipSpaces(t, i);
      if (i >= t.size() || t[i] != ']') {
        for (;;) {
          const std::size_t start = i;
          if (!SkipValueToken(t, i, closers)) return false;
          if (kept < limit) {
            end_of_kept = i;
            if (t.substr(start, i - start) != "null") ++kept;
          } else {
            dropped = true;
          }
          SkipSpaces(t, i);
          if (i >= t.size()) return false;
          if (t[i] == ']') break;
          if (t[i] != ',') return false;
          ++i;
          SkipSpaces(t, i);
        }
      }
      if (dropped) cut = std::pair(end_of_kept, i);
      ++i;
    } else if (!SkipValueToken(t, i, closers)) {
      return false;
    }
    SkipSpaces(t, i);
    if (i >= t.size()) return false;
    if (t[i] == '}') break;
    if (t[i] != ',') return false;
    ++i;
  }
  if (!cut) return false;
  text.erase(cut->first, cut->second - cut->first);
  return true;
}

// The repaired copy of a body with invalid UTF-8: each byte that starts no
// valid sequence becomes U+FFFD, as strings read it. Its size is counted
// first, so the copy is made in one buffer of that size.
std::string Repair(std::string_view text, RepairMarks& repairs) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t repaired_size = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = SequenceAt(s, text.size(), i);
    repaired_size += len == 0 ? 3 : len;
    i += len == 0 ? 1 : len;
  }
  std::string out;
  out.reserve(repaired_size + simdjson::SIMDJSON_PADDING);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && s[run] < 0x80) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i >= text.size()) break;
    const std::size_t len = SequenceAt(s, text.size(), i);
    if (len == 0) {
      repairs.Mark(static_cast<std::uint32_t>(out.size()));
      out.append("\xEF\xBF\xBD");
      ++i;
    } else {
      out.append(text.data() + i, len);
      i += len;
    }
  }
  repairs.Finish();
  return out;
}

bool AtEnd(od::document& doc) {
  const char* here = nullptr;
  return doc.current_location().get(here) == simdjson::OUT_OF_BOUNDS;
}

// Runs the decode of one root value: objects and arrays are read in place,
// scalars through a small array around them. False with the error in `ctx`.
bool DecodeRoot(DecodeContext& ctx, std::string_view text, DecodeMode mode, const TypeOps& ops, void* out,
                std::size_t capacity) {
  std::size_t first = 0;
  SkipSpaces(text, first);
  if (first == text.size()) return SetError(ctx, "json: unexpected end of JSON input", true);

  ParserLease lease;
  od::parser* parser = lease.parser(text.size() + 2);
  if (parser == nullptr) return SyntaxError(ctx, simdjson::MEMALLOC);
  std::string wrapped;
  std::string_view input = text;
  bool scalar = text[first] != '{' && text[first] != '[';
  if (scalar) {
    std::string_view token = text.substr(first);
    if (mode == DecodeMode::First) {
      std::size_t end = FirstValueEnd(token);
      if (end != std::string_view::npos) token = token.substr(0, end);
    }
    wrapped.reserve(token.size() + 2 + simdjson::SIMDJSON_PADDING);
    wrapped.append("[").append(token).append("]");
    input = wrapped;
    capacity = wrapped.capacity();
    ctx.base = wrapped.data();
    ctx.length = wrapped.size();
  }

  od::document doc;
  DocRef ref{&doc, input.data() + input.size()};
  if (auto err = parser->iterate(input.data(), input.size(), capacity).get(doc)) return SyntaxError(ctx, err);
  bool ok = false;
  if (scalar) {
    od::array arr;
    if (auto err = doc.get_array().get(arr)) {
      SyntaxError(ctx, err);
    } else {
      int count = 0;
      for (auto element_result : arr) {
        if (count++ > 0) {
          SetError(ctx, "json: syntax error: data after the top-level value", true);
          break;
        }
        od::value element;
        if (auto err = std::move(element_result).get(element)) {
          SyntaxError(ctx, err);
          break;
        }
        Cursor c{&element, nullptr, nullptr, &ref};
        Reader r = ReaderAccess::Make(&c, &ctx);
        ok = ops.decode(r, out);
        if (!ok) break;
      }
      if (ok && !ctx.error && !AtEnd(doc)) SetError(ctx, "json: syntax error: data after the top-level value", true);
      ok = ok && !ctx.error;
    }
  } else {
    od::value root;
    if (auto err = doc.get_value().get(root)) {
      SyntaxError(ctx, err);
    } else {
      Cursor c{&root, nullptr, nullptr, &ref};
      Reader r = ReaderAccess::Make(&c, &ctx);
      ok = ops.decode(r, out);
      if (ok && mode == DecodeMode::Single && !AtEnd(doc)) {
        ok = SetError(ctx, "json: syntax error: data after the top-level value", true);
      }
    }
  }
  if (!ok && !ctx.error) SyntaxError(ctx, simdjson::TAPE_ERROR);
  return ok;
}

// The error of a failed read. A text that is no JSON, or that a strict read
// refuses, fails at the first such place in it, whatever error the read ran
// into (a type mismatch in a malformed body is the body's syntax); a
// limit of the reader (size, memory) is reported as it is.
Error ReadError(const DecodeContext& ctx, std::string_view received, bool response, const ReadOptions& options) {
  if (!ctx.limit_error) {
    if (auto problem = FindTextProblem(received, response, options)) {
      return TextProblemError(received, *problem, response);
    }
  }
  return DecodeError(ctx);
}

// Whether the type is a record with rows for a reader to take.
bool HasRows(const TypeOps& ops) {
  const RecordInfo* record = ops.record();
  return record != nullptr && std::ranges::any_of(record->fields, [](const FieldInfo& field) {
           return field.spec.placement.json_key == kRowsKey;
         });
}

// Decodes the body it takes; the records decoded keep it alive.
Result<void> Decode(std::string received, DecodeMode mode, const TypeOps& ops, void* out, core::PageRowReader* rows,
                    const ReadOptions& options) {
  if (rows != nullptr) {
    if (!HasRows(ops)) {
      rows = nullptr;
    } else if (auto limit = rows->Limit(); limit && CutRows(received, *limit) &&
                                           received.size() + simdjson::SIMDJSON_PADDING < received.capacity() / 2) {
      // The rows cut off are given back rather than kept in the buffer.
      std::string kept;
      kept.reserve(received.size() + simdjson::SIMDJSON_PADDING);
      kept.assign(received);
      received.swap(kept);
    }
  }
  auto* body = new DecodedBody;
  body->text = std::move(received);
  body->data = body->text.data();
  // This call's own reference, given up on every way out.
  const RawJSON hold(body, 0, 0);
  std::string_view text(body->text);
  DecodeContext ctx;
  ctx.body = body;
  ctx.rows = rows;
  std::size_t capacity = body->text.capacity();
  const bool response = mode == DecodeMode::First;
  // Whether a strict read has looked at the whole text already.
  bool checked = false;
  if (!simdjson::validate_utf8(text.data(), text.size())) {
    if (options.strict) {
      if (auto problem = FindTextProblem(text, response, options)) {
        return Fail(TextProblemError(text, *problem, response));
      }
      // Strict in some members only: the invalid bytes lie outside them.
      checked = true;
    }
    body->repaired = Repair(text, ctx.repairs);
    text = body->repaired;
    capacity = body->repaired.capacity();
  }
  // Generic values read from the body point into what the parser reads.
  body->tape.SetText(text);
  ctx.base = text.data();
  ctx.length = text.size();
  // The repaired copy stays only while values read from it need it.
  struct DropUnusedCopy {
    DecodedBody* body;
    ~DropUnusedCopy() {
      if (!body->tape.InUse()) std::string().swap(body->repaired);
    }
  } drop{body};
  const std::string_view as_received(body->text);
  if (DecodeRoot(ctx, text, mode, ops, out, capacity)) {
    // A strict read refuses a text it read only by altering it.
    if (options.strict && ctx.altered && !checked) {
      if (auto problem = FindTextProblem(as_received, response, options)) {
        return Fail(TextProblemError(as_received, *problem, response));
      }
    }
    return {};
  }
  if (mode == DecodeMode::First) {
    // Bytes after the first value may spoil the whole buffer for the parser
    // (an unclosed quote, say): read the first value alone.
    std::size_t end = FirstValueEnd(text);
    if (end != std::string_view::npos && end < TrimRight(text).size()) {
      DecodeContext again;
      again.body = body;
      again.rows = rows;
      again.repairs = ctx.repairs;
      again.base = text.data();
      again.length = end;
      if (DecodeRoot(again, text.substr(0, end), DecodeMode::Single, ops, out, capacity)) return {};
      return Fail(ReadError(again, as_received, response, options));
    }
  }
  return Fail(ReadError(ctx, as_received, response, options));
}

}  // namespace

static_assert(core::kBodyPadding >= simdjson::SIMDJSON_PADDING, "received bodies are parsed where they lie");

Result<void> DecodeJSONBody(std::string body, DecodeMode mode, const TypeOps& ops, void* out, core::PageRowReader* rows,
                            const ReadOptions& options) {
  if (body.capacity() < body.size() + simdjson::SIMDJSON_PADDING)
    body.reserve(body.size() + simdjson::SIMDJSON_PADDING);
  return Decode(std::move(body), mode, ops, out, rows, options);
}

Result<void> DecodeJSONText(std::string_view text, DecodeMode mode, const TypeOps& ops, void* out,
                            const ReadOptions& options) {
  std::string body;
  body.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  body.assign(text);
  return Decode(std::move(body), mode, ops, out, nullptr, options);
}

void RetainBody(const SharedBody* body) noexcept {
  std::atomic_ref<std::uint32_t>(body->refs).fetch_add(1, std::memory_order_relaxed);
}

void DropBody(const SharedBody* body) noexcept {
  if (std::atomic_ref<std::uint32_t>(body->refs).fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete static_cast<const DecodedBody*>(body);
  }
}

const ValueMap* ExtraProperties(const RecordState& state, const RecordInfo& info) {
  auto* body = const_cast<DecodedBody*>(static_cast<const DecodedBody*>(state.raw.body()));
  if (body == nullptr || body->extras.empty()) return nullptr;
  auto it = body->extras.find(std::pair(state.raw.offset(), &info));
  if (it == body->extras.end()) return nullptr;
  ExtraMembers& members = it->second;
  std::lock_guard lock(body->extras_mutex);
  if (!members.map) {
    auto map = std::make_unique<ValueMap>();
    HoldMembers(body, members.slot, *map);
    members.map = std::move(map);
  }
  return members.map.get();
}

// ---- Writing ------------------------------------------------------------------------

namespace {

bool WriteField(JSONWriter& w, const FieldInfo& f, const void* record, bool marked) {
  const void* value = f.Get(record);
  if (!marked) {
    if (f.spec.presence == Presence::Optional && f.ops->is_empty(value)) return true;
    if (f.spec.presence == Presence::OptionalKeepEmpty && f.ops->holds_nothing(value)) return true;
  }
  w.PlainKey(f.spec.placement.json_key);
  if (f.ops->holds_nothing(value)) return w.Null();
  return f.ops->encode(w, value);
}

struct ExtraMember {
  std::string_view key;
  std::string_view value;
};

bool WriteConstant(JSONWriter& w, const RecordInfo& info, const void* record) {
  switch (info.constant.kind) {
    case ConstantKind::String: w.PlainKey(info.constant.key); return w.String(info.constant.value);
    case ConstantKind::Bool: w.PlainKey(info.constant.key); return w.Bool(true);
    case ConstantKind::Any: {
      const Value& read = *static_cast<const Value*>(info.constant.get(const_cast<void*>(record)));
      w.PlainKey(info.constant.key);
      if (read.IsNull()) return w.String(info.constant.value);
      return EncodeValue(w, read);
    }
    case ConstantKind::None: break;
  }
  return true;
}

// The members in ascending key order, as reading the text back gives them: the
// constant and the added member take their places among the fields, and of two
// members under one key the one written later in declaration order stays (the
// added member over the constant, the constant over a field).
bool WriteRecordSorted(JSONWriter& w, const RecordInfo& info, const void* record, const ExtraMember* extra) {
  const std::uint64_t marks = info.state(const_cast<void*>(record))->explicit_fields;
  std::array<std::uint8_t, 64> computed;
  std::span<const std::uint8_t> order = info.key_order;
  if (order.size() != info.fields.size()) {
    SortByKey(info.fields, computed.data(), info.fields.size());
    order = std::span<const std::uint8_t>(computed.data(), info.fields.size());
  }
  const bool has_constant = info.constant.kind != ConstantKind::None;
  bool constant_due = has_constant && !(extra != nullptr && extra->key == info.constant.key);
  bool extra_due = extra != nullptr;
  // Writes the constant and the added member whose keys sort before `key`
  // (all of them at the end).
  auto write_due = [&](std::string_view key, bool all) {
    while (constant_due || extra_due) {
      const bool constant_next = constant_due && (!extra_due || info.constant.key < extra->key);
      if (!all && !((constant_next ? info.constant.key : extra->key) < key)) return true;
      if (constant_next) {
        constant_due = false;
        if (!WriteConstant(w, info, record)) return false;
      } else {
        extra_due = false;
        w.Key(extra->key);
        if (!w.String(extra->value)) return false;
      }
    }
    return true;
  };
  w.BeginObject();
  for (std::uint8_t i : order) {
    const FieldInfo& f = info.fields[i];
    const std::string_view key = f.spec.placement.json_key;
    if (key.empty()) continue;  // header and query fields
    if (!write_due(key, false)) return false;
    if (has_constant && key == info.constant.key) continue;
    if (!WriteField(w, f, record, (marks >> i) & 1)) return false;
  }
  if (!write_due({}, true)) return false;
  return w.EndObject();
}

bool WriteRecord(JSONWriter& w, const RecordInfo& info, const void* record, const ExtraMember* extra) {
  if (StackNearlyExhausted()) return w.Fail(Error("json: nesting too deep to write"));
  if (w.SortsMembers()) return WriteRecordSorted(w, info, record, extra);
  const RecordState* state = info.state(const_cast<void*>(record));
  const std::uint64_t marks = state->explicit_fields;
  w.BeginObject();
  // Date-time fields follow the others in the records that write them last.
  for (int pass = 0; pass < (info.date_times_last ? 2 : 1); ++pass) {
    for (std::size_t i = 0; i < info.fields.size(); ++i) {
      const FieldInfo& f = info.fields[i];
      if (f.spec.placement.json_key.empty()) continue;  // header and query fields
      if (info.date_times_last && f.ops->is_date_time != (pass == 1)) continue;
      if (!WriteField(w, f, record, (marks >> i) & 1)) return false;
    }
  }
  if (!WriteConstant(w, info, record)) return false;
  if (extra != nullptr) {
    w.Key(extra->key);
    w.String(extra->value);
  }
  return w.EndObject();
}

std::string UnionName(const UnionInfo& info, bool star) {
  return star ? "*" + std::string(info.type_name) : std::string(info.type_name);
}

}  // namespace

bool EncodeRecord(JSONWriter& writer, const RecordInfo& info, const void* record) {
  return WriteRecord(writer, info, record, nullptr);
}

bool EncodeTime(JSONWriter& writer, const korvel::Time& time) { return writer.String(FormatDateTime(time)); }

int ChosenMember(const UnionInfo& info, const void* union_value) {
  for (std::size_t i = 0; i < info.members.size(); ++i) {
    if (info.members[i].is_set(info.members[i].Get(union_value))) return static_cast<int>(i);
  }
  return -1;
}

Error UnionNoMemberError(const UnionInfo& info, bool star) {
  if (info.tagged) return Error(fmt::format("type {} does not define a non-empty union type", UnionName(info, star)));
  return Error(fmt::format("type {} does not include a non-empty union type", UnionName(info, star)));
}

Result<void> ValidateTagged(const UnionInfo& info, const void* union_value) {
  const std::string& discriminant = *info.discriminant(const_cast<void*>(union_value));
  std::vector<std::string_view> set;
  for (const UnionMemberInfo& m : info.members) {
    if (m.is_set(m.Get(union_value))) set.push_back(m.tag);
  }
  const std::string name = UnionName(info, true);
  if (set.empty()) {
    const UnionState* state = info.state(const_cast<void*>(union_value));
    if (info.keep_unknown && !state->unknown.empty()) return {};
    if (!discriminant.empty()) {
      return Fail(
          fmt::format("type {} defines a discriminant set to {} but the field is not set", name, Quote(discriminant)));
    }
    return Fail(fmt::format("type {} is empty", name));
  }
  if (set.size() > 1) {
    std::string list;
    for (std::string_view tag : set) {
      if (!list.empty()) list += ' ';
      list += tag;
    }
    return Fail(fmt::format("type {} defines values for [{}], but only one value is allowed", name, list));
  }
  if (!discriminant.empty() && discriminant != set.front()) {
    return Fail(fmt::format(
        "type {} defines a discriminant set to {}, but it does not match the {} field; either remove or update the "
        "discriminant to match",
        name, Quote(discriminant), name));
  }
  return {};
}

bool EncodeUnion(JSONWriter& writer, const UnionInfo& info, const void* union_value) {
  if (!info.tagged) {
    int chosen = ChosenMember(info, union_value);
    if (chosen < 0) return writer.Fail(UnionNoMemberError(info, false));
    const UnionMemberInfo& m = info.members[static_cast<std::size_t>(chosen)];
    return m.encode(writer, m.Get(union_value));
  }
  if (auto valid = ValidateTagged(info, union_value); !valid) return writer.Fail(valid.error());
  int chosen = ChosenMember(info, union_value);
  if (chosen < 0) {
    // An object of a kind this library does not know, written back as read;
    // as plain text, as it reads back.
    const UnionState* state = info.state(const_cast<void*>(union_value));
    if (!writer.options().plain || !writer.WritesText()) return writer.RawValue(state->unknown.view());
    Value read;
    if (auto decoded = UnmarshalJSON(state->unknown.view(), read); !decoded) return writer.Fail(decoded.error());
    return EncodeValue(writer, read);
  }
  const UnionMemberInfo& m = info.members[static_cast<std::size_t>(chosen)];
  const RecordInfo* record = m.record();
  if (record == nullptr) return m.encode(writer, m.Get(union_value));
  for (const FieldInfo& f : record->fields) {
    if (f.spec.placement.json_key == info.discriminant_key) {
      return writer.Fail(Error(fmt::format("cannot add extra property {} because it is already defined on the type",
                                           Quote(info.discriminant_key))));
    }
  }
  // A member whose own constant already writes the discriminant with the same
  // value writes it once.
  const bool written_by_member = record->constant.kind == ConstantKind::String &&
                                 record->constant.key == info.discriminant_key && record->constant.value == m.tag;
  ExtraMember extra{info.discriminant_key, m.tag};
  return WriteRecord(writer, *record, m.value(m.Get(union_value)), written_by_member ? nullptr : &extra);
}

Result<std::string> SpliceExtraProperties(std::string text, const std::vector<std::string>& keys, const ValueMap& extra,
                                          WriteOptions options) {
  for (const auto& [key, member] : extra) {
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
      return Fail(fmt::format("cannot add extra property {} because it is already defined on the type", Quote(key)));
    }
  }
  JSONWriter w(options);
  w.BeginObject();
  for (const auto& [key, member] : extra) {
    w.Key(key);
    if (!EncodeValue(w, member)) return Fail(*w.error());
  }
  w.EndObject();
  std::string added = w.Take();
  auto is_empty = [](std::string_view t) { return t.size() <= 2 || t == "null"; };
  if (is_empty(text)) return is_empty(added) ? text : added;
  if (is_empty(added)) return text;
  text.pop_back();
  text.push_back(',');
  text.append(added, 1, added.size() - 2);
  text.push_back('}');
  return text;
}

Result<std::optional<ValueMap>> ExtractExtraPropertiesOf(std::string_view data, const RecordInfo& info,
                                                         std::initializer_list<std::string_view> excluded) {
  Value read;
  KORVEL_TRY(UnmarshalJSON(data, read));
  if (read.IsNull()) return std::optional<ValueMap>();
  if (!read.IsObject())
    return Fail("json: cannot unmarshal " + std::string(read.IsArray() ? "array" : "value") + " into map");
  ValueMap members = read.Members();
  for (const FieldInfo& f : info.fields) {
    const std::string_view key = f.spec.placement.json_key;
    if (!key.empty() && key != "-") {
      if (auto it = members.find(std::string(key)); it != members.end()) members.erase(it);
    }
  }
  for (std::string_view key : excluded) {
    if (auto it = members.find(std::string(key)); it != members.end()) members.erase(it);
  }
  if (members.empty()) return std::optional<ValueMap>();
  return std::optional<ValueMap>(std::move(members));
}

// ---- Plain values ---------------------------------------------------------------------

namespace {

// A number as reading its written text back holds it: a whole number written
// without fraction or exponent is an integer when it fits 64 bits.
Value ReadBackNumber(double value) {
  std::string text;
  AppendDouble(text, value);
  if (text == "-0") return -0.0;
  if (IsIntegerToken(text)) {
    const char* end = text.data() + text.size();
    if (text[0] == '-') {
      std::int64_t i = 0;
      if (auto [p, ec] = std::from_chars(text.data(), end, i); ec == std::errc() && p == end) return i;
    } else {
      std::uint64_t u = 0;
      if (auto [p, ec] = std::from_chars(text.data(), end, u); ec == std::errc() && p == end) return u;
    }
  }
  return value;
}

class PlainValueBuilder final : public JSONEvents {
 public:
  Value Take() { return parts_.Take(); }

  void BeginObject() override { parts_.BeginObject(); }
  void EndObject() override { parts_.End(); }
  void BeginArray() override { parts_.BeginArray(); }
  void EndArray() override { parts_.End(); }
  void Key(std::string_view key) override { parts_.Key(key); }
  void String(std::string_view text) override { parts_.Put(Value(text)); }
  // Text without a sign reads back as an unsigned integer.
  void Int(std::int64_t value) override {
    if (value >= 0) {
      parts_.Put(static_cast<std::uint64_t>(value));
    } else {
      parts_.Put(value);
    }
  }
  void Uint(std::uint64_t value) override { parts_.Put(value); }
  void Double(double value) override { parts_.Put(ReadBackNumber(value)); }
  void Bool(bool value) override { parts_.Put(value); }
  void Null() override { parts_.Put(Value()); }
  // A generic value read from a body whose numbers read back as they are
  // held is what reading its text gives.
  bool TakesValues() const override { return true; }
  void TakeValue(const Value& value) override { parts_.Put(value); }
  // Numbers stay as the text has them (a fraction or exponent: a double).
  void RawValue(std::string_view json) override {
    Value read;
    if (auto decoded = UnmarshalJSON(json, read); !decoded) {
      if (!error_) error_ = decoded.error();
      parts_.Put(Value());
      return;
    }
    parts_.Put(std::move(read));
  }
  const std::optional<Error>& error() const { return error_; }

 private:
  ValueBuilder parts_;
  std::optional<Error> error_;
};

}  // namespace

Result<std::optional<Value>> PlainValueOf(FunctionRef<bool(JSONWriter&)> write) {
  PlainValueBuilder builder;
  JSONWriter writer(WriteOptions{.escape_html = false}, builder);
  if (!write(writer)) return Fail(writer.error() ? *writer.error() : Error("json: write failed"));
  if (builder.error()) return Fail(*builder.error());
  if (writer.NeedsRoundTrip()) return std::optional<Value>();
  return std::optional<Value>(builder.Take());
}

// ---- Dumps ------------------------------------------------------------------------------

void AppendQuotedForDump(std::string& out, std::string_view text) { out += Quote(text); }

void DumpRecord(std::string& out, const RecordInfo& info, const void* record) {
  out += info.type_name;
  out += '{';
  for (std::size_t i = 0; i < info.fields.size(); ++i) {
    if (i > 0) out += ", ";
    out += info.fields[i].name;
    out += ':';
    info.fields[i].ops->dump(out, info.fields[i].Get(record));
  }
  out += '}';
}

void DumpUnion(std::string& out, const UnionInfo& info, const void* union_value) {
  out += info.type_name;
  out += '{';
  bool first = true;
  if (info.tagged) {
    out += "discriminant:";
    out += Quote(*info.discriminant(const_cast<void*>(union_value)));
    first = false;
  }
  for (const UnionMemberInfo& m : info.members) {
    if (!first) out += ", ";
    first = false;
    out += m.name;
    out += ':';
    out += m.is_set(m.Get(union_value)) ? "set" : "<nil>";
  }
  out += '}';
}

void DumpValue(std::string& out, const Value& value) {
  JSONWriter w;
  if (EncodeValue(w, value)) {
    out += w.text();
  } else {
    out += "<invalid>";
  }
}

void DumpTime(std::string& out, const korvel::Time& time) { out += FormatDateTime(time); }

std::string_view ConstantText(const Value& constant) { return constant.AsString(); }

}  // namespace korvel::internal
