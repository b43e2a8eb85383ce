// The --jq filter on libjq. jq holds every number as a double: integers pass
// through exactly up to 2^53 only, and come back as integers; every other
// result stays a double, which prints in its shortest form
// (12345678901234567890 comes back as 12345678901234567000, as jq prints it).

#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

extern "C" {
#include <jq.h>
#include <jv.h>
}

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "internal/output/output.hpp"
#include "sdk/json_value.hpp"

namespace output {

using korvel::Value;

namespace {

// Owns one jv reference; libjq's values are reference-counted and every call
// consumes the references it is given.
class Owned {
 public:
  explicit Owned(jv value) : value_(value) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { jv_free(value_); }
  jv get() const { return value_; }
  jv copy() const { return jv_copy(value_); }

 private:
  jv value_;
};

// jq holds the length of a string, and of an array, in an int: a longer one
// ends the process inside jq.
constexpr std::size_t kMaxJQLength = static_cast<std::size_t>(std::numeric_limits<int>::max());

std::optional<korvel::Error> TooLongForJQ(std::string_view what, std::size_t size, std::string_view unit) {
  if (size <= kMaxJQLength) return std::nullopt;
  return korvel::Error(
      fmt::format("--jq: {} of {} {} is too long for jq (at most {})", what, size, unit, kMaxJQLength));
}

// The first value too long for jq is kept in `too_long`, and null stands in for it.
jv ToJV(const Value& value, std::optional<korvel::Error>& too_long) {
  switch (value.GetKind()) {
    case Value::Kind::Null: return jv_null();
    case Value::Kind::Bool: return jv_bool(value.AsBool());
    case Value::Kind::Int: return jv_number(static_cast<double>(value.AsInt()));
    case Value::Kind::Uint: return jv_number(static_cast<double>(value.AsUint()));
    case Value::Kind::Double: return jv_number(value.AsDouble());
    case Value::Kind::String: {
      const std::string_view text = value.AsString();
      if (auto error = TooLongForJQ("a string", text.size(), "bytes")) {
        if (!too_long) too_long = std::move(error);
        return jv_null();
      }
      return jv_string_sized(text.data(), static_cast<int>(text.size()));
    }
    case Value::Kind::Array: {
      const std::size_t size = value.Size();
      if (auto error = TooLongForJQ("an array", size, "elements")) {
        if (!too_long) too_long = std::move(error);
        return jv_null();
      }
      jv array = jv_array_sized(static_cast<int>(size));
      for (std::size_t i = 0; i < size; ++i) array = jv_array_append(array, ToJV(value.At(i), too_long));
      return array;
    }
    case Value::Kind::Object: {
      jv object = jv_object();
      const std::size_t size = value.Size();
      for (std::size_t i = 0; i < size; ++i) {
        const std::string_view key = korvel::MemberKey(value, i);
        if (auto error = TooLongForJQ("a key", key.size(), "bytes")) {
          if (!too_long) too_long = std::move(error);
          continue;
        }
        object = jv_object_set(object, jv_string_sized(key.data(), static_cast<int>(key.size())),
                               ToJV(korvel::MemberValue(value, i), too_long));
      }
      return object;
    }
  }
  return jv_null();
}

// jq's own printer stops at this depth; a result nested deeper is refused.
constexpr std::size_t kMaxResultDepth = 10000;

// A number as jq hands it out: jq prints infinities as the largest doubles
// and NaN as null; whole numbers up to 2^53 are integers, every other number
// a double, so that each prints as jq prints it.
Value NumberFromJQ(double number) {
  if (std::isnan(number)) return nullptr;
  if (std::isinf(number)) return number > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
  // Past 2^53 a whole double stands for many integers, and its exact digits
  // would claim one of them.
  constexpr double kExact = 9007199254740992.0;
  if (std::trunc(number) == number && !(number == 0 && std::signbit(number)) && std::fabs(number) <= kExact) {
    return static_cast<std::int64_t>(number);
  }
  return number;
}

// A value that holds no other. Borrows it (the caller keeps its reference).
Value ScalarFromJV(jv value) {
  switch (jv_get_kind(value)) {
    case JV_KIND_NULL: return nullptr;
    case JV_KIND_TRUE: return true;
    case JV_KIND_FALSE: return false;
    case JV_KIND_NUMBER: return NumberFromJQ(jv_number_value(value));
    case JV_KIND_STRING:
      return Value(
          std::string_view(jv_string_value(value), static_cast<std::size_t>(jv_string_length_bytes(jv_copy(value)))));
    default: return nullptr;
  }
}

// Borrows the value (the caller keeps its reference). The arrays and objects
// are walked with a stack of their own, not by recursion, whose depth the
// filter would choose. A value nested deeper than kMaxResultDepth sets
// `too_deep`, and null stands in for the whole.
Value FromJV(jv root, bool& too_deep) {
  struct Open {
    jv container;  // a reference of its own, but for the root
    int at;        // an array's next index, an object's iterator
  };
  korvel::ValueBuilder builder;
  std::vector<Open> open;
  // Puts a value that holds no other, or opens one that does; takes the
  // reference of any value but the root. A container's reference only adds
  // to the one its parent holds, so giving it up never frees what it holds.
  auto enter = [&](jv value) {
    const bool root = open.empty();
    if (open.size() > kMaxResultDepth) {
      too_deep = true;
      if (!root) jv_free(value);
      return;
    }
    switch (jv_get_kind(value)) {
      case JV_KIND_ARRAY:
        builder.BeginArray();
        open.push_back({value, 0});
        return;
      case JV_KIND_OBJECT:
        // jq hands out members in an order of its own; the builder sorts them.
        builder.BeginObject();
        open.push_back({value, jv_object_iter(value)});
        return;
      default:
        builder.Put(ScalarFromJV(value));
        if (!root) jv_free(value);
        return;
    }
  };
  enter(root);
  while (!open.empty() && !too_deep) {
    Open& top = open.back();
    if (jv_get_kind(top.container) == JV_KIND_ARRAY) {
      if (top.at < jv_array_length(jv_copy(top.container))) {
        enter(jv_array_get(jv_copy(top.container), top.at++));
        continue;
      }
    } else if (jv_object_iter_valid(top.container, top.at)) {
      const int it = top.at;
      top.at = jv_object_iter_next(top.container, it);
      Owned key(jv_object_iter_key(top.container, it));
      builder.Key(
          std::string_view(jv_string_value(key.get()), static_cast<std::size_t>(jv_string_length_bytes(key.copy()))));
      enter(jv_object_iter_value(top.container, it));
      continue;
    }
    builder.End();
    if (open.size() > 1) jv_free(top.container);
    open.pop_back();
  }
  if (too_deep) {
    for (std::size_t i = 1; i < open.size(); ++i) jv_free(open[i].container);
    return nullptr;
  }
  return builder.Take();
}

// A message of jq as text: a string as it is, anything else as JSON with the
// note jq itself adds.
std::string MessageText(jv message) {
  if (jv_get_kind(message) == JV_KIND_STRING) {
    return std::string(jv_string_value(message), static_cast<std::size_t>(jv_string_length_bytes(jv_copy(message))));
  }
  Owned dumped(jv_dump_string(jv_copy(message), 0));
  return std::string(jv_string_value(dumped.get())) + " (not a string)";
}

struct CompileErrors {
  std::vector<std::string> messages;
};

void CollectError(void* data, jv message) {
  Owned owned(message);
  std::string text = MessageText(owned.get());
  // The count line that closes a failed compile says nothing of its own.
  if (text.starts_with("jq: ") && text.find("compile error") != std::string::npos &&
      text.find("error:") == std::string::npos) {
    return;
  }
  if (text.starts_with("jq: error: ")) text.erase(0, 11);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  static_cast<CompileErrors*>(data)->messages.push_back(std::move(text));
}

// The filter has no inputs beyond the one it runs on. The engine ends `input`
// with the error "break" when the callback gives no value, and `inputs`
// catches exactly that; uncaught, it is reported in those words, as the jq
// binary reports the end of its input.
jv NoMoreInputs(jq_state*, void*) { return jv_invalid(); }

// Where the debug messages of the run in progress go. The engine's thread
// writes them; a run that is given up writes nothing more.
struct DebugSink {
  std::mutex mu;
  JQMessages messages;
  bool closed = false;
};

// jq's own stderr writes to the process's descriptor, past the cleaning of
// text bound for a terminal, and libjq has no hook for it. Defined ahead of
// the filter, stderr hands the debug hook its input marked, and the hook
// writes it as jq's stderr does.
constexpr std::string_view kStderrMark = std::string_view("\0korvel:stderr", 14);
constexpr std::string_view kStderrDefinition = R"(def stderr: (["\u0000korvel:stderr", .] | debug | empty), .; )";

// The value stderr marked, or an invalid value for every other message.
// Borrows the message.
jv StderrValue(jv message) {
  if (jv_get_kind(message) != JV_KIND_ARRAY || jv_array_length(jv_copy(message)) != 2) return jv_invalid();
  Owned mark(jv_array_get(jv_copy(message), 0));
  if (jv_get_kind(mark.get()) != JV_KIND_STRING ||
      std::string_view(jv_string_value(mark.get()), static_cast<std::size_t>(jv_string_length_bytes(mark.copy()))) !=
          kStderrMark) {
    return jv_invalid();
  }
  return jv_array_get(jv_copy(message), 1);
}

void WriteDebug(void* data, jv message) {
  Owned owned(message);
  auto* sink = static_cast<DebugSink*>(data);
  std::lock_guard hold(sink->mu);
  if (sink->closed || sink->messages.Out == nullptr) return;
  // What jq itself writes: for debug the array ["DEBUG:",value] and a line
  // break, for stderr the value alone; both compact.
  Owned written(StderrValue(owned.get()));
  const bool from_stderr = jv_is_valid(written.get());
  Owned line(jv_dump_string(from_stderr ? written.copy() : JV_ARRAY(jv_string("DEBUG:"), owned.copy()), 0));
  std::string_view text(jv_string_value(line.get()), static_cast<std::size_t>(jv_string_length_bytes(line.copy())));
  if (sink->messages.Terminal) {
    *sink->messages.Out << korvel::ReformatJSON(
        text, korvel::JSONWriteOptions{.escape_html = false, .escape_controls = true});
  } else {
    *sink->messages.Out << text;
  }
  if (!from_stderr) *sink->messages.Out << '\n';
  *sink->messages.Out << std::flush;
}

struct JQDeleter {
  void operator()(jq_state* state) const { jq_teardown(&state); }
};

// Builds jq's value from a plain writer's values, so a record reaches jq
// without a generic value or text between. Numbers become doubles, as ToJV
// makes them. jq keeps an object's members in the order they come, and its
// input is what the plain value holds: members in ascending key order, each
// key once. Members that come otherwise are noted (unsorted), and only the
// value read back from the text gives jq that input.
class JVBuilder final : public korvel::JSONEvents {
 public:
  JVBuilder() = default;
  JVBuilder(const JVBuilder&) = delete;
  JVBuilder& operator=(const JVBuilder&) = delete;
  ~JVBuilder() override { Reset(); }
  // The value built; the builder holds nothing afterwards.
  jv Take() { return std::exchange(root_, jv_null()); }
  // Empty again, for the next value.
  void Reset() {
    for (Frame& frame : stack_) {
      jv_free(frame.container);
      jv_free(frame.key);
    }
    stack_.clear();
    jv_free(std::exchange(key_, jv_invalid()));
    jv_free(std::exchange(root_, jv_null()));
    error_.reset();
    too_long_.reset();
    unsorted_ = false;
  }

