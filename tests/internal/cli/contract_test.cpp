// The runner's check of --output and --jq against what a command declares it
// prints, made before the handler runs.

#include "internal/cli/contract.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "internal/cli/app.hpp"
#include "internal/cli/render.hpp"
#include "internal/cli/root.hpp"
#include "internal/korvelx/runs.hpp"
#include "internal/output/output.hpp"
#include "tests/support/command_fixture.hpp"
#include "tests/support/local_service_json.hpp"

namespace cli {
namespace {

// Checks which --output and --jq values a command takes, at two levels. The CheckOutputTest tests
// call checkOutput on small hand-built commands and look at its error, at the filter it leaves in
// the App, or at what is then rendered. The tests in namespace tree run the real binary against a
// local service, with tables of command lines that must match the command tree exactly, so a new
// command without a row fails. Some of them expect refusals with an empty request log; the others
// first create things in the service and use their IDs.
const std::string kUnknownXML = "unknown output format \"XML\" (want one of: json, yaml, raw, id, table, markdown)";

// "korvel <use>" with a --wait switch (default true) and a --target text
// (default "markdown"), as the commands whose flags change what they print.
class CheckOutputTest : public ::testing::Test {
 protected:
  // Adds a new child below root_ on each call and returns a reference to it, while root_ owns it.
  // The flags of every child write to the same wait_ and target_, so a test that sets flags has to
  // reset both members between cases.
  cmdtree::Command& Command(const std::string& use) {
    auto child = std::make_unique<cmdtree::Command>();
    child->Use = use;
    child->Flags().Bool(&wait_, "wait", 0, true, "wait");
    child->Flags().String(&target_, "target", 0, "markdown", "target");
    return root_.AddCommand(std::move(child));
  }

  // The flags hold the addresses of wait_ and target_. Both are declared before root_ and so are
  // destroyed after the commands that point to them.
  bool wait_ = true;
  std::string target_ = "markdown";
  cmdtree::Command root_;

  // The root's own name is left out of refusals: they say "cmd has no table view", not "korvel
  // cmd".
  void SetUp() override { root_.Use = "korvel"; }
};

TEST_F(CheckOutputTest, RefusesEachModeTheDeclaredOutputHasNoViewFor) {
  struct Case {
    std::string label;
    OutputContract contract;
    std::vector<std::string> args;
    std::string format;
    std::string jq;
    std::string error;  // empty: accepted
  };
  // When replaces what is printed if the flag has the given value. In this test wait stays true
  // and target stays markdown, so these rows do not apply and the run view of the named kind
  // decides.
  const OutputContract extract = printsRunView("extract").When("wait", "false", Printed::Record);
  const OutputContract split = printsRunView("split").When("wait", "false", Printed::Record);
  const OutputContract parse =
      printsRunView("parse").When("wait", "false", Printed::Record).When("target", "spatial", Printed::Record);
  // Mode names are taken in any letter case, and md means markdown. The order of the checks shows
  // where two things are wrong at once: the list case with XML and the broken filter .data[
  // reports the format. A refusal also names the extra view a kind does have, so split without
  // markdown adds "(or table)" and parse without a table adds "(or markdown)".
  const Case cases[] = {
      {"record json", printsRecord(), {}, "json", "", ""},
      {"record yaml jq", printsRecord(), {}, "YAML", ".id", ""},
      {"record id", printsRecord(), {}, "id", "", ""},
      {"record default", printsRecord(), {}, "", ".id", ""},
      {"record table", printsRecord(), {}, "table", "", "cmd has no table view; use --output json, yaml, raw or id"},
      {"record md", printsRecord(), {}, "md", "", "cmd has no markdown view; use --output json, yaml, raw or id"},
      {"record XML", printsRecord(), {}, "XML", "", kUnknownXML},
      {"batch table", printsBatch(), {}, "table", "", "cmd has no table view; use --output json, yaml, raw or id"},
      {"batch raw", printsBatch(), {}, "raw", ".id", ""},
      // An answer with nothing that identifies it takes -o id only with a filter.
      {"no id",
       printsRecord().WithoutID(),
       {},
       "id",
       "",
       "cmd prints no ID; use --output json, yaml or raw, or --jq to pick what to print"},
      {"no id jq", printsRecord().WithoutID(), {}, "ID", ".schema", ""},
      {"no id json", printsRecord().WithoutID(), {}, "json", "", ""},
      // A list prints every mode; its table and markdown rows pass a filter by.
      {"list table", printsList(), {}, "table", "", ""},
      {"list table jq", printsList(), {}, "table", ".data", ""},
      {"list markdown", printsList(), {}, "markdown", "", ""},
      {"list markdown jq", printsList(), {}, "md", ".data", ""},
      {"list XML", printsList(), {}, "XML", ".data[", kUnknownXML},
      {"extract table", extract, {}, "table", "", "cmd has no table view; use --output json, yaml, raw or id"},
      {"split table", split, {}, "table", "", ""},
      {"split markdown",
       split,
       {},
       "markdown",
       "",
       "cmd has no markdown view; use --output json, yaml, raw or id (or table)"},
      {"parse markdown", parse, {}, "markdown", "", ""},
      {"parse table",
       parse,
       {},
       "table",
       "",
       "cmd has no table view; use --output json, yaml, raw or id (or markdown)"},
      {"parse markdown jq", parse, {}, "markdown", ".id", "--jq cannot be combined with -o markdown"},
      {"parse jq", parse, {}, "", ".id", ""},
      // The kind of a run ID argument decides; an unknown one is the handler's to report.
      {"by id split", printsRunView(), {"splr_1"}, "table", "", ""},
      {"by id parse", printsRunView(), {"pr_1"}, "md", "", ""},
      {"by id classify",
       printsRunView(),
       {"clr_1"},
       "md",
       "",
       "cmd has no markdown view; use --output json, yaml, raw or id"},
      {"by id unknown", printsRunView(), {"abc"}, "table", "", ""},
      {"by id none", printsRunView(), {}, "table", "", ""},
      // What a stream or nothing prints is not shaped by --output or --jq: any mode and any filter go,
      // unread (KORVEL_OUTPUT=bogus must not stop `config`).
      {"stream table", printsStream(), {}, "table", "", ""},
      {"stream XML", printsStream(), {}, "XML", "", ""},
      {"stream jq", printsStream(), {}, "", ".", ""},
      {"stream bad jq", printsStream(), {}, "", ".[", ""},
      {"nothing md jq", printsNothing(), {}, "md", ".", ""},
      {"nothing yaml", printsNothing(), {}, "yaml", "", ""},
      {"nothing bogus bad jq", printsNothing(), {}, "bogus", ".[", ""},
      // A flag value that makes a stream print a record brings the checks back.
      {"stream as a record", printsStream().When("wait", "true", Printed::Record), {}, "XML", "", kUnknownXML},
      {"unset", OutputContract{}, {}, "table", ".x", ""},
      {"bad filter",
       printsRecord(),
       {},
       "json",
       ".data[",
       "parse --jq: syntax error, unexpected $end (Unix shell quoting issues?) at <top-level>, line 1:\n.data["},
  };
  // One command serves all the cases because none of them sets a flag. What checkOutput stores
  // goes into the App, which is new for each case.
  const cmdtree::Command& command = Command("cmd <input>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    App app;
    app.Format = c.format;
    app.JQ = c.jq;
    auto checked = checkOutput(app, command, c.args, c.contract);
    if (!c.error.empty()) {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().Message(), c.error);
      continue;
    }
    ASSERT_TRUE(checked) << checked.error().Message();
    // Reads the contract before any When row is applied. That is enough here, as the one stream
    // with such a row expects an error and has already left through continue.
    const bool unread = c.contract.What == Printed::Stream || c.contract.What == Printed::Nothing;
    // The filter must be compiled exactly when one was given and the output is shaped by it. A
    // contract left unset still compiles its filter, while a stream or a command printing nothing
    // leaves it null, even for the broken .[ text.
    EXPECT_EQ(app.CompiledJQ != nullptr, !c.jq.empty() && !unread);
  }
}

TEST_F(CheckOutputTest, AFlagValueThatPrintsSomethingElseIsNamedInTheRefusal) {
  struct Case {
    std::string label;
    std::vector<std::string> set;  // "wait=false", "target=spatial"
    std::string format;
    std::string error;
  };
  // The order of the rows matters: the one for wait comes first. With both flags set the refusal
  // therefore names --wait=false, even though the case sets target before it.
  const OutputContract parse =
      printsRunView("parse").When("wait", "false", Printed::Record).When("target", "spatial", Printed::Record);
  const Case cases[] = {
      {"waiting", {}, "md", ""},
      {"wait=true given", {"wait=true"}, "md", ""},
      {"no wait", {"wait=false"}, "md", "parse --wait=false has no markdown view; use --output json, yaml, raw or id"},
      {"spatial",
       {"target=spatial"},
       "markdown",
       "parse --target spatial has no markdown view; use --output json, yaml, raw or id"},
      // The first row that holds applies.
      {"both",
       {"target=spatial", "wait=false"},
       "table",
       "parse --wait=false has no table view; use --output json, yaml, raw or id"},
      {"other target", {"target=Spatial"}, "md", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The flags of the previous case wrote to these members. They go back to the defaults before a
    // new command is made, whose flags have not been set yet.
    wait_ = true;
    target_ = "markdown";
    cmdtree::Command& command = Command("parse <input>");
    for (const std::string& setting : c.set) {
      std::size_t equals = setting.find('=');
      // Splits at the first equals sign, so "wait=false" sets the flag wait to "false". The result
      // of Lookup is used unchecked, so a case may name only the flags that Command registers.
      ASSERT_TRUE(command.Flags().Lookup(setting.substr(0, equals))->Set(setting.substr(equals + 1)));
    }
    App app;
    app.Format = c.format;
    auto checked = checkOutput(app, command, {}, parse);
    if (c.error.empty()) {
      EXPECT_TRUE(checked) << checked.error().Message();
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().Message(), c.error);
    }
  }
}

TEST_F(CheckOutputTest, ANestedCommandIsShownByItsWordsBelowTheRoot) {
  auto group = std::make_unique<cmdtree::Command>();
  group->Use = "extractors";
  auto versions = std::make_unique<cmdtree::Command>();
  versions->Use = "versions";
  auto get = std::make_unique<cmdtree::Command>();
  get->Use = "get <extractor-id> <version>";
  // The reference stays good through the moves below, since moving a unique_ptr leaves the command
  // it owns at the same address. The groups must be joined up to root_ before the check, because
  // the shown name is collected from the parents.
  cmdtree::Command& leaf = versions->AddCommand(std::move(get));
  group->AddCommand(std::move(versions));
  root_.AddCommand(std::move(group));
  App app;
  app.Format = "table";
  // The arguments are there to show that ex_1 and 1.0 do not end up in the name, nor do the
  // placeholders in Use.
  auto checked = checkOutput(app, leaf, {"ex_1", "1.0"}, printsRecord());
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().Message(), "extractors versions get has no table view; use --output json, yaml, raw or id");
}

