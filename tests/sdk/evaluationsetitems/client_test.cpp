/*
 * Checks the evaluation set item calls of the client, first against canned answers and then
 * against a service that keeps what it is given. In the canned tests a row pairs a call with the
 * request it must produce, the JSON sent back and the text the decoded result must write. The JSON
 * constants and the two item builders supply both sides of those rows. The last test carries one
 * output shape per processor kind through create, list, update, delete and retrieve, where later
 * calls rely on the IDs that earlier ones returned.
 */
#include "sdk/evaluationsetitems/client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/classifiers.hpp"
#include "sdk/evaluation_sets.hpp"
#include "sdk/extractors.hpp"
#include "sdk/runs.hpp"
#include "sdk/splitters.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::evaluationsetitems {
namespace {

using namespace testsupport;

using EvaluationSetItemsTest = EndpointTest;

// The answer form puts object first, while the written form below puts it last. With the orders
// different, a result that merely echoed the answer's text would not match.
const std::string kFile =
    R"({"object":"file","id":"file_1","name":"a.pdf","metadata":{"pageCount":2},"createdAt":"2026-02-03T09:00:00Z","updatedAt":"2026-02-03T09:00:00Z"})";
// Same members and values as kFile with object moved to the end. A change to one constant needs
// the same change in the other, or the rows that pair them fail.
const std::string kFileWritten =
    R"({"id":"file_1","name":"a.pdf","metadata":{"pageCount":2},"createdAt":"2026-02-03T09:00:00Z","updatedAt":"2026-02-03T09:00:00Z","object":"file"})";
// Each shape of an expected output, as the evaluation commands read them.
const std::string kExtract = R"({"value":{"lines":[{"qty":2,"sku":"a"}],"total":12.5,"vendor":null}})";
// The output constants are spliced into bodies and also compared as text with what the client
// writes, so key order and the lack of spaces count: here id comes before type.
const std::string kClassify = R"({"id":"inv","type":"Invoice"})";
// Page ranges include both ends: the first split covers pages 1 and 2, and the second covers page
// 3 alone, with start equal to end.
const std::string kSplit =
    R"({"splits":[{"classificationId":"inv","type":"Invoice","startPage":1,"endPage":2},{"classificationId":"rcp","type":"Receipt","startPage":3,"endPage":3}]})";

// The output is inserted as raw JSON, so it must be one complete value. With kClassify the text
// ends in "expectedOutput":{"id":"inv","type":"Invoice"}} where the last brace closes the item.
std::string ItemAnswer(const std::string& output) {
  return R"({"object":"evaluation_set_item","id":"evsi_1","evaluationSetId":"evs_1","file":)" + kFile +
         R"(,"expectedOutput":)" + output + "}";
}
// Counterpart of ItemAnswer for the same output: the item's object, and the one in its file, come
// last. The output itself is the same text in both, so its key order must survive decoding and
// writing.
std::string ItemWritten(const std::string& output) {
  return R"({"id":"evsi_1","evaluationSetId":"evs_1","file":)" + kFileWritten + R"(,"expectedOutput":)" + output +
         R"(,"object":"evaluation_set_item"})";
}
// Paired with the header name, this empty list expects the header to carry no value. A row that
// gives {} for its headers states no expectation about the workspace.
const std::vector<std::string> kNoWorkspace;

// The fields of a row are its name, the call, the method, the path with its query, the request
// body, the headers, the answer and the written result. An empty body string stands for a request
// without one, as in the GET and DELETE rows.
TEST_F(EvaluationSetItemsTest, Operations) {
  RunRows({
      {"list with nothing set",
       [](const client::Client& api) { return Written(api.EvaluationSetItems.List(Ctx(), "evs_1", {})); },
       "GET",
       "/evaluation_sets/evs_1/items",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"object":"list","data":[{"object":"evaluation_set_item","id":"evsi_1","file":)" + kFile + "}]}",
       R"({"data":[{"id":"evsi_1","file":)" + kFileWritten + R"(,"object":"evaluation_set_item"}],"object":"list"})"},
      {"list with every query field, never an entity",
       [](const client::Client& api) {
         // The setters run in a different order from the expected query, which is sorted by key:
         // maxPageSize, nextPageToken, sortBy, sortDir. The workspace ID must show up in the
         // header and not among the query parameters.
         EvaluationSetItemsListRequest request;
         request.SetSortBy(SortBy("createdAt"));
         request.SetSortDir(SortDir("desc"));
         request.SetMaxPageSize(50);
         request.SetNextPageToken("t");
         request.SetKorvelWorkspaceID("ws_1");
         return Written(api.EvaluationSetItems.List(Ctx(), "evs_1", request));
       },
       "GET",
       "/evaluation_sets/evs_1/items?maxPageSize=50&nextPageToken=t&sortBy=createdAt&sortDir=desc",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       R"({"object":"list","data":[]})",
       R"({"data":[],"object":"list"})"},
      // Each shape of expected output reaches the service whole.
      {"bulk create with an output of each shape",
       [](const client::Client& api) {
         // The second item names expectedOutput before fileId, yet the expected body has fileId
         // first. Member order thus comes from the request type and not from the text that was
         // read.
         auto request = Read<EvaluationSetItemsCreateRequest>(
             R"({"items":[{"fileId":"file_1","expectedOutput":)" + kExtract + R"(},{"expectedOutput":)" + kClassify +
             R"(,"fileId":"file_2"},{"fileId":"file_3","expectedOutput":)" + kSplit + "}]}");
         // Set after reading because the workspace is not part of the JSON body; the expected body
         // below has no trace of it.
         request.SetKorvelWorkspaceID("ws_2");
         return Written(api.EvaluationSetItems.Create(Ctx(), "evs_1", request));
       },
       "POST",
       "/evaluation_sets/evs_1/items",
       R"({"items":[{"fileId":"file_1","expectedOutput":)" + kExtract + R"(},{"fileId":"file_2","expectedOutput":)" +
           kClassify + R"(},{"fileId":"file_3","expectedOutput":)" + kSplit + "}]}",
       {{"x-korvel-workspace-id", {"ws_2"}}},
       R"({"evaluationSetItems":[)" + ItemAnswer(kClassify) + "]}",
       R"({"evaluationSetItems":[)" + ItemWritten(kClassify) + "]}"},
      {"bulk create whose items are unset sends null",
       [](const client::Client& api) { return Written(api.EvaluationSetItems.Create(Ctx(), "evs_1", {})); },
       "POST",
       "/evaluation_sets/evs_1/items",
       R"({"items":null})",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"evaluationSetItems":[]})",
       R"({"evaluationSetItems":[]})"},
      {"retrieve escapes both IDs",
       [](const client::Client& api) { return Written(api.EvaluationSetItems.Retrieve(Ctx(), "evs 1", "evsi/1", {})); },
       "GET",
       "/evaluation_sets/evs%201/items/evsi%2F1",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       ItemAnswer(kSplit),
       ItemWritten(kSplit)},
      {"update with an extraction value",
       [](const client::Client& api) {
         // The extraction value holds a nested list, a fraction and a null member. The row fails
         // if 12.5 changes form or if "vendor":null is dropped, on the way out or on the way back.
         auto request = Read<EvaluationSetItemsUpdateRequest>(R"({"expectedOutput":)" + kExtract + "}");
         request.SetKorvelWorkspaceID("ws_3");
         return Written(api.EvaluationSetItems.Update(Ctx(), "evs_1", "evsi_1", request));
       },
       "POST",
       "/evaluation_sets/evs_1/items/evsi_1",
       R"({"expectedOutput":)" + kExtract + "}",
       {{"x-korvel-workspace-id", {"ws_3"}}},
       ItemAnswer(kExtract),
       ItemWritten(kExtract)},
      // An unset expected output is written as null, as the record says; the
      // commands refuse to send one.
      {"update without an expected output sends null",
       [](const client::Client& api) { return Written(api.EvaluationSetItems.Update(Ctx(), "evs_1", "evsi_1", {})); },
       "POST",
       "/evaluation_sets/evs_1/items/evsi_1",
       R"({"expectedOutput":null})",
       {},
       ItemAnswer(kClassify),
       ItemWritten(kClassify)},
      {"delete",
       [](const client::Client& api) {
         // Delete carries its workspace in the header like the other calls, and its answer holds
         // just the ID, without an object member.
         EvaluationSetItemsDeleteRequest request;
         request.SetKorvelWorkspaceID("ws_4");
         return Written(api.EvaluationSetItems.Delete(Ctx(), "evs_1", "evsi_1", request));
       },
       "DELETE",
       "/evaluation_sets/evs_1/items/evsi_1",
       "",
       {{"x-korvel-workspace-id", {"ws_4"}}},
       R"({"id":"evsi_1"})",
       R"({"id":"evsi_1"})"},
  });
}