  void BeginObject() override { Open(jv_object()); }
  void EndObject() override { Close(); }
  void BeginArray() override { Open(jv_array()); }
  void EndArray() override { Close(); }
  void Key(std::string_view key) override {
    if (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.keyed && !(std::string_view(top.last_key) < key)) unsorted_ = true;
      top.last_key.assign(key);
      top.keyed = true;
    }
    jv_free(key_);
    key_ = KeyText(key);
  }
  void String(std::string_view text) override { Put(Text("a string", text)); }
  void Int(std::int64_t value) override { Put(jv_number(static_cast<double>(value))); }
  void Uint(std::uint64_t value) override { Put(jv_number(static_cast<double>(value))); }
  void Double(double value) override { Put(jv_number(value)); }
  void Bool(bool value) override { Put(jv_bool(value)); }
  void Null() override { Put(jv_null()); }
  void RawValue(std::string_view json) override {
    Value read;
    if (auto decoded = korvel::FromJSON(json, read); !decoded) {
      if (!error_) error_ = decoded.error();
      Put(jv_null());
      return;
    }
    Put(ToJV(read, too_long_));
  }
  const std::optional<korvel::Error>& error() const { return error_; }
  // The first value too long for jq; an empty value stands in for it.
  const std::optional<korvel::Error>& too_long() const { return too_long_; }
  // An object's members came out of ascending key order, or a key twice.
  bool unsorted() const { return unsorted_; }

