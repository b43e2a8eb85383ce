// `korvel evaluations ...`, run as the real binary against the local service.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/command_fixture.hpp"
#include "tests/support/local_service_json.hpp"

namespace {

using nlohmann::json;
using testsupport::BodyOf;
using testsupport::Lines;
using testsupport::QueryOf;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TableText;
using testsupport::WriteFile;

// Tests prepare extractors, sets, files and items directly through the service's API, run the
// command, and then judge it by its output and by the requests the service logged. The set-up
// calls can land in the same log, so tests clear it after preparing data and before a command
// whose requests they count. Expected IDs come from the API's answers. Refusals that must happen
// locally are proven by a log that stays empty.
class EvaluationsCommandTest : public testsupport::CommandTest {
 protected:
  // A null body is sent as an empty string, so GET calls can leave the argument out. A status
  // other than 200 is recorded as a failure with the answer's text, but the answer is still parsed
  // and returned.
  json Api(const std::string& method, const std::string& target, const json& body = nullptr) {
    auto answer = service_->Api(method, target, body.is_null() ? "" : body.dump());
    EXPECT_EQ(answer.status, 200) << method << " " << target << ": " << answer.body;
    return json::parse(answer.body);
  }
  std::string Extractor() { return Api("POST", "/extractors", {{"name", "scored"}})["id"]; }
  // A set belongs to an entity, so an extractor's ID must exist before this is called.
  std::string Set(const std::string& entity, const std::string& name = "set") {
    return Api("POST", "/evaluation_sets", {{"name", name}, {"entityId", entity}})["id"];
  }
  std::string File(const std::string& name = "a.txt") { return AddFile({{"name", name}, {"content", "x"}})["id"]; }
  // Items of an extractor's set, each with the expected value {"total": i}.
  std::vector<std::string> Items(const std::string& set, const std::vector<std::string>& files) {
    // Starts as an explicit array, so an empty file list is sent as [] and not as null.
    json items = json::array();
    for (std::size_t i = 0; i < files.size(); ++i) {
      // The index makes the expected values differ: the first file gets total 0, the second total
      // 1.
      items.push_back({{"fileId", files[i]}, {"expectedOutput", {{"value", {{"total", i}}}}}});
    }
    json created = Api("POST", "/evaluation_sets/" + set + "/items", {{"items", items}});
    std::vector<std::string> ids;
    // IDs are returned in the order of the service's answer, and callers index them by position.
    for (const json& item : created["evaluationSetItems"]) ids.push_back(item["id"]);
    return ids;
  }
  // Reads the whole log, whatever the method; RequestsOf narrows it to one method.
  json Requests() { return testsupport::RequestLogJson(*service_); }
};

TEST_F(EvaluationsCommandTest, SetsListGetAndCreate) {
  std::string extractor = Extractor();
  // Has to run before any set is made, to show the sentence printed in place of an empty table.
  RunResult empty = Run({.args = {"evaluations", "list"}});
  ASSERT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(empty.out, "No evaluation sets.\n");

  // The order of creation matters: the default listing below is newest first and the ascending one
  // is oldest first.
  std::string first = Set(extractor, "First");
  std::string second = Set(extractor, "Second");
  service_->ClearRequestLog();
  // Covers the short name evals and shows that list accepts a surplus argument without failing.
  RunResult table = Run({.args = {"evals", "list", "ignored"}});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out,
            TableText({{"ID", "NAME", "CREATED"}, {second, "Second", "just now"}, {first, "First", "just now"}}));
  // Without flags the command still asks for 20 rows in descending order. The map is compared
  // whole, so an extra parameter would fail.
  EXPECT_EQ(QueryOf(Requests().back()),
            (std::map<std::string, std::string>{{"maxPageSize", "20"}, {"sortDir", "desc"}}));

