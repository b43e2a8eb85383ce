/*
 * Checks a tree of CommandDoc and turns it into the cmdtree commands that run. Build is the way
 * in: Validate walks the tree and gathers its errors, and only a tree without errors goes on to
 * build, which recurses from the root and fills each command's help text, argument check, handler
 * and annotations from its document. The footer functions work later, on the finished commands,
 * and recognize topics by the help_topic annotation that build had set. Topic handlers keep plain
 * pointers into the document tree, so it has to live as long as the commands do.
 */
#include "internal/cli/doc.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include <fmt/format.h>

#include "sdk/text.hpp"

namespace cli {
namespace {

using korvel::Contains;
using korvel::Quote;

// The trimmed text as a text of its own, for the parts of a help page.
std::string trimmed(std::string_view text) { return std::string(korvel::TrimSpace(text)); }

// Appends to the caller's list, and one trigger can earn both errors. Length is counted in bytes:
// 9 is too short, 10 passes. Lowercase matters beyond style, since validateTriggerUniqueness
// compares the texts exactly and would take two spellings for two triggers.
void validateTriggers(const CommandDoc& doc, const std::string& path, std::vector<korvel::Error>& errors) {
  for (std::size_t i = 0; i < doc.Triggers.size(); ++i) {
    const std::string& trigger = doc.Triggers[i];
    if (trigger.size() < 10)
      errors.emplace_back(fmt::format("{}: Triggers[{}] too short ({})", path, i, Quote(trigger)));
    if (trigger != korvel::ToLower(trigger)) {
      errors.emplace_back(fmt::format("{}: Triggers[{}] must be lowercase ({})", path, i, Quote(trigger)));
    }
  }
}

// The output topic prints the declared modes as what a terminal and a pipe
// get, so they are held to what the runner checks and the handler prints: a
// declaration that tells scripts something else is a broken tree. A stream's
// bytes are the same wherever they go, in the mode its document names.
void validateOutputAgainstPrints(const CommandDoc& doc, const std::string& path, std::vector<korvel::Error>& errors) {
  const OutputSpec& declared = doc.Output;
  // An empty or unknown mode has already been reported by validateCommandLeaf; comparing it here
  // would add a second error for the same mistake.
  if (!Contains(validOutputModes, declared.TTY) || !Contains(validOutputModes, declared.Pipe)) return;
  std::string_view printed = printedMode(doc.Prints);
  // Streams are settled before the test for an empty mode below, because printedMode gives an
  // empty text for them too and their declaration would go unchecked.
  if (doc.Prints.What == Printed::Stream) {
    if (declared.TTY != declared.Pipe) {
      errors.emplace_back(fmt::format("{}: Output.TTY {} and Output.Pipe {} differ, but a stream prints the same bytes",
                                      path, Quote(declared.TTY), Quote(declared.Pipe)));
    } else if (declared.TTY != "binary" && declared.TTY != "markdown" && declared.TTY != "pretty") {
      errors.emplace_back(
          fmt::format("{}: Output {} is no mode of a stream (binary, markdown or pretty)", path, Quote(declared.TTY)));
    }
    return;
  }
  // For a run view the mode is empty when FindRunKind does not know the declared kind; there is
  // then nothing to compare with.
  if (printed.empty()) return;
  if (declared.TTY != printed) {
    errors.emplace_back(
        fmt::format("{}: Output.TTY {} is not what Prints prints ({})", path, Quote(declared.TTY), Quote(printed)));
  }
  if (declared.Pipe != printed) {
    errors.emplace_back(
        fmt::format("{}: Output.Pipe {} is not what Prints prints ({})", path, Quote(declared.Pipe), Quote(printed)));
  }
}

// An argument that names something on the service (an ID, a version) goes
// into a request's path, where an empty one could only fail with the
// library's URL template: it is refused by the name the usage gives it
// ("the <file-id> argument is empty"). An input has checks of its own.
korvel::Result<void> checkNamedArguments(std::string_view use, const cmdtree::Args& args) {
  std::size_t position = 0;
  for (std::size_t open = use.find('<'); open != std::string_view::npos && position < args.size();
       open = use.find('<', open + 1), ++position) {
    std::size_t close = use.find('>', open);
    // A placeholder followed by "..." takes any number of arguments, so positions stop matching
    // here and the rest is left unchecked.
    if (close == std::string_view::npos || use.substr(close + 1, 3) == "...") break;
    std::string_view name = use.substr(open, close + 1 - open);
    if ((name.ends_with("id>") || name == "<version>") && args[position].empty()) {
      return korvel::Fail(fmt::format("the {} argument is empty", name));
    }
  }
  return {};
}

// Builds one command and, by recursion, those below it. The root is passed down unchanged because
// topics render their body from it and because the root command is recognized by its address.
std::unique_ptr<cmdtree::Command> build(const CommandDoc& doc, const CommandDoc& root, const OutputCheck& check) {
  auto command = std::make_unique<cmdtree::Command>();
  command->Use = doc.Use;
  command->Aliases = doc.Aliases;
  command->Short = doc.Summary;
  // A topic prints its body instead of a help page, so it needs no long text.
  if (!doc.IsTopic()) command->Long = renderLong(doc, root);
  command->Example = renderExamples(doc);
  // A group without a rule of its own takes no arguments. A leaf without one keeps a null check,
  // and the wrapper below is then not installed either.
  command->CheckArgs = doc.Args ? doc.Args : (doc.IsGroup() ? cmdtree::NoArgs() : nullptr);
  if (command->CheckArgs) {
    command->CheckArgs = [count = command->CheckArgs, use = doc.Use](
                             const cmdtree::Command& self, const cmdtree::Args& args) -> korvel::Result<void> {
      // The count comes first, so a wrong number of arguments is reported as such before any
      // single argument is looked at.
      KORVEL_TRY(count(self, args));
      return checkNamedArguments(use, args);
    };
  }
  command->GroupID = groupIDForLabel(doc.Group);
  // Help sections are registered on the root alone, in the order in which its children first name
  // them. The set keeps a second "Resources" child from adding that section again, and a label
  // that groupIDForLabel does not know adds none.
  if (&doc == &root) {
    std::set<std::string> registered;
    for (const CommandDoc& child : doc.Subcommands) {
      std::string id = groupIDForLabel(child.Group);
      if (id.empty() || !registered.insert(id).second) continue;
      command->AddGroup(id, groupTitleForID(id));
    }
  }
  if (doc.IsTopic()) {
    // Pointers rather than copies: the body is rendered when it is printed, from the tree that
    // Build hands to the root command to keep.
    const CommandDoc* root_doc = &root;
    const CommandDoc* topic = &doc;
    auto print_body = [root_doc, topic](cmdtree::Command& self) { self.Out() << topic->RenderBody(*root_doc); };
    command->Help = print_body;
    command->RunE = [print_body](cmdtree::Command& self, const cmdtree::Args&) -> korvel::Result<void> {
      print_body(self);
      return {};
    };
  } else if (doc.RunE && check) {
    // The handler and its contract are copied into the closure, so it does not depend on the
    // document. A failed check returns before the handler has done anything; without a check the
    // handler is installed bare, in the branch below.
    command->RunE = [run = doc.RunE, contract = doc.Prints, check](cmdtree::Command& self,
                                                                   const cmdtree::Args& args) -> korvel::Result<void> {
      KORVEL_TRY(check(self, args, contract));
      return run(self, args);
    };
  } else if (doc.RunE) {
    command->RunE = doc.RunE;
  }
  applyAnnotations(*command, doc);
  // Configure runs after the fields and annotations above are set, so it sees them and can replace
  // them; the children are not attached yet at this point.
  if (doc.Configure) doc.Configure(*command);
  for (const CommandDoc& child : doc.Subcommands) command->AddCommand(build(child, root, check));
  return command;
}

// Lists a parent before its children and siblings in declared order, with paths such as
// "korvel.extractors.get". The entries point into the tree and are valid only while it stays alive
// and unchanged.
void walkInto(const CommandDoc& doc, const std::string& parent_path, std::vector<Entry>& entries) {
  std::string path = parent_path.empty() ? doc.Name() : parent_path + "." + doc.Name();
  entries.push_back({&doc, path});
  for (const CommandDoc& child : doc.Subcommands) walkInto(child, path, entries);
}

}  // namespace

std::string CommandDoc::Name() const { return Use.substr(0, Use.find_first_of(" \t")); }

// Strips the indentation that a raw string literal carries from the source. A first newline, then
// "    a", "      b" and a last line of two blanks become "a" and "  b": the last line is dropped
// and the common indent is 4.
std::string dedent(std::string_view text) {
  if (text.starts_with('\n')) text.remove_prefix(1);
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  auto blank = [](std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; };
  // The line that holds only the indentation of the closing )" is no line of the text.
  if (lines.size() > 1 && blank(lines.back())) lines.pop_back();
  // Blank lines do not count, or an empty line would bring the indent down to 0. Only spaces are
  // measured, so a line that starts with a tab sets it to 0. If all lines are blank the value
  // stays npos, but is then never used.
  std::size_t indent = std::string_view::npos;
  for (std::string_view line : lines) {
    if (!blank(line)) indent = std::min(indent, line.find_first_not_of(' '));
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    // A blank line comes out empty, whatever blanks it held. For the others the indent is at most
    // their own leading spaces, so substr stays within the line.
    if (!blank(lines[i])) out += lines[i].substr(indent);
  }
  return out;
}

// Goes by the first letter alone, in either case. The empty word is answered first because front()
// needs a character.
std::string articleFor(std::string_view word) {
  if (word.empty()) return "a";
  return std::string_view("aeiouAEIOU").find(word.front()) == std::string_view::npos ? "a" : "an";
}

// Changes an ASCII lowercase letter only, whatever the locale; a digit or a byte of a multibyte
// character in front stays as it is.
std::string capitalize(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out.front() >= 'a' && out.front() <= 'z')
    out.front() = static_cast<char>(out.front() - 'a' + 'A');
  return out;
}