 private:
  struct Frame {
    jv container;
    // The key under which the container goes into its parent object.
    jv key;
    // The container's last key so far, when it has one.
    std::string last_key;
    bool keyed = false;
  };

  jv Text(std::string_view what, std::string_view text) {
    if (auto error = TooLongForJQ(what, text.size(), "bytes")) {
      if (!too_long_) too_long_ = std::move(error);
      return jv_string("");
    }
    return jv_string_sized(text.data(), static_cast<int>(text.size()));
  }

  // A key's string, one for each key the rows of a list share: jq takes
  // strings by reference, so the key of every row's member is held once
  // rather than a copy per row. Keys past the cache's room are made anew.
  jv KeyText(std::string_view key) {
    constexpr std::size_t kMaxKeys = 1024;
    constexpr std::size_t kMaxKeyBytes = 64;
    if (key.size() > kMaxKeyBytes) return Text("a key", key);
    if (auto it = keys_.find(key); it != keys_.end()) return jv_copy(it->second);
    jv made = Text("a key", key);
    if (keys_.size() < kMaxKeys) keys_.emplace(std::string(key), jv_copy(made));
    return made;
  }

  void Open(jv container) { stack_.push_back(Frame{container, std::exchange(key_, jv_invalid()), {}, false}); }
  void Close() {
    Frame& frame = stack_.back();
    jv container = frame.container;
    jv_free(key_);
    key_ = frame.key;
    stack_.pop_back();
    Put(container);
  }
  // Consumes the value.
  void Put(jv value) {
    if (stack_.empty()) {
      jv_free(root_);
      root_ = value;
      return;
    }
    Frame& top = stack_.back();
    if (jv_get_kind(top.container) == JV_KIND_ARRAY) {
      top.container = jv_array_append(top.container, value);
    } else {
      top.container = jv_object_set(top.container, std::exchange(key_, jv_invalid()), value);
    }
  }

  // Finds a key by its text without making a string of it.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
  };
  struct KeyCache : std::unordered_map<std::string, jv, KeyHash, std::equal_to<>> {
    ~KeyCache() {
      for (auto& entry : *this) jv_free(entry.second);
    }
  };

