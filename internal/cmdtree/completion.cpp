// Shell completion: the candidates the completion entry prints, and the
// scripts that call it. The entry only reads the tree: no handler, pre-run
// step, setting or network is involved.

#include <algorithm>

#include <fmt/format.h>

#include "internal/cmdtree/command.hpp"

namespace cmdtree {
namespace {

// substr clamps to the text's length, so a text shorter than the prefix compares unequal, and an
// empty prefix matches everything.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Keeps a description on one output line: the scripts read each line as a candidate, so a newline
// in the text would add a false one.
std::string FirstLine(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

// A hidden command hides its whole subtree. A group that cannot run itself is listed as long as
// something visible below it can run.
bool ListedForCompletion(const Command& command) {
  if (command.Hidden) return false;
  if (command.Runnable()) return true;
  return std::any_of(command.Commands().begin(), command.Commands().end(),
                     [](const auto& child) { return ListedForCompletion(*child); });
}

// A shell function name made of the program's letters, digits and underscores.
std::string FunctionName(const Command& root) {
  std::string name;
  for (char c : root.Name()) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    name.push_back(keep ? c : '_');
  }
  return name;
}

}  // namespace

// Works in two passes: the loop walks every word but the last to learn which command applies and
// whether a flag value is due, then one branch offers candidates for the last word.
std::string Command::Complete(const Args& arguments) {
  // With no words, a single empty one stands in, so back() is valid and completion starts at the
  // first word.
  Args words = arguments.empty() ? Args{""} : arguments;
  const std::string& current = words.back();
  Command* command = this;
  Flag* awaiting_value = nullptr;
  bool after_separator = false;
  bool help_words = false;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const std::string& word = words[i];
    // The value of a flag is swallowed whatever it looks like, so "--" or a command's name in this
    // place neither ends the flags nor moves the walk.
    if (awaiting_value != nullptr) {
      awaiting_value = nullptr;
      continue;
    }
    if (after_separator) continue;
    if (word == "--") {
      after_separator = true;
      continue;
    }
    if (word.size() > 1 && word[0] == '-') {
      Flag* flag = nullptr;
      if (word[1] == '-') {
        // "--output=json" already carries its value, so only the form without "=" can make the
        // next word a value.
        if (word.find('=') == std::string::npos) flag = command->LookupFlag(std::string_view(word).substr(2));
      } else {
        // In a cluster of letters the last one decides: after "-vo" the next word is a value when
        // o takes one.
        flag = command->LookupShorthand(word.back());
      }
      if (flag != nullptr && flag->Kind() != FlagKind::Bool) awaiting_value = flag;
      continue;
    }
    Command* child = command->FindChild(word);
    if (child == nullptr) continue;
    // The walk stays at the root after "help", so the words behind it go through the real tree:
    // "help runs" followed by an empty word offers the children of runs.
    if (!help_words && command->parent_ == nullptr && child->Name() == "help") {
      help_words = true;
      continue;
    }
    command = child;
  }
  command->EnsureDefaultFlags();

  std::string out;
  // Starts at "no files"; the branches below lower it to 0 where a file could be meant.
  int directive = 1;
  auto offer = [&out](std::string_view candidate, std::string_view description) {
    out.append(candidate);
    if (!description.empty()) out.append("\t").append(FirstLine(description));
    out.append("\n");
  };
  if (awaiting_value != nullptr) {
    // A flag with fixed values offers no files even when none of them matches the typed text.
    if (awaiting_value->Completions().empty()) directive = 0;
    for (const std::string& value : awaiting_value->Completions()) {
      if (StartsWith(value, current)) offer(value, "");
    }
  } else if (!after_separator && StartsWith(current, "--") && current.find('=') != std::string::npos) {
    // For "--output=js" the "=" is at 8, so 6 characters after the dashes give "output".
    std::string_view name = std::string_view(current).substr(2, current.find('=') - 2);
    Flag* flag = command->LookupFlag(name);
    if (flag == nullptr || flag->Completions().empty()) directive = 0;
    if (flag != nullptr) {
      for (const std::string& value : flag->Completions()) {
        // The candidate repeats the flag's name because it stands for the whole typed word, not
        // just the part after "=".
        std::string candidate = fmt::format("--{}={}", name, value);
        if (StartsWith(candidate, current)) offer(candidate, "");
      }
    }
  } else if (!after_separator && !help_words && StartsWith(current, "-")) {
    std::vector<Flag*> flags = command->AvailableFlags();
    std::sort(flags.begin(), flags.end(), [](const Flag* a, const Flag* b) { return a->Name() < b->Name(); });
    for (const Flag* flag : flags) {
      std::string candidate = "--" + flag->Name();
      if (StartsWith(candidate, current)) offer(candidate, flag->Usage());
    }
  } else if (!after_separator) {
    // Set before the prefix test: a group whose children all fail to match still offers no files.
    // Aliases are not offered.
    bool offered_words = false;
    for (const auto& child : command->Commands()) {
      if (!ListedForCompletion(*child)) continue;
      offered_words = true;
      if (StartsWith(child->Name(), current)) offer(child->Name(), child->Short);
    }
    // A command that takes positional words may be given a file.
    if (!offered_words || command->Runnable()) directive = help_words ? 1 : 0;
  } else {
    directive = 0;
  }
  // Written even when there are no candidates, since each script strips the last line as the
  // directive.
  out.append(fmt::format(":{}\n", directive));
  return out;
}

