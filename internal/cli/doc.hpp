#pragma once
// Command documents: every command, group and help topic is a declarative
// record; the tree of records is validated at start and built into commands.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/contract.hpp"
#include "internal/cmdtree/command.hpp"
#include "sdk/error.hpp"

namespace cli {

using OutputMode = std::string;
using WaitProfile = std::string;
using RunStatus = std::string;

inline const std::vector<std::string> validOutputModes = {"json", "markdown", "table", "pretty",
                                                          "id",   "binary",   "none"};
inline const std::vector<std::string> validWaitProfiles = {"short", "long", "n/a"};

struct Example {
  std::string Label;
  std::string Cmd;
  std::string Note;
};

struct OutputSpec {
  OutputMode TTY;
  OutputMode Pipe;
};

struct WaitSpec {
  WaitProfile Profile;
  bool DefaultsToWait = false;
};

struct CommandDoc {
  std::string Use;
  std::string Summary;
  std::vector<std::string> Aliases;
  std::string Group;
  std::vector<std::string> Triggers;
  std::string WhenToUse;
  std::string Details;
  std::vector<Example> Examples;
  std::vector<std::string> Gotchas;
  std::vector<std::string> SeeAlso;
  OutputSpec Output;
  std::optional<WaitSpec> Wait;
  std::vector<RunStatus> Failures;
  // What the handler prints, which the runner checks --output and --jq
  // against before it runs (contract.hpp); every command declares it.
  OutputContract Prints;
  cmdtree::ArgsCheck Args;
  cmdtree::RunFunc RunE;
  std::function<void(cmdtree::Command&)> Configure;
  std::function<std::string(const CommandDoc& root)> RenderBody;
  std::vector<CommandDoc> Subcommands;

  // The first word of Use.
  std::string Name() const;
  bool IsTopic() const { return static_cast<bool>(RenderBody); }
  bool IsCommand() const { return RunE && !RenderBody; }
  bool IsGroup() const { return !RunE && !RenderBody && !Subcommands.empty(); }
  bool IsLeaf() const { return (IsCommand() || IsTopic()) && Subcommands.empty(); }
};

// A help text written as a raw string literal that reads as it prints:
//
//   doc.Details = dedent(R"(
//       First line of the text,
//       and the second.
//
//       A paragraph of its own.
//   )");
//
// The line break after R"( and the last line (the indentation of )") are
// dropped, the indentation that the lines with text share is taken off every
// line, and lines holding only blanks become empty.
std::string dedent(std::string_view text);

// The indefinite article for a word: "an" before a, e, i, o or u (either case)
// as its first byte, else "a" (also for an empty word).
std::string articleFor(std::string_view word);
// The text with its first byte upper-cased when that is an ASCII lower-case letter.
std::string capitalize(std::string_view text);

struct Entry {
  const CommandDoc* Doc;
  std::string Path;  // "korvel.runs.get"
};

// The documents in pre-order, the given one first.
std::vector<Entry> Walk(const CommandDoc* doc);
inline std::vector<Entry> Walk(const CommandDoc& doc) { return Walk(&doc); }

// Every violation of the authoring rules; empty when the tree is sound.
std::vector<korvel::Error> Validate(const CommandDoc& root);
std::vector<korvel::Error> validateNode(const CommandDoc& doc, const std::string& path);
std::vector<korvel::Error> validateCommandLeaf(const CommandDoc& doc, const std::string& path);
std::vector<korvel::Error> validateTopic(const CommandDoc& doc, const std::string& path);
std::vector<korvel::Error> validateGroup(const CommandDoc& doc, const std::string& path);
std::vector<korvel::Error> validateSeeAlso(const CommandDoc& root);
std::vector<korvel::Error> validateTriggerUniqueness(const CommandDoc& root);

// Runs before every command's handler with the command, its arguments and
// its document's output contract; an error ends the command unrun.
using OutputCheck =
    std::function<korvel::Result<void>(const cmdtree::Command&, const cmdtree::Args&, const OutputContract&)>;

// The root command with the whole tree. A broken tree is a programming error:
// the violations go to standard error and the program stops with status 2.
std::unique_ptr<cmdtree::Command> Build(std::shared_ptr<const CommandDoc> root, OutputCheck check = nullptr);
// The violations as Build prints them.
std::string validationFailureText(const std::vector<korvel::Error>& errors);

std::string renderLong(const CommandDoc& doc, const CommandDoc& root);
std::string renderExamples(const CommandDoc& doc);
void applyAnnotations(cmdtree::Command& command, const CommandDoc& doc);
std::string groupIDForLabel(const std::string& label);
std::string groupTitleForID(const std::string& id);
std::vector<std::string> helpTopicNames(const cmdtree::Command& command);
std::string renderTopicFooter(const cmdtree::Command& command);
std::string topicFooter(const cmdtree::Command* command);

}  // namespace cli