  std::vector<Frame> stack_;
  jv key_ = jv_invalid();
  jv root_ = jv_null();
  std::optional<korvel::Error> error_;
  std::optional<korvel::Error> too_long_;
  bool unsorted_ = false;
  KeyCache keys_;
};

korvel::Result<jv> ValueToJV(const Value& value) {
  std::optional<korvel::Error> too_long;
  jv converted = ToJV(value, too_long);
  if (too_long) {
    jv_free(converted);
    return korvel::Fail(*too_long);
  }
  return converted;
}

// ---- Filters that read a path -------------------------------------------------

// One step of a path: `.name`, `[N]` or `[]`.
struct PathStep {
  enum class Kind { Key, Index, Each };
  Kind kind = Kind::Key;
  std::string key;
  std::size_t index = 0;
};

// The steps of a filter that is a path and nothing else, as jq's grammar reads
// it: `.` alone, or steps from the start, each `.name` (a letter or `_`, then
// letters, digits and `_`), `[N]` (decimal digits) or `[]`, a bracket first
// after a `.`. Anything else (blanks, `..`, `?`, strings, slices, negative
// indexes) is no path here. Only asked of a filter that compiled.
std::optional<std::vector<PathStep>> ParsePath(std::string_view text) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.empty() || text[0] != '.') return std::nullopt;
  std::vector<PathStep> steps;
  if (text == ".") return steps;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '.') {
      ++at;
      if (at < text.size() && text[at] == '[' && at == 1) continue;
      if (at >= text.size() || !letter(text[at])) return std::nullopt;
      const std::size_t start = at;
      while (at < text.size() && (letter(text[at]) || digit(text[at]))) ++at;
      steps.push_back(PathStep{PathStep::Kind::Key, std::string(text.substr(start, at - start)), 0});
      continue;
    }
    if (text[at] != '[') return std::nullopt;
    ++at;
    if (at < text.size() && text[at] == ']') {
      ++at;
      steps.push_back(PathStep{PathStep::Kind::Each, {}, 0});
      continue;
    }
    // Nine digits at most: jq reads the index as a double and takes it as an int.
    const std::size_t start = at;
    std::size_t index = 0;
    while (at < text.size() && digit(text[at]) && at - start < 9) index = index * 10 + (text[at++] - '0');
    if (at == start || at >= text.size() || text[at] != ']') return std::nullopt;
    ++at;
    steps.push_back(PathStep{PathStep::Kind::Index, {}, index});
  }
  return steps;
}

// Whether a number comes out of jq as it went in. The integers up to 2^53
// do, and the doubles jq gives back as doubles (NumberFromJQ).
bool SameThroughJQ(const Value& number) {
  constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
  switch (number.GetKind()) {
    case Value::Kind::Int:
      return number.AsInt() >= -static_cast<std::int64_t>(kExact) &&
             number.AsInt() <= static_cast<std::int64_t>(kExact);
    case Value::Kind::Uint: return number.AsUint() <= kExact;
    default: {
      const double d = number.AsDouble();
      const Value back = NumberFromJQ(d);
      return back.GetKind() == Value::Kind::Double && back.AsDouble() == d;
    }
  }
}

// The value as jq gives it back: numbers made doubles and back
// (NumberFromJQ), everything else as it is. Shared when no number changes;
// built again, with a stack of its own, when one does.
Value AsJQGivesBack(const Value& value) {
  auto changes = [](const Value& v) { return v.IsNumber() && !SameThroughJQ(v); };
  // Whether any number inside changes.
  bool any = false;
  {
    std::vector<Value> pending{value};
    while (!pending.empty() && !any) {
      Value v = std::move(pending.back());
      pending.pop_back();
      if (v.IsArray()) {
        for (std::size_t i = 0; i < v.Size(); ++i) pending.push_back(v.At(i));
      } else if (v.IsObject()) {
        for (std::size_t i = 0; i < v.Size(); ++i) pending.push_back(korvel::MemberValue(v, i));
      } else {
        any = changes(v);
      }
    }
  }
  if (!any) return value;
  struct Open {
    Value container;
    std::size_t next = 0;
  };
  korvel::ValueBuilder builder;
  std::vector<Open> open;
  auto enter = [&](const Value& v) {
    if (v.IsArray()) {
      builder.BeginArray();
      open.push_back({v, 0});
    } else if (v.IsObject()) {
      builder.BeginObject();
      open.push_back({v, 0});
    } else {
      builder.Put(v.IsNumber() ? NumberFromJQ(v.AsDouble()) : v);
    }
  };
  enter(value);
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next == top.container.Size()) {
      builder.End();
      open.pop_back();
      continue;
    }
    const std::size_t i = top.next++;
    if (top.container.IsArray()) {
      enter(top.container.At(i));
    } else {
      builder.Key(korvel::MemberKey(top.container, i));
      enter(korvel::MemberValue(top.container, i));
    }
  }
  return builder.Take();
}