// The text is a format string, so doubled braces come out as single ones. Bash may hand over just
// the part after "=": for "--output=js" typed is 11 long and cur 2, so cut is 9 and
// "--output=json" is offered as "json".
std::string BashCompletion(const Command& root) {
  return fmt::format(R"(# bash completion for {0}
_{1}_complete() {{
    local line="${{COMP_LINE:0:COMP_POINT}}"
    local -a words
    read -r -a words <<< "$line"
    if [[ -z "$line" || "$line" == *[[:space:]] ]]; then words+=(""); fi
    local out
    out=$("${{words[0]}}" __complete "${{words[@]:1}}" 2>/dev/null) || return
    local -a lines
    mapfile -t lines <<< "$out"
    local directive="${{lines[-1]#:}}"
    unset 'lines[-1]'
    # bash splits "--output=json" at "="; keep only what replaces its current word.
    local typed="${{words[-1]}}" cur="${{COMP_WORDS[COMP_CWORD]}}"
    local cut=$(( ${{#typed}} - ${{#cur}} ))
    (( cut < 0 )) && cut=0
    COMPREPLY=()
    local candidate
    for candidate in "${{lines[@]}}"; do
        candidate="${{candidate%%$'\t'*}}"
        [[ -n "$candidate" ]] && COMPREPLY+=("${{candidate:cut}}")
    done
    if [[ ${{#COMPREPLY[@]}} -eq 0 && "$directive" == 1 ]]; then
        compopt +o default 2>/dev/null
    fi
    return 0
}}
complete -o default -F _{1}_complete {0}
)",
                     root.Name(), FunctionName(root));
}

// The quoted (@) slice keeps an empty last word, which the entry needs to see. Colons in names are
// escaped because _describe splits there. The closing test tells an autoloaded file, which must
// complete at once, from a sourced one, which only registers the function.
std::string ZshCompletion(const Command& root) {
  return fmt::format(R"(#compdef {0}
# zsh completion for {0}
_{1}() {{
  local out directive line name description
  local -a lines candidates
  out=$("${{words[1]}}" __complete "${{(@)words[2,CURRENT]}}" 2>/dev/null) || return 1
  lines=("${{(@f)out}}")
  directive="${{lines[-1]#:}}"
  lines=("${{(@)lines[1,-2]}}")
  for line in "${{lines[@]}}"; do
    [[ -z "$line" ]] && continue
    name="${{line%%$'\t'*}}"
    description=""
    [[ "$line" == *$'\t'* ]] && description="${{line#*$'\t'}}"
    # Only a described candidate takes the ":": an empty description makes
    # _describe list a bare "--" among the values.
    if [[ -n "$description" ]]; then
      candidates+=("${{name//:/\\:}}:${{description}}")
    else
      candidates+=("${{name//:/\\:}}")
    fi
  done
  if (( ${{#candidates}} )); then
    _describe -t values '{0}' candidates
  elif [[ "$directive" != 1 ]]; then
    _files
  fi
}}
if [[ "${{funcstack[1]}}" == "_{1}" ]]; then
  _{1} "$@"
else
  compdef _{1} {0}
fi
)",
                     root.Name(), FunctionName(root));
}

// Fish itself understands "word\tdescription" lines, so they pass through unchanged. The -f option
// turns its own file offers off, hence the explicit path completion when nothing matched and the
// directive allows files.
std::string FishCompletion(const Command& root) {
  return fmt::format(R"(# fish completion for {0}
function __{1}_complete
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l out (command $tokens[1] __complete $tokens[2..-1] "$current" 2>/dev/null)
    or return
    set -l directive (string replace -r '^:' '' -- $out[-1])
    set -e out[-1]
    if test (count $out) -eq 0
        test "$directive" != 1; and __fish_complete_path "$current"
        return
    end
    printf '%s\n' $out
end
complete -c {0} -f -a '(__{1}_complete)'
)",
                     root.Name(), FunctionName(root));
}

}  // namespace cmdtree
