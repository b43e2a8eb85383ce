// The resource groups (extractors, classifiers, splitters, workflows), run as
// the real binary against the local service: one table row per kind.

#include <algorithm>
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

// One row drives the same test for a resource group. The workflow flag marks the group whose
// versions are published with a name, where the others need a release type.
struct Kind {
  std::string plural;
  std::string noun;
  std::string article;  // the indefinite article before the noun
  bool workflow;
};

// Other tests pick rows by position, such as kKinds[2] for splitters and kKinds[3] for workflows.
// Add new kinds at the end, or those tests will run against the wrong group.
const Kind kKinds[] = {
    {"extractors", "extractor", "an", false},
    {"classifiers", "classifier", "a", false},
    {"splitters", "splitter", "a", false},
    {"workflows", "workflow", "a", true},
};

// These are copies made while the program starts. That works because objects in one source file
// are initialised in the order of their definitions, so this array must stay below kKinds.
const Kind kProcessorKinds[] = {kKinds[0], kKinds[1], kKinds[2]};

class ResourcesCommandTest : public testsupport::CommandTest {
 protected:
  // A resource made directly in the service; returns its ID.
  std::string Make(const Kind& kind, const std::string& name) {
    // The POST made here lands in the same service as the command's requests, so tests that count
    // requests clear the log after calling this. A failed creation is reported with the answer's
    // body.
    auto answer = service_->Api("POST", "/" + kind.plural, json{{"name", name}}.dump());
    EXPECT_EQ(answer.status, 200) << answer.body;
    return json::parse(answer.body)["id"];
  }
  // Publishes the draft of a resource as a version.
  void Publish(const Kind& kind, const std::string& id) {
    // The counter is static, so it runs on across tests and no two deploys get the same name: the
    // first is "deploy-1", the next "deploy-2". Processors need no such name, as their body
    // carries a release type.
    static int deploys = 0;
    json body = kind.workflow ? json{{"name", "deploy-" + std::to_string(++deploys)}} : json{{"releaseType", "minor"}};
    auto answer = service_->Api("POST", "/" + kind.plural + "/" + id + "/versions", body.dump());
    EXPECT_EQ(answer.status, 200) << answer.body;
  }
  json Requests() { return testsupport::RequestLogJson(*service_); }
  // `create`, `update` or `versions create` (verb "versions") of a fresh
  // resource with the body as --from-file, after clearing the request log.
  RunResult RunWithBody(const Kind& kind, const std::string& verb, const json& body,
                        const std::vector<std::string>& flags = {}) {
    // The resource is made for every verb, including create, which doesn't use its ID. This keeps
    // the setup the same and means the log has to be cleared before the command runs.
    std::string id = Make(kind, "base");
    std::vector<std::string> args = {kind.plural};
    if (verb == "create") args.insert(args.end(), {"create"});
    if (verb == "update") args.insert(args.end(), {"update", id});
    if (verb == "versions") args.insert(args.end(), {"versions", "create", id});
    // The body is passed as literal JSON on the command line, so no file is needed. The flags come
    // after it, which lets a case add --name to replace the body's name.
    args.insert(args.end(), {"--from-file", body.dump()});
    args.insert(args.end(), flags.begin(), flags.end());
    // Clearing must come after Make and before Run. Otherwise the setup's POST would be counted,
    // and the tests that expect one POST, or none, would fail.
    service_->ClearRequestLog();
    return Run({.args = args});
  }
};

TEST_F(ResourcesCommandTest, ListSendsTheDefaultQueryAndPrintsATableNewestFirst) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.plural);
    // The expected table lists every resource of the kind, so anything left from earlier would add
    // rows.
    service_->Reset();
    std::string older = Make(kind, "Older");
    std::string newer = Make(kind, "Newer one");
    service_->ClearRequestLog();

    // The two extra words check that list ignores arguments it has no use for, where get and
    // update refuse a wrong number of them.
    RunResult result = Run({.args = {kind.plural, "list", "extra", "words"}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              TableText({{"ID", "NAME", "CREATED"}, {newer, "Newer one", "just now"}, {older, "Older", "just now"}}));
    EXPECT_EQ(result.err, "");
    json requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], "/" + kind.plural);
    // Comparing the whole map shows that sortBy is left out unless it is asked for, while page
    // size 20 and descending order are sent even without flags.
    EXPECT_EQ(QueryOf(requests[0]), (std::map<std::string, std::string>{{"maxPageSize", "20"}, {"sortDir", "desc"}}));

    // Ascending order reverses the two rows, so the older ID comes first. The id format prints one
    // ID to a line, with no header.
    RunResult ids = Run({.args = {kind.plural, "list", "-o", "id", "--sort-by", "createdAt", "--sort", "asc"}});
    ASSERT_EQ(ids.status, 0) << ids.err;
    EXPECT_EQ(ids.out, Lines({older, newer}));
    EXPECT_EQ(QueryOf(Requests().back()),
              (std::map<std::string, std::string>{{"maxPageSize", "20"}, {"sortBy", "createdAt"}, {"sortDir", "asc"}}));
  }
}