// Whether jq can hold every part of the value (TooLongForJQ); where it cannot,
// only building jq's input tells which part, as jq's own run would.
bool FitsJQ(const Value& value) {
  auto fits = [](const Value& v) { return !v.IsString() || v.AsString().size() <= kMaxJQLength; };
  if (!fits(value)) return false;
  std::vector<Value> pending;
  if (value.IsArray() || value.IsObject()) pending.push_back(value);
  while (!pending.empty()) {
    const Value v = std::move(pending.back());
    pending.pop_back();
    const std::size_t size = v.Size();
    if (size > kMaxJQLength) return false;
    for (std::size_t i = 0; i < size; ++i) {
      if (v.IsObject() && korvel::MemberKey(v, i).size() > kMaxJQLength) return false;
      Value part = v.IsArray() ? v.At(i) : korvel::MemberValue(v, i);
      if (!fits(part)) return false;
      if (part.IsArray() || part.IsObject()) pending.push_back(std::move(part));
    }
  }
  return true;
}

// The path's results on the input, in jq's order (an object's members in
// ascending key order: jq's input holds them so); false where jq would fail
// (an index into a text, a number or a boolean, `[]` over null or a scalar),
// whose error jq itself tells.
bool FollowPath(const Value& input, const std::vector<PathStep>& steps, std::vector<Value>& results) {
  std::vector<Value> current{input};
  std::vector<Value> next;
  for (const PathStep& step : steps) {
    next.clear();
    for (const Value& v : current) {
      switch (step.kind) {
        case PathStep::Kind::Key:
          if (v.IsNull()) {
            next.emplace_back();
          } else if (v.IsObject()) {
            next.push_back(v.Find(step.key).value_or(Value()));
          } else {
            return false;
          }
          break;
        case PathStep::Kind::Index:
          if (v.IsNull()) {
            next.emplace_back();
          } else if (v.IsArray()) {
            next.push_back(v.At(step.index));
          } else {
            return false;
          }
          break;
        case PathStep::Kind::Each:
          if (v.IsArray()) {
            for (std::size_t i = 0; i < v.Size(); ++i) next.push_back(v.At(i));
          } else if (v.IsObject()) {
            for (std::size_t i = 0; i < v.Size(); ++i) next.push_back(korvel::MemberValue(v, i));
          } else {
            return false;
          }
          break;
      }
    }
    std::swap(current, next);
  }
  results.clear();
  results.reserve(current.size());
  for (const Value& v : current) results.push_back(AsJQGivesBack(v));
  return true;
}

// The filter's input: a record built straight from its fields, anything else
// from its plain value.
korvel::Result<jv> InputOf(const Payload& payload) {
  if (const auto* write = PayloadAccess::Encoded(payload)) {
    JVBuilder builder;
    korvel::JSONWriter writer(korvel::JSONWriteOptions{.escape_html = false}, builder);
    if (!(*write)(writer)) return korvel::Fail(korvel::Error::Prefix("normalize payload", *writer.error()));
    if (builder.too_long()) return korvel::Fail(*builder.too_long());
    if (builder.error()) return korvel::Fail(korvel::Error::Prefix("re-decode payload", *builder.error()));
    if (!writer.NeedsRoundTrip() && !builder.unsorted()) return builder.Take();
  }
  KORVEL_TRY(Value value, normalize(payload));
  return ValueToJV(value);
}

}  // namespace

// The compiled program and where its compile errors were collected; the
// engine keeps the callback's pointer for as long as it lives.
struct JQFilter::State {
  CompileErrors errors;
  DebugSink debug;
  std::unique_ptr<jq_state, JQDeleter> jq;
  // Set once a run was abandoned while the engine still works on it.
  std::atomic<bool> abandoned{false};
  // Set once the engine is in no state to run or be torn down (RunEngine):
  // it is left to the process's exit.
  std::atomic<bool> spent{false};
  // The steps of a filter that only reads a path.
  std::optional<std::vector<PathStep>> path;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (!spent) return;
    jq_state* left = jq.release();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(left);
#else
    (void)left;
#endif
  }

  // A fresh engine with the program compiled, or its compile errors.
  static korvel::Result<std::shared_ptr<State>> Start(const std::string& program);
  // Runs the program on the input, which it takes, on a thread of its own.
  static korvel::Result<std::vector<Value>> Run(const std::shared_ptr<State>& state, jv input,
                                                const korvel::Context& context, const JQMessages& messages);
};

JQFilter::JQFilter(std::shared_ptr<State> state) : state_(std::move(state)) {}
JQFilter::~JQFilter() = default;

korvel::Result<std::shared_ptr<JQFilter::State>> JQFilter::State::Start(const std::string& program) {
  auto state = std::make_shared<State>();
  state->jq.reset(jq_init());
  if (!state->jq) return korvel::Fail("parse --jq: cannot start the jq engine");
  jq_state* jq = state->jq.get();
  jq_set_error_cb(jq, CollectError, &state->errors);
  jq_set_input_cb(jq, NoMoreInputs, nullptr);
  jq_set_debug_cb(jq, WriteDebug, &state->debug);
  // Without a search path, import and include fail as a compile error
  // instead of ending the process.
  jq_set_attr(jq, jv_string("JQ_LIBRARY_PATH"), jv_array());
  if (!jq_compile(jq, program.c_str())) {
    std::string text;
    for (const std::string& message : state->errors.messages) {
      if (!text.empty()) text += "\n";
      text += message;
    }
    if (text.empty()) text = "invalid expression";
    return korvel::Fail(fmt::format("parse --jq: {}", text));
  }
  return state;
}