// A null document gives an empty list, so callers can loop over the result without a test.
std::vector<Entry> Walk(const CommandDoc* doc) {
  std::vector<Entry> entries;
  if (doc != nullptr) walkInto(*doc, "", entries);
  return entries;
}

// Checks what all nodes share, then hands over to the rules of the node's kind. Errors are
// gathered rather than returned at the first, so one run shows as much as possible.
std::vector<korvel::Error> validateNode(const CommandDoc& doc, const std::string& path) {
  std::vector<korvel::Error> errors;
  if (trimmed(doc.Use).empty()) errors.emplace_back(fmt::format("{}: Use is empty", path));
  const std::string& summary = doc.Summary;
  // Counts bytes, and both 10 and 80 are allowed. An empty summary is reported here only; the two
  // tests below skip it, as front() and back() need a character.
  if (summary.size() < 10 || summary.size() > 80) {
    errors.emplace_back(fmt::format("{}: Summary length {}, want 10..80 ({})", path, summary.size(), Quote(summary)));
  }
  if (!summary.empty() && !(summary.front() >= 'A' && summary.front() <= 'Z')) {
    errors.emplace_back(fmt::format("{}: Summary must start with capital ({})", path, Quote(summary)));
  }
  if (!summary.empty() && summary.back() == '.') {
    errors.emplace_back(fmt::format("{}: Summary must not end with period ({})", path, Quote(summary)));
  }
  // Paths from Walk join names with dots, so a path without a dot is the root: "korvel" against
  // "korvel.extract". A root without subcommands needs only the checks above.
  bool is_root = path.find('.') == std::string::npos;
  if (is_root && doc.Subcommands.empty()) return errors;
  if (!is_root && !doc.IsCommand() && !doc.IsGroup() && !doc.IsTopic()) {
    errors.emplace_back(
        fmt::format("{}: not a valid command, group, or topic (set RunE, Subcommands, or RenderBody)", path));
    return errors;
  }
  std::vector<korvel::Error> more;
  if (doc.IsCommand()) {
    more = validateCommandLeaf(doc, path);
  } else if (doc.IsTopic()) {
    // The root is left out here: as a group it needs neither WhenToUse nor Details.
    more = validateTopic(doc, path);
  } else if (doc.IsGroup() && !is_root) {
    more = validateGroup(doc, path);
  }
  errors.insert(errors.end(), more.begin(), more.end());
  return errors;
}

