// The agent skill document, rendered from the root document: its parts on
// small trees built here, and its structure over the real tree.

#include "internal/cli/skill_document.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/cli/root.hpp"
#include "internal/cli/topics.hpp"

namespace cli {
namespace {

// Builds small command trees by hand, renders the skill document from them with RenderSkill, and
// compares sections of the result with literal text; the last test checks the tree that RootDoc
// returns. The builders differ in whether RunE is set: a node with a handler can get a catalog
// line, a node without one is a group that merely adds a word to its children's invocations. The
// handler made here does nothing, because what counts is that it is set. A helper cuts one
// level-two section out of the text, so each section can be tested apart from the others.
cmdtree::RunFunc noop() {
  return [](cmdtree::Command&, const cmdtree::Args&) -> korvel::Result<void> { return {}; };
}

// Makes a runnable node. RunE is set even when subcommands are passed, so a node can have a
// catalog line of its own beside those of its children, as extract and extract batch do in the
// catalog test.
CommandDoc command(std::string use, std::string summary, std::string group = "",
                   std::vector<CommandDoc> subcommands = {}) {
  CommandDoc doc;
  doc.Use = std::move(use);
  doc.Summary = std::move(summary);
  doc.Group = std::move(group);
  doc.RunE = noop();
  doc.Subcommands = std::move(subcommands);
  return doc;
}

// Goes through command() and then clears RunE, in that order because command() sets a handler.
// Without one the node gets no line: in the catalog test, schema shows up just as a word in "edit
// schema generate <form>".
CommandDoc group(std::string use, std::string summary, std::string group_label, std::vector<CommandDoc> subcommands) {
  CommandDoc doc = command(std::move(use), std::move(summary), std::move(group_label), std::move(subcommands));
  doc.RunE = nullptr;
  return doc;
}

// The root gets no handler, summary or help topics. Tests that need topics add them, so rootOf({})
// has no children at all.
CommandDoc rootOf(std::vector<CommandDoc> children) {
  CommandDoc root;
  root.Use = "korvel";
  root.Subcommands = std::move(children);
  return root;
}

// Returns the text from a heading up to the next level-two heading, or to the end of the document
// for the last section. The blank line before the next heading is kept, which is why expected
// texts of sections in the middle end in two line feeds.
std::string section(const std::string& document, const std::string& heading) {
  std::size_t start = document.find("\n" + heading + "\n");
  // A missing heading gives a marker text, so the comparison fails and its output names the
  // heading that was not found.
  if (start == std::string::npos) return "<no " + heading + ">";
  start += 1;
  // The blank after ## matters: a ### subheading has a third # in that place and does not end the
  // section, so the catalog comes back with its subsections.
  std::size_t end = document.find("\n## ", start);
  return document.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

// Two items are joined by the conjunction alone; from three on, a comma follows each item but the
// last, including the one before the conjunction. No items give an empty string, and the
// conjunction is not used.
TEST(SkillTest, JoinSerial) {
  struct Case {
    std::vector<std::string> items;
    std::string conjunction;
    std::string joined;
  };
  const Case cases[] = {
      {{}, "or", ""},
      {{"a"}, "or", "a"},
      {{"a", "b"}, "or", "a or b"},
      {{"a", "b", "c"}, "or", "a, b, or c"},
      {{"a", "b", "c", "d"}, "and", "a, b, c, and d"},
  };
  for (const Case& c : cases) EXPECT_EQ(joinSerial(c.items, c.conjunction), c.joined);
}

// Only a leading ASCII lowercase letter changes. A digit, a capital or a multi-byte letter such as
// é passes through untouched, and the empty string is accepted.
TEST(SkillTest, Capitalize) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"extractors", "Extractors"}, {"Already", "Already"}, {"1st", "1st"}, {"éa", "éa"}, {"z", "Z"},
  };
  for (const auto& [text, capitalized] : cases) EXPECT_EQ(capitalize(text), capitalized);
}

