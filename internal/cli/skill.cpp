// `korvel skill` and `korvel skill install`: the agent skill document on
// standard output or on disk, linked into a coding agent's skills folder on a
// default install. Neither calls the API nor reads settings.

#include "internal/cli/skill.hpp"

#include <memory>
#include <ostream>
#include <string>

#include <fmt/format.h>

#include "internal/cli/palette.hpp"
#include "internal/cli/root.hpp"
#include "internal/cli/skill_document.hpp"
#include "internal/korvelx/files.hpp"
#include "internal/korvelx/skill_files.hpp"

namespace cli {
namespace {

using korvel::Result;

// ---- skill ------------------------------------------------------------------------

struct SkillOptions {};

// Neither the context nor the options are read, so cancelling the context does not stop the
// rendering. The string from RenderSkill owns its text, and nothing in it points back into the
// command tree.
Result<void> runSkill(const korvel::Context&, App& app, const SkillOptions&) {
  *app.IO.Out << RenderSkill(RootDoc(app));
  return {};
}

// ---- skill install ----------------------------------------------------------------

struct SkillInstallOptions {
  // Three cases hang on this value: empty picks the default path and adds the link, "-" streams to
  // standard output, and anything else is taken as a path and gets no link. An explicit empty
  // --target therefore acts like a missing one.
  std::string Target;
};

// Renders first, then settles the path, creates its folder, writes the file and reports on ErrOut.
// A failure up to the write ends the command with an error. A failed link does not, because
// linkSkillAndReport returns nothing to check.
Result<void> runSkillInstall(const korvel::Context&, App& app, const SkillInstallOptions& options) {
  std::string text = RenderSkill(RootDoc(app));
  // Tested before any path handling, so "-" is not mistaken for a file name and neither a folder
  // nor a link is made.
  if (options.Target == "-") {
    *app.IO.Out << text;
    return {};
  }
  // Works on a copy because options.Target must stay as the user gave it: the link step at the end
  // tests it for empty, and target itself is filled by then.
  std::string target = options.Target;
  if (target.empty()) {
    KORVEL_TRY(target, defaultSkillTarget(app.LookupEnv));
  }
  std::string folder = korvelx::FolderOf(target);
  // "." stands for the current directory, which already exists, so there is nothing to create.
  if (folder != ".") {
    if (auto made = korvelx::MakeDirectory(folder, 0755); !made) {
      return korvel::Fail(korvel::Error::Prefix("create directory", made.error()));
    }
  }
  // Needs the folder from the step above. The size reported afterwards counts bytes, which exceeds
  // the number of characters because the document holds multi-byte signs such as long dashes.
  if (auto written = korvelx::WriteSkillFile(target, text); !written) {
    return korvel::Fail(korvel::Error::Prefix("write skill", written.error()));
  }
  *app.IO.ErrOut << fmt::format("{} Wrote {} bytes to {}\n", paletteFor(app.IO).Green("✓"), text.size(), target);
  // Only the default place is linked: a chosen target is the caller's to wire up.
  if (options.Target.empty()) linkSkillAndReport(app, folder);
  return {};
}

CommandDoc newSkillInstallDoc(App& app) {
  // Shared by the two lambdas below and kept on the heap, so the address bound to the flag stays
  // valid after this function returns and while the doc is moved about.
  auto options = std::make_shared<SkillInstallOptions>();
  CommandDoc doc;
  doc.Use = "install";
  // The default path is repeated by hand here, in the triggers, the details and the flag help.
  // defaultSkillTarget builds the real one, so a change there has to be carried into these texts.
  doc.Summary = "Write the SKILL.md to disk (default ~/.agents/skills/korvel/SKILL.md)";
  doc.Triggers = {"install the korvel cli skill into the agent skills directory",
                  "write the skill to ~/.agents/skills/korvel", "deploy the skill markdown for an agent harness",
                  "symlink the skill into ~/.claude/skills for claude code"};
  // The raw string ends at the first closing parenthesis followed by a double quote, so the prose
  // must not contain that pair.
  doc.WhenToUse = dedent(R"(
      Use to write the SKILL.md to the cross-client agent skills directory in
      one step instead of piping `korvel skill` into a file yourself. --target
      writes it elsewhere: a project-local skill kept in a repository, or an
      agent-specific path.
  )");
  doc.Details = dedent(R"(
      The default path, $HOME/.agents/skills/korvel/SKILL.md, is the
      cross-client convention that several coding agents read. The folder is
      created if missing and the file is overwritten if present.

      --target <path> writes somewhere else. Useful targets:

        ./SKILL.md                          beside the agent harness of a project
                                            under version control
        ./.agents/skills/korvel/SKILL.md    the project-local cross-client folder
        ~/.claude/skills/korvel/SKILL.md    Claude Code only
        ~/.codex/skills/korvel/SKILL.md     Codex only

      A default install also links the skill folder into
      ~/.claude/skills/korvel, because Claude Code reads ~/.claude/skills
      rather than ~/.agents/skills. An existing real folder at that path is
      left untouched.
  )");
  doc.Examples = {
      {"Default location", "korvel skill install", ""},
      {"Project-local", "korvel skill install --target ./.agents/skills/korvel/SKILL.md", ""},
      {"Stdout", "korvel skill install --target -", ""},
  };
  // Adjacent literals without a comma join into one string: the six literals here make four
  // gotchas. Dropping a comma would silently merge two entries.
  doc.Gotchas = {
      "Existing target file is overwritten without prompt; pipe to a different path first if you want to compare.",
      "Pass `--target -` to stream to stdout (equivalent to running `korvel skill`).",
      "A default install also symlinks the skill dir into ~/.claude/skills/korvel for Claude Code; a custom --target "
      "is written verbatim with no symlink.",
      "A non-symlink already at ~/.claude/skills/korvel is left untouched and the link step is skipped with a "
      "warning.",
  };
  doc.SeeAlso = {"skill"};
  doc.Output = {"none", "none"};
  doc.Prints = printsNothing();
  doc.Args = cmdtree::NoArgs();
  doc.Configure = [options](cmdtree::Command& command) {
    // Parsing writes straight into options->Target, which RunE reads later through the same shared
    // object.
    command.Flags().String(&options->Target, "target", 0, "",
                           "Output path (default: ~/.agents/skills/korvel/SKILL.md; pass '-' for stdout)");
  };
  // Holds app by reference, so the App must outlive the doc and any command built from it.
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runSkillInstall(command.Context(), app, *options);
  };
  return doc;
}

}  // namespace