TEST_F(ResourcesCommandTest, ListPagesUpToMaxOrAllAndCutsOnlyTheTable) {
  struct Case {
    std::vector<std::string> flags;
    std::size_t requests;
    std::size_t rows;  // table rows; for -o json, summaries across the printed pages
  };
  // Five resources exist. With pages of 2, a maximum of 3 takes two requests (2 + 1) and --all
  // takes three (2 + 2 + 1). When both are given, --max wins: one row from one request. A maximum
  // of 0 or below counts as none, so a single page of 2 is printed.
  const Case cases[] = {
      {{"--limit", "2", "--max", "3"}, 2, 3},
      // The second page asks only for the one row still wanted.
      {{"--limit", "2", "--max", "3", "-o", "json"}, 2, 3},
      {{"--limit", "2", "--all"}, 3, 5},
      {{"--limit", "2", "--all", "--max", "1"}, 1, 1},
      {{"--limit", "2", "--max", "0"}, 1, 2},
      {{"--limit", "2", "--max", "-4"}, 1, 2},
      {{"--limit", "2", "-o", "json"}, 1, 2},
  };
  for (const Kind& kind : kKinds) {
    // The row counts below assume exactly five resources of this kind, so leftovers must go before
    // they are made.
    service_->Reset();
    for (int i = 0; i < 5; ++i) Make(kind, "r" + std::to_string(i));
    for (const Case& c : cases) {
      SCOPED_TRACE(kind.plural + " " + testing::PrintToString(c.flags));
      service_->ClearRequestLog();
      std::vector<std::string> args = {kind.plural, "list"};
      args.insert(args.end(), c.flags.begin(), c.flags.end());
      RunResult result = Run({.args = args});
      ASSERT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(Requests().size(), c.requests);
      if (std::find(c.flags.begin(), c.flags.end(), "json") == c.flags.end()) {
        // The table has one line for each row and one for the header, so three rows make four
        // newlines.
        EXPECT_EQ(static_cast<std::size_t>(std::count(result.out.begin(), result.out.end(), '\n')), c.rows + 1)
            << result.out;
        continue;
      }
      json printed = json::parse(result.out);
      // One page prints as the page record, several as the list of page records.
      json pages = c.requests == 1 ? json::array({printed}) : printed;
      // A single page was wrapped in a list above, so both shapes can be checked the same way: one
      // page record for each request.
      ASSERT_EQ(pages.size(), c.requests) << result.out;
      std::size_t summaries = 0;
      for (const json& page : pages) summaries += page["data"].size();
      EXPECT_EQ(summaries, c.rows);
    }
  }
}

// A limit of 0 or below means that the command states no page size and leaves the choice to the
// service. It is not an error, and no other value is put in its place.
TEST_F(ResourcesCommandTest, ListLimitZeroOrBelowSendsNoPageSize) {
  for (const Kind& kind : kKinds) {
    for (const char* limit : {"0", "-3"}) {
      SCOPED_TRACE(kind.plural + " --limit " + limit);
      service_->ClearRequestLog();
      RunResult result = Run({.args = {kind.plural, "list", "--limit", limit}});
      ASSERT_EQ(result.status, 0) << result.err;
      // The map must hold the sort direction alone, which shows that maxPageSize is absent and not
      // sent as 0 or -3.
      EXPECT_EQ(QueryOf(Requests().back()), (std::map<std::string, std::string>{{"sortDir", "desc"}}));
    }
  }
}

TEST_F(ResourcesCommandTest, BadSortValuesFailBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> args;  // after the group
    std::string err;                // %s: the group
  };
  // Values are matched with their exact case, so "ASC" and "CreatedAt" are refused and the message
  // lists what is allowed. Listing versions has no --sort-by flag, so there even a value that is
  // valid elsewhere fails as an unknown flag.
  const Case cases[] = {
      {{"list", "--sort-by", "CreatedAt"},
       "Error: --sort-by: CreatedAt is not a valid korvel.SortBy\n       valid values: createdAt, updatedAt\n"},
      {{"list", "--sort", "ASC"}, "Error: --sort: ASC is not a valid korvel.SortDir\n       valid values: asc, desc\n"},
      {{"versions", "list", "id_1", "--sort", "DESC"},
       "Error: --sort: DESC is not a valid korvel.SortDir\n       valid values: asc, desc\n"},
      {{"versions", "list", "id_1", "--sort-by", "createdAt"}, "Error: unknown flag: --sort-by\n"},
  };
  for (const Kind& kind : kKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(kind.plural + " " + testing::PrintToString(c.args));
      std::vector<std::string> args = {kind.plural};
      args.insert(args.end(), c.args.begin(), c.args.end());
      RunResult result = Run({.args = args});
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, c.err);
    }
  }
  // Checked once after all the rows, this covers every command above: a single request from any of
  // them would be left in the log.
  EXPECT_TRUE(Requests().empty());
}

TEST_F(ResourcesCommandTest, EmptyListsSaySoInTableAndMarkdown) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.plural);
    // A list can be empty only if the service holds nothing of this kind, so the reset comes
    // before the first command.
    service_->Reset();
    for (const char* mode : {"table", "markdown"}) {
      RunResult list = Run({.args = {kind.plural, "list", "-o", mode}});
      ASSERT_EQ(list.status, 0) << list.err;
      EXPECT_EQ(list.out, "No " + kind.plural + ".\n");
    }
    // A new resource has a draft but no published version. The list shows published versions, so
    // it must report that there are none.
    std::string id = Make(kind, "fresh");
    for (const char* mode : {"table", "markdown"}) {
      RunResult versions = Run({.args = {kind.plural, "versions", "list", id, "-o", mode}});
      ASSERT_EQ(versions.status, 0) << versions.err;
      EXPECT_EQ(versions.out, "No versions.\n");
    }
  }
}

