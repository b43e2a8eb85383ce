// Evaluation sets scored for a stored processor, their items in bulk with the
// expected output in the shape of the processor's kind, and runs over them.

#include <string>
#include <vector>

#include "tests/localservice/service_fixture.hpp"

namespace localservice {
namespace {

class EvaluationsTest : public ServiceTest {
 protected:
  // Makes a new processor with each call and a set scored for it, and returns the set's ID. The
  // path, such as /classifiers, picks the kind of processor and with it the output shape the set's
  // items must have.
  static std::string NewSet(const std::string& processor_path) {
    std::string processor = Api("POST", processor_path, {{"name", "p"}})["id"];
    return Api("POST", "/evaluation_sets", {{"name", "s"}, {"entityId", processor}})["id"];
  }
  static json Item(const std::string& file, const json& output) {
    return {{"fileId", file}, {"expectedOutput", output}};
  }
};

TEST_F(EvaluationsTest, SetsAreScopedToAStoredProcessor) {
  json extractor = Api("POST", "/extractors", {{"name", "Invoices"}});
  json set = Api("POST", "/evaluation_sets", {{"name", "Q1"}, {"entityId", extractor["id"]}});
  EXPECT_EQ(set["object"], "evaluation_set");
  // rfind with position 0 can match only at the very start, so 0 means the ID begins with evs_ and
  // npos that it does not.
  EXPECT_EQ(set["id"].get<std::string>().rfind("evs_", 0), 0u);
  EXPECT_EQ(set["description"], "");
  EXPECT_EQ(set["entity"]["object"], "extractor");
  EXPECT_EQ(set["entity"]["id"], extractor["id"]);
  EXPECT_EQ(set["entity"]["name"], "Invoices");
  EXPECT_EQ(Api("GET", "/evaluation_sets/" + set["id"].get<std::string>()), set);

  json classifier = Api("POST", "/classifiers", {{"name", "Mail"}});
  Api("POST", "/evaluation_sets", {{"name", "mail"}, {"description", "d"}, {"entityId", classifier["id"]}});
  json only = Api("GET", "/evaluation_sets?entityId=" + classifier["id"].get<std::string>());
  ASSERT_EQ(only["data"].size(), 1u);
  EXPECT_EQ(only["data"][0]["entity"]["object"], "classifier");
  EXPECT_EQ(Api("GET", "/evaluation_sets?sortBy=createdAt&sortDir=asc")["data"][0]["id"], set["id"]);

  // The kind is told from the ID itself: no record spl_gone exists, yet it is reported as a
  // missing splitter with 404, while workflow_1 does not look like a processor's ID and gets 400.
  HttpResponse unknown = Service().Api("POST", "/evaluation_sets", R"({"name":"x","entityId":"spl_gone"})");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(Body(unknown)["message"], "splitter spl_gone not found");
  HttpResponse workflow = Service().Api("POST", "/evaluation_sets", R"({"name":"x","entityId":"workflow_1"})");
  EXPECT_EQ(workflow.status, 400);
  EXPECT_EQ(Body(workflow)["message"],
            "body.entityId: expected the ID of an extractor, classifier or splitter, got \"workflow_1\"");
}

TEST_F(EvaluationsTest, ItemsHoldTheOutputShapeOfTheSetsKind) {
  std::string file = Upload("a.txt", "Total: 3")["id"];
  const json extract = {{"value", {{"total", 3}}}};
  const json classify = {{"id", "inv"}, {"type", "Invoice"}};
  const json split =
      json::parse(R"({"splits":[{"classificationId":"inv","type":"Invoice","startPage":1,"endPage":2}]})");
  struct Case {
    const char* processor_path;
    json fits;
    json other;  // an output of another kind
    const char* message_part;
  };
  // Each row pairs a kind with an output that fits and one that does not. The message names a
  // member foreign to the kind, such as id for an extractor, whose output holds value.
  const std::vector<Case> cases = {
      {"/extractors", extract, classify, "unknown member \"id\""},
      {"/classifiers", classify, extract, "unknown member \"value\""},
      {"/splitters", split, classify, "unknown member \"id\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.processor_path);
    std::string set = NewSet(c.processor_path);
    std::string items = "/evaluation_sets/" + set + "/items";
    // The same file may stand in two items of a set, and each gets a record of its own. Since Item
    // returns objects, the inner braces become a JSON array of two.
    json made = Api("POST", items, {{"items", {Item(file, c.fits), Item(file, c.fits)}}});
    ASSERT_EQ(made["evaluationSetItems"].size(), 2u);
    json item = made["evaluationSetItems"][0];
    EXPECT_EQ(item["object"], "evaluation_set_item");
    EXPECT_EQ(item["evaluationSetId"], set);
    EXPECT_EQ(item["file"]["id"], file);
    EXPECT_EQ(item["expectedOutput"], c.fits);

    // One output of another shape refuses the whole call.
    HttpResponse refused =
        Service().Api("POST", items, json({{"items", {Item(file, c.fits), Item(file, c.other)}}}).dump());
    EXPECT_EQ(refused.status, 400) << refused.body;
    // The index counts from 0, so items[1] is the second item, the one with the wrong shape.
    EXPECT_NE(Body(refused)["message"].get<std::string>().find("body.items[1].expectedOutput"), std::string::npos);
    EXPECT_NE(Body(refused)["message"].get<std::string>().find(c.message_part), std::string::npos) << refused.body;
    // Still the two items of the first call: the fitting item sent beside the wrong one was not
    // stored either.
    EXPECT_EQ(Api("GET", items)["data"].size(), 2u);
  }
}

TEST_F(EvaluationsTest, ItemsAreListedFetchedUpdatedAndDeleted) {
  std::string file = Upload("a.txt", "x")["id"];
  std::string set = NewSet("/classifiers");
  std::string items = "/evaluation_sets/" + set + "/items";
  json made = Api("POST", items,
                  {{"items", {Item(file, {{"id", "a"}, {"type", "A"}}), Item(file, {{"id", "b"}, {"type", "B"}})}}});
  std::string first = made["evaluationSetItems"][0]["id"];
  std::string second = made["evaluationSetItems"][1]["id"];

  // With one row to a page, the first page holds the item made first, and its token leads to the
  // second. The sort direction is repeated along with the token.
  json page = Api("GET", items + "?maxPageSize=1&sortDir=asc");
  ASSERT_EQ(page["data"].size(), 1u);
  // Rows are the items without their expected output.
  EXPECT_EQ(page["data"][0],
            json({{"object", "evaluation_set_item"}, {"id", first}, {"file", made["evaluationSetItems"][0]["file"]}}));
  EXPECT_EQ(
      Api("GET", items + "?sortDir=asc&nextPageToken=" + page["nextPageToken"].get<std::string>())["data"][0]["id"],
      second);
  // Without sortDir the newest comes first, the reverse of the pages above.
  EXPECT_EQ(Api("GET", items)["data"][0]["id"], second);

  json updated = Api("POST", items + "/" + first, {{"expectedOutput", {{"id", "c"}, {"type", "C"}}}});
  EXPECT_EQ(updated["expectedOutput"]["id"], "c");
  EXPECT_EQ(Api("GET", items + "/" + first)["expectedOutput"]["type"], "C");
  // The update makes the older item the most recently changed one, so it leads when sorted by
  // updatedAt, though it comes last by creation.
  EXPECT_EQ(Api("GET", items + "?sortBy=updatedAt")["data"][0]["id"], first);

  // An explicit null counts as an absent member, as the message shows.
  HttpResponse unset = Service().Api("POST", items + "/" + first, R"({"expectedOutput":null})");
  EXPECT_EQ(unset.status, 400);
  EXPECT_EQ(Body(unset)["message"], "body.expectedOutput: required member is missing");

  EXPECT_EQ(Api("DELETE", items + "/" + first), json({{"id", first}}));
  HttpResponse gone = Service().Api("GET", items + "/" + first);
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(Body(gone)["message"], "evaluation set item " + first + " not found in evaluation set " + set);
  // An item is found only in its own set.
  std::string other = NewSet("/classifiers");
  // The second item still exists in its own set, so the 404 comes from the set named in the path,
  // not from the deletion above.
  EXPECT_EQ(Service().Api("GET", "/evaluation_sets/" + other + "/items/" + second).status, 404);

  HttpResponse missing_file =
      Service().Api("POST", items, json({{"items", {Item("file_gone", {{"id", "a"}, {"type", "A"}})}}}).dump());
  EXPECT_EQ(missing_file.status, 404);
  EXPECT_EQ(Body(missing_file)["message"], "file file_gone not found");
  HttpResponse none = Service().Api("POST", items, R"({"items":[]})");
  EXPECT_EQ(none.status, 400);
  EXPECT_EQ(Body(none)["message"], "body.items: must hold between 1 and 1000 items");
}

TEST_F(EvaluationsTest, RunsScoreAProcessorVersionOverFetches) {
  std::string file = Service().AddFile(R"({"name":"a.txt","content":"x"})");
  std::string file_id = json::parse(file)["id"];
  json extractor = Api("POST", "/extractors", {{"name", "Invoices"}});
  std::string id = extractor["id"];
  // Releasing a major version gives the extractor its first numbered one, 1.0, which the run below
  // picks when no entity is named.
  Api("POST", "/extractors/" + id + "/versions", {{"releaseType", "major"}});
  std::string set = Api("POST", "/evaluation_sets", {{"name", "s"}, {"entityId", id}})["id"];
  json made = Api("POST", "/evaluation_sets/" + set + "/items",
                  {{"items",
                    {Item(file_id, {{"value", json::object()}}), Item(file_id, {{"value", json::object()}}),
                     Item(file_id, {{"value", json::object()}})}}});

  // Without an entity: the set's processor at its newest version, every item.
  json run = Api("POST", "/evaluation_set_runs", {{"evaluationSetId", set}});
  EXPECT_EQ(run["object"], "evaluation_set_run");
  EXPECT_EQ(run["status"], "PENDING");
  EXPECT_EQ(run["entity"]["id"], id);
  EXPECT_EQ(run["entityVersion"]["object"], "extractor_version");
  EXPECT_EQ(run["entityVersion"]["version"], "1.0");
  // The three items share one file, so the count is of items and not of distinct files.
  EXPECT_EQ(run["metrics"]["numFiles"], 3);
  EXPECT_EQ(run["options"], json::object());
  std::string path = "/evaluation_set_runs/" + run["id"].get<std::string>();
  // A run moves on by being fetched: it is PENDING when made, PROCESSING on the first fetch,
  // PROCESSED on the second, and stays there. An extra fetch of this path before these lines would
  // shift the expected states.
  EXPECT_EQ(Api("GET", path)["status"], "PROCESSING");
  EXPECT_EQ(Api("GET", path)["status"], "PROCESSED");
  EXPECT_EQ(Api("GET", path)["status"], "PROCESSED");

  // Another extractor, its draft, and a subset of the items.
  json other = Api("POST", "/extractors", {{"name", "Other"}});
  // A run may score a processor other than the set's own, as long as it is of the same kind. One
  // of the three items is chosen, so numFiles drops to 1.
  json chosen = Api("POST", "/evaluation_set_runs",
                    {{"evaluationSetId", set},
                     {"entity", {{"id", other["id"]}, {"version", "draft"}}},
                     {"evaluationSetItemIds", {made["evaluationSetItems"][2]["id"]}}});
  EXPECT_EQ(chosen["entity"]["name"], "Other");
  EXPECT_EQ(chosen["entityVersion"]["version"], "draft");
  EXPECT_EQ(chosen["metrics"]["numFiles"], 1);

  std::string classifier = Api("POST", "/classifiers", {{"name", "c"}})["id"];
  struct Case {
    json body;
    int status;
    // Empty where only part of the message is checked: that it says the set has no items to score.
    std::string message;
  };
  // Rows 1, 3 and 4 name something that does not exist and get 404. Rows 2 and 5 name existing
  // records that cannot be used, a classifier for a set of extractors and a set without items, and
  // get 400.
  const std::vector<Case> cases = {
      {{{"evaluationSetId", "evs_gone"}}, 404, "evaluation set evs_gone not found"},
      {{{"evaluationSetId", set}, {"entity", {{"id", classifier}}}},
       400,
       "body.entity.id: evaluation set " + set + " scores extractors, not classifiers"},
      {{{"evaluationSetId", set}, {"entity", {{"id", id}, {"version", "7.0"}}}},
       404,
       "version 7.0 of extractor " + id + " not found"},
      {{{"evaluationSetId", set}, {"evaluationSetItemIds", {"evsi_gone"}}},
       404,
       "evaluation set item evsi_gone not found in evaluation set " + set},
      {{{"evaluationSetId", NewSet("/splitters")}}, 400, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    HttpResponse r = Service().Api("POST", "/evaluation_set_runs", c.body.dump());
    EXPECT_EQ(r.status, c.status) << r.body;
    if (!c.message.empty()) {
      EXPECT_EQ(Body(r)["message"], c.message);
    } else {
      EXPECT_NE(Body(r)["message"].get<std::string>().find("has no items to score"), std::string::npos) << r.body;
    }
  }
}

}  // namespace
}  // namespace localservice
