#pragma once
// The command-tree engine: nested commands with aliases, local and persistent
// flags, argument checks, help groups, annotations, generated help, and the
// engine's own `help`, `completion` and completion-entry commands.
//
// The engine prints no errors: Execute returns them. A command that is not
// runnable (a group, or the root), run without a further word or with a word
// that names no command, prints its help and succeeds.

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cmdtree/flags.hpp"
#include "sdk/context.hpp"
#include "sdk/error.hpp"

namespace cmdtree {

class Command;

using Args = std::vector<std::string>;
using ArgsCheck = std::function<korvel::Result<void>(const Command&, const Args&)>;
using RunFunc = std::function<korvel::Result<void>(Command&, const Args&)>;
using HelpFunc = std::function<void(Command&)>;
using FooterFunc = std::function<std::string(const Command&)>;

// Argument checks with the engine's texts.
ArgsCheck NoArgs();
ArgsCheck ArbitraryArgs();
ArgsCheck ExactArgs(int count);
ArgsCheck MaximumNArgs(int count);

struct Group {
  std::string id;
  std::string title;
};

class Command {
 public:
  // Usage pattern; its first word is the command's name ("extract <input>").
  std::string Use;
  std::string Short;
  std::string Long;
  std::string Example;
  std::vector<std::string> Aliases;
  std::string GroupID;
  std::map<std::string, std::string> Annotations;
  // Set on the root: offers --version (-v) and prints "<name> version <Version>".
  std::string Version;
  bool Hidden = false;
  ArgsCheck CheckArgs;
  RunFunc RunE;
  // Runs before the handler; the nearest one on the way up from the command applies.
  RunFunc PersistentPreRunE;
  // Replaces the help page of this command (not of its children).
  HelpFunc Help;

  Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  std::string Name() const;
  bool Runnable() const { return static_cast<bool>(RunE); }
  Command* Parent() const { return parent_; }
  Command& Root();
  const Command& Root() const;
  // "korvel runs get".
  std::string CommandPath() const;
  std::string UseLine() const;

  Command& AddCommand(std::unique_ptr<Command> child);
  const std::vector<std::unique_ptr<Command>>& Commands() const { return children_; }
  // A child by name or alias.
  Command* FindChild(std::string_view word) const;
  void AddGroup(std::string id, std::string title) { groups_.push_back({std::move(id), std::move(title)}); }
  const std::vector<Group>& Groups() const { return groups_; }

  // Flags of this command only.
  FlagSet& Flags() { return flags_; }
  // Flags of this command and every command below it.
  FlagSet& PersistentFlags() { return persistent_flags_; }
  const FlagSet& Flags() const { return flags_; }
  const FlagSet& PersistentFlags() const { return persistent_flags_; }
  // A flag that this command accepts: its own, then inherited ones.
  Flag* LookupFlag(std::string_view name) const;
  Flag* LookupShorthand(char shorthand) const;
  // Every flag this command accepts, own ones first, without duplicates.
  std::vector<Flag*> AvailableFlags() const;

  // Streams of the whole tree, set on the root.
  void SetOut(std::ostream* out) { out_ = out; }
  std::ostream& Out() const;
  // The context given to Execute.
  const korvel::Context& Context() const;

  // The text appended to every help page but those with their own Help.
  void SetHelpFooter(FooterFunc footer) { footer_ = std::move(footer); }
  // Usage line, aliases, examples, commands by group, flags; ends with a newline.
  std::string UsageString();
  // The help page: the long text (else the summary), the usage when the command
  // is runnable or has children, and the footer.
  std::string HelpString();
  void PrintHelp();

  // Keeps a value alive as long as the tree (the documents handlers close over).
  void Retain(std::shared_ptr<const void> value) { retained_.push_back(std::move(value)); }

  // Parses the arguments (without the program name) and runs the command they name.
  korvel::Result<void> Execute(korvel::Context context, const Args& arguments);

  // Completion candidates for the words after the program name, the last one
  // being completed: "word\tdescription" lines and a last line ":0" (files may
  // be offered when nothing matches) or ":1" (offer no files).
  std::string Complete(const Args& words);

 private:
  void EnsureDefaultFlags();
  void EnsureDefaultCommands();
  korvel::Result<void> ParseFlags(const Args& tokens, Args& positionals);
  // The command the words name, and which words named it.
  Command& Find(const Args& arguments, std::vector<bool>& is_command_word);

  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
  std::vector<Group> groups_;
  FlagSet flags_;
  FlagSet persistent_flags_;
  bool help_requested_ = false;
  bool version_requested_ = false;
  std::ostream* out_ = nullptr;
  korvel::Context context_ = korvel::Context::Background();
  FooterFunc footer_;
  std::vector<std::shared_ptr<const void>> retained_;
};

// The shell scripts that load completion for the root's program.
std::string BashCompletion(const Command& root);
std::string ZshCompletion(const Command& root);
std::string FishCompletion(const Command& root);

}  // namespace cmdtree