CommandDoc newSkillDoc(App& app) {
  CommandDoc install = newSkillInstallDoc(app);
  auto options = std::make_shared<SkillOptions>();
  CommandDoc doc;
  doc.Use = "skill";
  doc.Summary = "Print a SKILL.md describing this CLI to stdout";
  // RenderSkill asks for other groups in its catalog, so neither this command nor its install
  // subcommand is listed in the document it prints.
  doc.Group = "Agent surface";
  doc.Triggers = {"emit a skill markdown describing the korvel cli", "generate a skill.md for an agent harness",
                  "render an agent-facing skill document", "print the cross-client agent skill for korvel"};
  doc.WhenToUse = dedent(R"(
      Use when wiring the CLI into an agent harness: Claude Code and the other
      coding agents that read the cross-client agent skills convention. Pipe the
      output to a file, or use the install subcommand to write it to the
      cross-client default path.
  )");
  // This lists the document's sections by hand; adding or dropping a writer in RenderSkill means
  // editing it.
  doc.Details = dedent(R"(
      The document holds YAML front matter, an authentication primer, an
      action-selection table, wait and async semantics, pagination guidance,
      end-to-end common workflows, the full command catalog (the processor
      families rendered parametrically) and pointers to `korvel help <topic>`.

      Pure function:
      no API calls, no filesystem access, no network. The body targets about
      5,000 tokens so that it fits in agent skill catalogs.
  )");
  // The piped example runs mkdir first because a shell redirect does not create missing folders,
  // whereas install does.
  doc.Examples = {
      {"Print to stdout", "korvel skill", ""},
      {"Pipe to default location",
       "mkdir -p ~/.agents/skills/korvel && korvel skill > ~/.agents/skills/korvel/SKILL.md", ""},
      {"Or use install", "korvel skill install", ""},
  };
  doc.Gotchas = {"The skill is a pure function of the doc tree; running it does not contact the Korvel API."};
  doc.SeeAlso = {"skill install"};
  doc.Output = {"markdown", "markdown"};
  doc.Prints = printsStream();
  doc.Args = cmdtree::NoArgs();
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runSkill(command.Context(), app, *options);
  };
  // Moved in last; install must not be used after this. It sets no group of its own, so a lookup
  // by group has to go through this parent.
  doc.Subcommands.push_back(std::move(install));
  return doc;
}

}  // namespace cli