TEST_F(ResourcesCommandTest, GetPrintsTheRecordAndChecksItsArguments) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.plural);
    std::string id = Make(kind, "Shown");
    // With the creation request gone from the log, the last entry checked below has to come from
    // get.
    service_->ClearRequestLog();

    RunResult result = Run({.args = {kind.plural, "get", id}});
    ASSERT_EQ(result.status, 0) << result.err;
    json record = json::parse(result.out);
    EXPECT_EQ(record["id"], id);
    EXPECT_EQ(record["name"], "Shown");
    EXPECT_EQ(Requests().back()["path"], "/" + kind.plural + "/" + id);

    RunResult name = Run({.args = {kind.plural, "get", id, "--jq", ".name", "-o", "raw"}});
    ASSERT_EQ(name.status, 0) << name.err;
    EXPECT_EQ(name.out, "Shown\n");

    // Each row passes the wrong number of arguments. The count in the message leaves out the words
    // that name the command, so "versions get" with one ID has received 1 of 2.
    const std::pair<std::vector<std::string>, std::string> refusals[] = {
        {{"get"}, "Error: accepts 1 arg(s), received 0\n"},
        {{"get", "a", "b"}, "Error: accepts 1 arg(s), received 2\n"},
        {{"versions", "get", id}, "Error: accepts 2 arg(s), received 1\n"},
        {{"update"}, "Error: accepts 1 arg(s), received 0\n"},
    };
    // The successful commands above sent requests. They are cleared so that the check after the
    // loop concerns the refusals alone.
    service_->ClearRequestLog();
    for (const auto& [args, err] : refusals) {
      std::vector<std::string> full = {kind.plural};
      full.insert(full.end(), args.begin(), args.end());
      RunResult refused = Run({.args = full});
      EXPECT_EQ(refused.status, 1);
      EXPECT_EQ(refused.err, err);
    }
    EXPECT_TRUE(Requests().empty());

    // This command has the right number of arguments, so the error depends on looking up an ID
    // that was never created. The wording is left open beyond its start.
    RunResult missing = Run({.args = {kind.plural, "get", "nope_1"}});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.starts_with("Error:")) << missing.err;
  }
}

TEST_F(ResourcesCommandTest, CreateBuildsItsBodyFromTheFileAndName) {
  struct Case {
    std::string label;
    std::vector<std::string> flags;
    std::string file;  // written to body.json when not empty
    json sent;
  };
  // The name can come from the file, from the flag, or from both, in which case the flag wins. An
  // empty --name counts as not given, so "Kept" stays. The file itself may be a path, literal JSON
  // or a file URI.
  const Case cases[] = {
      {"name only", {"--name", "Flag name"}, "", {{"name", "Flag name"}}},
      {"file", {"--from-file", "body.json"}, R"({"name": "From file"})", {{"name", "From file"}}},
      {"name overrides the file",
       {"--from-file", "body.json", "--name", "Flag"},
       R"({"name": "File"})",
       {{"name", "Flag"}}},
      {"empty name is no override",
       {"--from-file", "body.json", "--name", ""},
       R"({"name": "Kept"})",
       {{"name", "Kept"}}},
      {"inline body", {"--from-file", R"({"name": "Inline"})"}, "", {{"name", "Inline"}}},
      {"file URI", {"--from-file", "file://@WORK@/body.json"}, R"({"name": "By URI"})", {{"name", "By URI"}}},
  };
  for (const Kind& kind : kKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(kind.plural + " " + c.label);
      if (!c.file.empty()) WriteFile(Work("body.json"), c.file);
      // The stray word checks that create ignores positional arguments and doesn't take one as the
      // name.
      std::vector<std::string> args = {kind.plural, "create", "ignored-word"};
      // The flag is copied because the placeholder in it is replaced. The case tables are const
      // and are used again for the next kind.
      for (std::string flag : c.flags) {
        // The last character of Work("") is cut off because the case already has a slash after the
        // placeholder; this leaves one separator in the URI.
        testsupport::ReplaceAll(flag, "@WORK@", Work("").substr(0, Work("").size() - 1));
        args.push_back(flag);
      }
      service_->ClearRequestLog();
      RunResult result = Run({.args = args});
      ASSERT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, "");
      json created = json::parse(result.out);
      EXPECT_EQ(created["name"], c.sent["name"]);
      // Exactly one POST is required, so a command that sent its request twice would fail even if
      // both bodies were right.
      std::vector<json> posts = RequestsOf("POST");
      ASSERT_EQ(posts.size(), 1u);
      EXPECT_EQ(posts[0]["path"], "/" + kind.plural);
      EXPECT_EQ(BodyOf(posts[0]), c.sent);
    }
  }
}