// The rules for a command that runs. They guard what later code takes from the document: the
// examples and long text of the help page, the annotations, and the output declaration.
std::vector<korvel::Error> validateCommandLeaf(const CommandDoc& doc, const std::string& path) {
  std::vector<korvel::Error> errors;
  if (doc.Triggers.size() < 3) {
    errors.emplace_back(fmt::format("{}: command needs >=3 Triggers (got {})", path, doc.Triggers.size()));
  }
  validateTriggers(doc, path, errors);
  if (doc.Examples.empty()) errors.emplace_back(fmt::format("{}: command needs >=1 Example", path));
  for (std::size_t i = 0; i < doc.Examples.size(); ++i) {
    const Example& example = doc.Examples[i];
    if (trimmed(example.Label).empty()) errors.emplace_back(fmt::format("{}: Examples[{}].Label is empty", path, i));
    // The blank after the name is part of the test, so a bare "korvel" fails, while a pipeline
    // passes when the program is called anywhere in it.
    if (example.Cmd.find("korvel ") == std::string::npos) {
      errors.emplace_back(
          fmt::format("{}: Examples[{}].Cmd must invoke \"korvel \" (got {})", path, i, Quote(example.Cmd)));
    }
  }
  // A missing mode is reported here once for the pair; the two tests below skip empty modes and
  // judge only those that were given.
  if (doc.Output.TTY.empty() || doc.Output.Pipe.empty()) {
    errors.emplace_back(fmt::format("{}: command needs Output.TTY and Output.Pipe", path));
  }
  if (!doc.Output.TTY.empty() && !Contains(validOutputModes, doc.Output.TTY)) {
    errors.emplace_back(fmt::format("{}: Output.TTY {} not a valid OutputMode", path, Quote(doc.Output.TTY)));
  }
  if (!doc.Output.Pipe.empty() && !Contains(validOutputModes, doc.Output.Pipe)) {
    errors.emplace_back(fmt::format("{}: Output.Pipe {} not a valid OutputMode", path, Quote(doc.Output.Pipe)));
  }
  // Wait and Failures belong together: a command that waits has to list failures, and one that
  // does not wait may not list any.
  if (doc.Wait) {
    if (!Contains(validWaitProfiles, doc.Wait->Profile)) {
      errors.emplace_back(fmt::format("{}: Wait.Profile {} not valid", path, Quote(doc.Wait->Profile)));
    }
    if (doc.Failures.empty()) errors.emplace_back(fmt::format("{}: Wait set but Failures empty", path));
  } else if (!doc.Failures.empty()) {
    errors.emplace_back(fmt::format("{}: Failures set but Wait nil", path));
  }
  if (trimmed(doc.WhenToUse).empty() && trimmed(doc.Details).empty()) {
    errors.emplace_back(fmt::format("{}: command needs WhenToUse or Details", path));
  }
  // The runner checks --output and --jq against this declaration before the
  // handler runs; without it a mode the command has no view for would fail
  // only after the requests.
  if (doc.Prints.What == Printed::Unset) {
    errors.emplace_back(
        fmt::format("{}: command needs Prints (printsRecord, printsList, printsRunView, printsBatch, "
                    "printsStream or printsNothing)",
                    path));
  } else {
    validateOutputAgainstPrints(doc, path, errors);
  }
  return errors;
}