korvel::Result<std::shared_ptr<const JQFilter>> JQFilter::Compile(std::string_view expression) {
  // Only a filter that names stderr gets its definition, on the filter's
  // first line, so that no other filter and no line number changes.
  const bool names_stderr = expression.find("stderr") != std::string_view::npos;
  auto state =
      State::Start(names_stderr ? fmt::format("{}{}", kStderrDefinition, expression) : std::string(expression));
  if (!state && names_stderr) {
    // Compile errors quote the program: they are told of the filter as
    // written, unless only the definition ahead of it made it fail.
    if (auto plain = State::Start(std::string(expression)); !plain) state = std::move(plain);
  }
  if (!state) return korvel::Fail(state.error());
  if (!names_stderr) (*state)->path = ParsePath(expression);
  return std::shared_ptr<const JQFilter>(new JQFilter(std::move(*state)));
}

namespace {

// Wraps each step of the engine. The engine holds its own stack through a
// pointer one past its end, which the leak checker does not take for a
// reference: a run left to the process's exit would be reported as lost.
// What the engine allocates inside a step is therefore not checked; what we
// make of its results still is.
struct EngineStep {
#if defined(__SANITIZE_ADDRESS__)
  EngineStep() { __lsan_disable(); }
  ~EngineStep() { __lsan_enable(); }
#else
  EngineStep() = default;
#endif
  EngineStep(const EngineStep&) = delete;
  EngineStep& operator=(const EngineStep&) = delete;
};

// Where a run of the engine goes when libjq runs out of memory: libjq calls
// the handler where an allocation failed and ends the process if it returns.
// The jump leaves the engine mid-step, so it is never used again.
struct OutOfMemory {
  std::jmp_buf escape;
};

// The escape of the run on this thread, while it runs. libjq keeps the
// handler per thread but drops the pointer it is given for it, so the
// handler finds its escape here.
thread_local OutOfMemory* engine_escape = nullptr;

void EscapeOutOfMemory(void*) {
  if (engine_escape != nullptr) std::longjmp(engine_escape->escape, 1);
}

// Makes the escape this thread's for as long as it lives.
class EscapeOnThisThread {
 public:
  explicit EscapeOnThisThread(OutOfMemory& escape) { engine_escape = &escape; }
  ~EscapeOnThisThread() { engine_escape = nullptr; }
  EscapeOnThisThread(const EscapeOnThisThread&) = delete;
  EscapeOnThisThread& operator=(const EscapeOnThisThread&) = delete;
};

// Address space held back while the engine runs, given up when it runs out
// of memory: under a limit on the address space the engine's last
// allocation takes what is left, and the error and its Error block need a
// little. It is only reserved, so it holds no memory.
class Headroom {
 public:
  Headroom() : start_(mmap(nullptr, kSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}
  ~Headroom() { Release(); }
  Headroom(const Headroom&) = delete;
  Headroom& operator=(const Headroom&) = delete;
  void Release() {
    if (start_ != MAP_FAILED) munmap(start_, kSize);
    start_ = MAP_FAILED;
  }

 private:
  static constexpr std::size_t kSize = std::size_t{64} << 20;
  void* start_;
};

// jq_start and jq_next, each false when libjq ran out of memory inside. The
// jump lands here, where no object has a destructor for it to skip.
bool Start(jq_state* jq, jv input, OutOfMemory& out_of_memory) {
  [[maybe_unused]] EngineStep step;
  if (setjmp(out_of_memory.escape) != 0) return false;
  jq_start(jq, input, 0);
  return true;
}

bool Next(jq_state* jq, jv& result, OutOfMemory& out_of_memory) {
  [[maybe_unused]] EngineStep step;
  if (setjmp(out_of_memory.escape) != 0) return false;
  result = jq_next(jq);
  return true;
}

// Every result of one run of the engine, or its error text. Takes the input;
// jq holds the only reference, so a filter that changes its input changes it
// in place. `spent` is set when the engine must not be used or torn down
// again: it ran out of memory mid-step, or it made a value nested too deep
// to convert, which libjq frees one level per call and so may not manage to.
korvel::Result<std::vector<Value>> RunEngine(jq_state* jq, jv input, std::atomic<bool>& spent) {
  OutOfMemory out_of_memory;
  EscapeOnThisThread escape(out_of_memory);
  // The handler is the calling thread's: each run sets it on its own thread.
  {
    [[maybe_unused]] EngineStep step;
    jq_set_nomem_handler(jq, EscapeOutOfMemory, nullptr);
  }
  constexpr std::string_view kOutOfMemory = "jq runtime: cannot allocate memory";
  Headroom headroom;
  if (!Start(jq, input, out_of_memory)) {
    spent = true;
    headroom.Release();
    return korvel::Fail(std::string(kOutOfMemory));
  }
  std::vector<Value> results;
  for (;;) {
    jv next = jv_invalid();
    if (!Next(jq, next, out_of_memory)) {
      spent = true;
      headroom.Release();
      return korvel::Fail(std::string(kOutOfMemory));
    }
    if (jv_is_valid(next)) {
      bool too_deep = false;
      Value converted = FromJV(next, too_deep);
      if (too_deep) {
        spent = true;
        return korvel::Fail(fmt::format("jq runtime: a result is nested deeper than {} levels", kMaxResultDepth));
      }
      jv_free(next);
      results.push_back(std::move(converted));
      continue;
    }
    Owned result(next);
    if (jv_invalid_has_msg(result.copy())) {
      Owned message(jv_invalid_get_msg(result.copy()));
      return korvel::Fail(fmt::format("jq runtime: {}", MessageText(message.get())));
    }
    if (jq_halted(jq)) {
      Owned code(jq_get_exit_code(jq));
      bool failed =
          jv_get_kind(code.get()) == JV_KIND_NUMBER ? jv_number_value(code.get()) != 0 : jv_is_valid(code.get());
      if (failed) {
        Owned message(jq_get_error_message(jq));
        std::string text = jv_get_kind(message.get()) == JV_KIND_STRING ||
                                   jv_get_kind(message.get()) == JV_KIND_OBJECT ||
                                   jv_get_kind(message.get()) == JV_KIND_ARRAY
                               ? MessageText(message.get())
                               : "halted with an error status";
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return korvel::Fail(fmt::format("jq runtime: {}", text));
      }
    }
    return results;
  }
}

// How often a waiting run looks at its context.
constexpr auto kContextPoll = std::chrono::milliseconds(20);

}  // namespace

// ---- Pages made into jq's value as they are read ----------------------------------

struct JQInput::State {
  JVBuilder builder;
  // The rows of the page being read, once its "data" began.
  jv rows = jv_invalid();
  std::size_t row_count = 0;
  // The pages ended so far.
  jv pages = jv_array();
  std::size_t page_count = 0;
  // The first row that could not be added.
  std::optional<korvel::Error> error;
  bool taken = false;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    jv_free(rows);
    jv_free(pages);
  }

