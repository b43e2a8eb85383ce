/*
 * Registers flags and turns command-line text into values of the variables bound to them.
 * Registration records the default's help text and writes the default into the variable, so it
 * holds a value before any parsing. Set later picks the parser from the type of the bound pointer
 * and marks the flag as changed once the text is accepted. The flags keep raw pointers, so the
 * variables must outlive every use of the set.
 */
#include "internal/cmdtree/flags.hpp"

#include <charconv>

#include <fmt/format.h>

#include "sdk/text.hpp"

namespace cmdtree {
namespace {

korvel::Result<bool> ParseBool(std::string_view text) {
  // Only these exact spellings count; "yes" or "tRUE" is an error.
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == no) return false;
  }
  return korvel::Fail("invalid syntax");
}

korvel::Result<std::int64_t> ParseInt64(std::string_view text) {
  std::string_view digits = text;
  // from_chars does not accept a leading plus sign, so it is removed first.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Leftover characters are a syntax error: "12abc" parses as 12 but stops before the end. Nothing
  // but decimal is read, so "0x10" fails at the x.
  if (digits.empty() || (ec == std::errc() && end != digits.data() + digits.size()) ||
      ec == std::errc::invalid_argument) {
    return korvel::Fail("invalid syntax");
  }
  if (ec == std::errc::result_out_of_range) return korvel::Fail("value out of range");
  return value;
}

}  // namespace

Flag::Flag(std::string name, char shorthand, std::string usage, Target target)
    : name_(std::move(name)), shorthand_(shorthand), usage_(std::move(usage)), target_(target) {}

std::string_view Flag::TypeName() const {
  // Kind() is the index of the pointer type held in Target, so FlagKind must list its values in
  // the same order as that variant.
  switch (Kind()) {
    case FlagKind::String: return "string";
    case FlagKind::Bool: return "";
    case FlagKind::Int64: return "int";
    case FlagKind::Duration: return "duration";
    case FlagKind::StringArray: return "stringArray";
  }
  return "";
}

korvel::Result<void> Flag::Set(std::string_view value) {
  korvel::Result<void> result;
  // The lambda is compiled once for each pointer type, and if constexpr drops the branches that
  // would not fit it. A failed parse leaves the variable as it was.
  std::visit(
      [&](auto* target) {
        using T = std::remove_pointer_t<decltype(target)>;
        if constexpr (std::is_same_v<T, std::string>) {
          *target = std::string(value);
        } else if constexpr (std::is_same_v<T, bool>) {
          auto parsed = ParseBool(value);
          if (parsed) *target = *parsed;
          else result = korvel::Fail(parsed.error());
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          auto parsed = ParseInt64(value);
          if (parsed) *target = *parsed;
          else result = korvel::Fail(parsed.error());
        } else if constexpr (std::is_same_v<T, cmdtree::Duration>) {
          auto parsed = ParseDuration(value);
          if (parsed) *target = *parsed;
          else result = korvel::Fail(parsed.error());
        } else {
          // The first value given replaces the default; later ones append.
          if (!array_reset_) target->clear();
          // Stops the next value from clearing again: a default of [a] followed by the values b
          // and c ends as [b, c].
          array_reset_ = true;
          target->emplace_back(value);
        }
      },
      target_);
  if (!result) {
    // A shorthand of 0 means the flag has none. With shorthand n and name count, the message shows
    // "-n, --count".
    std::string shown = shorthand_ != 0 ? fmt::format("-{}, --{}", shorthand_, name_) : fmt::format("--{}", name_);
    return korvel::Fail(korvel::Error::Wrap(fmt::format("invalid argument {} for {} flag: {}", korvel::Quote(value),
                                                        korvel::Quote(shown), result.error().Message()),
                                            result.error()));
  }
  // Reached only after a successful parse. Defaults bypass Set, so a value equal to the default
  // still counts as changed when it is given explicitly.
  changed_ = true;
  return {};
}

Flag& FlagSet::Add(std::unique_ptr<Flag> flag) {
  // The set holds pointers, so the returned reference stays valid when the vector grows. Names are
  // not checked for duplicates here.
  flags_.push_back(std::move(flag));
  return *flags_.back();
}

Flag& FlagSet::String(std::string* target, std::string name, char shorthand, std::string default_value,
                      std::string usage) {
  auto& flag = Add(std::make_unique<Flag>(std::move(name), shorthand, std::move(usage), target));
  // Must read the default before the next statement moves it into the variable.
  if (!default_value.empty()) flag.default_text_ = korvel::Quote(default_value);
  *target = std::move(default_value);
  return flag;
}

Flag& FlagSet::Bool(bool* target, std::string name, char shorthand, bool default_value, std::string usage) {
  auto& flag = Add(std::make_unique<Flag>(std::move(name), shorthand, std::move(usage), target));
  // False is the zero value and leaves the help text empty.
  if (default_value) flag.default_text_ = "true";
  *target = default_value;
  return flag;
}

Flag& FlagSet::Int64(std::int64_t* target, std::string name, char shorthand, std::int64_t default_value,
                     std::string usage) {
  auto& flag = Add(std::make_unique<Flag>(std::move(name), shorthand, std::move(usage), target));
  if (default_value != 0) flag.default_text_ = std::to_string(default_value);
  *target = default_value;
  return flag;
}

// The type is written as cmdtree::Duration because inside FlagSet the plain name means this
// method.
Flag& FlagSet::Duration(cmdtree::Duration* target, std::string name, char shorthand, cmdtree::Duration default_value,
                        std::string usage) {
  auto& flag = Add(std::make_unique<Flag>(std::move(name), shorthand, std::move(usage), target));
  if (default_value != cmdtree::Duration::zero()) flag.default_text_ = FormatDuration(default_value);
  *target = default_value;
  return flag;
}

Flag& FlagSet::StringArray(std::vector<std::string>* target, std::string name, char shorthand,
                           std::vector<std::string> default_value, std::string usage) {
  auto& flag = Add(std::make_unique<Flag>(std::move(name), shorthand, std::move(usage), target));
  // Two defaults a and b show as "[a,b]". As with String, the text is built before the values are
  // moved away.
  if (!default_value.empty()) flag.default_text_ = fmt::format("[{}]", fmt::join(default_value, ","));
  *target = std::move(default_value);
  return flag;
}

Flag* FlagSet::Lookup(std::string_view name) const {
  // Searches in order of registration, so the first of two flags with the same name wins.
  for (const auto& flag : flags_) {
    if (flag->Name() == name) return flag.get();
  }
  return nullptr;
}

Flag* FlagSet::LookupShorthand(char shorthand) const {
  // Flags without a shorthand hold 0, so looking up 0 finds the first of those instead of nothing.
  for (const auto& flag : flags_) {
    if (flag->Shorthand() == shorthand) return flag.get();
  }
  return nullptr;
}

bool FlagSet::Changed(std::string_view name) const {
  Flag* flag = Lookup(name);
  // An unknown name gives false, just like a known flag that was not set.
  return flag != nullptr && flag->Changed();
}

}  // namespace cmdtree
