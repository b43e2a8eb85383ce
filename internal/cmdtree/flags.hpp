#pragma once
// Flags of one command, each bound to a variable that the command's options
// record owns. A flag remembers whether the command line set it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "internal/cmdtree/duration.hpp"
#include "sdk/error.hpp"

namespace cmdtree {

enum class FlagKind { String, Bool, Int64, Duration, StringArray };

class Flag {
 public:
  using Target = std::variant<std::string*, bool*, std::int64_t*, Duration*, std::vector<std::string>*>;

  Flag(std::string name, char shorthand, std::string usage, Target target);

  const std::string& Name() const { return name_; }
  char Shorthand() const { return shorthand_; }
  const std::string& Usage() const { return usage_; }
  FlagKind Kind() const { return static_cast<FlagKind>(target_.index()); }
  // Whether the command line gave the flag.
  bool Changed() const { return changed_; }
  bool Required() const { return required_; }
  // "string", "int", "duration", "stringArray"; empty for a bool.
  std::string_view TypeName() const;
  // The default as the help shows it; empty when the default is the zero value.
  const std::string& DefaultText() const { return default_text_; }
  // Fixed values offered by shell completion (as for --output).
  const std::vector<std::string>& Completions() const { return completions_; }

  // The bound variable, holding the flag's current value.
  const Target& Value() const { return target_; }

  // Parses the text into the bound variable; a repeatable flag appends.
  korvel::Result<void> Set(std::string_view value);

  Flag& MarkRequired() {
    required_ = true;
    return *this;
  }
  Flag& WithCompletions(std::vector<std::string> values) {
    completions_ = std::move(values);
    return *this;
  }

 private:
  friend class FlagSet;
  std::string name_;
  char shorthand_;
  std::string usage_;
  Target target_;
  std::string default_text_;
  std::vector<std::string> completions_;
  bool changed_ = false;
  bool required_ = false;
  bool array_reset_ = false;
};

class FlagSet {
 public:
  Flag& String(std::string* target, std::string name, char shorthand, std::string default_value, std::string usage);
  Flag& Bool(bool* target, std::string name, char shorthand, bool default_value, std::string usage);
  Flag& Int64(std::int64_t* target, std::string name, char shorthand, std::int64_t default_value, std::string usage);
  Flag& Duration(cmdtree::Duration* target, std::string name, char shorthand, cmdtree::Duration default_value,
                 std::string usage);
  // Every occurrence appends its value whole (no splitting at commas).
  Flag& StringArray(std::vector<std::string>* target, std::string name, char shorthand,
                    std::vector<std::string> default_value, std::string usage);

  Flag* Lookup(std::string_view name) const;
  Flag* LookupShorthand(char shorthand) const;
  bool Changed(std::string_view name) const;
  bool Empty() const { return flags_.empty(); }
  const std::vector<std::unique_ptr<Flag>>& All() const { return flags_; }

 private:
  Flag& Add(std::unique_ptr<Flag> flag);
  std::vector<std::unique_ptr<Flag>> flags_;
};

}  // namespace cmdtree
