#include "sdk/internal/json_reader.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "sdk/text.hpp"

namespace korvel::internal {

// ---- Errors ---------------------------------------------------------------------

bool SetError(DecodeContext& ctx, std::string message, bool syntax) {
  if (!ctx.error) {
    ctx.error = Error(std::move(message));
    ctx.syntax_error = syntax;
  }
  return false;
}

bool SyntaxError(DecodeContext& ctx, simdjson::error_code code) {
  if (code == simdjson::DEPTH_ERROR) {
    return SetError(ctx, fmt::format("json: nesting depth exceeds {}", kMaxDepth), true);
  }
  if (code == simdjson::CAPACITY) return SetError(ctx, "json: body too large to read", true);
  return SetError(ctx, fmt::format("json: invalid JSON: {}", simdjson::error_message(code)), true);
}

namespace {

std::string Target(const DecodeContext& ctx, std::string_view type) {
  if (ctx.field_key.empty()) return std::string(type);
  return fmt::format("field {}.{} of type {}", ctx.record_name.substr(ctx.record_name.find('.') + 1), ctx.field_key, type);
}

}  // namespace

bool TypeError(DecodeContext& ctx, std::string_view what, std::string_view type) {
  return SetError(ctx, fmt::format("json: cannot unmarshal {} into {}", what, Target(ctx, type)), false);
}

bool BadLiteral(DecodeContext& ctx, std::string_view token) {
  if (token.size() > 16) token = token.substr(0, 16);
  return SetError(ctx, fmt::format("json: invalid JSON: bad literal {}", Quote(token)), true);
}

// ---- Strings --------------------------------------------------------------------

bool UnescapeLenient(DecodeContext& ctx, std::string_view raw, std::string& out) {
  out.clear();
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
  auto hex4 = [&raw](std::size_t at, std::uint32_t& r) {
    if (at + 4 > raw.size()) return false;
    r = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
      char c = raw[k];
      r <<= 4;
      if (c >= '0' && c <= '9') r |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') r |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') r |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  };
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      const std::size_t next = raw.find('\\', i);
      const std::size_t end = next == std::string_view::npos ? raw.size() : next;
      out.append(raw.substr(i, end - i));
      i = end - 1;
      continue;
    }
    if (++i >= raw.size()) return SetError(ctx, "json: invalid JSON: bad escape in string", true);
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
        if (!hex4(i + 1, r)) return SetError(ctx, "json: invalid JSON: bad \\u escape in string", true);
        i += 4;
        if (r >= 0xD800 && r < 0xDC00) {
          std::uint32_t low = 0;
          if (i + 2 < raw.size() && raw[i + 1] == '\\' && raw[i + 2] == 'u' && hex4(i + 3, low) && low >= 0xDC00 &&
              low < 0xE000) {
            r = 0x10000 + ((r - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          } else {
            r = 0xFFFD;
          }
        } else if (r >= 0xDC00 && r < 0xE000) {
          r = 0xFFFD;
        }
        append_rune(r);
        break;
      }
      default: return SetError(ctx, "json: invalid JSON: bad escape in string", true);
    }
  }
  return true;
}

// ---- Numbers and generic values -----------------------------------------------

bool ParseNumberValue(DecodeContext& ctx, od::value& v, Json& out) {
  std::string_view token = ScalarToken(v);
  if (token == "-0") {
    double d = 0;
    if (auto err = v.get_double().get(d)) return SyntaxError(ctx, err);
    out = -0.0;
    return true;
  }
  if (IsIntegerToken(token)) {
    if (!token.empty() && token[0] == '-') {
      std::int64_t i = 0;
      if (!v.get_int64().get(i)) {
        out = i;
        return true;
      }
    } else {
      std::uint64_t u = 0;
      if (!v.get_uint64().get(u)) {
        out = u;
        return true;
      }
    }
  }
  // A fraction, an exponent or an integer beyond 64 bits.
  double d = 0;
  if (auto err = v.get_double().get(d)) return SyntaxError(ctx, err);
  out = d;
  return true;
}

namespace {

// Reads a generic value. Nesting is followed with a stack of its own rather
// than recursion: generic values take any JSON, hostile input included.
class JsonBuilder {
 public:
  explicit JsonBuilder(DecodeContext& ctx) : ctx_(ctx) {}
  ~JsonBuilder() { ctx_.depth -= static_cast<int>(stack_.size()); }

  bool Value(od::value& v, Json& out) { return Open(v, out) && Run(); }

  bool Object(od::object& obj, Json& out) {
    if (!PushObject(obj, out)) return false;
    return Run();
  }

 private:
  struct Frame {
    Json* target = nullptr;
    bool object = false;
    bool pending = false;
    od::object_iterator field, fields_end;
    od::array_iterator element, elements_end;
  };

  bool Enter() {
    if (++ctx_.depth > kMaxDepth) {
      --ctx_.depth;
      return SetError(ctx_, fmt::format("json: nesting depth exceeds {}", kMaxDepth), true);
    }
    return true;
  }