  // A --limit of 0 leaves maxPageSize out of the query, and -o id prints bare IDs with no heading.
  RunResult scoped = Run({.args = {"evaluations", "list", "--entity", extractor, "--sort-by", "createdAt", "--sort",
                                   "asc", "--limit", "0", "-o", "id"}});
  ASSERT_EQ(scoped.status, 0) << scoped.err;
  EXPECT_EQ(scoped.out, Lines({first, second}));
  EXPECT_EQ(QueryOf(Requests().back()),
            (std::map<std::string, std::string>{{"entityId", extractor}, {"sortBy", "createdAt"}, {"sortDir", "asc"}}));

  RunResult got = Run({.args = {"evaluations", "get", first}});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(json::parse(got.out)["name"], "First");
  EXPECT_EQ(Requests().back()["path"], "/evaluation_sets/" + first);

  // get is strict about its arguments where list is not: a second ID is an error, not a second
  // lookup.
  RunResult two = Run({.args = {"evaluations", "get", first, second}});
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(two.err, "Error: accepts 1 arg(s), received 2\n");

  // Holds all three fields, so a case can show for each one whether the flag or the file supplied
  // the value.
  WriteFile(Work("body.json"), json{{"name", "From file"}, {"entityId", extractor}, {"description", "file"}}.dump());
  struct Case {
    std::vector<std::string> flags;
    json sent;
  };
  // A flag given with text replaces the field from the file, but an empty --description leaves
  // "file" in place. Without a file and without an entity, entityId is sent as an empty string and
  // not left out.
  const Case cases[] = {
      {{"--from-file", "body.json"}, {{"name", "From file"}, {"entityId", extractor}, {"description", "file"}}},
      {{"--from-file", "body.json", "--name", "Q3", "--description", ""},
       {{"name", "Q3"}, {"entityId", extractor}, {"description", "file"}}},
      {{"--from-file", "body.json", "--description", "flag"},
       {{"name", "From file"}, {"entityId", extractor}, {"description", "flag"}}},
      {{"--name", "Q3"}, {{"name", "Q3"}, {"entityId", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    service_->ClearRequestLog();
    std::vector<std::string> args = {"evaluations", "create"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult result = Run({.args = args});
    // The exit status is not looked at, only the request: the case with an empty entityId is about
    // what is sent, whatever the service answers.
    std::vector<json> posts = RequestsOf("POST");
    ASSERT_EQ(posts.size(), 1u) << result.err;
    EXPECT_EQ(posts[0]["path"], "/evaluation_sets");
    EXPECT_EQ(BodyOf(posts[0]), c.sent);
  }
}

TEST_F(EvaluationsCommandTest, ListsPageAndFailBadSortsBeforeAnyRequest) {
  std::string extractor = Extractor();
  // Five sets here and one more below make six, the number the paging cases count on.
  for (int i = 0; i < 5; ++i) Set(extractor, "s" + std::to_string(i));
  std::string set = Set(extractor, "with items");
  std::vector<std::string> files;
  for (int i = 0; i < 5; ++i) files.push_back(File("f" + std::to_string(i) + ".txt"));
  // Five items, so pages of two end with a page of one.
  Items(set, files);
  struct Case {
    std::vector<std::string> args;
    std::size_t requests;
    std::size_t lines;
  };
  // Six sets with --limit 2 and --max 5 take pages of 2, 2 and 1: three requests, and five rows
  // plus the heading make six lines. With --limit 4 the same five rows take two requests, and -o
  // id has no heading, so five lines. With --all the six sets fill three pages of two, and no
  // fourth, empty page is fetched.
  const Case cases[] = {
      {{"evaluations", "list", "--limit", "2", "--max", "5"}, 3, 6},
      {{"evaluations", "list", "--limit", "4", "--max", "5", "-o", "id"}, 2, 5},
      {{"evaluations", "list", "--limit", "2", "--all"}, 3, 7},
      {{"evaluations", "list", "--max", "3"}, 1, 4},
      {{"evaluations", "items", "list", set, "--limit", "2", "--max", "3"}, 2, 4},
      {{"evaluations", "items", "list", set, "--limit", "2", "--all", "-o", "id"}, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    service_->ClearRequestLog();
    RunResult result = Run({.args = c.args});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Requests().size(), c.requests);
    // Lines are counted by their newlines. std::count returns a signed number, so it is cast to
    // match the expected type.
    EXPECT_EQ(static_cast<std::size_t>(std::count(result.out.begin(), result.out.end(), '\n')), c.lines) << result.out;
  }

  // The page record as the service sent it, which asked for no more rows than --max.
  service_->ClearRequestLog();
  RunResult one_page = Run({.args = {"evaluations", "list", "--max", "2", "-o", "json"}});
  ASSERT_EQ(one_page.status, 0) << one_page.err;
  EXPECT_EQ(json::parse(one_page.out)["data"].size(), 2u);
  // With --max 2 and no --limit, the page size drops from its default of 20 to 2.
  EXPECT_EQ(QueryOf(Requests().back()).at("maxPageSize"), "2");

  // Cleared so that the empty log at the end speaks only for the refusals.
  service_->ClearRequestLog();
  // Sort values are matched with their case, so DESC and Asc are refused although desc and asc are
  // valid. The message lists the accepted values on a second line.
  const std::pair<std::vector<std::string>, std::string> refusals[] = {
      {{"evaluations", "list", "--sort", "DESC"},
       "Error: --sort: DESC is not a valid korvel.SortDir\n       valid values: asc, desc\n"},
      {{"evaluations", "list", "--sort-by", "name"},
       "Error: --sort-by: name is not a valid korvel.SortBy\n       valid values: createdAt, updatedAt\n"},
      {{"evaluations", "items", "list", set, "--sort", "Asc"},
       "Error: --sort: Asc is not a valid korvel.SortDir\n       valid values: asc, desc\n"},
      {{"evaluations", "items", "list"}, "Error: accepts 1 arg(s), received 0\n"},
  };
  for (const auto& [args, err] : refusals) {
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, err);
  }
  EXPECT_TRUE(Requests().empty());
}

TEST_F(EvaluationsCommandTest, ItemsListShowsTheFileNameAndSaysWhenEmpty) {
  std::string set = Set(Extractor());
  RunResult empty = Run({.args = {"evaluations", "items", "list", set}});
  ASSERT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(empty.out, "No items.\n");

  // The name shown in the table is the file's, not its ID, so the file gets a recognisable one.
  std::vector<std::string> items = Items(set, {File("invoice.txt")});
  RunResult table = Run({.args = {"evaluations", "items", "list", set}});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out, TableText({{"ID", "FILE"}, {items[0], "invoice.txt"}}));

  // An item whose file summary is absent shows an empty cell.
  service_->Script("GET", "/evaluation_sets/{id}/items",
                   R"([{"status": 200, "body": {"object": "list", "data": [{"object": "evaluation_set_item",
                      "id": "esi_nofile", "file": null}]}}])");
  RunResult no_file = Run({.args = {"evaluations", "items", "list", set, "-o", "markdown"}});
  ASSERT_EQ(no_file.status, 0) << no_file.err;
  // The empty cell still has its separators, so the row keeps the two columns of the heading.
  EXPECT_EQ(no_file.out, "| ID | FILE |\n| --- | --- |\n| esi_nofile |  |\n");
}

