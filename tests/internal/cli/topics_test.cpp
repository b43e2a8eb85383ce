// The help topics' bodies, rendered from the root document.

#include "internal/cli/topics.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/cli/root.hpp"

namespace cli::topics_docs {
namespace {

// Renders the bodies of the help topics and compares them with literal text, in full where the
// body is fixed and around or inside the table where it depends on the command tree. Small trees
// built here fix the table rules: which nodes become rows, how rows are sorted and how columns are
// padded. A further test works out both tables afresh from the tree that RootDoc returns and
// expects the same text. The do-nothing handler made here marks a node as runnable, which it must
// be to become a row.
cmdtree::RunFunc noop() {
  return [](cmdtree::Command&, const cmdtree::Args&) -> korvel::Result<void> { return {}; };
}

// Output and wait are separate declarations, and each decides about one table: a mode for the
// terminal or the pipe gives a row in the output table, a WaitSpec gives one in the lifecycle
// table. Leaving wait out keeps the command off the latter, whatever its failures are.
CommandDoc command(std::string use, OutputSpec output, std::optional<WaitSpec> wait = std::nullopt,
                   std::vector<RunStatus> failures = {}, std::vector<CommandDoc> subcommands = {}) {
  CommandDoc doc;
  doc.Use = std::move(use);
  doc.RunE = noop();
  doc.Output = std::move(output);
  doc.Wait = std::move(wait);
  doc.Failures = std::move(failures);
  doc.Subcommands = std::move(subcommands);
  return doc;
}

// RunE stays empty, so the node itself is never a row, while its subcommands still can be.
CommandDoc group(std::string use, std::vector<CommandDoc> subcommands) {
  CommandDoc doc;
  doc.Use = std::move(use);
  doc.Subcommands = std::move(subcommands);
  return doc;
}

// Appends the help topics after the given children, so each small tree also checks that topics do
// not turn up as rows.
CommandDoc rootOf(std::vector<CommandDoc> children) {
  CommandDoc root;
  root.Use = "korvel";
  root.Subcommands = std::move(children);
  for (CommandDoc& topic : helpTopicDocs()) root.Subcommands.push_back(std::move(topic));
  return root;
}

// The text between two markers of a body.
std::string between(const std::string& body, const std::string& from, const std::string& to) {
  std::size_t start = body.find(from);
  // Each of the two markers has its own failure text, so a failed comparison tells which one is
  // absent from the body.
  if (start == std::string::npos) return "<no " + from + ">";
  // Moves past the first marker, so the result starts right after it and the second marker is
  // looked for only from there on.
  start += from.size();
  std::size_t end = body.find(to, start);
  if (end == std::string::npos) return "<no " + to + ">";
  return body.substr(start, end - start);
}

// The first marker takes in the blank line above the table. The second begins with the line feed
// of the blank line below it, so the result ends with the line feed of the last row and an
// expected table needs no extra blank lines.
std::string outputTable(const CommandDoc& root) {
  return between(renderOutputTopicBody(root), "Per-command default (when --output is not set):\n\n", "\nPagination:\n");
}

// Cuts in the same way as outputTable, between the headings that enclose the lifecycle table.
std::string lifecycleTable(const CommandDoc& root) {
  return between(renderLifecycleTopicBody(root), "Per-command behavior:\n\n", "\nTerminal states:\n");
}

// Puts a known extract command with a batch child into the real tree and looks for the start of
// each table. The column width follows the longest path in that table: 27 for "korvel edit schema
// generate" in the output table, 20 for "korvel batches watch" in the lifecycle table. A new
// command with a longer path, or one that sorts among these rows, changes the expected text.
TEST(TopicsTest, BodiesWalkTheTree) {
  App app;
  // The root without its resource groups, whose long paths would move the
  // widths below whenever one joins the tree.
  CommandDoc root = RootDoc(app);
  std::erase_if(root.Subcommands, [](const CommandDoc& child) { return child.Group == "Resources"; });
  CommandDoc waits;
  waits.Use = "extract";
  waits.RunE = [](cmdtree::Command&, const cmdtree::Args&) -> korvel::Result<void> { return {}; };
  waits.Output = {"json", "json"};
  // The first value is the polling profile, the second whether the command waits by default; this
  // pair gives "yes" and "short" in the row.
  waits.Wait = WaitSpec{"short", true};
  waits.Failures = {"FAILED", "CANCELLED"};
  // Copied before waits gets its subcommands, so batch takes over the handler and the output modes
  // but has no children of its own.
  CommandDoc batch = waits;
  batch.Use = "batch";
  batch.Wait = WaitSpec{"long", false};
  // An empty list is shown as "(none)" in the last column.
  batch.Failures = {};
  waits.Subcommands = {batch};
  // The fixture stands in for the real extract command.
  std::erase_if(root.Subcommands, [](const CommandDoc& child) { return child.Name() == "extract"; });
  // Goes in at the front on purpose of the order check: its rows still appear after those of edit,
  // since the tables are sorted by path and not by position in the tree.
  root.Subcommands.insert(root.Subcommands.begin(), waits);

  std::string output = renderOutputTopicBody(root);
  // A search, not a comparison of the whole table: the rows from the header to "extract batch"
  // must follow one another without a gap, but rows that sort later are free to change.
  EXPECT_NE(output.find("  command                      on tty     when piped\n"
                        "  ---------------------------  ---------  ----------\n"
                        "  korvel batches get           json       json\n"
                        "  korvel batches watch         pretty     pretty\n"
                        "  korvel classify              pretty     pretty\n"
                        "  korvel classify batch        pretty     pretty\n"
                        "  korvel config                pretty     pretty\n"
                        "  korvel download              binary     binary\n"
                        "  korvel edit                  pretty     pretty\n"
                        "  korvel edit schema generate  json       json\n"
                        "  korvel edit templates get    json       json\n"
                        "  korvel extract               json       json\n"
                        "  korvel extract batch         json       json\n"),
            std::string::npos)
      << output;
  std::string lifecycle = renderLifecycleTopicBody(root);
  EXPECT_NE(lifecycle.find("  command               waits?   profile  non-zero on\n"
                           "  --------------------  -------  -------  -----------\n"
                           "  korvel batches watch  yes      long     FAILED,CANCELLED\n"
                           "  korvel classify       yes      short    FAILED,CANCELLED\n"
                           "  korvel edit           yes      short    FAILED\n"
                           "  korvel extract        yes      short    FAILED,CANCELLED\n"
                           "  korvel extract batch  no       long     (none)\n"
                           "  korvel parse          yes      short    FAILED\n"
                           "  korvel run            no       long     FAILED,CANCELLED,REJECTED\n"),
            std::string::npos)
      << lifecycle;
  std::string auth = renderAuthTopicBody(root);
  EXPECT_NE(
      auth.find("Regions:\n\n  us    https://api.korvel.example (default)\n  eu    https://api.eu.korvel.example\n"),
      std::string::npos)
      << auth;
  // The regions offered are us and eu, so this third name must not occur anywhere in the body.
  EXPECT_EQ(auth.find("us2"), std::string::npos);
}

// A row needs a handler and at least one declared mode. The path column is as wide as the longest
// path and at least 7, the length of "command"; the terminal column is padded to 9, and the last
// column is not padded.
TEST(TopicsTest, OutputTableHasTheDeclaredModesSortedByPath) {
  struct Case {
    std::string name;
    CommandDoc root;
    std::string table;
  };
  // In the byte order case "korvel extract batch" comes before "korvel extractors", because the
  // blank after "extract" is smaller than the "o". An undeclared mode leaves its column blank, so
  // a row without a pipe mode ends in blanks. In the last case "markdownish" has 11 characters in
  // a column of 9; it is not cut, and the value after it moves to the right.
  const Case cases[] = {
      {"no command declares a mode: header and rule only, 7 wide", rootOf({group("files", {})}),
       "  command  on tty     when piped\n"
       "  -------  ---------  ----------\n"},
      {"groups, topics and the root are no rows; a command with subcommands is",
       rootOf({group("webhooks", {command("verify", {"pretty", "json"})}),
               command("runs", {"table", "json"}, std::nullopt, {}, {command("get <run-id>", {"json", "json"})})}),
       "  command                 on tty     when piped\n"
       "  ----------------------  ---------  ----------\n"
       "  korvel runs             table      json\n"
       "  korvel runs get         json       json\n"
       "  korvel webhooks verify  pretty     json\n"},
      {"byte order: a blank sorts before a letter; one declared mode is enough",
       rootOf(
           {command("extractors", {"table", ""}, std::nullopt, {}, {command("create", {"json", "json"})}),
            command("extract <input>", {"json", "json"}, std::nullopt, {}, {command("batch <input>...", {"", "id"})})}),
       "  command                   on tty     when piped\n"
       "  ------------------------  ---------  ----------\n"
       "  korvel extract            json       json\n"
       "  korvel extract batch                 id\n"
       "  korvel extractors         table      \n"
       "  korvel extractors create  json       json\n"},
      {"a value longer than its column runs on", rootOf({command("x", {"markdownish", "json"})}),
       "  command   on tty     when piped\n"
       "  --------  ---------  ----------\n"
       "  korvel x  markdownish  json\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outputTable(c.root), c.table);
  }
}

// A row needs a declared wait; output modes alone do not give one, as files shows. The path column
// is sized from these rows, so the longest, "korvel runs watch", makes it 17 wide.
TEST(TopicsTest, LifecycleTableHasTheDeclaredWaitsSortedByPath) {
  struct Case {
    std::string name;
    CommandDoc root;
    std::string table;
  };
  // Failures are joined by commas in the order they were declared, while the rows themselves are
  // sorted, so parse comes before run although it is declared after it. The profile is printed as
  // given, which lets "n/a" through, and is padded to 7.
  const Case cases[] = {
      {"no command declares a wait", rootOf({command("files", {"json", "json"})}),
       "  command  waits?   profile  non-zero on\n"
       "  -------  -------  -------  -----------\n"},
      {"failures in declared order, (none), a profile as written",
       rootOf({command("run <input>", {"pretty", "json"}, WaitSpec{"long", false}, {"FAILED", "CANCELLED", "REJECTED"}),
               command("parse <input>", {"markdown", "json"}, WaitSpec{"short", true}, {"FAILED"}),
               command("runs", {"table", "json"}, std::nullopt, {},
                       {command("watch <run-id>", {"pretty", "json"}, WaitSpec{"n/a", true}, {})}),
               command("files", {"json", "json"})}),
       "  command            waits?   profile  non-zero on\n"
       "  -----------------  -------  -------  -----------\n"
       "  korvel parse       yes      short    FAILED\n"
       "  korvel run         no       long     FAILED,CANCELLED,REJECTED\n"
       "  korvel runs watch  yes      n/a      (none)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lifecycleTable(c.root), c.table);
  }
}

// Over the tree as it stands: every command with a declaration is a row, the
// rows are sorted, and each row carries the declared columns.
TEST(TopicsTest, TablesOfTheRealTreeListEveryDeclaringCommand) {
  App app;
  CommandDoc root = RootDoc(app);
  std::vector<Entry> entries = Walk(root);
  // Turns a path such as "korvel.runs.get" into "korvel runs get". One character replaces one, so
  // the length stays the same and the widths below can be measured on the dotted path.
  auto commandLine = [](std::string path) {
    std::replace(path.begin(), path.end(), '.', ' ');
    return path;
  };
  // Starts at the length of "command", the column's title, so the column is never narrower than
  // its header and width - 7 below cannot go below zero.
  std::size_t width = 7;
  std::vector<std::string> output_rows;
  std::vector<std::string> lifecycle_rows;
  for (const Entry& entry : entries) {
    if (!entry.Doc->RunE || entry.Doc->IsTopic()) continue;
    // The width has to be final before the first row is padded, hence this separate pass over the
    // entries. It counts just the commands that become rows; a longer path without a declared mode
    // must not widen the column.
    if (!entry.Doc->Output.TTY.empty() || !entry.Doc->Output.Pipe.empty()) width = std::max(width, entry.Path.size());
  }
  for (const Entry& entry : entries) {
    const CommandDoc& doc = *entry.Doc;
    if (!doc.RunE || doc.IsTopic()) continue;
    std::string path = commandLine(entry.Path);
    if (!doc.Output.TTY.empty() || !doc.Output.Pipe.empty()) {
      std::string tty = doc.Output.TTY;
      // Pads to 9 but never cuts: "json" gains five blanks, and a value of 11 characters keeps its
      // length. A plain resize to 9 would shorten the longer one.
      tty.resize(std::max<std::size_t>(tty.size(), 9), ' ');
      // width is at least as large as this path, so the call can only add blanks.
      path.resize(width, ' ');
      output_rows.push_back("  " + path + "  " + tty + "  " + doc.Output.Pipe + "\n");
    }
  }
  // Without rows, a bare header would match a bare header and the comparison would show nothing,
  // so the test stops here.
  ASSERT_FALSE(output_rows.empty());
  // Sorting whole rows gives the order by path, since they share the same indent and their paths
  // are padded to one width. The padding blank sorts before letters, which puts a command ahead of
  // its own subcommands.
  std::sort(output_rows.begin(), output_rows.end());
  std::string expected = "  command" + std::string(width - 7, ' ') + "  on tty     when piped\n  " +
                         std::string(width, '-') + "  ---------  ----------\n";
  for (const std::string& row : output_rows) expected += row;
  EXPECT_EQ(outputTable(root), expected);

  // The lifecycle table has a width of its own, because fewer commands declare a wait and the
  // longest path among them may be shorter.
  std::size_t wait_width = 7;
  for (const Entry& entry : entries) {
    if (entry.Doc->RunE && !entry.Doc->IsTopic() && entry.Doc->Wait)
      wait_width = std::max(wait_width, entry.Path.size());
  }
  for (const Entry& entry : entries) {
    const CommandDoc& doc = *entry.Doc;
    if (!doc.RunE || doc.IsTopic() || !doc.Wait) continue;
    std::string path = commandLine(entry.Path);
    path.resize(wait_width, ' ');
    std::string profile = doc.Wait->Profile;
    profile.resize(std::max<std::size_t>(profile.size(), 7), ' ');
    std::string failures;
    // The comma goes before each status but the first, so FAILED and CANCELLED become
    // "FAILED,CANCELLED" with no blank between them.
    for (const std::string& status : doc.Failures) failures += (failures.empty() ? "" : ",") + status;
    // Both words are filled up to 7 characters, the width of the rule under "waits?". An empty
    // failure list becomes "(none)" here, as the renderer is expected to write it.
    lifecycle_rows.push_back("  " + path + "  " + (doc.Wait->DefaultsToWait ? "yes    " : "no     ") + "  " + profile +
                             "  " + (failures.empty() ? "(none)" : failures) + "\n");
  }
  std::sort(lifecycle_rows.begin(), lifecycle_rows.end());
  std::string expected_lifecycle = "  command" + std::string(wait_width - 7, ' ') +
                                   "  waits?   profile  non-zero on\n  " + std::string(wait_width, '-') +
                                   "  -------  -------  -----------\n";
  for (const std::string& row : lifecycle_rows) expected_lifecycle += row;
  EXPECT_EQ(lifecycleTable(root), expected_lifecycle);
}

// The whole body is compared, so a change to a variable, a region or the order of precedence has
// to be made here too.
TEST(TopicsTest, AuthBody) {
  const std::string expected =
      "Authentication\n"
      "\n"
      "Set KORVEL_API_KEY in your environment to authenticate:\n"
      "\n"
      "  export KORVEL_API_KEY=kvk_sk_xxx\n"
      "\n"
      "Or run the interactive wizard, which selects your region, points you\n"
      "to the dashboard to create a key, validates it, and saves it:\n"
      "\n"
      "  korvel setup\n"
      "\n"
      "Environment variables:\n"
      "\n"
      "  KORVEL_API_KEY         API key (kvk_sk_...). Required for any command that calls the API.\n"
      "  KORVEL_BASE_URL        Override base URL. Wins over KORVEL_REGION.\n"
      "  KORVEL_REGION          Region: us|eu. Selects the regional API endpoint.\n"
      "  KORVEL_WORKSPACE_ID    Workspace ID for org-scoped API keys (sent as X-Korvel-Workspace-Id).\n"
      "  KORVEL_API_VERSION     Pin the API version sent with each request. Defaults to 2026-02-09.\n"
      "  KORVEL_HTTP_TIMEOUT    Per-HTTP-request timeout (e.g. 60s, 2m). Applies to each API call individually; "
      "uploads use a separate untimed client. Distinct from per-command --timeout (overall wait). Defaults to 60s.\n"
      "  KORVEL_WEBHOOK_SECRET  Default signing secret used by 'korvel webhooks verify'.\n"
      "  KORVEL_DEBUG           Set to 1 to log every HTTP request to stderr (method, URL, status, request ID, "
      "latency, error bodies).\n"
      "  KORVEL_OUTPUT          Default output format when --output is not set: json|yaml|raw|id|table|markdown.\n"
      "  KORVEL_ENV             Environment label (e.g. 'test') that selects KORVEL_<UPPER>_API_KEY in place of "
      "KORVEL_API_KEY.\n"
      "\n"
      "Regions:\n"
      "\n"
      "  us    https://api.korvel.example (default)\n"
      "  eu    https://api.eu.korvel.example\n"
      "\n"
      "Precedence:\n"
      "\n"
      "  --workspace flag     >  KORVEL_WORKSPACE_ID\n"
      "  --region flag        >  KORVEL_REGION       >  config file (region)\n"
      "  --env flag           >  KORVEL_ENV\n"
      "  KORVEL_API_KEY       >  config file (apiKey)\n"
      "  KORVEL_BASE_URL      >  KORVEL_REGION (base URL bypasses region selection)\n"
      "\n"
      "The config file (~/.config/korvel/config.json, honoring XDG_CONFIG_HOME)\n"
      "is written by 'korvel setup' and read only for the default environment;\n"
      "--env labels always resolve their key from the environment.\n"
      "\n"
      "Multiple environments:\n"
      "\n"
      "  --env <label> reads the API key from KORVEL_<UPPER>_API_KEY instead of\n"
      "  KORVEL_API_KEY, so separate keys for test and production can be kept\n"
      "  side by side.\n"
      "\n"
      "    export KORVEL_API_KEY=kvk_sk_prod_xxx\n"
      "    export KORVEL_TEST_API_KEY=kvk_sk_test_xxx\n"
      "    korvel --env test runs list --type extract\n"
      "\n"
      "  Other env vars (workspace, region) are not split per environment;\n"
      "  per the Korvel docs, workflow definitions are shared across\n"
      "  environments, while runs and data are isolated by the key in use.\n";
  // An empty document is enough, which shows that this body takes nothing from the command tree.
  EXPECT_EQ(renderAuthTopicBody(CommandDoc{}), expected);
}

// Compares the fixed text in full, including the retry rules and the indent of the wrapped lines.
// Like the auth body it is rendered from an empty document.
TEST(TopicsTest, ErrorsBody) {
  const std::string expected =
      "Errors\n"
      "\n"
      "API errors carry a stable envelope:\n"
      "\n"
      "  {\n"
      "    \"code\":      \"INVALID_REQUEST\",\n"
      "    \"message\":   \"<human-readable detail>\",\n"
      "    \"retryable\": false,\n"
      "    \"requestId\": \"req_abc123\"\n"
      "  }\n"
      "\n"
      "The CLI prints errors to stderr in red and includes the request_id\n"
      "on its own dimmed line. Cite the request_id when filing support\n"
      "tickets so the team can correlate your call to server-side logs.\n"
      "\n"
      "Retries\n"
      "\n"
      "  The SDK retries a failed request by itself. Responses with status\n"
      "  408 (timeout), 429 (rate limit) and 500 or above (server error) are\n"
      "  retryable; any other status is returned as an error at once.\n"
      "\n"
      "  A retryable request is retried once, after waiting as long as the\n"
      "  response's Retry-After or X-RateLimit-Reset header says (about one\n"
      "  second when neither is given), and never longer than 60 seconds. The\n"
      "  CLI has no switch to change this policy.\n"
      "\n"
      "Common error codes\n"
      "\n"
      "  401 UNAUTHORIZED         API key missing or invalid.\n"
      "  404 NOT_FOUND            Resource doesn't exist or belongs to a\n"
      "                           different workspace.\n"
      "  422 INVALID_REQUEST      Request body or parameters failed schema\n"
      "                           validation. The message field details\n"
      "                           which field; check it before retrying.\n"
      "  429 RATE_LIMIT_EXCEEDED  Auto-retried with backoff (above).\n"
      "  5xx INTERNAL_ERROR       Auto-retried by the SDK.\n";
  EXPECT_EQ(renderErrorsTopicBody(CommandDoc{}), expected);
}

// One runnable command keeps the table to a single row, so the text up to the start of the
// pagination part can be compared exactly. The rest is covered by fragments and by the closing
// words.
TEST(TopicsTest, OutputBodyAroundItsTable) {
  std::string body = renderOutputTopicBody(rootOf({command("files", {"table", "json"})}));
  const std::string head =
      "Output\n"
      "\n"
      "The --output (-o) flag selects the rendering format:\n"
      "\n"
      "  json       Pretty-printed JSON (script-friendly default for piped records)\n"
      "  yaml       YAML\n"
      "  raw        Unformatted strings (typically used with --jq)\n"
      "  id         Single ID per result (composes with xargs / shell pipes)\n"
      "  table      Tab-aligned, human-readable table with a header row (lists)\n"
      "  markdown   Markdown rendering (parse only)\n"
      "\n"
      "Filtering:\n"
      "\n"
      "  --jq <expr>    Filter structured output before rendering. Cannot be\n"
      "                 combined with -o markdown. jq holds every number as a\n"
      "                 double, so integers beyond 2^53 come out rounded\n"
      "                 (without --jq they print exactly as received).\n"
      "\n"
      "Streams: data goes to stdout, status/log lines go to stderr.\n"
      "Color: NO_COLOR=1 disables; CLICOLOR_FORCE=1 forces.\n"
      "\n"
      "Per-command default (when --output is not set):\n"
      "\n"
      "  command       on tty     when piped\n"
      "  ------------  ---------  ----------\n"
      "  korvel files  table      json\n"
      "\n"
      "Pagination:\n"
      "\n"
      "  List commands return one page at a time.";
  EXPECT_EQ(body.substr(0, head.size()), head);
  // Each fragment is looked for on its own in the whole body, so neither their order nor the text
  // between them is fixed. A failure prints the fragment that is missing.
  for (const std::string part :
       {"\n  Page tokens are bound to the originating query on the server, so\n",
        "one (--type, --using, --status, --batch, --sort, etc.)",
        "\n  Recommended pattern (agents and scripts) — note FILTERS reused:\n\n"
        "      FILTERS=(--type extract --using ex_abc --status PROCESSED)\n",
        "--page-token \"$TOKEN\" -o json)\n", "# do work on this page\n", "jq -r '.nextPageToken'",
        "\n  --all is also supported but discouraged: it auto-paginates every\n"}) {
    EXPECT_NE(body.find(part), std::string::npos) << part;
  }
  EXPECT_TRUE(body.ends_with("result set is known to be small.\n")) << body;
}

// With no commands the table is just its header and rule, which lets the end of the body be
// compared as one text from the polling profiles on. The passage between the opening and that end
// is free, apart from the mention of --wait=false.
TEST(TopicsTest, LifecycleBodyAroundItsTable) {
  std::string body = renderLifecycleTopicBody(rootOf({}));
  const std::string head =
      "Run lifecycle\n"
      "\n"
      "Most action commands (extract, classify, split, parse, edit) wait by\n"
      "default for the run to reach a terminal state, then print the result.\n";
  EXPECT_EQ(body.substr(0, head.size()), head);
  const std::string rest =
      "\n"
      "Polling profiles:\n"
      "\n"
      "  short   1s -> 10s\n"
      "  long    2s -> 30s\n"
      "\n"
      "Per-command behavior:\n"
      "\n"
      "  command  waits?   profile  non-zero on\n"
      "  -------  -------  -------  -----------\n"
      "\n"
      "Terminal states:\n"
      "\n"
      "  PROCESSED      Successful completion.\n"
      "  FAILED         Run failed (server-side error or processing failure).\n"
      "  CANCELLED      Run was cancelled (parse runs cannot be cancelled).\n"
      "  REJECTED       Run was rejected (workflow runs only).\n"
      "  NEEDS_REVIEW   Paused for human review at the dashboard URL. Terminal\n"
      "                 but not failed; does NOT cause non-zero exit.\n"
      "\n"
      "Watching:\n"
      "\n"
      "  Use `korvel runs watch <id>` for any run, or `korvel batches watch`\n"
      "  for batch runs. Both accept --exit-status, which propagates the\n"
      "  terminal status to the exit code:\n"
      "\n"
      "      korvel runs watch <id> --exit-status && downstream-script.sh\n"
      "\n"
      "  Without --exit-status, watch commands exit 0 on any successful\n"
      "  poll regardless of run status. That is useful when you want the\n"
      "  JSON output and plan to inspect the status field yourself.\n"
      "\n"
      "Webhooks alternative:\n"
      "\n"
      "  For long-running workflow operations, configure a webhook endpoint\n"
      "  instead of polling. See `korvel webhooks endpoints --help`.\n";
  // Must come before the subtraction below: the sizes are unsigned, so with a body shorter than
  // rest the difference would wrap to a huge number and substr would throw. ASSERT ends the test
  // at this point, where EXPECT would go on.
  ASSERT_GE(body.size(), rest.size());
  EXPECT_EQ(body.substr(body.size() - rest.size()), rest);
  // Neither of the two texts above contains this flag, so it has to be found in the passage
  // between them.
  EXPECT_NE(body.find("--wait=false"), std::string::npos);
}

// Holds for the four bodies alike, those built from the tree and those with fixed text: two trees
// made from separate App objects give the same text.
TEST(TopicsTest, BodiesArePureAndEndWithOneLineFeed) {
  App first_app;
  App second_app;
  CommandDoc first = RootDoc(first_app);
  CommandDoc second = RootDoc(second_app);
  // The four renderers have the same signature, so they fit in one list of function pointers and
  // can be called in the same way.
  for (auto body : {renderAuthTopicBody, renderOutputTopicBody, renderLifecycleTopicBody, renderErrorsTopicBody}) {
    std::string text = body(first);
    EXPECT_EQ(text, body(second));
    EXPECT_TRUE(text.ends_with("\n"));
    // Together with the check above, this allows exactly one line feed at the end. The next check
    // rules out two blank lines in a row inside the body, for instance where a table joins the
    // text around it.
    EXPECT_FALSE(text.ends_with("\n\n"));
    EXPECT_EQ(text.find("\n\n\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace cli::topics_docs