  bool PushObject(od::object& obj, Json& out) {
    if (!Enter()) return false;
    out = Json::object();
    Frame f;
    f.target = &out;
    f.object = true;
    if (auto err = obj.begin().get(f.field)) return PopWith(SyntaxError(ctx_, err));
    if (auto err = obj.end().get(f.fields_end)) return PopWith(SyntaxError(ctx_, err));
    stack_.push_back(std::move(f));
    return true;
  }

  bool PopWith(bool result) {
    --ctx_.depth;
    return result;
  }

  bool Open(od::value& v, Json& out) {
    od::json_type t;
    if (!TypeOf(ctx_, v, t)) return false;
    switch (t) {
      case od::json_type::object: {
        od::object obj;
        if (auto err = v.get_object().get(obj)) return SyntaxError(ctx_, err);
        return PushObject(obj, out);
      }
      case od::json_type::array: {
        if (!Enter()) return false;
        od::array arr;
        if (auto err = v.get_array().get(arr)) return PopWith(SyntaxError(ctx_, err));
        out = Json::array();
        Frame f;
        f.target = &out;
        if (auto err = arr.begin().get(f.element)) return PopWith(SyntaxError(ctx_, err));
        if (auto err = arr.end().get(f.elements_end)) return PopWith(SyntaxError(ctx_, err));
        stack_.push_back(std::move(f));
        return true;
      }
      case od::json_type::number: return ParseNumberValue(ctx_, v, out);
      case od::json_type::string: {
        std::string s;
        if (!ReadStringValue(ctx_, v, s)) return false;
        out = std::move(s);
        return true;
      }
      case od::json_type::boolean: {
        bool b = false;
        std::string_view token = ScalarToken(v);
        if (v.get_bool().get(b)) return BadLiteral(ctx_, token);
        out = b;
        return true;
      }
      case od::json_type::null: {
        bool is_null = false;
        std::string_view token = ScalarToken(v);
        if (v.is_null().get(is_null) || !is_null) return BadLiteral(ctx_, token);
        out = nullptr;
        return true;
      }
    }
    return SyntaxError(ctx_, simdjson::TAPE_ERROR);
  }

  bool Run() {
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.object) {
        if (f.pending) ++f.field;
        f.pending = false;
        if (!(f.field != f.fields_end)) {
          stack_.pop_back();
          --ctx_.depth;
          continue;
        }
        f.pending = true;
        od::field field;
        if (auto err = (*f.field).get(field)) return SyntaxError(ctx_, err);
        std::string_view key;
        if (!KeyOf(ctx_, field, key, scratch_)) return false;
        auto& map = f.target->get_ref<Json::object_t&>();
        auto it = map.find(key);
        if (it == map.end()) {
          it = map.emplace(std::string(key), Json()).first;
        } else {
          it->second = Json();
        }
        od::value member = field.value();
        // May push a frame: `f` is not used after this.
        if (!Open(member, it->second)) return false;
      } else {
        if (f.pending) ++f.element;
        f.pending = false;
        if (!(f.element != f.elements_end)) {
          stack_.pop_back();
          --ctx_.depth;
          continue;
        }
        f.pending = true;
        od::value element;
        if (auto err = (*f.element).get(element)) return SyntaxError(ctx_, err);
        Json& slot = f.target->emplace_back();
        if (!Open(element, slot)) return false;
      }
    }
    return true;
  }

  DecodeContext& ctx_;
  std::vector<Frame> stack_;
  std::string scratch_;
};

}  // namespace

bool ReadJson(DecodeContext& ctx, od::value& v, Json& out) { return JsonBuilder(ctx).Value(v, out); }
bool ReadJsonObject(DecodeContext& ctx, od::object& obj, Json& out) { return JsonBuilder(ctx).Object(obj, out); }

bool SkipChecked(DecodeContext& ctx, od::value& v) {
  Json ignored;
  return ReadJson(ctx, v, ignored);
}

// ---- Parsers ----------------------------------------------------------------------

thread_local std::vector<std::unique_ptr<od::parser>> ParserLease::pool_;
thread_local std::size_t ParserLease::in_use_ = 0;

ParserLease::ParserLease() : level_(in_use_++) {
  while (pool_.size() <= level_) pool_.push_back(std::make_unique<od::parser>());
}

ParserLease::~ParserLease() {
  --in_use_;
  od::parser& p = *pool_[level_];
  if (p.capacity() > kKeepParserCapacity) p = od::parser();
}

od::parser* ParserLease::parser(std::size_t size) {
  od::parser& p = *pool_[level_];
  constexpr std::size_t depth = kMaxDepth + 8;
  if (p.capacity() < size || p.max_depth() != depth) {
    if (p.allocate(std::max<std::size_t>(size, 4096), depth)) return nullptr;
  }
  return &p;
}

}  // namespace korvel::internal