// A row here ends with the status, the answer and the expected error text. The last row has no
// method or path and status 0, because the empty ID is reported from the path template itself: the
// item ID fills the second %v, hence "path parameter 2".
TEST_F(EvaluationSetItemsTest, Failures) {
  RunFailures({
      {"a 422 with the service's error body is the typed error",
       [](const client::Client& api) {
         // The expected text holds the service's body twice: once in the message after the status,
         // and once after "| body", taken from the typed error. Both copies must keep the member
         // order of the answer.
         return AsTyped<UnprocessableEntityError>(api.EvaluationSetItems.Create(Ctx(), "evs_1", {}));
       },
       "POST", "/evaluation_sets/evs_1/items", 422,
       R"({"code":"UNPROCESSABLE_ENTITY","message":"items: expected an array","retryable":false,"requestId":"req_1"})",
       R"(422: {"code":"UNPROCESSABLE_ENTITY","message":"items: expected an array","retryable":false,"requestId":"req_1"} | body {"code":"UNPROCESSABLE_ENTITY","message":"items: expected an array","retryable":false,"requestId":"req_1"})"},
      {"an item row of another object",
       [](const client::Client& api) { return Written(api.EvaluationSetItems.List(Ctx(), "evs_1", {})); }, "GET",
       "/evaluation_sets/evs_1/items", 200, R"({"object":"list","data":[{"object":"evaluation_set","id":"evs_1"}]})",
       "decode the response of GET /evaluation_sets/evs_1/items: "
       "unexpected value for literal on type *korvel.EvaluationSetItemSummary; expected evaluation_set_item got "
       "evaluation_set"},
      {"an empty item ID",
       [](const client::Client& api) { return Written(api.EvaluationSetItems.Delete(Ctx(), "evs_1", "", {})); }, "", "",
       0, "", R"(path parameter 2 of "/evaluation_sets/%v/items/%v" is empty)"},
  });
}