// An invocation leaves out the root's name, takes bare names for the parents and the full Use for
// the command itself: edit has the Use "edit <input>", yet its descendant reads "edit schema
// generate <form>". The root is the exception and gives "korvel", with no ancestor and no group.
TEST(SkillTest, InvocationsAndAncestors) {
  CommandDoc generate = command("generate <form>", "Generate an edit schema");
  CommandDoc root = rootOf({
      command("edit <input>", "Fill a PDF form", "Actions", {group("schema", "Edit schemas", "", {generate})}),
      command("extract <input>", "Run extraction", "Actions", {command("batch <input>...", "Submit a batch")}),
      group("runs", "Inspect runs", "Inspection", {command("get <run-id>", "Get a run")}),
      command("download <id>", "Download artifacts", "Inspection"),
  });
  struct Case {
    std::string path;
    // Points into root, so root must not be changed while the cases are in use.
    const CommandDoc* doc;
    std::string invocation;
    std::string ancestor;
    std::string group;
  };
  const CommandDoc& edit = root.Subcommands[0];
  const Case cases[] = {
      {"korvel.runs.get", &root.Subcommands[2].Subcommands[0], "runs get <run-id>", "runs", "Inspection"},
      {"korvel.extract.batch", &root.Subcommands[1].Subcommands[0], "extract batch <input>...", "extract", "Actions"},
      {"korvel.download", &root.Subcommands[3], "download <id>", "download", "Inspection"},
      {"korvel.edit.schema.generate", &edit.Subcommands[0].Subcommands[0], "edit schema generate <form>", "edit",
       "Actions"},
      {"korvel", &root, "korvel", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(leafInvocation(*c.doc, c.path, root), c.invocation);
    EXPECT_EQ(topAncestorName(*c.doc, c.path, root), c.ancestor);
    // The group is looked up by the top ancestor, not by the command: batch has an empty Group of
    // its own but counts as Actions through extract.
    EXPECT_EQ(topGroupForName(root, c.ancestor), c.group);
  }
  EXPECT_EQ(topGroupForName(root, "nothing"), "");
}

TEST(SkillTest, Description) {
  EXPECT_EQ(
      renderDescription(),
      "Use when extracting structured data from PDFs or images, parsing documents to text or markdown, "
      "classifying or identifying the type of a document (e.g. telling MSA from SOW from NDA), splitting "
      "multi-document bundles into segments, filling PDF forms via a values schema, running multi-step document "
      "AI workflows, inspecting, watching, or listing Korvel runs by ID (exr_, pr_, clr_, splr_, edr_, "
      "workflow_run_), or uploading documents to a Korvel workspace and managing the resulting file_xxx IDs — "
      "even if the user describes the task without naming Korvel (e.g. \"pull line items from these invoices\", "
      "\"OCR these receipts\", \"categorize this contract\", \"fill out this PDF form\", or \"split this combined "
      "PDF into individual statements\").");
}

TEST(SkillTest, FrontMatterAndAuthentication) {
  std::string document = RenderSkill(rootOf({}));
  // The description is taken from renderDescription(), so its wording is pinned by the test above
  // alone. The text runs on to the next heading to fix the blank lines between the sections as
  // well.
  const std::string head = "---\nname: korvel\ndescription: " + renderDescription() +
                           "\n---\n\n# Korvel CLI\n\n"
                           "## Authentication\n\n"
                           "    export KORVEL_API_KEY=kvk_sk_xxx          # required\n"
                           "    export KORVEL_REGION=us|eu                # optional, default us\n"
                           "    export KORVEL_WORKSPACE_ID=ws_xxx         # required only for org-scoped API keys\n"
                           "\n"
                           "Per-call equivalents: `--region eu`, `--workspace ws_xxx`. For API-version pinning or "
                           "`KORVEL_BASE_URL`, run `korvel help auth`.\n\n"
                           "## Pick the right action\n";
  EXPECT_EQ(document.substr(0, head.size()), head);
}

// Rows come from the root's direct children: the nested batch is in Actions too and still gets no
// row. Summaries go in as written, so "Parse a document." keeps its period here, whereas the
// catalog settles each line's final period itself. With no action at all, the header and rule
// remain.
TEST(SkillTest, ActionTableFollowsTheActionsChildrenInRootOrder) {
  const std::string paragraphs =
      "\n"
      "`<input>` is a local file path (auto-uploaded), a `file_xxx` ID, or an `https://` URL. For batches of up to "
      "1,000 inputs, use `<verb> batch`.\n"
      "\n"
      "Every action verb that needs a processor takes `--using <id>` — the ID prefix tells you the type: `ex_*` "
      "(extractors), `cl_*` (classifiers), `spl_*` (splitters), `workflow_*` (workflows). `parse` runs alone (no "
      "processor); `edit` takes `--instructions` (free-form prose). See `korvel edit --help` for the full set.\n"
      "\n";
  struct Case {
    std::string name;
    CommandDoc root;
    std::string table;
  };
  const Case cases[] = {
      {"no child in Actions", rootOf({command("files", "Manage files", "Inspection")}),
       "| Need | Command |\n|---|---|\n"},
      {"summaries unchanged, full Use, root order, other groups left out",
       rootOf({command("parse <input>", "Parse a document.", "Actions"), command("files", "Manage files", "Inspection"),
               command("extract <input>", "Run extraction on a document", "Actions",
                       {command("batch <input>...", "Submit a batch", "Actions")})}),
       "| Need | Command |\n|---|---|\n"
       "| Parse a document. | `korvel parse <input>` |\n"
       "| Run extraction on a document | `korvel extract <input>` |\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(section(RenderSkill(c.root), "## Pick the right action"),
              "## Pick the right action\n\n" + c.table + paragraphs);
  }
}

// Shows what the catalog takes from the tree and what is fixed text. The extractors child gives no
// line of its own, since the parametric block stands for the processor families; webhooks has the
// same group but is listed command by command. The summary ending in "..." comes out with a single
// period, and skill, config and the topic are left out.
TEST(SkillTest, CatalogOnASmallTree) {
  CommandDoc topic = helpTopicDocs()[0];
  CommandDoc root = rootOf({
      command("extract <input>", "Run extraction on a document", "Actions",
              {command("batch <input>...", "Submit a batch of inputs...")}),
      command("edit <input>", "Fill a PDF form", "Actions",
              {group("schema", "Edit schemas", "", {command("generate <form>", "Generate an edit schema")})}),
      group("extractors", "Manage extractors", "Resources", {command("list", "List extractors")}),
      group("webhooks", "Manage webhooks", "Resources",
            {command("verify", "Verify a webhook signature"),
             group("endpoints", "Manage endpoints", "", {command("list", "List endpoints")})}),
      command("skill", "Print a SKILL.md", "Agent surface", {command("install", "Write the SKILL.md")}),
      command("config", "Show the configuration"),
      topic,
  });
  const std::string expected =
      "## Command reference\n"
      "\n"
      "One line per command — invocation plus a summary. **Run `korvel <command> --help` for flags, examples, and "
      "per-command gotchas.** The processor-resource block is parametric (the four families share an identical "
      "seven-command shape).\n"
      "\n"
      "### Action verbs\n"
      "\n"
      "- `korvel extract <input>` — Run extraction on a document.\n"
      "- `korvel extract batch <input>...` — Submit a batch of inputs.\n"
      "- `korvel edit <input>` — Fill a PDF form.\n"
      "- `korvel edit schema generate <form>` — Generate an edit schema.\n"
      "\n"
      "### Processor resources\n"
      "\n"
      "**Extractors, classifiers, splitters, and workflows share an identical seven-command shape.** Substitute "
      "`<plural>` and the corresponding ID prefix (`ex_`, `cl_`, `spl_`, and `workflow_`):\n"
      "\n"
      "- `korvel <plural> list` — Page through processors of this type.\n"
      "- `korvel <plural> get <id>` — Show one processor.\n"
      "- `korvel <plural> create --from-file body.json` — New draft.\n"
      "- `korvel <plural> update <id> --from-file patch.json` — Edit the draft. Deployed versions are immutable; the "
      "draft is the only mutable surface.\n"
      "- `korvel <plural> versions list <id>` — List published versions.\n"
      "- `korvel <plural> versions get <id> <version|draft>` — Show one version (or the draft).\n"
      "- `korvel <plural> versions create <id> --release-type major|minor` — Publish the draft as a new version.\n"
      "\n"
      "**Workflows differ:** `versions create` uses `--name <deploy-name>` instead of `--release-type`. The deployed "
      "name is what `korvel run --version` references.\n"
      "\n"
      "### Webhooks\n"
      "\n"
      "- `korvel webhooks verify` — Verify a webhook signature.\n"
      "- `korvel webhooks endpoints list` — List endpoints.\n"
      "\n";
  EXPECT_EQ(section(RenderSkill(root), "## Command reference"), expected);
}

TEST(SkillTest, TopicLinesCarryTheirHints) {
  CommandDoc root = rootOf({});
  for (CommandDoc& topic : helpTopicDocs()) root.Subcommands.push_back(std::move(topic));
  // A copy of a real topic, so that it is still treated as a topic once its name and summary are
  // replaced, and the original stays as it was.
  CommandDoc unknown = root.Subcommands[0];
  unknown.Use = "glossary";
  unknown.Summary = "Words of the service";
  root.Subcommands.push_back(unknown);
  const std::string expected =
      "## When this skill isn't enough\n"
      "\n"
      "The body above shows the CLI's *shape*. For depth, use the help system before guessing:\n"
      "\n"
      "- `korvel <command> --help` — every flag, multiple worked examples, and the full per-command gotcha list. Reach "
      "for this whenever a flag isn't obvious or the catalog example doesn't cover your case.\n"
      "- `korvel help auth` — Authentication: env vars, regions, workspace, API version. Use on auth errors, when "
      "working with org-scoped API keys, or when picking a region.\n"
      "- `korvel help output` — Output formats, --jq, color, pagination, per-command defaults. Use when an output "
      "format is unexpected or when writing a non-trivial pagination loop.\n"
      "- `korvel help lifecycle` — Run lifecycle: sync vs async, polling, exit codes, watching. Use when reasoning "
      "about run states, polling profiles, or when `--exit-status` should fail.\n"
      "- `korvel help errors` — Error envelope, request_id, retry/backoff, common codes. Use when interpreting an "
      "error envelope, picking up a `request_id`, or filing a support ticket.\n"
      "- `korvel help glossary` — Words of the service. \n"
      "\n"
      "These commands run offline and never contact the Korvel API.\n";
  std::string document = RenderSkill(root);
  EXPECT_EQ(section(document, "## When this skill isn't enough"), expected);
  // This is the last section, so it ends in one line feed with no blank line after it.
  EXPECT_TRUE(document.ends_with(expected));
  // A name without a hint gives an empty string; the blank that separates summary and hint is
  // still written, hence the trailing blank in the glossary line above.
  EXPECT_EQ(topicLoadHint("glossary"), "");
}

// Over the tree as it stands: the sections in order, each heading after one
// blank line, the action table and catalog from the tree, one final line feed.
TEST(SkillTest, StructureOverTheRealTree) {
  App app;
  CommandDoc root = RootDoc(app);
  std::string document = RenderSkill(root);
  // A second App and a second tree must give the same text, so the rendering may not depend on the
  // particular instance.
  App other_app;
  EXPECT_EQ(RenderSkill(RootDoc(other_app)), document);

  const std::vector<std::string> headings = {"## Authentication",
                                             "## Pick the right action",
                                             "## When this skill is active",
                                             "## Wait, async, watch",
                                             "## Pagination",
                                             "## Common workflows",
                                             "## Command reference",
                                             "## When this skill isn't enough"};
  std::vector<std::string> found;
  std::size_t position = 0;
  while ((position = document.find("\n## ", position)) != std::string::npos) {
    // Moves from the line feed to the first #, so that the heading is cut without it and the next
    // search does not find the same place again.
    ++position;
    found.push_back(document.substr(position, document.find('\n', position) - position));
  }
  EXPECT_EQ(found, headings);
  // Every heading, of any level, stands after exactly one blank line and before one.
  for (std::size_t at = document.find("\n#"); at != std::string::npos; at = document.find("\n#", at + 1)) {
    std::size_t line_end = document.find('\n', at + 1);
    SCOPED_TRACE(document.substr(at + 1, line_end - at - 1));
    // at is the line feed just before the heading, so the character before it must be one too. The
    // next check looks one further back to rule out a second blank line. Since the search takes
    // whatever line starts with #, a shell comment in the document has to be indented to stay out
    // of this loop.
    EXPECT_EQ(document.substr(at - 1, 2), "\n\n");
    EXPECT_NE(document.substr(at - 2, 3), "\n\n\n");
    EXPECT_EQ(document.substr(line_end, 2), "\n\n");
  }
  EXPECT_EQ(document.find("\n\n\n"), std::string::npos);
  EXPECT_TRUE(document.ends_with("\n\nThese commands run offline and never contact the Korvel API.\n"));

  std::string actions = "| Need | Command |\n|---|---|\n";
  for (const CommandDoc& child : root.Subcommands) {
    if (child.Group == "Actions") actions += "| " + child.Summary + " | `korvel " + child.Use + "` |\n";
  }
  // The text that follows the table is part of the search, so a surplus row at the end of the
  // table would make it fail.
  EXPECT_NE(document.find("## Pick the right action\n\n" + actions + "\n`<input>`"), std::string::npos);

  // Each runnable command of the catalog's groups and subtrees has its line;
  // the agent surface, ungrouped commands and topics have none.
  std::string catalog = section(document, "## Command reference");
  for (const Entry& entry : Walk(root)) {
    if (!entry.Doc->RunE || entry.Doc->IsTopic()) continue;
    std::string ancestor = topAncestorName(*entry.Doc, entry.Path, root);
    std::string group_label = topGroupForName(root, ancestor);
    // Trailing periods are stripped before one is added back, which gives one period whether the
    // summary had none, one or three.
    std::string summary = entry.Doc->Summary;
    while (!summary.empty() && summary.back() == '.') summary.pop_back();
    std::string line = "- `korvel " + leafInvocation(*entry.Doc, entry.Path, root) + "` — " + summary + ".\n";
    // webhooks and evaluations are matched by name, because a group such as Resources also holds
    // the processor families, whose commands must not be listed singly.
    bool listed =
        group_label == "Actions" || group_label == "Inspection" || ancestor == "webhooks" || ancestor == "evaluations";
    SCOPED_TRACE(entry.Path);
    // Checks both directions: a listed command must have its exact line, and one that is not
    // listed must lack it.
    EXPECT_EQ(catalog.find(line) != std::string::npos, listed);
  }
  EXPECT_EQ(catalog.find("korvel skill"), std::string::npos);
  EXPECT_EQ(catalog.find("korvel config"), std::string::npos);
}

}  // namespace
}  // namespace cli