TEST_F(EvaluationsCommandTest, ItemsCreateGetAndUpdate) {
  std::string set = Set(Extractor());
  std::string file = File();
  // The nested braces build an array holding one object. The same value is written to the file,
  // piped in and compared with the sent body.
  json items = {{"items", {{{"fileId", file}, {"expectedOutput", {{"value", {{"total", 12}}}}}}}}};
  WriteFile(Work("items.json"), items.dump());

  RunResult created = Run({.args = {"evaluations", "items", "create", set, "--from-file", "items.json"}});
  ASSERT_EQ(created.status, 0) << created.err;
  // Creating items prints nothing but the JSON answer, so standard error must be empty.
  EXPECT_EQ(created.err, "");
  json envelope = json::parse(created.out);
  ASSERT_EQ(envelope["evaluationSetItems"].size(), 1u);
  // The new item's ID is taken from the command's own output and used for the get and update
  // below.
  std::string item = envelope["evaluationSetItems"][0]["id"];
  json post = RequestsOf("POST").back();
  EXPECT_EQ(post["path"], "/evaluation_sets/" + set + "/items");
  // The body goes out unchanged, with nothing added or dropped.
  EXPECT_EQ(BodyOf(post), items);

  // A dash makes --from-file read standard input, the second of the three sources this test uses.
  RunResult from_stdin =
      Run({.args = {"evaluations", "items", "create", set, "--from-file", "-"}, .stdin_data = items.dump()});
  ASSERT_EQ(from_stdin.status, 0) << from_stdin.err;

  RunResult got = Run({.args = {"evaluations", "items", "get", set, item}});
  ASSERT_EQ(got.status, 0) << got.err;
  // The extra parentheses keep the commas inside the braces from being read as separators of the
  // macro's arguments.
  EXPECT_EQ(json::parse(got.out)["expectedOutput"], (json{{"value", {{"total", 12}}}}));
  EXPECT_EQ(Requests().back()["path"], "/evaluation_sets/" + set + "/items/" + item);

  service_->ClearRequestLog();
  json patch = {{"expectedOutput", {{"value", {{"total", 13}}}}}};
  // Here --from-file gets the JSON text itself instead of a file name.
  RunResult updated = Run({.args = {"evaluations", "items", "update", set, item, "--from-file", patch.dump()}});
  ASSERT_EQ(updated.status, 0) << updated.err;
  EXPECT_EQ(json::parse(updated.out)["expectedOutput"], patch["expectedOutput"]);
  post = RequestsOf("POST").back();
  // An update is a POST to the item's own path, which sets it apart from a create, sent to the
  // path of the item list.
  EXPECT_EQ(post["path"], "/evaluation_sets/" + set + "/items/" + item);
  EXPECT_EQ(BodyOf(post), patch);
}