TEST_F(ResourcesCommandTest, CreateWithNeitherFlagSendsAnEmptyName) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.plural);
    service_->ClearRequestLog();
    // The result is ignored on purpose, since the subject is the request and not how the service
    // answers an empty name.
    Run({.args = {kind.plural, "create"}});
    std::vector<json> posts = RequestsOf("POST");
    ASSERT_EQ(posts.size(), 1u);
    // The name is sent as an empty string and not left out. This differs from an empty --name
    // beside a file, which leaves the file's name alone.
    EXPECT_EQ(BodyOf(posts[0]), (json{{"name", ""}}));
  }
}

TEST_F(ResourcesCommandTest, MembersTheRequestDropsAreNamedOnStandardError) {
  struct Case {
    // The reference points to an entry of the kKinds array, which outlives the test, so the rows
    // don't copy it.
    const Kind& kind;
    std::string verb;  // create, update or versions
    json body;
    json sent;
    std::string warning;
    // The default lets rows without extra flags end after the warning.
    std::vector<std::string> flags = {};
  };
  // The warning gives the path of each dropped member: a plain name at the top level,
  // "config.extractionRulez" for a nested one, and a comma between several. Members that the
  // request does know are sent unchanged. What counts as known depends on the command, so update
  // drops cloneSplitterId from a splitter's body.
  const Case cases[] = {
      {kKinds[0],
       "create",
       {{"name", "E"}, {"description", "not a member"}},
       {{"name", "E"}},
       "warning: --from-file: dropped what the request does not send: description\n"},
      // The name that --name replaces is still the body's own.
      {kKinds[0],
       "create",
       {{"name", "E"}, {"description", "not a member"}},
       {{"name", "F"}},
       "warning: --from-file: dropped what the request does not send: description\n",
       {"--name", "F"}},
      {kKinds[2],
       "update",
       {{"name", "S"}, {"cloneSplitterId", "spl_1"}},
       {{"name", "T"}},
       "warning: --from-file: dropped what the request does not send: cloneSplitterId\n",
       {"--name", "T"}},
      {kKinds[0],
       "create",
       {{"name", "E"}, {"config", {{"schema", {{"type", "object"}}}, {"extractionRulez", "typo"}}}},
       {{"name", "E"}, {"config", {{"schema", {{"type", "object"}}}}}},
       "warning: --from-file: dropped what the request does not send: config.extractionRulez\n"},
      {kKinds[1],
       "versions",
       {{"releaseType", "minor"}, {"notes", "x"}, {"zz", 1}},
       {{"releaseType", "minor"}},
       "warning: --from-file: dropped what the request does not send: notes, zz\n"},
      {kKinds[2],
       "update",
       {{"name", "S"}, {"cloneSplitterId", "spl_1"}},
       {{"name", "S"}},
       "warning: --from-file: dropped what the request does not send: cloneSplitterId\n"},
      {kKinds[3],
       "create",
       {{"name", "W"}, {"description", "d"}},
       {{"name", "W"}},
       "warning: --from-file: dropped what the request does not send: description\n"},
      // A null member carries nothing, so nothing is lost.
      {kKinds[0], "create", {{"name", "E"}, {"description", nullptr}}, {{"name", "E"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.plural + " " + c.verb + " " + c.body.dump());
    RunResult result = RunWithBody(c.kind, c.verb, c.body, c.flags);
    // A dropped member is worth a warning but is no failure, so the command still succeeds as long
    // as something of the body remains.
    ASSERT_EQ(result.status, 0) << result.err;
    // The comparison is exact, so a row with an empty warning requires that nothing at all is
    // written to standard error.
    EXPECT_EQ(result.err, c.warning);
    std::vector<json> posts = RequestsOf("POST");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(BodyOf(posts[0]), c.sent);
  }
}

TEST_F(ResourcesCommandTest, BodiesThatWouldSendNullAreRefusedBeforeAnythingIsSent) {
  struct Case {
    const Kind& kind;
    std::string verb;
    json body;
    std::string missing;
  };
  // Each body opens an object but leaves out a member that it must have. An absent config is fine,
  // while an empty one is not, because the request would then carry a null for the missing part.
  // Inside a list the path includes the index, as in "steps[0].config.extractor".
  const Case cases[] = {
      {kKinds[0], "update", {{"config", {{"extractionRules", "only the rules"}}}}, "config.schema"},
      {kKinds[1], "update", {{"config", json::object()}}, "config.classifications"},
      {kKinds[2], "versions", {{"releaseType", "major"}, {"config", json::object()}}, "config.splitClassifications"},
      {kKinds[0], "create", {{"name", "E"}, {"config", json::object()}}, "config.schema"},
      {kKinds[3],
       "update",
       {{"steps", json::array({{{"name", "extract"}, {"type", "EXTRACT"}, {"config", json::object()}}})}},
       "steps[0].config.extractor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.plural + " " + c.verb + " " + c.body.dump());
    RunResult result = RunWithBody(c.kind, c.verb, c.body);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: --from-file: the body leaves out " + c.missing +
                              ", which the request would send as null, replacing any stored value; add it to the "
                              "body (or write null there to clear it on purpose)\n");
    // RunWithBody cleared the log after its setup, so any POST found here would be the refused
    // body going out after all.
    EXPECT_TRUE(RequestsOf("POST").empty());
  }
}

TEST_F(ResourcesCommandTest, BodiesOfWhichTheRequestKeepsNothingAreRefusedBeforeAnythingIsSent) {
  // A schema passed without its surrounding body is an easy mistake to make. Its members "type"
  // and "properties" are not part of the request, so nothing of the file would be sent.
  const json schema = {{"type", "object"}, {"properties", {{"total", {{"type", "number"}}}}}};
  WriteFile(Work("schema.json"), schema.dump());
  struct Case {
    std::vector<std::string> args;  // after the group; @ID@ is a stored resource
    std::string dropped;
  };
  // A flag doesn't rescue such a body. --name or --release-type alone would make a valid request,
  // but it would quietly ignore the whole file, so the command stops. This is the line between a
  // warning and an error: a warning when some members are kept, an error when none are.
  const Case cases[] = {
      // A bare JSON Schema: the name comes from the flag, nothing from the file.
      {{"create", "--from-file", "schema.json", "--name", "Q3 invoices"}, "properties, type"},
      {{"create", "--from-file", "schema.json"}, "properties, type"},
      {{"update", "@ID@", "--from-file", "schema.json"}, "properties, type"},
      {{"versions", "create", "@ID@", "--from-file", R"({"releaseTyp": "major"})", "--release-type", "minor"},
       "releaseTyp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::string id = Make(kKinds[0], "base");
    std::vector<std::string> args = {"extractors"};
    // The placeholder is replaced only where it is the whole argument, since the ID is known only
    // once the resource exists.
    for (std::string arg : c.args) args.push_back(arg == "@ID@" ? id : arg);
    service_->ClearRequestLog();
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: --from-file: the request takes none of the body's members (dropped: " + c.dropped +
                              "); see --help for the body this command takes\n");
    EXPECT_TRUE(RequestsOf("POST").empty());
  }
}

// The agent skill's first recipe creates an extractor with its body: the
// JSON block it shows is what `extractors create` takes, schema and all.
TEST_F(ResourcesCommandTest, TheSkillsFirstRecipeBodyCreatesAnExtractorWithItsSchema) {
  RunResult skill = Run({.args = {"skill"}});
  ASSERT_EQ(skill.status, 0) << skill.err;
  const std::string& text = skill.out;
  // The heading fixes where the search begins, so a JSON block in an earlier part of the text
  // can't be picked up. Rewording the heading in the skill text breaks this test.
  std::size_t recipe = text.find("### Stand up an extractor and run it");
  ASSERT_NE(recipe, std::string::npos);
  // The block is recognised by its indentation: an opening and a closing brace, each alone on a
  // line after seven spaces. Nested braces are indented further and don't match, so the first
  // closing match ends the whole object.
  std::size_t start = text.find("\n       {\n", recipe);
  std::size_t end = text.find("\n       }\n", start);
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // The match starts at the newline before the closing brace. Adding 9, for the newline, seven
  // spaces and the brace itself, puts the end just after the brace.
  json body = json::parse(text.substr(start, end + 9 - start));
  WriteFile(Work("extractor.json"), body.dump());
  service_->ClearRequestLog();
  RunResult created = Run({.args = {"extractors", "create", "--from-file", "extractor.json", "--name", "Q3 invoices"}});
  ASSERT_EQ(created.status, 0) << created.err;
  // Silence here means that no member was dropped: every part of the documented body is something
  // the request takes.
  EXPECT_EQ(created.err, "");
  std::vector<json> posts = RequestsOf("POST");
  ASSERT_EQ(posts.size(), 1u);
  json sent = BodyOf(posts[0]);
  EXPECT_EQ(sent["name"], "Q3 invoices");
  EXPECT_EQ(sent["config"]["schema"], body["config"]["schema"]);
  // If the schema were missing on both sides, the comparison above would hold between two nulls.
  // Requiring filled properties rules that out.
  EXPECT_FALSE(sent["config"]["schema"]["properties"].empty());
}

TEST_F(ResourcesCommandTest, BodiesThatAreNoObjectFailWithTheStepThatReadThem) {
  WriteFile(Work("array.json"), "[1, 2]");
  struct Case {
    std::vector<std::string> args;  // after the group; @ID@ is a stored resource
    std::string err_start;
  };
  // The same array fails at different steps. With --name, the file must be opened up so that the
  // name can be put in, and the error names the flag. Without it, the array gets as far as
  // decoding the body. A file that is missing or isn't JSON fails on reading, before either step.
  const Case cases[] = {
      {{"create", "--from-file", "array.json", "--name", "N"}, "Error: --from-file: "},
      {{"create", "--from-file", "array.json"}, "Error: decode body: "},
      {{"update", "@ID@", "--from-file", "array.json", "--name", "N"}, "Error: --from-file: "},
      {{"update", "@ID@", "--from-file", "array.json"}, "Error: decode body: "},
      {{"create", "--from-file", "missing.json"}, "Error: --from-file: "},
      {{"create", "--from-file", "{not json"}, "Error: --from-file: invalid JSON: "},
  };
  for (const Kind& kind : kKinds) {
    std::string id = Make(kind, "base");
    service_->ClearRequestLog();
    for (const Case& c : cases) {
      SCOPED_TRACE(kind.plural + " " + testing::PrintToString(c.args));
      std::vector<std::string> args = {kind.plural};
      for (const std::string& arg : c.args) args.push_back(arg == "@ID@" ? id : arg);
      RunResult result = Run({.args = args});
      EXPECT_EQ(result.status, 1);
      EXPECT_TRUE(result.err.starts_with(c.err_start)) << result.err;
    }
    // The log was cleared after Make, so it must still be empty after all the cases for this kind.
    EXPECT_TRUE(Requests().empty());
  }
  // A processor's versions create reads the body for its release type first.
  RunResult versions = Run({.args = {"extractors", "versions", "create", "ex_1", "--from-file", "array.json"}});
  // The ID "ex_1" was never created here, which doesn't matter because the command fails on the
  // body before it would use the ID.
  EXPECT_EQ(versions.status, 1);
  EXPECT_TRUE(versions.err.starts_with("Error: parse body: ")) << versions.err;
}

TEST_F(ResourcesCommandTest, ABadOutputModeNeverLeavesAChangeUnprinted) {
  struct Case {
    std::vector<std::string> flags;
    std::string err;
  };
  // An empty expected text marks the row whose message ends in the filter parser's own words, so
  // the loop checks only how that message starts.
  const Case cases[] = {
      {{"-o", "XML"}, "Error: unknown output format \"XML\" (want one of: json, yaml, raw, id, table, markdown)\n"},
      {{"--jq", ".["}, ""},
  };
  for (const Kind& kind : kKinds) {
    std::string id = Make(kind, "base");
    service_->ClearRequestLog();
    for (const Case& c : cases) {
      // These are the three commands that change something. Each is valid apart from the output
      // flags added below, so those flags are the sole reason for the failure.
      std::vector<std::vector<std::string>> commands = {
          {kind.plural, "create", "--name", "N"},
          {kind.plural, "update", id, "--name", "N"},
          {kind.plural, "versions", "create", id, kind.workflow ? "--name" : "--release-type",
           kind.workflow ? "v2" : "minor"},
      };
      // The arguments are copied because the flags are appended to them.
      for (std::vector<std::string> args : commands) {
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        SCOPED_TRACE(testing::PrintToString(args));
        RunResult result = Run({.args = args});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        if (c.err.empty()) {
          EXPECT_TRUE(result.err.starts_with("Error: parse --jq: ")) << result.err;
        } else {
          EXPECT_EQ(result.err, c.err);
        }
      }
    }
    // If the format or filter were checked after the request, a change would be made without the
    // user seeing its result. An empty log shows that the check comes first.
    EXPECT_TRUE(Requests().empty());
  }
}

TEST_F(ResourcesCommandTest, UpdateSendsThePatchToTheResource) {
  WriteFile(Work("patch.json"), R"({"name": "From patch"})");
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.plural);
    std::string id = Make(kind, "Before");
    // Only what is given is sent, so the service can leave the rest of the resource as it is. With
    // no flags the command still sends an empty object and succeeds; it doesn't fill in a name as
    // create does.
    const std::pair<std::vector<std::string>, json> cases[] = {
        {{"--name", "Renamed"}, {{"name", "Renamed"}}},
        {{"--from-file", "patch.json"}, {{"name", "From patch"}}},
        {{"--from-file", "patch.json", "--name", "Flag wins"}, {{"name", "Flag wins"}}},
        {{}, json::object()},
    };
    for (const auto& [flags, sent] : cases) {
      service_->ClearRequestLog();
      std::vector<std::string> args = {kind.plural, "update", id};
      args.insert(args.end(), flags.begin(), flags.end());
      RunResult result = Run({.args = args});
      ASSERT_EQ(result.status, 0) << result.err;
      std::vector<json> posts = RequestsOf("POST");
      ASSERT_EQ(posts.size(), 1u);
      // An update is a POST to the resource's own path, and a create is a POST to the collection,
      // so the path is what tells them apart.
      EXPECT_EQ(posts[0]["path"], "/" + kind.plural + "/" + id);
      EXPECT_EQ(BodyOf(posts[0]), sent);
      // The empty patch has no name to compare, so the printed name is checked only for the other
      // cases.
      if (sent.contains("name")) {
        EXPECT_EQ(json::parse(result.out)["name"], sent["name"]);
      }
    }
  }
}