// An answer without an "id" member, identified by a member of its own: -o id
// prints what identifies it, and a --jq of the user's own still decides.
TEST_F(CheckOutputTest, OutputIDPrintsWhatIdentifiesAnAnswerWithoutAnID) {
  struct Case {
    std::string format;
    std::string jq;
    std::string out;
  };
  // The outer map has no id while the listed items do, so the output tells whether the declared
  // identifier or the user's filter was applied.
  const korvel::Value answer(
      korvel::ValueMap{{"batchId", "wb_1"},
                       {"items", korvel::ValueList{korvel::ValueMap{{"id", "i_1"}}, korvel::ValueMap{{"id", "i_2"}}}}});
  const Case cases[] = {
      {"id", "", "wb_1\n"},
      {"id", ".items[]", "i_1\ni_2\n"},
      {"raw", "",
       R"({"batchId":"wb_1","items":[{"id":"i_1"},{"id":"i_2"}]})"
       "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format + " " + c.jq);
    std::ostringstream out;
    App app;
    app.IO.Out = &out;
    app.Format = c.format;
    app.JQ = c.jq;
    // This call has to come before rendering, as it prepares the App for it. With -o id and no
    // filter, .batchId picks wb_1; with .items[] the user's filter replaces that, and the id of
    // each item is printed on its own line.
    ASSERT_TRUE(checkOutput(app, Command("batch <input>"), {}, printsBatch().IdentifiedBy(".batchId")));
    ASSERT_TRUE(renderWithDefault(app, answer, "json"));
    EXPECT_EQ(out.str(), c.out);
  }
}

TEST_F(CheckOutputTest, ThePrintedResultGoesThroughTheCompiledFilter) {
  std::ostringstream out;
  App app;
  app.IO.Out = &out;
  app.Format = "raw";
  app.JQ = ".name";
  // Compiles .name into the App. The change of the text to .id afterwards must have no effect, so
  // rendering prints a.pdf and not f_1.
  ASSERT_TRUE(checkOutput(app, Command("get <id>"), {"f_1"}, printsRecord()));
  // The expression the filter was compiled from is what prints, even if the text changed since.
  app.JQ = ".id";
  ASSERT_TRUE(renderWithDefault(app, korvel::Value(korvel::ValueMap{{"id", "f_1"}, {"name", "a.pdf"}}), "json"));
  EXPECT_EQ(out.str(), "a.pdf\n");
}

// ---- The whole tree, as the real binary against the local service ----------------

namespace tree {

using testsupport::RunResult;

// What a command prints, as a user sees it: the modes it refuses and how.
enum class Shape { Record, RecordWithoutID, List, RunView, TableRunView, MarkdownRunView, Batch, Stream, Nothing };

// One command can have several leaves with the same path, one for each combination of flags or
// kind of run ID that changes what it prints.
struct Leaf {
  std::string path;               // "runs get": the command's words
  std::vector<std::string> args;  // a command line the parser takes (arguments, required flags)
  Shape shape;
  std::string shown;  // the name in a refusal; empty: the path
};

// Builds the whole of standard error for a missing view, with the "Error: " in front and the
// newline at the end, since the test compares for equality. The last parameter takes a text such
// as " (or table)" for a command that has one view more.
std::string NoView(const std::string& shown, const std::string& mode, const std::string& also = "") {
  return "Error: " + shown + " has no " + mode + " view; use --output json, yaml, raw or id" + also + "\n";
}

// Every runnable command of the tree, with the flag values that make some of
// them print something else.
std::vector<Leaf> Leaves() {
  // The IDs need not exist, because a refusal comes before any request. Their prefixes do matter
  // for runs get and runs watch: splr_1 is expected to have a table view, pr_1 a markdown view,
  // and exr_1 neither. Webhook and evaluation commands carry their required flags so that the
  // parser does not fail first.
  std::vector<Leaf> leaves = {
      {"extract", {"extract", "inv.txt", "--using", "ex_1"}, Shape::RunView},
      {"extract", {"extract", "inv.txt", "--using", "ex_1", "--wait=false"}, Shape::Record, "extract --wait=false"},
      {"extract batch", {"extract", "batch", "inv.txt", "--using", "ex_1"}, Shape::Batch},
      {"parse", {"parse", "inv.txt"}, Shape::MarkdownRunView},
      {"parse", {"parse", "inv.txt", "--wait=false"}, Shape::Record, "parse --wait=false"},
      {"parse", {"parse", "inv.txt", "--target", "spatial"}, Shape::Record, "parse --target spatial"},
      {"parse batch", {"parse", "batch", "inv.txt"}, Shape::Batch},
      {"classify", {"classify", "inv.txt", "--using", "cl_1"}, Shape::RunView},
      {"classify", {"classify", "inv.txt", "--using", "cl_1", "--wait=false"}, Shape::Record, "classify --wait=false"},
      {"classify batch", {"classify", "batch", "inv.txt", "--using", "cl_1"}, Shape::Batch},
      {"split", {"split", "inv.txt", "--using", "spl_1"}, Shape::TableRunView},
      {"split", {"split", "inv.txt", "--using", "spl_1", "--wait=false"}, Shape::Record, "split --wait=false"},
      {"split batch", {"split", "batch", "inv.txt", "--using", "spl_1"}, Shape::Batch},
      {"run", {"run", "inv.txt", "--using", "workflow_1"}, Shape::RunView},
      {"run", {"run", "inv.txt", "--using", "workflow_1", "--wait"}, Shape::RunView},
      {"run batch", {"run", "batch", "inv.txt", "--using", "workflow_1"}, Shape::Batch},
      {"edit", {"edit", "inv.txt"}, Shape::RunView},
      {"edit", {"edit", "inv.txt", "--wait=false"}, Shape::Record, "edit --wait=false"},
      {"edit", {"edit", "inv.txt", "-O", "-"}, Shape::Stream, "edit --output-file -"},
      {"edit schema generate", {"edit", "schema", "generate", "inv.txt"}, Shape::RecordWithoutID},
      {"edit templates get", {"edit", "templates", "get", "edt_1"}, Shape::Record},
      {"runs get", {"runs", "get", "exr_1"}, Shape::RunView},
      {"runs get", {"runs", "get", "splr_1"}, Shape::TableRunView},
      {"runs get", {"runs", "get", "pr_1"}, Shape::MarkdownRunView},
      {"runs get", {"runs", "get", "edr_1"}, Shape::RunView},
      {"runs watch", {"runs", "watch", "workflow_run_1"}, Shape::RunView},
      {"runs watch", {"runs", "watch", "pr_1"}, Shape::MarkdownRunView},
      {"runs list", {"runs", "list", "--type", "extract"}, Shape::List},
      {"runs cancel", {"runs", "cancel", "exr_1", "--yes"}, Shape::Nothing},
      {"runs delete", {"runs", "delete", "exr_1", "--yes"}, Shape::Nothing},
      {"runs update", {"runs", "update", "workflow_run_1", "--name", "x"}, Shape::RunView},
      {"batches get", {"batches", "get", "bpr_1"}, Shape::Record},
      {"batches watch", {"batches", "watch", "bpr_1"}, Shape::Batch},
      {"files upload", {"files", "upload", "inv.txt"}, Shape::Record},
      {"files list", {"files", "list"}, Shape::List},
      {"files get", {"files", "get", "file_1"}, Shape::Record},
      {"files delete", {"files", "delete", "file_1", "--yes"}, Shape::Nothing},
      {"files download", {"files", "download", "file_1"}, Shape::Stream},
      {"download", {"download", "file_1"}, Shape::Stream},
      {"webhooks endpoints list", {"webhooks", "endpoints", "list"}, Shape::List},
      {"webhooks endpoints get", {"webhooks", "endpoints", "get", "we_1"}, Shape::Record},
      {"webhooks endpoints create",
       {"webhooks", "endpoints", "create", "--url", "https://h.example", "--name", "n", "--events",
        "extract_run.processed"},
       Shape::Record},
      {"webhooks endpoints update", {"webhooks", "endpoints", "update", "we_1", "--disable"}, Shape::Record},
      {"webhooks endpoints delete", {"webhooks", "endpoints", "delete", "we_1", "--yes"}, Shape::Nothing},
      {"webhooks subscriptions list", {"webhooks", "subscriptions", "list"}, Shape::List},
      {"webhooks subscriptions get", {"webhooks", "subscriptions", "get", "whs_1"}, Shape::Record},
      {"webhooks subscriptions create",
       {"webhooks", "subscriptions", "create", "--endpoint", "we_1", "--resource", "ex_1", "--events",
        "extract_run.processed"},
       Shape::Record},
      {"webhooks subscriptions update",
       {"webhooks", "subscriptions", "update", "whs_1", "--events", "a"},
       Shape::Record},
      {"webhooks subscriptions delete", {"webhooks", "subscriptions", "delete", "whs_1", "--yes"}, Shape::Nothing},
      {"webhooks verify", {"webhooks", "verify", "--signature", "s", "--timestamp", "1"}, Shape::Nothing},
      {"evaluations list", {"evaluations", "list"}, Shape::List},
      {"evaluations get", {"evaluations", "get", "evs_1"}, Shape::Record},
      {"evaluations create", {"evaluations", "create", "--name", "n"}, Shape::Record},
      {"evaluations items list", {"evaluations", "items", "list", "evs_1"}, Shape::List},
      {"evaluations items get", {"evaluations", "items", "get", "evs_1", "evi_1"}, Shape::Record},
      {"evaluations items create", {"evaluations", "items", "create", "evs_1", "--from-file", "{}"}, Shape::Record},
      {"evaluations items update",
       {"evaluations", "items", "update", "evs_1", "evi_1", "--from-file", "{}"},
       Shape::Record},
      {"evaluations items delete", {"evaluations", "items", "delete", "evs_1", "evi_1", "--yes"}, Shape::Nothing},
      {"evaluations runs create", {"evaluations", "runs", "create", "evs_1"}, Shape::Record},
      {"evaluations runs get", {"evaluations", "runs", "get", "esr_1"}, Shape::Record},
      {"skill", {"skill"}, Shape::Stream},
      {"skill install", {"skill", "install"}, Shape::Nothing},
      {"setup", {"setup"}, Shape::Nothing},
      {"config", {"config"}, Shape::Stream},
  };
  // These four groups have the same seven commands, so the rows are generated, 28 in all. Versions
  // get takes two arguments and the other commands that need an ID take one.
  for (const std::string group : {"extractors", "classifiers", "splitters", "workflows"}) {
    const std::vector<Leaf> family = {
        {group + " list", {group, "list"}, Shape::List},
        {group + " get", {group, "get", "x_1"}, Shape::Record},
        {group + " create", {group, "create", "--name", "n"}, Shape::Record},
        {group + " update", {group, "update", "x_1", "--name", "n"}, Shape::Record},
        {group + " versions list", {group, "versions", "list", "x_1"}, Shape::List},
        {group + " versions get", {group, "versions", "get", "x_1", "1.0"}, Shape::Record},
        {group + " versions create", {group, "versions", "create", "x_1"}, Shape::Record},
    };
    leaves.insert(leaves.end(), family.begin(), family.end());
  }
  return leaves;
}

// Each refused mode of a shape (with the filter a case adds) and its refusal.
std::vector<std::pair<std::vector<std::string>, std::string>> Refusals(const Leaf& leaf) {
  // Only leaves whose flags change the output have a name of their own, such as "parse
  // --wait=false"; the rest are refused by their plain path.
  const std::string shown = leaf.shown.empty() ? leaf.path : leaf.shown;
  const std::vector<std::string> table = {"-o", "table"};
  const std::vector<std::string> markdown = {"-o", "markdown"};
  const std::vector<std::string> markdown_jq = {"-o", "markdown", "--jq", ".id"};
  const std::string jq_markdown = "Error: --jq cannot be combined with -o markdown\n";
  // The markdown case with a filter shows which check comes first. Where there is no markdown
  // view, the missing view is reported; only where the view exists does the clash between --jq and
  // markdown get its own message.
  switch (leaf.shape) {
    case Shape::Record:
    case Shape::RunView:
    case Shape::Batch:
      return {{table, NoView(shown, "table")},
              {markdown, NoView(shown, "markdown")},
              {markdown_jq, NoView(shown, "markdown")}};
    // Nothing in this answer identifies it, so -o id on its own is refused as well. The message
    // points to --jq because an explicit filter can still say what to print.
    case Shape::RecordWithoutID:
      return {{table, NoView(shown, "table")},
              {markdown, NoView(shown, "markdown")},
              {{"-o", "id"},
               "Error: " + shown + " prints no ID; use --output json, yaml or raw, or --jq to pick what to print\n"}};
    // No row for table alone: that mode prints for this shape, so trying it would send a real
    // request.
    case Shape::TableRunView:
      return {{markdown, NoView(shown, "markdown", " (or table)")},
              {markdown_jq, NoView(shown, "markdown", " (or table)")}};
    case Shape::MarkdownRunView: return {{table, NoView(shown, "table", " (or markdown)")}, {markdown_jq, jq_markdown}};
    case Shape::List:
    case Shape::Stream:
    case Shape::Nothing:
      // Every mode prints (a list) or changes nothing, and a filter passes by
      // the rows and the bytes: nothing to refuse.
      return {};
  }
  // The switch names every enumerator, but an enum variable may hold other values, and running off
  // the end of a function that returns a value is undefined.
  return {};
}

// Takes Run, Work, AddFile and service_ from CommandTest. It exists to give these tests their
// suite name and to be the base of CreatingTest.
class TreeTest : public testsupport::CommandTest {};

TEST_F(TreeTest, EveryCommandRefusesTheModesItHasNoViewForBeforeAnyRequest) {
  // The file must exist, so that a command line reading it cannot fail for a missing file before
  // the output check is seen.
  testsupport::WriteFile(Work("inv.txt"), "INVOICE\n");
  std::vector<Leaf> leaves = Leaves();
  // The table covers the whole tree, and every command declares what it prints.
  App app;
  CommandDoc root = RootDoc(app);
  std::set<std::string> runnable;
  for (const Entry& entry : Walk(root)) {
    // Groups such as "runs" appear in the walk too but cannot be run themselves, so they need no
    // row.
    if (!entry.Doc->IsCommand()) continue;
    // Drops the root's name and the dot after it, then turns the remaining dots into blanks:
    // korvel.runs.get becomes "runs get", the form used in the table.
    std::string path = entry.Path.substr(root.Name().size() + 1);
    std::replace(path.begin(), path.end(), '.', ' ');
    runnable.insert(path);
    EXPECT_NE(entry.Doc->Prints.What, Printed::Unset) << path;
  }
  std::set<std::string> covered;
  for (const Leaf& leaf : leaves) covered.insert(leaf.path);
  // Equality of the sets works both ways: a command without a leaf fails, and so does a leaf whose
  // path is not in the tree.
  EXPECT_EQ(covered, runnable);

  for (const Leaf& leaf : leaves) {
    // A list, a stream or a command that prints nothing has no refusals, so the binary is not
    // started for it here.
    for (const auto& [extra, refusal] : Refusals(leaf)) {
      std::vector<std::string> args = leaf.args;
      args.insert(args.end(), extra.begin(), extra.end());
      SCOPED_TRACE(testing::PrintToString(args));
      RunResult result = Run({.args = args});
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, refusal);
      // The log is not cleared between runs, so an empty one shows that none of the runs so far
      // sent a request. With nothing sent, the made-up IDs cannot influence the result.
      EXPECT_TRUE(testsupport::RequestLogJson(*service_).empty());
    }
  }
}

// KORVEL_OUTPUT counts as --output, and a refusal of its mode says that the
// mode came from it: no --output on the command line shows where it did.
TEST_F(TreeTest, AModeFromKorvelOutputIsRefusedByItsName) {
  testsupport::WriteFile(Work("inv.txt"), "INVOICE\n");
  struct Case {
    std::vector<std::string> args;
    std::string korvel_output;
    std::string err;
  };
  const std::string unknown = "unknown output format \"XML\" (want one of: json, yaml, raw, id, table, markdown)";
  // The prefix with the variable's name appears only when the mode was taken from it. With table
  // in both places the flag's value is the one used, so the message has no prefix. A value with a
  // blank is shown in single quotes, as in KORVEL_OUTPUT='a b', while a simple word stands bare.
  const Case cases[] = {
      {{"files", "get", "file_1"},
       "table",
       "Error: KORVEL_OUTPUT=table: files get has no table view; use --output json, yaml, raw or id\n"},
      // The flag's own mode is the flag's.
      {{"files", "get", "file_1", "--output", "table"},
       "table",
       "Error: files get has no table view; use --output json, yaml, raw or id\n"},
      {{"files", "get", "file_1", "-o", "table"},
       "",
       "Error: files get has no table view; use --output json, yaml, raw or id\n"},
      {{"files", "get", "file_1"}, "XML", "Error: KORVEL_OUTPUT=XML: " + unknown + "\n"},
      {{"runs", "get", "exr_1"},
       "markdown",
       "Error: KORVEL_OUTPUT=markdown: runs get has no markdown view; use --output json, yaml, raw or id\n"},
      {{"split", "inv.txt", "--using", "spl_1", "--wait=false"},
       "table",
       "Error: KORVEL_OUTPUT=table: split --wait=false has no table view; use --output json, yaml, raw or id\n"},
      {{"edit", "schema", "generate", "inv.txt"},
       "id",
       "Error: KORVEL_OUTPUT=id: edit schema generate prints no ID; use --output json, yaml or raw, or --jq to pick "
       "what to print\n"},
      {{"parse", "inv.txt", "--jq", ".id"},
       "md",
       "Error: KORVEL_OUTPUT=md: --jq cannot be combined with -o markdown\n"},
      {{"files", "get", "file_1"},
       "a b",
       "Error: KORVEL_OUTPUT='a b': unknown output format \"a b\" (want one of: "
       "json, yaml, raw, id, table, markdown)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " KORVEL_OUTPUT=" + c.korvel_output);
    std::map<std::string, std::string> env;
    // An empty text in a case means that the variable is not passed at all, which is not the same
    // as passing it empty.
    if (!c.korvel_output.empty()) env["KORVEL_OUTPUT"] = c.korvel_output;
    RunResult result = Run({.args = c.args, .env = env});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_TRUE(testsupport::RequestLogJson(*service_).empty());
  }
  // A flag's mode wins over the variable's, which then refuses nothing.
  std::string id = AddFile({{"name", "a.txt"}, {"content", "x"}})["id"];
  // This run does reach the service, so it needs a file that is stored there. Had the variable's
  // table mode been checked, the command would have been refused as in the first case.
  RunResult flag_wins =
      Run({.args = {"files", "get", id, "-o", "json", "--jq", ".id"}, .env = {{"KORVEL_OUTPUT", "table"}}});
  EXPECT_EQ(flag_wins.status, 0) << flag_wins.err;
  // The quotes belong to the result: in json mode a filtered text is printed as a JSON string,
  // where raw mode prints it bare.
  EXPECT_EQ(flag_wins.out, "\"" + id + "\"\n");
}

// What a creating command names when its answer cannot be printed: the start
// of the thing's description, and the command that fetches it again.
struct Creating {
  std::vector<std::string> args;
  std::string what;   // "run exr_": the description starts so
  std::string fetch;  // "korvel runs get ": the command starts so
  // What the fetching command prints of it: empty for its ID, "-" for
  // anything (a schema made afresh).
  std::string shows;
};

// Posts straight to the service without going through the binary, so a broken command cannot spoil
// the setup. EXPECT is used because ASSERT does not compile in a function that returns a value;
// the answer is parsed in either case.
nlohmann::json Made(testsupport::LocalService& service, const std::string& path, const nlohmann::json& body) {
  auto answer = service.Api("POST", path, body.dump());
  EXPECT_EQ(answer.status, 200) << path << ": " << answer.body;
  return nlohmann::json::parse(answer.body);
}

// Cases is a member because it needs service_, Work and AddFile. It does its setup by itself, so a
// test has to call it once and keep the result or loop over it directly.
class CreatingTest : public TreeTest {
 protected:
  // Every creating command as a case: the service holds what the cases name.
  std::vector<Creating> Cases();
};

// First creates what the command lines refer to, then returns the cases with the new IDs filled
// in. The order follows the references: the extractor is made before the evaluation set that names
// it, and the file before the item that names it.
std::vector<Creating> CreatingTest::Cases() {
  testsupport::LocalService& service = *service_;
  service.Settings(R"({"runFetches": 1})");
  testsupport::WriteFile(Work("inv.txt"), "INVOICE\n");
  std::string extractor = Made(service, "/extractors", {{"name", "e"}})["id"];
  std::string classifier = Made(service, "/classifiers", {{"name", "c"}})["id"];
  std::string splitter = Made(service, "/splitters", {{"name", "s"}})["id"];
  nlohmann::json steps =
      nlohmann::json::array({{{"type", "TRIGGER"}, {"name", "start"}}, {{"type", "PARSE"}, {"name", "read"}}});
  std::string workflow = Made(service, "/workflows", {{"name", "w"}, {"steps", steps}})["id"];
  std::string set = Made(service, "/evaluation_sets", {{"name", "set"}, {"entityId", extractor}})["id"];
  std::string file = AddFile({{"name", "a.txt"}, {"content", "x"}})["id"];
  std::string endpoint = Made(
      service, "/webhook_endpoints",
      {{"url", "https://h.example/hook"}, {"name", "n"}, {"enabledEvents", {"a"}}, {"apiVersion", "2026-02-09"}})["id"];
  const nlohmann::json item = {{"fileId", file}, {"expectedOutput", {{"value", {{"total", 1}}}}}};
  // The value given to --from-file in these cases is the JSON text itself, not the path of a file.
  const std::string items = nlohmann::json{{"items", {item}}}.dump();
  // For most commands the new thing's ID ends the fetch command, so a fixed start is enough. A
  // version's command must also hold the resource the version belongs to, which is why that ID and
  // a blank are part of the expected start. A workflow batch is fetched through runs list, whose
  // output is checked for a run ID prefix, and added items are recognised by the ID of their file.
  return {
      {{"extract", "inv.txt", "--using", "ex_1"}, "run exr_", "korvel runs get exr_"},
      {{"extract", "inv.txt", "--using", "ex_1", "--wait=false"}, "run exr_", "korvel runs get exr_"},
      {{"classify", "inv.txt", "--using", "cl_1"}, "run clr_", "korvel runs get clr_"},
      {{"split", "inv.txt", "--using", "spl_1", "--wait=false"}, "run splr_", "korvel runs get splr_"},
      {{"parse", "inv.txt"}, "run pr_", "korvel runs get pr_"},
      {{"parse", "inv.txt", "--wait=false"}, "run pr_", "korvel runs get pr_"},
      {{"run", "inv.txt", "--using", workflow}, "run workflow_run_", "korvel runs get workflow_run_"},
      {{"run", "inv.txt", "--using", workflow, "--wait"}, "run workflow_run_", "korvel runs get workflow_run_"},
      {{"edit", "inv.txt", "--instructions", "Name is A"}, "run edr_", "korvel runs get edr_"},
      {{"edit", "inv.txt", "--wait=false"}, "run edr_", "korvel runs get edr_"},
      {{"edit", "schema", "generate", "inv.txt"}, "edit schema of file_", "korvel edit schema generate file_", "-"},
      {{"extract", "batch", "inv.txt", "--using", "ex_1"}, "batch ", "korvel batches get "},
      {{"classify", "batch", "inv.txt", "--using", "cl_1"}, "batch ", "korvel batches get "},
      {{"split", "batch", "inv.txt", "--using", "spl_1"}, "batch ", "korvel batches get "},
      {{"parse", "batch", "inv.txt"}, "batch ", "korvel batches get "},
      {{"run", "batch", "inv.txt", "--using", workflow},
       "batch ",
       "korvel runs list --type workflow --batch ",
       "workflow_run_"},
      {{"files", "upload", "inv.txt"}, "file file_", "korvel files get file_"},
      {{"extractors", "create", "--name", "n"}, "extractor ", "korvel extractors get "},
      {{"classifiers", "create", "--name", "n"}, "classifier ", "korvel classifiers get "},
      {{"splitters", "create", "--name", "n"}, "splitter ", "korvel splitters get "},
      {{"workflows", "create", "--name", "n"}, "workflow ", "korvel workflows get "},
      {{"extractors", "versions", "create", extractor, "--release-type", "minor"},
       "version ",
       "korvel extractors versions get " + extractor + " "},
      {{"classifiers", "versions", "create", classifier, "--release-type", "major"},
       "version ",
       "korvel classifiers versions get " + classifier + " "},
      {{"splitters", "versions", "create", splitter, "--release-type", "minor"},
       "version ",
       "korvel splitters versions get " + splitter + " "},
      {{"workflows", "versions", "create", workflow, "--name", "v2"},
       "version ",
       "korvel workflows versions get " + workflow + " "},
      {{"evaluations", "create", "--name", "n", "--from-file", nlohmann::json{{"entityId", extractor}}.dump()},
       "evaluation set ",
       "korvel evaluations get "},
      {{"evaluations", "items", "create", set, "--from-file", items},
       "the items added to evaluation set " + set,
       "korvel evaluations items list " + set,
       file},
      {{"evaluations", "runs", "create", set}, "evaluation run ", "korvel evaluations runs get "},
      {{"webhooks", "endpoints", "create", "--url", "https://h.example/2", "--name", "n", "--events", "a"},
       "webhook endpoint ",
       "korvel webhooks endpoints get "},
      {{"webhooks", "subscriptions", "create", "--endpoint", endpoint, "--resource", extractor, "--events", "a"},
       "webhook subscription ",
       "korvel webhooks subscriptions get "},
  };
}

TEST_F(CreatingTest, EveryCreatingCommandWithStandardOutputClosedNamesWhatItMade) {
  const std::vector<Creating> cases = Cases();
  // This fixed text divides the error line: what was made stands before it, and the command to
  // fetch it stands after it, up to the closing quote.
  const std::string failed = ": write output: Bad file descriptor; fetch it again with '";
  for (const Creating& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // With standard output closed the thing is still created and only printing fails. The error
    // line is then the user's only way to learn the ID, so it has to be complete.
    RunResult result = Run({.args = c.args, .stdout_closed = true});
    EXPECT_EQ(result.status, 1);
    std::vector<std::string> lines = testsupport::SplitLines(result.err);
    ASSERT_FALSE(lines.empty());
    // Only the last line is examined, which leaves room for other messages on standard error
    // before it.
    const std::string& line = lines.back();
    ASSERT_TRUE(line.starts_with("Error: print " + c.what)) << result.err;
    std::size_t what_end = line.find(failed);
    ASSERT_NE(what_end, std::string::npos) << line;
    // 13 is the length of "Error: print ". From "Error: print run exr_1: write output..." this
    // takes "run exr_1".
    std::string what = line.substr(13, what_end - 13);
    std::size_t fetch_start = what_end + failed.size();
    std::string fetch = line.substr(fetch_start, line.find('\'', fetch_start) - fetch_start);
    ASSERT_TRUE(fetch.starts_with(c.fetch)) << line;
    // The thing's ID is both in its name and in the command that fetches it
    // (a version: its number, then its resource's ID).
    std::string id = what.substr(what.rfind(' ') + 1);
    // The ID is the last word of the description, so "run exr_1" gives exr_1. Finding it in the
    // command shows that the two halves of the line speak of the same thing.
    EXPECT_NE(fetch.find(id), std::string::npos) << line;
    std::string shown = c.shows.empty() ? id : c.shows;
    // For a version the last word is the resource's ID, which would not prove that the right
    // version came back. The number is used instead: "version " has 8 characters, so it runs from
    // index 8 to the next blank.
    if (what.starts_with("version ")) shown = what.substr(8, what.find(' ', 8) - 8);
    // And that command does fetch it (as JSON: the views leave the ID out).
    std::vector<std::string> words;
    // Splits the command at single blanks. After the last word find gives npos, min turns that
    // into the size, and start then lies one past the end, which stops the loop. Quoting is not
    // handled, so this relies on words without blanks.
    for (std::size_t start = 0; start < fetch.size();) {
      std::size_t end = std::min(fetch.find(' ', start), fetch.size());
      words.push_back(fetch.substr(start, end - start));
      start = end + 1;
    }
    // The first word names the program, which Run does not expect among its arguments, so it is
    // checked and then removed.
    ASSERT_EQ(words.front(), "korvel");
    words.erase(words.begin());
    words.insert(words.end(), {"-o", "json"});
    RunResult again = Run({.args = words});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_FALSE(again.out.empty());
    // A dash marks a result that is made anew on every call; for it, success and some output are
    // all that can be asked.
    if (shown != "-") {
      EXPECT_NE(again.out.find(shown), std::string::npos) << again.out;
    }
  }
}

// --output id is taken only by a command whose answer it can print: each
// creating command prints what identifies what it made, one ID a line, and
// none fails after the making.
TEST_F(CreatingTest, EveryCreatingCommandPrintsWhatItMadeWithOutputID) {
  // The vector returned by Cases is a temporary, but the range loop keeps it alive until the last
  // case. The setup therefore runs once for the whole loop.
  for (const Creating& c : Cases()) {
    // A schema made afresh is identified by nothing: it refuses -o id before
    // any request (the tree's refusals above).
    if (c.shows == "-") continue;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "id"});
    SCOPED_TRACE(testing::PrintToString(args));
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, 0) << result.err;
    // Looks for an error message and does not ask for an empty stream, as a successful command may
    // still report other things there.
    EXPECT_EQ(result.err.find("Error:"), std::string::npos) << result.err;
    std::vector<std::string> ids = testsupport::SplitLines(result.out);
    ASSERT_FALSE(ids.empty());
    // A batch or a list of added items may print several lines, and each must be a bare ID. A
    // blank or tab would point to a table row, and a brace or quote to JSON.
    for (const std::string& id : ids) {
      EXPECT_FALSE(id.empty());
      EXPECT_EQ(id.find_first_of(" \t{\""), std::string::npos) << id;
    }
  }
}