std::vector<korvel::Error> validateTopic(const CommandDoc& doc, const std::string& path) {
  std::vector<korvel::Error> errors;
  // The label is the one that groupIDForLabel maps to "topics", which puts the page in the help
  // topics section; a new wording has to change in both places.
  if (doc.Group != "Help topics") {
    errors.emplace_back(
        fmt::format("{}: topic Group must be {} (got {})", path, Quote("Help topics"), Quote(doc.Group)));
  }
  if (doc.Triggers.size() < 3) {
    errors.emplace_back(fmt::format("{}: topic needs >=3 Triggers (got {})", path, doc.Triggers.size()));
  }
  validateTriggers(doc, path, errors);
  if (doc.RunE) errors.emplace_back(fmt::format("{}: topic must not set RunE (Build wires it from RenderBody)", path));
  if (!doc.Subcommands.empty()) errors.emplace_back(fmt::format("{}: topic must not have Subcommands", path));
  return errors;
}

std::vector<korvel::Error> validateGroup(const CommandDoc& doc, const std::string& path) {
  std::vector<korvel::Error> errors;
  if (trimmed(doc.WhenToUse).empty() && trimmed(doc.Details).empty()) {
    errors.emplace_back(fmt::format("{}: group needs WhenToUse or Details", path));
  }
  return errors;
}