TEST_F(EvaluationsCommandTest, ItemBodiesAreCheckedBeforeAnythingIsSent) {
  std::string set = Set(Extractor());
  std::string file = File();
  std::string item = Items(set, {file})[0];
  // The brackets add two bytes to 5242880 spaces, so the body is 5242882 bytes long and just over
  // the limit. It is valid JSON, so a complaint about its size cannot come from a syntax error.
  WriteFile(Work("big.json"), "[" + std::string(5242880, ' ') + "]");
  // The tail shared by the messages about a left-out field; the cases put the field's path before
  // it.
  const std::string nulled_end =
      ", which the request would send as null, replacing any stored value; add it to the body (or write null there "
      "to clear it on purpose)\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;        // exact, else
    std::string err_start;  // a prefix
  };
  // A misspelt key counts as a missing one, so expectedOuput is reported as expectedOutput left
  // out. Inside a list the path names the position, as in items[0].expectedOutput. For a body of
  // [1] the message depends on the flags: with --name the error starts with --from-file, without
  // it with decode body.
  const std::vector<Case> cases = {
      {{"items", "update", set, item, "--from-file", "{}"},
       "Error: --from-file: the body leaves out expectedOutput" + nulled_end,
       ""},
      {{"items", "update", set, item, "--from-file", R"({"expectedOuput": {"value": {}}})"},
       "Error: --from-file: the body leaves out expectedOutput" + nulled_end,
       ""},
      {{"items", "create", set, "--from-file", "{}"}, "Error: --from-file: the body leaves out items" + nulled_end, ""},
      {{"items", "create", set, "--from-file", json{{"items", {{{"fileId", file}}}}}.dump()},
       "Error: --from-file: the body leaves out items[0].expectedOutput" + nulled_end,
       ""},
      {{"items", "create", set}, "Error: required flag(s) \"from-file\" not set\n", ""},
      {{"items", "update", set, item}, "Error: required flag(s) \"from-file\" not set\n", ""},
      {{"items", "create", set, "--from-file", "big.json"}, "Error: --from-file: body exceeded 5242880 bytes\n", ""},
      {{"items", "create", set, "--from-file", "[1]"}, "", "Error: decode body: "},
      {{"create", "--from-file", "[1]", "--name", "x"}, "", "Error: --from-file: "},
      {{"create", "--from-file", "[1]"}, "", "Error: decode body: "},
  };
  // The set, file and item above were made through the API, so their requests are cleared before
  // the refusals are counted.
  service_->ClearRequestLog();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = {"evaluations"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // An empty err means that only the start of the message is known, because the rest is the
    // decoder's own detail.
    if (!c.err.empty()) {
      EXPECT_EQ(result.err, c.err);
    } else {
      EXPECT_TRUE(result.err.starts_with(c.err_start)) << result.err;
    }
  }
  EXPECT_TRUE(Requests().empty());

  // A null written on purpose is sent as written.
  RunResult cleared =
      Run({.args = {"evaluations", "items", "update", set, item, "--from-file", R"({"expectedOutput": null})"}});
  std::vector<json> posts = RequestsOf("POST");
  // Exactly one POST shows that an explicit null passes the check that stops an absent field.
  ASSERT_EQ(posts.size(), 1u) << cleared.err;
  EXPECT_EQ(BodyOf(posts[0]), (json{{"expectedOutput", nullptr}}));
}