TEST_F(ResourcesCommandTest, ProcessorVersionsNeedAReleaseTypeOfMajorOrMinor) {
  WriteFile(Work("major.json"), R"({"releaseType": "major", "description": "from file"})");
  struct Case {
    std::vector<std::string> flags;
    std::string err;  // empty: published
    json sent;
  };
  // A flag replaces the file's member of the same name and keeps the others: with "major" in the
  // file and "minor" as the flag, the body says minor and still has the file's description. A
  // release type that isn't a string, such as 2, counts as missing. The refused rows have null as
  // the body because it is never looked at.
  const Case cases[] = {
      {{"--release-type", "minor"}, "", {{"releaseType", "minor"}}},
      {{"--release-type", "major", "--description", "Added line_items field"},
       "",
       {{"releaseType", "major"}, {"description", "Added line_items field"}}},
      {{"--from-file", "major.json"}, "", {{"releaseType", "major"}, {"description", "from file"}}},
      {{"--from-file", "major.json", "--release-type", "minor"},
       "",
       {{"releaseType", "minor"}, {"description", "from file"}}},
      {{"--release-type", "MAJOR"}, "Error: releaseType must be one of: major|minor\n", nullptr},
      {{"--release-type", "patch"}, "Error: releaseType must be one of: major|minor\n", nullptr},
      {{"--description", "only this"},
       "Error: releaseType is required (pass --release-type or include \"releaseType\" in --from-file)\n",
       nullptr},
      {{"--from-file", R"({"releaseType": 2})"},
       "Error: releaseType is required (pass --release-type or include \"releaseType\" in --from-file)\n",
       nullptr},
      {{}, "Error: releaseType is required (pass --release-type or include \"releaseType\" in --from-file)\n", nullptr},
      {{"--name", "v2"}, "Error: unknown flag: --name\n", nullptr},
  };
  // Workflows are left out, since their versions take a name and have no --release-type flag.
  for (const Kind& kind : kProcessorKinds) {
    std::string id = Make(kind, "base");
    for (const Case& c : cases) {
      SCOPED_TRACE(kind.plural + " " + testing::PrintToString(c.flags));
      service_->ClearRequestLog();
      std::vector<std::string> args = {kind.plural, "versions", "create", id};
      args.insert(args.end(), c.flags.begin(), c.flags.end());
      RunResult result = Run({.args = args});
      if (!c.err.empty()) {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
        // A wrong release type is caught locally, so neither the version request nor a lookup
        // before it may reach the service.
        EXPECT_TRUE(Requests().empty());
        continue;
      }
      ASSERT_EQ(result.status, 0) << result.err;
      std::vector<json> posts = RequestsOf("POST");
      ASSERT_EQ(posts.size(), 1u);
      EXPECT_EQ(posts[0]["path"], "/" + kind.plural + "/" + id + "/versions");
      EXPECT_EQ(BodyOf(posts[0]), c.sent);
      // The number itself is the service's choice. The test asks only that the printed version has
      // one.
      EXPECT_FALSE(json::parse(result.out)["version"].get<std::string>().empty()) << result.out;
    }
  }
}