  bool Failed(korvel::Error failure) {
    if (!error) error = std::move(failure);
    builder.Reset();
    return false;
  }

  // The input: the one page as it is, or the array of the pages. Only once.
  korvel::Result<jv> Take() {
    if (error) return korvel::Fail(*error);
    if (taken) return korvel::Fail("--jq: the pages were given to the filter already");
    taken = true;
    if (page_count == 1) {
      jv page = jv_array_get(jv_copy(pages), 0);
      jv_free(std::exchange(pages, jv_array()));
      return page;
    }
    return std::exchange(pages, jv_array());
  }
};

JQInput::JQInput() : state_(std::make_unique<State>()) {}
JQInput::~JQInput() = default;

void JQInput::BeginRows() {
  jv_free(std::exchange(state_->rows, jv_array()));
  state_->row_count = 0;
}

bool JQInput::AddRow(korvel::JSONWriteFunction write_row) {
  State& state = *state_;
  if (state.error) return false;
  if (auto error = TooLongForJQ("an array", state.row_count + 1, "elements")) return state.Failed(*std::move(error));
  JVBuilder& builder = state.builder;
  korvel::JSONWriter writer(korvel::JSONWriteOptions{.escape_html = false}, builder);
  if (!write_row(writer)) return state.Failed(korvel::Error::Prefix("normalize payload", *writer.error()));
  if (builder.too_long()) return state.Failed(*builder.too_long());
  if (builder.error()) return state.Failed(korvel::Error::Prefix("re-decode payload", *builder.error()));
  jv row;
  if (!writer.NeedsRoundTrip() && !builder.unsorted()) {
    row = builder.Take();
  } else {
    // Only the row's text read back is what the page's plain form holds.
    builder.Reset();
    korvel::JSONWriter text(korvel::JSONWriteOptions{.escape_html = false, .plain = true});
    if (!write_row(text)) return state.Failed(korvel::Error::Prefix("normalize payload", *text.error()));
    Value plain;
    if (auto read = korvel::FromJSON(text.Take(), plain); !read) {
      return state.Failed(korvel::Error::Prefix("re-decode payload", read.error()));
    }
    auto converted = ValueToJV(plain);
    if (!converted) return state.Failed(converted.error());
    row = *converted;
  }
  state.rows = jv_array_append(state.rows, row);
  ++state.row_count;
  return true;
}

