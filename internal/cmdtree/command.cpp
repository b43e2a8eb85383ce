/*
 * Runs a command line against a tree of commands: Execute lets Find pick the command, ParseFlags
 * sort the remaining words into flags and positionals, and then calls the handler once the checks
 * pass. Each command owns its children and points back to its parent, and lookups of flags, output
 * and context climb that chain. Execute belongs on the root, since Context reads what the root has
 * stored. The built-in commands must be added before Find and the built-in flags before
 * ParseFlags, or neither would be recognised. Help text is built from the same tree and flag
 * lookups.
 */
#include "internal/cmdtree/command.hpp"

#include <algorithm>
#include <iostream>

#include <fmt/format.h>

#include "sdk/text.hpp"

namespace cmdtree {
namespace {

// Recognised by Execute as the very first argument, before any flag is parsed.
constexpr std::string_view kCompleteCommand = "__complete";

// Lets the help builders add their own blank lines between sections, whatever line ends the text
// came with. Text made up of nothing but these four characters becomes empty.
std::string TrimTrailingSpace(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

// Lines of "  -x, --name type   usage (default ...)", sorted by name, the usage
// column aligned and continuation lines of a usage indented to it.
std::string FlagUsages(std::vector<Flag*> flags) {
  // The vector is a copy, so sorting it leaves the caller's order alone.
  std::sort(flags.begin(), flags.end(), [](const Flag* a, const Flag* b) { return a->Name() < b->Name(); });
  std::vector<std::string> prefixes;
  std::size_t width = 0;
  for (const Flag* flag : flags) {
    // Without a shorthand, six spaces stand in for "  -x, ", so that the long names line up.
    std::string prefix = flag->Shorthand() != 0 ? fmt::format("  -{}, --{}", flag->Shorthand(), flag->Name())
                                                : fmt::format("      --{}", flag->Name());
    if (!flag->TypeName().empty()) prefix.append(" ").append(flag->TypeName());
    width = std::max(width, prefix.size());
    prefixes.push_back(std::move(prefix));
  }
  // Continuation lines start where the usage column does: the widest prefix plus a gap of three.
  // With a width of 20 that is 23 spaces, and a prefix of 12 characters is padded with 11 to reach
  // the same column.
  std::string indent = "\n" + std::string(width + 3, ' ');
  std::string out;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    std::string usage = flags[i]->Usage();
    // Added before the newlines are handled, so a default text of several lines is indented as
    // well.
    if (!flags[i]->DefaultText().empty()) usage.append(" (default ").append(flags[i]->DefaultText()).append(")");
    std::string aligned;
    for (char c : usage) {
      if (c == '\n') aligned.append(indent);
      else aligned.push_back(c);
    }
    out.append(prefixes[i]).append(width - prefixes[i].size() + 3, ' ').append(aligned).append("\n");
  }
  return out;
}

// Decides whether a command is listed in its parent's help. Hidden wins over everything below it,
// and a command without a handler counts if some descendant is available, so a group of hidden
// commands disappears too.
bool IsAvailable(const Command& command) {
  if (command.Hidden) return false;
  if (command.Runnable()) return true;
  return std::any_of(command.Commands().begin(), command.Commands().end(),
                     [](const auto& child) { return IsAvailable(*child); });
}

}  // namespace

// Find stops at the first word that names no child, so a mistyped subcommand arrives here as a
// positional; hence the wording "unknown command". With `completion bash foo`, the word reported
// is foo.
ArgsCheck NoArgs() {
  return [](const Command& command, const Args& args) -> korvel::Result<void> {
    if (!args.empty()) {
      return korvel::Fail(
          fmt::format("unknown command {} for {}", korvel::Quote(args[0]), korvel::Quote(command.CommandPath())));
    }
    return {};
  };
}

// Has the same effect as leaving CheckArgs empty, which Execute skips, but states the choice
// openly.
ArgsCheck ArbitraryArgs() {
  return [](const Command&, const Args&) -> korvel::Result<void> { return {}; };
}

// The count is captured by value because the check runs after this function has returned.
ArgsCheck ExactArgs(int count) {
  return [count](const Command&, const Args& args) -> korvel::Result<void> {
    if (static_cast<int>(args.size()) != count) {
      return korvel::Fail(fmt::format("accepts {} arg(s), received {}", count, args.size()));
    }
    return {};
  };
}

ArgsCheck MaximumNArgs(int count) {
  return [count](const Command&, const Args& args) -> korvel::Result<void> {
    // The cast keeps the comparison signed; compared as unsigned, a negative limit would become a
    // huge one and let everything through.
    if (static_cast<int>(args.size()) > count) {
      return korvel::Fail(fmt::format("accepts at most {} arg(s), received {}", count, args.size()));
    }
    return {};
  };
}

// The first word of Use: "help [command]" gives "help". With no space or tab the search yields
// npos and substr returns the whole text.
std::string Command::Name() const {
  std::size_t end = Use.find_first_of(" \t");
  return Use.substr(0, end);
}

// A command that was not added to a parent is its own root.
Command& Command::Root() {
  Command* command = this;
  while (command->parent_ != nullptr) command = command->parent_;
  return *command;
}

const Command& Command::Root() const {
  const Command* command = this;
  while (command->parent_ != nullptr) command = command->parent_;
  return *command;
}

// Recurses to the root first, so the names come out from the outside in, as in "korvel webhooks
// verify".
std::string Command::CommandPath() const {
  if (parent_ == nullptr) return Name();
  return parent_->CommandPath() + " " + Name();
}

// Puts the whole of Use, argument placeholders included, after the parent's path. A Use that
// already places "[flags]" itself is not given a second one.
std::string Command::UseLine() const {
  std::string line = parent_ == nullptr ? Use : parent_->CommandPath() + " " + Use;
  if (!AvailableFlags().empty() && line.find("[flags]") == std::string::npos) line.append(" [flags]");
  return line;
}

// Takes ownership of the child, which must not be null. The returned reference stays valid when
// more children are added, since the vector moves the pointers and not the commands.
Command& Command::AddCommand(std::unique_ptr<Command> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

// Two passes, so that a name beats an alias whatever the order: if the first child has the alias
// "ls" and a later one is named "ls", the later one is found. Returns null when nothing matches.
Command* Command::FindChild(std::string_view word) const {
  for (const auto& child : children_) {
    if (child->Name() == word) return child.get();
  }
  for (const auto& child : children_) {
    if (std::find(child->Aliases.begin(), child->Aliases.end(), word) != child->Aliases.end()) return child.get();
  }
  return nullptr;
}

// Searches the command's own flags, then the persistent flags from this command up to the root.
// The nearest definition wins, so a command can redefine a flag of its ancestors.
Flag* Command::LookupFlag(std::string_view name) const {
  if (Flag* flag = flags_.Lookup(name)) return flag;
  for (const Command* command = this; command != nullptr; command = command->parent_) {
    if (Flag* flag = command->persistent_flags_.Lookup(name)) return flag;
  }
  return nullptr;
}

// Follows the same order as LookupFlag, so a letter resolves to the nearest command that defines
// it.
Flag* Command::LookupShorthand(char shorthand) const {
  if (Flag* flag = flags_.LookupShorthand(shorthand)) return flag;
  for (const Command* command = this; command != nullptr; command = command->parent_) {
    if (Flag* flag = command->persistent_flags_.LookupShorthand(shorthand)) return flag;
  }
  return nullptr;
}

// Collects flags in LookupFlag's order and keeps the first of each name, so help and the required
// check see the same flag that parsing would set. The pointers still belong to the flag sets.
std::vector<Flag*> Command::AvailableFlags() const {
  std::vector<Flag*> flags;
  auto add = [&flags](const FlagSet& set) {
    for (const auto& flag : set.All()) {
      bool shadowed =
          std::any_of(flags.begin(), flags.end(), [&](const Flag* seen) { return seen->Name() == flag->Name(); });
      if (!shadowed) flags.push_back(flag.get());
    }
  };
  add(flags_);
  for (const Command* command = this; command != nullptr; command = command->parent_) add(command->persistent_flags_);
  return flags;
}

// The root's stream serves the whole tree; without one, output goes to std::cout.
std::ostream& Command::Out() const {
  const Command& root = Root();
  return root.out_ != nullptr ? *root.out_ : std::cout;
}

const korvel::Context& Command::Context() const { return Root().context_; }

// Can be called repeatedly, as Execute, UsageString and the help command do: the lookup skips a
// flag that exists. One defined by the application, here or as a persistent flag above, is kept.
// The letter is claimed if it is free; otherwise 0 registers the flag without a shorthand.
void Command::EnsureDefaultFlags() {
  if (LookupFlag("help") == nullptr) {
    std::string name = Name();
    flags_.Bool(&help_requested_, "help", LookupShorthand('h') == nullptr ? 'h' : 0, false,
                "help for " + (name.empty() ? std::string("this command") : name));
  }
  // Only a root that has a Version text gets this flag.
  if (parent_ == nullptr && !Version.empty() && LookupFlag("version") == nullptr) {
    flags_.Bool(&version_requested_, "version", LookupShorthand('v') == nullptr ? 'v' : 0, false,
                "version for " + Name());
  }
}

// Not const, because it first registers the default flags so that --help shows up in its own
// listing.
std::string Command::UsageString() {
  EnsureDefaultFlags();
  std::vector<const Command*> listed;
  // The least width of the name column; a longer name widens it. At 11, a name of six letters is
  // followed by five spaces of padding and one separator.
  std::size_t name_width = 11;
  for (const auto& child : children_) {
    if (!IsAvailable(*child)) continue;
    listed.push_back(child.get());
    name_width = std::max(name_width, child->Name().size());
  }
  std::sort(listed.begin(), listed.end(), [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
  // Each row begins with a newline, so the result fits straight after a heading, and an empty
  // result tells the caller to leave the heading out.
  auto rows = [&](std::string_view group_id) {
    std::string out;
    for (const Command* child : listed) {
      if (child->GroupID != group_id) continue;
      std::string name = child->Name();
      out.append("\n  ").append(name).append(name_width - name.size(), ' ').append(" ").append(child->Short);
    }
    return out;
  };

  std::string out = "Usage:";
  if (Runnable()) out.append("\n  ").append(UseLine());
  if (!listed.empty()) out.append("\n  ").append(CommandPath()).append(" [command]");
  if (!Aliases.empty())
    out.append("\n\nAliases:\n  ").append(Name()).append(", ").append(fmt::format("{}", fmt::join(Aliases, ", ")));
  if (!Example.empty()) out.append("\n\nExamples:\n").append(Example);
  // To be listed, a child needs an empty GroupID or one that matches a registered group, since
  // rows compares the ids exactly.
  if (!listed.empty()) {
    if (groups_.empty()) {
      out.append("\n\nAvailable Commands:").append(rows(""));
    } else {
      for (const Group& group : groups_) {
        std::string group_rows = rows(group.id);
        if (!group_rows.empty()) out.append("\n\n").append(group.title).append(group_rows);
      }
      std::string ungrouped = rows("");
      if (!ungrouped.empty()) out.append("\n\nAdditional Commands:").append(ungrouped);
    }
  }
  std::vector<Flag*> local;
  std::vector<Flag*> inherited;
  for (Flag* flag : AvailableFlags()) {
    // Compares the flag objects, not just their names, to tell whether this command defines the
    // flag or takes it from an ancestor.
    bool own = flags_.Lookup(flag->Name()) == flag || persistent_flags_.Lookup(flag->Name()) == flag;
    (own ? local : inherited).push_back(flag);
  }
  if (!local.empty()) out.append("\n\nFlags:\n").append(TrimTrailingSpace(FlagUsages(local)));
  if (!inherited.empty()) out.append("\n\nGlobal Flags:\n").append(TrimTrailingSpace(FlagUsages(inherited)));
  if (!listed.empty()) {
    out.append(fmt::format("\n\nUse \"{} [command] --help\" for more information about a command.", CommandPath()));
  }
  out.append("\n");
  return out;
}

// Falls back from Long to Short. The footer comes from the root but is given this command, so it
// can vary its text by command.
std::string Command::HelpString() {
  std::string out;
  std::string text = TrimTrailingSpace(Long.empty() ? Short : Long);
  if (!text.empty()) out.append(text).append("\n\n");
  if (Runnable() || !children_.empty()) out.append(UsageString());
  const Command& root = Root();
  if (root.footer_) {
    std::string footer = root.footer_(*this);
    if (!footer.empty()) out.append("\n\n").append(footer).append("\n");
  }
  return out;
}

// A Help hook on this command replaces the built-in text entirely; ancestors are not searched for
// one.
void Command::PrintHelp() {
  if (Help) {
    Help(*this);
    return;
  }
  Out() << HelpString();
}

// Walks down the tree word by word and marks the words it used, so that Execute can remove exactly
// those, even with flags between them. Flags are looked up on the command reached so far: in
// `webhooks --secret abc verify`, webhooks does not know --secret, so abc is tried as a command
// and ends the walk there.
Command& Command::Find(const Args& arguments, std::vector<bool>& is_command_word) {
  is_command_word.assign(arguments.size(), false);
  Command* command = this;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word == "--") break;
    if (word.size() > 1 && word[0] == '-') {
      // Skip the value of a flag given as "--name value" or "-x value" so that
      // the value is never taken for a command word.
      Flag* flag = nullptr;
      if (word[1] == '-') {
        if (word.find('=') == std::string::npos) flag = command->LookupFlag(std::string_view(word).substr(2));
      } else if (word.size() == 2) {
        flag = command->LookupShorthand(word[1]);
      }
      // A boolean flag takes no separate value, so the word after it may still be a command. Forms
      // such as "--name=value" and "-xvalue" carry their value with them and leave the flag null
      // here.
      if (flag != nullptr && flag->Kind() != FlagKind::Bool) ++i;
      continue;
    }
    Command* child = command->FindChild(word);
    // The first plain word that names no child ends the search; later words stay arguments even if
    // they match a command.
    if (child == nullptr) break;
    command = child;
    is_command_word[i] = true;
  }
  return *command;
}

// Flags and positionals may be mixed in any order. An error returns at once, and flags set before
// it keep their new values.
korvel::Result<void> Command::ParseFlags(const Args& tokens, Args& positionals) {
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    if (token == "--") {
      // Everything after "--" is positional, even words that begin with a dash; the marker itself
      // is dropped.
      positionals.insert(positionals.end(), tokens.begin() + static_cast<std::ptrdiff_t>(i) + 1, tokens.end());
      return {};
    }
    // A lone "-" and an empty word are positionals, not flags.
    if (token.size() < 2 || token[0] != '-') {
      positionals.push_back(token);
      continue;
    }
    if (token[1] == '-') {
      std::string_view body = std::string_view(token).substr(2);
      if (body.empty() || body[0] == '-' || body[0] == '=') {
        return korvel::Fail(fmt::format("bad flag syntax: {}", token));
      }
      // Splits at the first equals sign: "--a=b=c" sets a to "b=c", and "--a=" sets it to an empty
      // value. Without one, the name is the whole body.
      std::size_t equals = body.find('=');
      std::string_view name = body.substr(0, equals);
      Flag* flag = LookupFlag(name);
      if (flag == nullptr) return korvel::Fail(fmt::format("unknown flag: --{}", name));
      korvel::Result<void> set;
      if (equals != std::string_view::npos) {
        set = flag->Set(body.substr(equals + 1));
      } else if (flag->Kind() == FlagKind::Bool) {
        set = flag->Set("true");
      } else if (i + 1 < tokens.size()) {
        // Takes the next word whatever it looks like, even one that begins with a dash, and moves
        // past it.
        set = flag->Set(tokens[++i]);
      } else {
        return korvel::Fail(fmt::format("flag needs an argument: --{}", name));
      }
      KORVEL_TRY(set);
      continue;
    }
    std::string_view shorthands = std::string_view(token).substr(1);
    // Boolean letters can be grouped, and the first letter that takes a value uses up the rest. If
    // a is boolean and n is not, "-an5" sets a to true and n to "5"; "-n=5" gives the same value.
    for (std::size_t j = 0; j < shorthands.size(); ++j) {
      char letter = shorthands[j];
      Flag* flag = LookupShorthand(letter);
      if (flag == nullptr) {
        return korvel::Fail(fmt::format("unknown shorthand flag: '{}' in {}", letter, token));
      }
      korvel::Result<void> set;
      bool consumed_rest = true;
      if (j + 1 < shorthands.size() && shorthands[j + 1] == '=') {
        set = flag->Set(shorthands.substr(j + 2));
      } else if (flag->Kind() == FlagKind::Bool) {
        set = flag->Set("true");
        consumed_rest = false;
      } else if (j + 1 < shorthands.size()) {
        set = flag->Set(shorthands.substr(j + 1));
      } else if (i + 1 < tokens.size()) {
        set = flag->Set(tokens[++i]);
      } else {
        return korvel::Fail(fmt::format("flag needs an argument: '{}' in {}", letter, token));
      }
      KORVEL_TRY(set);
      if (consumed_rest) break;
    }
  }
  return {};
}

// Does nothing for a program without subcommands. The FindChild tests keep an application's own
// help or completion command and stop a second Execute from adding duplicates.
void Command::EnsureDefaultCommands() {
  if (children_.empty()) return;
  std::string program = Name();
  if (FindChild("help") == nullptr) {
    auto help = std::make_unique<Command>();
    help->Use = "help [command]";
    help->Short = "Help about any command";
    help->Long = fmt::format(
        "Help provides help for any command in the application.\nSimply type {} help [path to command] for full "
        "details.",
        program);
    help->RunE = [](Command& self, const Args& words) -> korvel::Result<void> {
      // Only command words count here; the first one that names nothing ends the path.
      Command* target = &self.Root();
      for (const std::string& word : words) {
        Command* child = target->FindChild(word);
        if (child == nullptr) break;
        target = child;
      }
      // Execute prepared the help command itself, not its target, and a Help hook need not go
      // through UsageString, which would add the flags.
      target->EnsureDefaultFlags();
      target->PrintHelp();
      return {};
    };
    AddCommand(std::move(help));
  }
  if (FindChild("completion") == nullptr) {
    auto completion = std::make_unique<Command>();
    completion->Use = "completion";
    completion->Short = "Generate the autocompletion script for the specified shell";
    completion->Long = fmt::format(
        "Generate the autocompletion script for {} for the specified shell.\nSee each sub-command's help for details "
        "on how to use the generated script.",
        program);
    completion->CheckArgs = NoArgs();
    struct Shell {
      std::string_view name;
      std::string (*script)(const Command&);
      std::string_view how_to_load;
    };
    // The loading texts are format templates: {0} becomes the program name, and doubled braces
    // print as single ones, so "${{fpath[1]}}" comes out as "${fpath[1]}".
    const Shell shells[] = {
        {"bash", BashCompletion,
         "To load completions in your current shell session:\n\n\tsource <({0} completion bash)\n\nTo load "
         "completions for every new session, write the script to a file that your shell\nreads at start, for "
         "example:\n\n\t{0} completion bash > ~/.local/share/bash-completion/completions/{0}\n"},
        {"zsh", ZshCompletion,
         "Completion must be enabled in your environment (autoload -U compinit; compinit).\n\nTo load completions "
         "in your current shell session:\n\n\tsource <({0} completion zsh)\n\nTo load completions for every new "
         "session, write the script as _{0} into a folder\nof your fpath, for example:\n\n\t{0} completion zsh > "
         "\"${{fpath[1]}}/_{0}\"\n"},
        {"fish", FishCompletion,
         "To load completions in your current shell session:\n\n\t{0} completion fish | source\n\nTo load "
         "completions for every new session:\n\n\t{0} completion fish > ~/.config/fish/completions/{0}.fish\n"},
    };
    for (const Shell& shell : shells) {
      auto command = std::make_unique<Command>();
      command->Use = std::string(shell.name);
      command->Short = fmt::format("Generate the autocompletion script for {}", shell.name);
      command->Long = fmt::format("Generate the autocompletion script for the {} shell.\n\n", shell.name) +
                      fmt::format(fmt::runtime(shell.how_to_load), program);
      command->CheckArgs = NoArgs();
      // Copies the function pointer, because the shells array is gone by the time the handler
      // runs. The script is built at that moment, from the tree as it then stands.
      command->RunE = [script = shell.script](Command& self, const Args&) -> korvel::Result<void> {
        self.Out() << script(self.Root());
        return {};
      };
      completion->AddCommand(std::move(command));
    }
    AddCommand(std::move(completion));
  }
}

// Help and version requests return before any check, so --help works without the required flags.
// Errors are returned to the caller and not printed here.
korvel::Result<void> Command::Execute(korvel::Context context, const Args& arguments) {
  context_ = std::move(context);
  if (!arguments.empty() && arguments[0] == kCompleteCommand) {
    // The entry the completion scripts call: never runs a handler.
    EnsureDefaultCommands();
    Out() << Complete(Args(arguments.begin() + 1, arguments.end()));
    return {};
  }
  EnsureDefaultCommands();
  std::vector<bool> is_command_word;
  Command& command = Find(arguments, is_command_word);
  command.EnsureDefaultFlags();
  Args tokens;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // Drops the words that chose the command: `webhooks verify --signature s` leaves "--signature"
    // and "s" to parse.
    if (!is_command_word[i]) tokens.push_back(arguments[i]);
  }
  Args positionals;
  KORVEL_TRY(command.ParseFlags(tokens, positionals));
  if (command.help_requested_) {
    command.PrintHelp();
    return {};
  }
  if (command.version_requested_) {
    command.Out() << command.Name() << " version " << command.Version << "\n";
    return {};
  }
  // A command that just groups others shows its help, and that counts as success.
  if (!command.Runnable()) {
    command.PrintHelp();
    return {};
  }
  if (command.CheckArgs) {
    KORVEL_TRY(command.CheckArgs(command, positionals));
  }
  // Only the nearest hook runs: one on a subcommand replaces its ancestors' hooks. It is given the
  // chosen command, not the one that defines it, and an error from it stops the run before the
  // handler.
  for (Command* walker = &command; walker != nullptr; walker = walker->parent_) {
    if (walker->PersistentPreRunE) {
      KORVEL_TRY(walker->PersistentPreRunE(command, positionals));
      break;
    }
  }
  std::vector<std::string> missing;
  for (Flag* flag : command.AvailableFlags()) {
    // Tests whether the flag was set, so a default value does not satisfy it. All missing names
    // are gathered and sorted into one stable message, such as: required flag(s) "signature",
    // "timestamp" not set.
    if (flag->Required() && !flag->Changed()) missing.push_back(flag->Name());
  }
  if (!missing.empty()) {
    std::sort(missing.begin(), missing.end());
    return korvel::Fail(fmt::format("required flag(s) \"{}\" not set", fmt::join(missing, "\", \"")));
  }
  return command.RunE(command, positionals);
}

}  // namespace cmdtree