TEST_F(ResourcesCommandTest, WorkflowVersionsAreNamedDeploys) {
  std::string id = Make(kKinds[3], "flow");
  // A workflow version needs nothing at all: without flags an empty object is sent and accepted,
  // where a processor would be refused for its missing release type.
  const std::pair<std::vector<std::string>, json> published[] = {
      {{}, json::object()},
      {{"--name", "v2-with-review"}, {{"name", "v2-with-review"}}},
      {{"--from-file", R"({"name": "from file"})"}, {{"name", "from file"}}},
  };
  for (const auto& [flags, sent] : published) {
    SCOPED_TRACE(testing::PrintToString(flags));
    service_->ClearRequestLog();
    std::vector<std::string> args = {"workflows", "versions", "create", id};
    args.insert(args.end(), flags.begin(), flags.end());
    RunResult result = Run({.args = args});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<json> posts = RequestsOf("POST");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0]["path"], "/workflows/" + id + "/versions");
    EXPECT_EQ(BodyOf(posts[0]), sent);
  }
  // These two flags belong to the processors. The mistake is reported as an unknown flag, so they
  // are not simply ignored for workflows.
  for (const char* flag : {"--release-type", "--description"}) {
    RunResult refused = Run({.args = {"workflows", "versions", "create", id, flag, "minor"}});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, std::string("Error: unknown flag: ") + flag + "\n");
  }
}