TEST_F(EvaluationsCommandTest, ItemsDeleteAsksOnATerminalAndRefusesWithoutOne) {
  std::string set = Set(Extractor());
  struct Case {
    std::string label;
    RunOptions options;
    int status;
    std::string err;  // %s: the item
    bool deleted;
  };
  // Without a terminal even a "y" on standard input does not count, and the command exits 1. On a
  // terminal, an empty answer or "n" aborts with status 0, while "Y" and "yes" delete. The --yes
  // and -y cases have no terminal and no question. The result follows the question on one line
  // because the typed newline is not part of standard error.
  std::vector<Case> cases = {
      {"no terminal",
       {.stdin_data = "y\n"},
       1,
       "Error: refusing to delete evaluation item without confirmation; pass --yes\n",
       false},
      {"empty answer",
       {.stdin_data = "\n", .stdin_tty = true},
       0,
       "Delete evaluation item %s? [y/N]: Aborted.\n",
       false},
      {"n", {.stdin_data = "n\n", .stdin_tty = true}, 0, "Delete evaluation item %s? [y/N]: Aborted.\n", false},
      {"Y",
       {.stdin_data = "Y\n", .stdin_tty = true},
       0,
       "Delete evaluation item %s? [y/N]: ✓ Deleted evaluation item %s\n",
       true},
      {"yes",
       {.stdin_data = "yes\n", .stdin_tty = true},
       0,
       "Delete evaluation item %s? [y/N]: ✓ Deleted evaluation item %s\n",
       true},
      {"--yes", {.args = {"--yes"}}, 0, "✓ Deleted evaluation item %s\n", true},
      {"-y", {.args = {"-y"}}, 0, "✓ Deleted evaluation item %s\n", true},
  };
  // Not const, because the case's options are completed with the full command line before the run.
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh item per case is needed because some cases delete theirs. It is made before the log
    // is cleared, so its own POST is not counted.
    std::string item = Items(set, {File()})[0];
    service_->ClearRequestLog();
    std::vector<std::string> args = {"evaluations", "items", "delete", set, item};
    // The case's flags go after the positional arguments, and the combined list then replaces them
    // in the options.
    args.insert(args.end(), c.options.args.begin(), c.options.args.end());
    c.options.args = args;
    RunResult result = Run(c.options);
    EXPECT_EQ(result.status, c.status) << result.err;
    // The question and the confirmation both belong on standard error, so standard output stays
    // empty even after a deletion.
    EXPECT_EQ(result.out, "");
    std::string err = c.err;
    // The item's ID can occur twice in one expected text, in the question and in the confirmation,
    // so all occurrences are replaced.
    testsupport::ReplaceAll(err, "%s", item);
    EXPECT_EQ(result.err, err);
    std::vector<json> deletes = RequestsOf("DELETE");
    // The count is asserted first, so the path is read only when there is a DELETE to read.
    ASSERT_EQ(deletes.size(), c.deleted ? 1u : 0u);
    if (c.deleted) {
      EXPECT_EQ(deletes[0]["path"], "/evaluation_sets/" + set + "/items/" + item);
    } else {
      // Nothing at all is sent without a yes.
      EXPECT_TRUE(Requests().empty());
    }
  }
}