// References are written as typed after the program name, so the path "korvel.extractors.get"
// becomes the target "extractors get". Groups and topics are targets as well; the root is not,
// since its path lacks the prefix.
std::vector<korvel::Error> validateSeeAlso(const CommandDoc& root) {
  std::vector<korvel::Error> errors;
  std::vector<Entry> entries = Walk(root);
  std::string prefix = root.Name() + ".";
  std::set<std::string> targets;
  for (const Entry& entry : entries) {
    if (!entry.Path.starts_with(prefix)) continue;
    std::string target = entry.Path.substr(prefix.size());
    std::replace(target.begin(), target.end(), '.', ' ');
    targets.insert(std::move(target));
  }
  for (const Entry& entry : entries) {
    for (const std::string& see_also : entry.Doc->SeeAlso) {
      if (!targets.contains(see_also)) {
        errors.emplace_back(fmt::format("{}: SeeAlso {} does not resolve to a command", entry.Path, Quote(see_also)));
      }
    }
  }
  return errors;
}

// emplace leaves the first claim in place, so each later claim is reported against the first
// command in walk order. A trigger listed twice in one command is caught too, with the same path
// named twice.
std::vector<korvel::Error> validateTriggerUniqueness(const CommandDoc& root) {
  std::vector<korvel::Error> errors;
  std::map<std::string, std::string> claimed_by;
  for (const Entry& entry : Walk(root)) {
    if (!entry.Doc->IsLeaf()) continue;
    for (const std::string& trigger : entry.Doc->Triggers) {
      auto [claim, inserted] = claimed_by.emplace(trigger, entry.Path);
      if (!inserted) {
        errors.emplace_back(
            fmt::format("trigger {} claimed by both {} and {}", Quote(trigger), claim->second, entry.Path));
      }
    }
  }
  return errors;
}

// Node errors come first, in walk order, then the two checks that need the whole tree: references
// and shared triggers.
std::vector<korvel::Error> Validate(const CommandDoc& root) {
  std::vector<korvel::Error> errors;
  for (const Entry& entry : Walk(root)) {
    auto node_errors = validateNode(*entry.Doc, entry.Path);
    errors.insert(errors.end(), node_errors.begin(), node_errors.end());
  }
  auto see_also = validateSeeAlso(root);
  errors.insert(errors.end(), see_also.begin(), see_also.end());
  auto triggers = validateTriggerUniqueness(root);
  errors.insert(errors.end(), triggers.begin(), triggers.end());
  return errors;
}

std::string validationFailureText(const std::vector<korvel::Error>& errors) {
  std::string text = "CommandDoc validation failed:";
  for (const korvel::Error& error : errors) text.append("\n  ").append(error.Message());
  return text;
}

std::unique_ptr<cmdtree::Command> Build(std::shared_ptr<const CommandDoc> root, OutputCheck check) {
  // Programming errors: no user input can cause them, so they stop the program
  // before any argument is read.
  if (!root) {
    std::fputs("CommandDoc.Build called on nil\n", stderr);
    std::exit(2);
  }
  // Validation has to come before build, which takes the tree as it is and reports nothing itself.
  if (auto errors = Validate(*root); !errors.empty()) {
    std::fprintf(stderr, "%s\n", validationFailureText(errors).c_str());
    std::exit(2);
  }
  // The same object is passed twice on purpose: build tells the root by comparing addresses, and a
  // copy would leave the help sections unregistered.
  auto command = build(*root, *root, check);
  // The topic handlers point into the tree, and this function's own share of it ends on return.
  // The command therefore takes a share; otherwise the pointers could dangle once the caller lets
  // go.
  command->Retain(root);
  return command;
}

// Collects only the parts that have text and joins them with one blank line, so a missing part
// leaves no gap. The order is fixed: when to use, details, notes, see also.
std::string renderLong(const CommandDoc& doc, const CommandDoc& root) {
  if (doc.IsTopic()) return doc.RenderBody(root);
  std::vector<std::string> parts;
  if (auto text = trimmed(doc.WhenToUse); !text.empty()) parts.push_back(std::move(text));
  if (auto text = trimmed(doc.Details); !text.empty()) parts.push_back(std::move(text));
  if (!doc.Gotchas.empty()) {
    std::string notes = "Notes:";
    for (const std::string& gotcha : doc.Gotchas) notes.append("\n  - ").append(trimmed(gotcha));
    parts.push_back(std::move(notes));
  }
  if (!doc.SeeAlso.empty()) parts.push_back(fmt::format("See also: {}", fmt::join(doc.SeeAlso, ", ")));
  return fmt::format("{}", fmt::join(parts, "\n\n"));
}