// ---- What a pipe gets -------------------------------------------------------------

// The output topic's table as the real binary prints it: each command's words
// below the root with the modes it names for a terminal and for a pipe.
std::map<std::string, std::pair<std::string, std::string>> OutputTopicRows(const std::string& body) {
  std::map<std::string, std::pair<std::string, std::string>> rows;
  std::size_t start = body.find("  command ");
  // Without the header the map stays empty, and the caller then fails on the number of rows.
  if (start == std::string::npos) return rows;
  std::vector<std::string> lines = testsupport::SplitLines(body.substr(start));
  // Starts at 2 to pass over the header and the line below it; the first empty line ends the
  // table, so text after it is not taken for rows.
  for (std::size_t i = 2; i < lines.size() && !lines[i].empty(); ++i) {
    // Columns are two blanks or more apart; a path holds single blanks.
    std::vector<std::string> cells;
    const std::string& line = lines[i];
    // Cuts a line wherever two blanks meet. In "  korvel runs get  json  json" the first cell
    // starts at 2 and ends at 17, which keeps the single blanks inside "korvel runs get". Trailing
    // blanks leave at at npos, so they add no empty cell.
    for (std::size_t at = line.find_first_not_of(' '); at != std::string::npos;) {
      std::size_t end = line.find("  ", at);
      cells.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? end : line.find_first_not_of(' ', end);
    }
    // Only lines with exactly three cells count. The 7 characters of "korvel " are cut off, so the
    // key is "runs get", in the same form as the paths taken from the tree.
    if (cells.size() == 3 && cells[0].starts_with("korvel ")) rows[cells[0].substr(7)] = {cells[1], cells[2]};
  }
  return rows;
}