TEST_F(EvaluationsCommandTest, RunsCreateTakesTheSetItemsAndEntityFromFlagsOverTheBody) {
  std::string extractor = Extractor();
  std::string other = Extractor();
  // Releases a version of the second extractor, so that the case with --entity-version 1.0 has one
  // to name.
  service_->Api("POST", "/extractors/" + other + "/versions", R"({"releaseType": "major"})");
  std::string set = Set(extractor);
  // Two items, so that a repeated --item can be told apart from one that keeps just the last
  // value.
  std::vector<std::string> items = Items(set, {File(), File()});
  struct Case {
    std::vector<std::string> flags;
    json sent;
  };
  // Without flags only the set is sent, with no empty entity or item list. Repeated --item flags
  // add up in the order given. An --entity flag discards the body's entity together with its
  // version "3", while item IDs from the body stay when no --item is given.
  const std::vector<Case> cases = {
      {{}, {{"evaluationSetId", set}}},
      {{"--entity", other, "--entity-version", "1.0"},
       {{"evaluationSetId", set}, {"entity", {{"id", other}, {"version", "1.0"}}}}},
      {{"--item", items[0], "--item", items[1]}, {{"evaluationSetId", set}, {"evaluationSetItemIds", items}}},
      // The positional set wins over the body's, a flag entity replaces the body's whole.
      {{"--from-file", json{{"evaluationSetId", "evs_other"}, {"entity", {{"id", "ex_b"}, {"version", "3"}}}}.dump(),
        "--entity", other},
       {{"evaluationSetId", set}, {"entity", {{"id", other}}}}},
      {{"--from-file", json{{"evaluationSetItemIds", {items[1]}}}.dump()},
       {{"evaluationSetId", set}, {"evaluationSetItemIds", {items[1]}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    service_->ClearRequestLog();
    std::vector<std::string> args = {"evaluations", "runs", "create", set};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult result = Run({.args = args});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<json> posts = RequestsOf("POST");
    // One POST per command: creating a run must not send any other.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0]["path"], "/evaluation_set_runs");
    EXPECT_EQ(BodyOf(posts[0]), c.sent);
    json run = json::parse(result.out);
    // The set named on the command line is the one the run was made for, also in the case whose
    // body names evs_other.
    EXPECT_EQ(run["evaluationSetId"], set);

    // The ID printed by create must be usable as it is by get.
    RunResult got = Run({.args = {"evaluations", "runs", "get", run["id"]}});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(json::parse(got.out)["id"], run["id"]);
    EXPECT_EQ(Requests().back()["path"], "/evaluation_set_runs/" + run["id"].get<std::string>());
  }

  // An --item value is one ID, commas and all; the service then refuses it.
  service_->ClearRequestLog();
  // The result is ignored on purpose, since the service refuses this ID; only the request matters.
  Run({.args = {"evaluations", "runs", "create", set, "--item", "esi_a,esi_b"}});
  std::vector<json> posts = RequestsOf("POST");
  ASSERT_EQ(posts.size(), 1u);
  // The expected value is a list with one element, which shows that the text was not split at the
  // comma.
  EXPECT_EQ(BodyOf(posts[0])["evaluationSetItemIds"], (json{"esi_a,esi_b"}));

  service_->ClearRequestLog();
  // --entity-version needs the --entity flag even when the body already names an entity. An empty
  // expected text marks the case where only the start of the message is checked: a plain string
  // where a list of item IDs belongs.
  const std::pair<std::vector<std::string>, std::string> refusals[] = {
      {{"--entity-version", "2.0"}, "Error: --entity-version requires --entity\n"},
      {{"--entity-version", "2.0", "--from-file", R"({"entity": {"id": "ex_a"}})"},
       "Error: --entity-version requires --entity\n"},
      {{"--from-file", R"({"evaluationSetItemIds": "esi_a"})"}, ""},
  };
  for (const auto& [flags, err] : refusals) {
    SCOPED_TRACE(testing::PrintToString(flags));
    std::vector<std::string> args = {"evaluations", "runs", "create", set};
    args.insert(args.end(), flags.begin(), flags.end());
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, 1);
    if (err.empty()) {
      EXPECT_TRUE(result.err.starts_with("Error: --from-file: ")) << result.err;
    } else {
      EXPECT_EQ(result.err, err);
    }
  }
  EXPECT_TRUE(Requests().empty());
}

TEST_F(EvaluationsCommandTest, GroupHelpListsItsCommands) {
  RunResult root = Run({.args = {"--help"}});
  EXPECT_NE(root.out.find("Manage evaluation sets and items"), std::string::npos) << root.out;
  // Naming the group without a subcommand prints its help and counts as success, here through the
  // short name.
  RunResult group = Run({.args = {"evals"}});
  ASSERT_EQ(group.status, 0) << group.err;
  // Each line is searched for separately, so the column spacing and wording are fixed but the
  // order of the lines is not.
  for (const char* line :
       {"  create      Create an evaluation set\n", "  get         Show one evaluation set\n",
        "  items       Manage items inside an evaluation set\n", "  list        List evaluation sets\n",
        "  runs        Create and inspect evaluation runs\n"}) {
    EXPECT_NE(group.out.find(line), std::string::npos) << line << group.out;
  }
}

TEST_F(EvaluationsCommandTest, ListsNeedTheKeyFirstAndLocalChecksOfTheOthersComeBeforeIt) {
  // Selecting the environment "nokey" makes the command look for a key variable with that name in
  // it, and none is set.
  const std::map<std::string, std::string> no_key = {{"KORVEL_ENV", "nokey"}};
  const std::string key_error_start = "Error: KORVEL_NOKEY_API_KEY is not set. Run 'korvel setup'";
  struct Case {
    std::vector<std::string> args;
    std::string err_start;
  };
  // The bad --sort and --sort-by values show that a list reports the missing key before it looks
  // at its flags. For the other commands the local check wins: delete without --yes, a version
  // without an entity and an incomplete body are reported first. Once those checks pass, as with
  // --yes or a complete body, the key error appears. The IDs need not exist, because nothing is
  // sent.
  const Case cases[] = {
      {{"evaluations", "list", "--sort", "DESC"}, key_error_start},
      {{"evaluations", "items", "list", "evs_1", "--sort-by", "x"}, key_error_start},
      {{"evaluations", "items", "delete", "evs_1", "esi_1", "--yes"}, key_error_start},
      {{"evaluations", "items", "delete", "evs_1", "esi_1"},
       "Error: refusing to delete evaluation item without confirmation; pass --yes\n"},
      {{"evaluations", "runs", "create", "evs_1", "--entity-version", "2.0"},
       "Error: --entity-version requires --entity\n"},
      {{"evaluations", "items", "update", "evs_1", "esi_1", "--from-file", "{}"},
       "Error: --from-file: the body leaves out expectedOutput"},
      {{"evaluations", "create", "--from-file", "{\"name\": \"n\"}"}, key_error_start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult result = Run({.args = c.args, .env = no_key});
    EXPECT_EQ(result.status, 1);
    // Only the start is compared, because the key message goes on after the advice to run the
    // set-up command.
    EXPECT_TRUE(result.err.starts_with(c.err_start)) << result.err;
  }
  // No data was prepared in this test, so the log can be checked without clearing it first.
  EXPECT_TRUE(Requests().empty());
}

}  // namespace