TEST_F(ResourcesCommandTest, VersionsListAndGetShowVersionsAndTheDraft) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.plural);
    std::string id = Make(kind, "versioned");
    // Two versions are published so that the table has an order to check, and so that the draft
    // would show up as a third entry if it were listed.
    Publish(kind, id);
    Publish(kind, id);
    service_->ClearRequestLog();

    RunResult table = Run({.args = {kind.plural, "versions", "list", id}});
    ASSERT_EQ(table.status, 0) << table.err;
    RunResult as_json = Run({.args = {kind.plural, "versions", "list", id, "-o", "json"}});
    ASSERT_EQ(as_json.status, 0) << as_json.err;
    json page = json::parse(as_json.out);
    ASSERT_EQ(page["data"].size(), 2u);
    // Version numbers and IDs are chosen by the service, so the expected table is built from the
    // JSON output of the same list. This also checks that both formats show the versions in the
    // same order.
    std::vector<std::vector<std::string>> lines = {{"VERSION", "ID", "CREATED"}};
    std::vector<std::string> version_ids;
    for (const json& version : page["data"]) {
      lines.push_back({version["version"], version["id"], "just now"});
      version_ids.push_back(version["id"]);
    }
    EXPECT_EQ(table.out, TableText(lines));
    // The first request in the log belongs to the table command, which was run without paging or
    // sorting flags.
    EXPECT_EQ(QueryOf(Requests().front()),
              (std::map<std::string, std::string>{{"maxPageSize", "20"}, {"sortDir", "desc"}}));

    // -o id prints the version IDs, not the version numbers.
    RunResult ids = Run({.args = {kind.plural, "versions", "list", id, "-o", "id"}});
    ASSERT_EQ(ids.status, 0) << ids.err;
    EXPECT_EQ(ids.out, Lines(version_ids));

    service_->ClearRequestLog();
    // The list is sorted with the newest first, so entry 0 is the version published last.
    std::string label = page["data"][0]["version"];
    // The draft can be fetched by the word "draft" although the list leaves it out. Both strings
    // go into the request path unchanged.
    for (const std::string& version : {label, std::string("draft")}) {
      RunResult got = Run({.args = {kind.plural, "versions", "get", id, version}});
      ASSERT_EQ(got.status, 0) << got.err;
      EXPECT_EQ(json::parse(got.out)["version"], version);
      EXPECT_EQ(Requests().back()["path"], "/" + kind.plural + "/" + id + "/versions/" + version);
    }
  }
}