// The service checks each expected output against the kind of the set's
// processor, member by member, so a shape that lost or gained a key is refused.
TEST_F(EvaluationSetItemsTest, AgainstTheService) {
  const auto api = Api();
  // One file serves the three cases, and both items of a case refer to it, so the service has to
  // accept the same file twice in a set.
  std::string file = json::parse(Service().AddFile(R"({"name":"a.txt","content":"Total: 3"})"))["id"];
  // The factory returns an ID or an error, which lets one table hold create calls whose results
  // have different types.
  struct Case {
    std::string name;
    std::function<Result<std::string>(const client::Client&)> make_processor;
    std::string output;
  };
  // The generic parameter takes the result of any of the three create calls. On failure KORVEL_TRY
  // returns the error from the lambda, so GetID runs on a processor that exists; the spelled-out
  // return type lets both exits agree.
  auto id_of = [](auto made) -> Result<std::string> {
    KORVEL_TRY(auto processor, std::move(made));
    return processor.GetID();
  };
  // A processor is paired with the output shape of its own kind. Swapping two outputs would make
  // the service refuse the items.
  const Case cases[] = {
      {"extractor",
       [&](const client::Client& c) {
         return id_of(c.Extractors.Create(Ctx(), Read<ExtractorsCreateRequest>(R"({"name":"e"})")));
       },
       kExtract},
      {"classifier",
       [&](const client::Client& c) {
         return id_of(c.Classifiers.Create(Ctx(), Read<ClassifiersCreateRequest>(R"({"name":"c"})")));
       },
       kClassify},
      {"splitter",
       [&](const client::Client& c) {
         return id_of(c.Splitters.Create(Ctx(), Read<SplittersCreateRequest>(R"({"name":"s"})")));
       },
       kSplit},
  };
  // An ASSERT leaves the whole test and not just this round, so a fatal failure for the extractor
  // means the classifier and splitter are not tried. The trace names the case in the failure
  // report.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto processor = c.make_processor(api);
    // Must come before the result is dereferenced below. The error is read just when the check
    // fails, since the macro evaluates the streamed text in that branch alone.
    ASSERT_TRUE(processor.has_value()) << processor.error().Message();
    EvaluationSetsCreateRequest set_request;
    set_request.Name = c.name;
    set_request.EntityID = *processor;
    auto set = api.EvaluationSets.Create(Ctx(), set_request);
    ASSERT_TRUE(set.has_value()) << set.error().Message();

    // Two items are made so that the listing below has a second page to fetch.
    auto created = api.EvaluationSetItems.Create(
        Ctx(), set->GetID(),
        Read<EvaluationSetItemsCreateRequest>(R"({"items":[{"fileId":")" + file + R"(","expectedOutput":)" + c.output +
                                              R"(},{"fileId":")" + file + R"(","expectedOutput":)" + c.output + "}]}"));
    ASSERT_TRUE(created.has_value()) << created.error().Message();
    ASSERT_TRUE(created->GetEvaluationSetItems().has_value());
    // Guards the at(0) and at(1) lookups that follow.
    ASSERT_EQ(created->GetEvaluationSetItems()->size(), 2u);
    const EvaluationSetItem& item = created->GetEvaluationSetItems()->at(0);
    ASSERT_TRUE(item.GetExpectedOutput().has_value());
    // A comparison of text, not of parsed values: a reordered key, a lost null or a number written
    // differently makes it fail.
    EXPECT_EQ(item.GetExpectedOutput()->MarshalJSON().value(), c.output);

    // With one item to a page, both IDs can be gathered only by following the page token.
    // Ascending order is expected to match the order of creation.
    EvaluationSetItemsListRequest list;
    list.SetMaxPageSize(1);
    list.SetSortDir(SortDir("asc"));
    EXPECT_EQ(CollectIDs(list,
                         [&](const EvaluationSetItemsListRequest& r) {
                           return api.EvaluationSetItems.List(Ctx(), set->GetID(), r);
                         }),
              (std::vector<std::string>{item.GetID(), created->GetEvaluationSetItems()->at(1).GetID()}));

    // The service refuses the null that an unset expected output sends.
    auto unset = api.EvaluationSetItems.Update(Ctx(), set->GetID(), item.GetID(), {});
    ASSERT_FALSE(unset.has_value());
    // As gives a null pointer when the error is of another type, so this checks the kind of
    // failure and not merely that there was one.
    EXPECT_NE(unset.error().As<BadRequestError>(), nullptr) << unset.error().Message();
    auto updated =
        api.EvaluationSetItems.Update(Ctx(), set->GetID(), item.GetID(),
                                      Read<EvaluationSetItemsUpdateRequest>(R"({"expectedOutput":)" + c.output + "}"));
    // The item must still accept a valid output after the refused null, which is why the update
    // comes second.
    ASSERT_TRUE(updated.has_value()) << updated.error().Message();

    // Comes after the list and the updates because they need the item to exist.
    auto deleted = api.EvaluationSetItems.Delete(Ctx(), set->GetID(), item.GetID(), {});
    ASSERT_TRUE(deleted.has_value()) << deleted.error().Message();
    EXPECT_EQ(deleted->GetID(), item.GetID());
    // Asks for the item again, since the delete answer alone would not show that it is gone.
    auto gone = api.EvaluationSetItems.Retrieve(Ctx(), set->GetID(), item.GetID(), {});
    ASSERT_FALSE(gone.has_value());
    EXPECT_NE(gone.error().As<NotFoundError>(), nullptr) << gone.error().Message();
  }
}

}  // namespace
}  // namespace korvel::evaluationsetitems