// Accepts one complete JSON value on each line, with a newline at the end. Empty output fails, and
// so does JSON spread over several lines, because a line such as "{" is no value by itself.
bool IsJSONLines(const std::string& out) {
  if (out.empty() || !out.ends_with('\n')) return false;
  for (const std::string& line : testsupport::SplitLines(out)) {
    if (!nlohmann::json::accept(line)) return false;
  }
  return true;
}

// Every command run in a pipe (the test's standard output) prints what its
// document declares for a pipe, which is what `korvel help output` tells
// scripts and agents and what the runner's contract for the command gives:
// JSON for a record, a table for a list, a run in its kind's view, a batch's
// lines. Each command's first row is its plain invocation.
TEST_F(TreeTest, EveryCommandPrintsInAPipeWhatItsDocumentAndTheOutputTopicSay) {
  testsupport::LocalService& service = *service_;
  service.Settings(R"({"runFetches": 1})");
  testsupport::WriteFile(Work("inv.txt"), "INVOICE\n");
  // Creates something through the service and keeps only its ID, which is all that the cases below
  // need.
  auto made = [&](const std::string& path, const nlohmann::json& body) -> std::string {
    return Made(service, path, body)["id"];
  };
  // Creates through the binary where a run or a batch is wanted. With -o id the first line of the
  // output is the ID, and anything after the newline is cut off.
  auto korvel = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"-o", "id"});
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, 0) << testing::PrintToString(args) << result.err;
    return result.out.substr(0, result.out.find('\n'));
  };
  const std::string extractor = made("/extractors", {{"name", "e"}});
  const std::string classifier = made("/classifiers", {{"name", "c"}});
  const std::string splitter = made("/splitters", {{"name", "s"}});
  nlohmann::json steps =
      nlohmann::json::array({{{"type", "TRIGGER"}, {"name", "start"}}, {{"type", "PARSE"}, {"name", "read"}}});
  const std::string workflow = made("/workflows", {{"name", "w"}, {"steps", steps}});
  const std::string file = AddFile({{"name", "a.txt"}, {"content", "x"}})["id"];
  // Cases that delete get a thing of their own, named doomed, since the cases run one after
  // another and later ones still read the file, endpoint, subscription, item or run that is kept.
  const std::string doomed_file = AddFile({{"name", "b.txt"}, {"content", "y"}})["id"];
  const nlohmann::json endpoint_body = {
      {"url", "https://h.example/hook"}, {"name", "n"}, {"enabledEvents", {"a"}}, {"apiVersion", "2026-02-09"}};
  const std::string endpoint = made("/webhook_endpoints", endpoint_body);
  const std::string doomed_endpoint = made("/webhook_endpoints", endpoint_body);
  const nlohmann::json subscription_body = {{"webhookEndpointId", endpoint},
                                            {"resourceType", "extractor"},
                                            {"resourceId", extractor},
                                            {"enabledEvents", {"a"}}};
  const std::string subscription = made("/webhook_subscriptions", subscription_body);
  const std::string doomed_subscription = made("/webhook_subscriptions", subscription_body);
  const std::string set = made("/evaluation_sets", {{"name", "set"}, {"entityId", extractor}});
  const nlohmann::json item = {{"fileId", file}, {"expectedOutput", {{"value", {{"total", 1}}}}}};
  // The same item goes in twice and comes back with two IDs: one is read and updated, the other
  // deleted.
  const std::string items = nlohmann::json{{"items", {item, item}}}.dump();
  auto item_ids = Made(service, "/evaluation_sets/" + set + "/items", nlohmann::json::parse(items));
  const std::string set_item = item_ids["evaluationSetItems"][0]["id"];
  const std::string doomed_item = item_ids["evaluationSetItems"][1]["id"];
  const std::string set_run = made("/evaluation_set_runs", {{"evaluationSetId", set}});
  const std::string template_id = Made(service, "/_local/edit_templates", {{"name", "t"}})["id"];
  const std::string extract_run = korvel({"extract", "inv.txt", "--using", extractor});
  // Started without waiting and kept for the cancel case. The runs that are read or deleted are
  // separate ones, so cancelling does not affect them.
  const std::string pending_run = korvel({"extract", "inv.txt", "--using", extractor, "--wait=false"});
  const std::string doomed_run = korvel({"extract", "inv.txt", "--using", extractor});
  const std::string classify_run = korvel({"classify", "inv.txt", "--using", classifier});
  const std::string split_run = korvel({"split", "inv.txt", "--using", splitter, "--wait=false"});
  const std::string parse_run = korvel({"parse", "inv.txt", "--wait=false"});
  const std::string workflow_run = korvel({"run", "inv.txt", "--using", workflow});
  const std::string edit_run = korvel({"edit", "inv.txt", "--instructions", "Name is A", "--wait=false"});
  const std::string batch = korvel({"extract", "batch", "inv.txt", "--using", extractor});

  struct Case {
    std::vector<std::string> args;
    std::string mode;  // what the pipe gets, in the modes of the command documents
    // Zero unless a case says otherwise; only the delivery that fails verification expects 1.
    int status = 0;
  };
  // The order within a command matters, as its first row is compared with the mode the command
  // document declares. runs get and runs watch therefore begin with a classify run, whose view is
  // the declared pretty; the rows after it show other kinds, such as json for extract and markdown
  // for parse. Rows that change something use the doomed things or a value of their own, so that
  // the rows that follow still find what they need.
  std::vector<Case> cases = {
      {{"extract", "inv.txt", "--using", extractor}, "json"},
      {{"extract", "batch", "inv.txt", "--using", extractor}, "pretty"},
      {{"parse", "inv.txt"}, "markdown"},
      {{"parse", "batch", "inv.txt"}, "pretty"},
      {{"classify", "inv.txt", "--using", classifier}, "pretty"},
      {{"classify", "batch", "inv.txt", "--using", classifier}, "pretty"},
      {{"split", "inv.txt", "--using", splitter}, "table"},
      {{"split", "batch", "inv.txt", "--using", splitter}, "pretty"},
      {{"run", "inv.txt", "--using", workflow}, "pretty"},
      {{"run", "inv.txt", "--using", workflow, "--wait"}, "pretty"},
      {{"run", "batch", "inv.txt", "--using", workflow}, "pretty"},
      {{"edit", "inv.txt", "--instructions", "Name is A"}, "pretty"},
      {{"edit", "schema", "generate", "inv.txt"}, "json"},
      {{"edit", "templates", "get", template_id}, "json"},
      // A run taken by its ID is shown in its kind's view.
      {{"runs", "get", classify_run}, "pretty"},
      {{"runs", "get", extract_run}, "json"},
      {{"runs", "get", split_run}, "table"},
      {{"runs", "get", parse_run}, "markdown"},
      {{"runs", "get", workflow_run}, "pretty"},
      {{"runs", "get", edit_run}, "pretty"},
      {{"runs", "watch", classify_run}, "pretty"},
      {{"runs", "watch", parse_run}, "markdown"},
      {{"runs", "watch", extract_run}, "json"},
      {{"runs", "list", "--type", "extract"}, "table"},
      {{"runs", "update", workflow_run, "--name", "x"}, "pretty"},
      {{"runs", "cancel", pending_run, "--yes"}, "none"},
      {{"runs", "delete", doomed_run, "--yes"}, "none"},
      {{"batches", "get", batch}, "json"},
      {{"batches", "watch", batch}, "pretty"},
      {{"files", "upload", "inv.txt"}, "json"},
      {{"files", "list"}, "table"},
      {{"files", "get", file}, "json"},
      {{"files", "delete", doomed_file, "--yes"}, "none"},
      {{"files", "download", file}, "binary"},
      {{"download", file}, "binary"},
      {{"webhooks", "endpoints", "list"}, "table"},
      {{"webhooks", "endpoints", "get", endpoint}, "json"},
      {{"webhooks", "endpoints", "create", "--url", "https://h.example/2", "--name", "n", "--events", "a"}, "json"},
      {{"webhooks", "endpoints", "update", endpoint, "--name", "m"}, "json"},
      {{"webhooks", "endpoints", "delete", doomed_endpoint, "--yes"}, "none"},
      {{"webhooks", "subscriptions", "list"}, "table"},
      {{"webhooks", "subscriptions", "get", subscription}, "json"},
      {{"webhooks", "subscriptions", "create", "--endpoint", endpoint, "--resource", extractor, "--events", "b"},
       "json"},
      {{"webhooks", "subscriptions", "update", subscription, "--events", "c"}, "json"},
      {{"webhooks", "subscriptions", "delete", doomed_subscription, "--yes"}, "none"},
      // A delivery it cannot verify: the verdict goes to standard error alone.
      {{"webhooks", "verify", "--secret", "whsec_x", "--signature", "00", "--timestamp", "1", "--body-file", "inv.txt"},
       "none",
       1},
      {{"evaluations", "list"}, "table"},
      {{"evaluations", "get", set}, "json"},
      {{"evaluations", "create", "--name", "n", "--from-file", nlohmann::json{{"entityId", extractor}}.dump()}, "json"},
      {{"evaluations", "items", "list", set}, "table"},
      {{"evaluations", "items", "get", set, set_item}, "json"},
      {{"evaluations", "items", "create", set, "--from-file", nlohmann::json{{"items", {item}}}.dump()}, "json"},
      {{"evaluations", "items", "update", set, set_item, "--from-file",
        nlohmann::json{{"expectedOutput", {{"value", {{"total", 2}}}}}}.dump()},
       "json"},
      {{"evaluations", "items", "delete", set, doomed_item, "--yes"}, "none"},
      {{"evaluations", "runs", "create", set}, "json"},
      {{"evaluations", "runs", "get", set_run}, "json"},
      {{"skill"}, "markdown"},
      {{"skill", "install"}, "none"},
      {{"setup", "--skip-skill-install"}, "none"},
      {{"config"}, "pretty"},
  };
  const std::map<std::string, std::string> processors = {
      {"extractors", extractor}, {"classifiers", classifier}, {"splitters", splitter}, {"workflows", workflow}};
  for (const auto& [group, id] : processors) {
    std::vector<std::string> publish = {group, "versions", "create", id};
    // A workflow version is published with a name, while the other three groups take a release
    // type.
    if (group == "workflows") {
      publish.insert(publish.end(), {"--name", "v2"});
    } else {
      publish.insert(publish.end(), {"--release-type", "minor"});
    }
    // Publishing stands before versions list, so the list has a version to show. The get row asks
    // for draft, so it does not depend on the number that publishing assigned.
    const std::vector<Case> family = {
        {{group, "list"}, "table"},
        {{group, "get", id}, "json"},
        {{group, "create", "--name", "n"}, "json"},
        {{group, "update", id, "--name", "n2"}, "json"},
        {publish, "json"},
        {{group, "versions", "list", id}, "table"},
        {{group, "versions", "get", id, "draft"}, "json"},
    };
    cases.insert(cases.end(), family.begin(), family.end());
  }

  // What the tree declares and what the topic prints of it.
  App app;
  CommandDoc root = RootDoc(app);
  // These pointers lead into root, so root has to live as long as the map is used and must not be
  // changed after the walk.
  std::map<std::string, const CommandDoc*> docs;
  for (const Entry& entry : Walk(root)) {
    if (!entry.Doc->IsCommand()) continue;
    std::string path = entry.Path.substr(root.Name().size() + 1);
    std::replace(path.begin(), path.end(), '.', ' ');
    docs[path] = entry.Doc;
  }
  RunResult topic = Run({.args = {"help", "output"}});
  ASSERT_EQ(topic.status, 0) << topic.err;
  EXPECT_NE(topic.out.find("  json       Pretty-printed JSON (script-friendly default for piped records)\n"),
            std::string::npos);
  const auto rows = OutputTopicRows(topic.out);
  // Together with the lookup of each path below, equal sizes mean that the topic lists every
  // command and nothing else.
  EXPECT_EQ(rows.size(), docs.size());

  std::set<std::string> covered;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // The command's words: the arguments up to the first that is no command word.
    std::string path;
    // Lengthens the path while it is a command or the start of one. For runs get exr_1, "runs" is
    // no command but "runs get" begins with "runs ", so it goes on; "runs get" is a command; "runs
    // get exr_1" is neither, so the loop stops there. The blank after the prefix keeps one word
    // from matching the beginning of a longer word.
    for (const std::string& word : c.args) {
      std::string longer = path.empty() ? word : path + " " + word;
      if (!docs.contains(longer) && !std::any_of(docs.begin(), docs.end(), [&](const auto& doc) {
            return doc.first.starts_with(longer + " ");
          })) {
        break;
      }
      path = longer;
    }
    ASSERT_TRUE(docs.contains(path)) << path;
    const CommandDoc& doc = *docs.at(path);
    // insert reports true only for a path not seen before, so the declared modes are compared
    // once, on the command's first row.
    if (covered.insert(path).second) {
      // The plain invocation: its mode is the one declared, shown, and given by the contract.
      EXPECT_EQ(doc.Output.Pipe, c.mode) << path;
      // The same mode is expected for a terminal and for a pipe, and the topic's row must show it
      // in both columns.
      EXPECT_EQ(doc.Output.TTY, c.mode) << path;
      ASSERT_TRUE(rows.contains(path)) << path;
      EXPECT_EQ(rows.at(path), std::make_pair(c.mode, c.mode)) << path;
      std::string_view contract = printedMode(doc.Prints);
      // An empty mode means that the contract alone does not settle what is printed, so there is
      // nothing to compare.
      if (!contract.empty()) {
        EXPECT_EQ(contract, c.mode) << path;
      }
    }
    // A run taken by its ID: the view of its kind's row.
    if (doc.Prints.What == Printed::RunView && doc.Prints.RunKind.empty() && c.args.size() > 2) {
      // In runs get and runs watch the words are args[0] and args[1], so args[2] is the run ID.
      // The size check in the condition above keeps this index in range. The kind found from the
      // ID must have the view that the case expects.
      const korvelx::RunKindRow* kind = korvelx::RunKindOfID(c.args[2]);
      ASSERT_NE(kind, nullptr);
      EXPECT_EQ(kind->View, c.mode);
    }

    testsupport::TempDir folder;
    // Only a download gets the folder, which is new for each case, so a file left by files
    // download cannot make the later download pass.
    RunResult result = Run({.args = c.args}, c.mode == "binary" ? folder.path() : "");
    EXPECT_EQ(result.status, c.status) << result.err;
    const std::string& out = result.out;
    if (c.mode == "none") {
      EXPECT_EQ(out, "");
    } else if (c.mode == "json") {
      EXPECT_TRUE(IsJSONLines(out)) << out;
    } else if (c.mode == "binary") {
      // The stored bytes, in a file of the stored name.
      EXPECT_EQ(out, "");
      EXPECT_EQ(testsupport::ReadFile(folder.path() + "/a.txt"), "x");
    } else {
      EXPECT_FALSE(out.empty());
      // Tells a view from JSON by its first line. If there is no newline, find gives npos and the
      // whole output is tested.
      EXPECT_FALSE(nlohmann::json::accept(out.substr(0, out.find('\n')))) << out;
      // pretty is left out because --output has no such mode, so there is no flag to compare it
      // with.
      if (c.mode == "table" || c.mode == "markdown") {
        // What the mode's own flag prints.
        std::vector<std::string> asked = c.args;
        asked.insert(asked.end(), {"--output", c.mode});
        // Runs the command a second time with the mode spelled out. For parse and split this makes
        // another run, so the outputs can only be equal if the view shows nothing that differs
        // between runs, such as the ID.
        RunResult same = Run({.args = asked});
        EXPECT_EQ(same.status, 0) << same.err;
        EXPECT_EQ(out, same.out);
      }
      if (c.mode == "table") {
        std::string header = out.substr(0, out.find('\n'));
        // A table's header is recognised by having no lower-case ASCII letter in its first line.
        EXPECT_TRUE(std::none_of(header.begin(), header.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << out;
      }
    }
  }
  std::set<std::string> runnable;
  for (const auto& [path, doc] : docs) runnable.insert(path);
  // Every command of the tree must have been run by some case, so a command added later fails here
  // until it gets a row.
  EXPECT_EQ(covered, runnable);
}

}  // namespace tree

}  // namespace
}  // namespace cli