// Each example becomes a block of its label as a comment, the command, and its note as a comment,
// all indented by two spaces; an empty label or note takes no line.
std::string renderExamples(const CommandDoc& doc) {
  std::vector<std::string> blocks;
  for (const Example& example : doc.Examples) {
    std::string block;
    if (auto label = trimmed(example.Label); !label.empty()) block.append("  # ").append(label).append("\n");
    block.append("  ").append(example.Cmd);
    if (auto note = trimmed(example.Note); !note.empty()) block.append("\n  # ").append(note);
    blocks.push_back(std::move(block));
  }
  return fmt::format("{}", fmt::join(blocks, "\n\n"));
}

// A topic gets its marker only and a group gets nothing. For a command the wait keys and the
// failure codes are written in all cases, with "n/a" for no wait, so "false" means that it can
// wait but does not by default.
void applyAnnotations(cmdtree::Command& command, const CommandDoc& doc) {
  auto& annotations = command.Annotations;
  if (doc.IsTopic()) {
    annotations["help_topic"] = "true";
    return;
  }
  if (doc.IsGroup()) return;
  if (!doc.Output.TTY.empty()) annotations["output.tty"] = doc.Output.TTY;
  if (!doc.Output.Pipe.empty()) annotations["output.pipe"] = doc.Output.Pipe;
  annotations["wait.profile"] = doc.Wait ? doc.Wait->Profile : "n/a";
  annotations["wait.default"] = doc.Wait ? (doc.Wait->DefaultsToWait ? "true" : "false") : "n/a";
  annotations["lifecycle.failure_codes"] = fmt::format("{}", fmt::join(doc.Failures, ","));
  if (!doc.Triggers.empty()) annotations["agent.triggers"] = fmt::format("{}", fmt::join(doc.Triggers, ","));
}

// Works as a pair with groupTitleForID: a new section needs its label here and its title there. An
// unknown label gives an empty ID, which build does not register.
std::string groupIDForLabel(const std::string& label) {
  if (label == "Actions") return "actions";
  if (label == "Resources") return "resources";
  if (label == "Inspection") return "inspection";
  if (label == "Help topics") return "topics";
  if (label == "Agent surface") return "agent";
  return "";
}

std::string groupTitleForID(const std::string& id) {
  if (id == "actions") return "Actions:";
  if (id == "resources") return "Resources:";
  if (id == "inspection") return "Inspection:";
  if (id == "topics") return "Help topics:";
  if (id == "agent") return "Agent surface:";
  return "";
}

// Looks at direct children only, so it is meant for the root, where renderTopicFooter gets it from
// topicFooter. Sorting makes the result independent of the order in which commands were added.
std::vector<std::string> helpTopicNames(const cmdtree::Command& command) {
  std::vector<std::string> names;
  for (const auto& child : command.Commands()) {
    auto topic = child->Annotations.find("help_topic");
    if (topic != child->Annotations.end() && topic->second == "true") names.push_back(child->Name());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Puts all topics on one line, five spaces apart: "korvel help a     korvel help b". Without
// topics the heading is left out as well.
std::string renderTopicFooter(const cmdtree::Command& command) {
  std::vector<std::string> names = helpTopicNames(command);
  if (names.empty()) return "";
  std::vector<std::string> invocations;
  for (const std::string& name : names) invocations.push_back("korvel help " + name);
  return fmt::format("Learn more:\n  {}", fmt::join(invocations, "     "));
}

// A topic page carries no footer of its own. For other commands the topics are taken from the
// root, so a nested command lists the same ones as the top level.
std::string topicFooter(const cmdtree::Command* command) {
  if (command == nullptr) return "";
  auto topic = command->Annotations.find("help_topic");
  if (topic != command->Annotations.end() && topic->second == "true") return "";
  return renderTopicFooter(command->Root());
}

}  // namespace cli