korvel::Result<void> JQInput::EndPage(const Value& head) {
  State& state = *state_;
  if (state.error) return korvel::Fail(*state.error);
  const bool begun = jv_is_valid(state.rows);
  jv rows = std::exchange(state.rows, jv_invalid());
  const bool with_rows = begun && (state.row_count > 0 || head.Contains("data"));
  state.row_count = 0;
  jv page;
  if (with_rows && head.IsObject()) {
    // The page's plain form holds its members in ascending key order, and
    // jq keeps the order it is given: "data" takes its place among them.
    constexpr std::string_view kData = "data";
    page = jv_object();
    const std::size_t size = head.Size();
    std::optional<korvel::Error> too_long;
    for (std::size_t i = 0; i <= size; ++i) {
      const std::string_view key = i < size ? korvel::MemberKey(head, i) : std::string_view();
      if (jv_is_valid(rows) && (i == size || !(key < kData))) {
        page = jv_object_set(page, jv_string_sized(kData.data(), static_cast<int>(kData.size())),
                             std::exchange(rows, jv_invalid()));
      }
      if (i == size || key == kData) continue;
      if (auto error = TooLongForJQ("a key", key.size(), "bytes")) {
        if (!too_long) too_long = std::move(error);
        continue;
      }
      page = jv_object_set(page, jv_string_sized(key.data(), static_cast<int>(key.size())),
                           ToJV(korvel::MemberValue(head, i), too_long));
    }
    if (too_long) {
      jv_free(page);
      return korvel::Fail(*too_long);
    }
  } else {
    jv_free(rows);
    KORVEL_TRY(page, ValueToJV(head));
  }
  state.pages = jv_array_append(state.pages, page);
  ++state.page_count;
  return {};
}

korvel::Result<Value> PayloadAccess::NormalizeFiltered(JQInput& input) {
  KORVEL_TRY(jv value, input.state_->Take());
  Owned pages(value);
  bool too_deep = false;
  Value plain = FromJV(pages.get(), too_deep);
  if (too_deep) return korvel::Fail(fmt::format("a value is nested deeper than {} levels", kMaxResultDepth));
  return plain;
}

bool JQFilter::IsPath() const { return state_->path.has_value(); }

// A path is followed on the value where that gives what jq gives; the
// rest, and every other filter, runs in jq.
korvel::Result<std::vector<Value>> JQFilter::Run(const Value& input, const korvel::Context& context,
                                                 const JQMessages& messages) const {
  if (auto err = context.Err()) return korvel::Fail(*err);
  if (state_->path && !state_->abandoned && !state_->spent) {
    std::vector<Value> results;
    if (FitsJQ(input) && FollowPath(input, *state_->path, results)) return results;
  }
  KORVEL_TRY(jv value, ValueToJV(input));
  return State::Run(state_, value, context, messages);
}

korvel::Result<std::vector<Value>> JQFilter::Run(const Payload& input, const korvel::Context& context,
                                                 const JQMessages& messages) const {
  if (auto err = context.Err()) return korvel::Fail(*err);
  if (JQInput* pages = PayloadAccess::Filtered(input)) {
    KORVEL_TRY(jv value, pages->state_->Take());
    return State::Run(state_, value, context, messages);
  }
  if (state_->path) {
    KORVEL_TRY(Value value, normalize(input));
    return Run(value, context, messages);
  }
  KORVEL_TRY(jv value, InputOf(input));
  return State::Run(state_, value, context, messages);
}

korvel::Result<std::vector<Value>> JQFilter::State::Run(const std::shared_ptr<State>& state, jv input,
                                                        const korvel::Context& context, const JQMessages& messages) {
  if (state->abandoned || state->spent) {
    jv_free(input);
    return korvel::Fail("jq runtime: an earlier run of the filter was stopped");
  }
  {
    std::lock_guard hold(state->debug.mu);
    state->debug.messages = messages;
  }
  // One step of the engine can run without end (def f: f; f), and libjq has
  // no way to stop it: the engine runs on a thread of its own, and a run
  // whose context ends returns at once and leaves that thread to the
  // process's exit. The thread holds the state and the input it needs; the
  // input was built here and is not touched here again.
  struct Outcome {
    std::mutex mu;
    std::condition_variable done_signal;
    bool done = false;
    korvel::Result<std::vector<Value>> result = std::vector<Value>{};
  };
  auto outcome = std::make_shared<Outcome>();
  std::thread engine([state, input, outcome] {
    auto result = RunEngine(state->jq.get(), input, state->spent);
    std::lock_guard lock(outcome->mu);
    outcome->result = std::move(result);
    outcome->done = true;
    outcome->done_signal.notify_all();
  });
  std::unique_lock lock(outcome->mu);
  while (!outcome->done_signal.wait_for(lock, kContextPoll, [&] { return outcome->done; })) {
    if (auto err = context.Err()) {
      state->abandoned = true;
      {
        std::lock_guard hold(state->debug.mu);
        state->debug.closed = true;
      }
      lock.unlock();
      engine.detach();
      return korvel::Fail(*err);
    }
  }
  lock.unlock();
  engine.join();
  return std::move(outcome->result);
}

korvel::Result<std::vector<Value>> applyJQ(std::string_view expression, const Value& input,
                                           const korvel::Context& context) {
  KORVEL_TRY(std::shared_ptr<const JQFilter> filter, JQFilter::Compile(expression));
  return filter->Run(input, context);
}

korvel::Result<std::vector<Value>> applyJQ(std::string_view expression, const Payload& input,
                                           const korvel::Context& context) {
  KORVEL_TRY(std::shared_ptr<const JQFilter> filter, JQFilter::Compile(expression));
  return filter->Run(input, context);
}

}  // namespace output