TEST_F(ResourcesCommandTest, HelpTextsUseTheKindsArticleAndPlural) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.plural);
    // Some help texts begin a sentence with the article, so it is needed with a capital letter as
    // well.
    const std::string Article = kind.article == "an" ? "An" : "A";
    struct Shown {
      std::vector<std::string> args;
      std::vector<std::string> texts;
    };
    // Each row checks fragments rather than the full text, so help can grow without breaking the
    // test. The fragments contain the kind's noun, plural or article, and "an extractor" against
    // "a splitter" shows whether the article follows the noun.
    const Shown shown[] = {
        {{"--help"}, {"List, inspect, and manage " + kind.plural}},
        {{kind.plural, "--help"},
         {Article + " " + kind.noun + " has a draft (the editable working copy) plus zero or more\n",
          "Use these commands to discover, inspect, create, update, and version\n" + kind.plural + " in the workspace.",
          "  create      Create " + kind.article + " " + kind.noun + "\n",
          "  get         Show one " + kind.noun + " by ID\n", "  update      Update an existing " + kind.noun + "\n",
          "  versions    List or inspect versions of " + kind.article + " " + kind.noun + "\n"}},
        {{kind.plural, "create", "--help"},
         {"Use to create " + kind.article + " " + kind.noun + " in the current workspace. The new " + kind.noun +
              " starts as\n",
          "    korvel " + kind.plural + " versions get <existing-id> draft > template.json\n"}},
        {{kind.plural, "versions", "--help"},
         {"Versions are immutable snapshots of " + kind.article + " " + kind.noun + "'s config.",
          "  create      Publish a new version of " + kind.article + " " + kind.noun + "\n",
          "  list        List versions of " + kind.article + " " + kind.noun + "\n"}},
        {{kind.plural, "list", "--help"},
         {"The " + kind.noun + " ID column is the input for `korvel " + kind.plural + " get <id>`.",
          "Pagination: pass --max N to fetch up to N total results, auto-paginating\n"}},
    };
    for (const Shown& s : shown) {
      SCOPED_TRACE(testing::PrintToString(s.args));
      RunResult help = Run({.args = s.args});
      ASSERT_EQ(help.status, 0) << help.err;
      for (const std::string& text : s.texts)
        EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;
    }
  }
  // The body help of create and update: the processor head, or the workflow outline.
  const std::string head =
      "The request body is a JSON object:\n\n    { \"name\": \"<name>\", \"config\": { … } }\n\nThe config object "
      "accepts these fields:\n\n";
  for (const char* verb : {"create", "update"}) {
    RunResult extractor = Run({.args = {"extractors", verb, "--help"}});
    EXPECT_NE(extractor.out.find(head), std::string::npos) << extractor.out;
    RunResult workflow = Run({.args = {"workflows", verb, "--help"}});
    // Workflows have no single config object, so the processor introduction must be absent and the
    // outline of steps and routing must appear in its place.
    EXPECT_EQ(workflow.out.find(head), std::string::npos);
    for (const char* section : {"Lifecycle:", "Step envelope:", "Routing rules:", "Step types:", "Common patterns:"}) {
      EXPECT_NE(workflow.out.find(section), std::string::npos) << section;
    }
  }
}

TEST_F(ResourcesCommandTest, ListsNeedTheKeyFirstAndBodiesAreCheckedBeforeIt) {
  // A label whose key variable is unset: no usable API key.
  const std::map<std::string, std::string> no_key = {{"KORVEL_ENV", "nokey"}};
  // The label "nokey" is put into the variable name in capitals, which gives KORVEL_NOKEY_API_KEY.
  // The message must name that variable so that the user knows which one to set.
  const std::string key_error_start = "Error: KORVEL_NOKEY_API_KEY is not set. Run 'korvel setup'";
  struct Case {
    std::vector<std::string> args;
    std::string err_start;
  };
  // The rows pin down which error wins when there are two. For lists the missing key is reported
  // before the bad "ASC". For bodies it is the other way round: a wrong release type or a body
  // that isn't an object is reported although the key is missing as well.
  const Case cases[] = {
      {{"extractors", "list", "--sort", "ASC"}, key_error_start},
      {{"workflows", "versions", "list", "workflow_1", "--sort", "ASC"}, key_error_start},
      {{"classifiers", "get", "cl_1"}, key_error_start},
      {{"splitters", "create", "--name", "s"}, key_error_start},
      {{"extractors", "versions", "create", "ex_1", "--release-type", "MAJOR"},
       "Error: releaseType must be one of: major|minor\n"},
      {{"extractors", "create", "--from-file", "[1]", "--name", "x"}, "Error: --from-file: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult result = Run({.args = c.args, .env = no_key});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with(c.err_start)) << result.err;
  }
  // Whichever check came first, none of these commands may reach the service without a key.
  EXPECT_TRUE(Requests().empty());
}

}  // namespace
