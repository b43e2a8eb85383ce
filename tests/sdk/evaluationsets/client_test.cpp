/*
 * Checks that evaluation sets are listed, created and fetched through the client with the right
 * requests and decoded results. Canned rows pin the query, body and header of a call and the text
 * its result writes back. The last test makes two sets for one extractor, pages through them by
 * that extractor's ID, and ends with an ID that does not exist.
 */
#include "sdk/evaluationsets/client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/evaluation_sets.hpp"
#include "sdk/extractors.hpp"
#include "sdk/runs.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::evaluationsets {
namespace {

using namespace testsupport;

using EvaluationSetsTest = EndpointTest;

// The entity is a classifier here, chosen by its object. The written form below moves object to
// the end at both levels, so the text of the answer cannot pass for the result.
const std::string kSet =
    R"({"object":"evaluation_set","id":"evs_1","name":"Q1","description":"first quarter",)"
    R"("entity":{"object":"classifier","id":"cl_1","name":"Mail","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z"},)"
    R"("createdAt":"2026-02-03T09:00:00Z","updatedAt":"2026-02-03T09:00:00Z"})";
// The entity's own constant is its discriminant: written once.
const std::string kSetWritten =
    R"({"id":"evs_1","name":"Q1","description":"first quarter",)"
    R"("entity":{"id":"cl_1","name":"Mail","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z","object":"classifier"},)"
    R"("createdAt":"2026-02-03T09:00:00Z","updatedAt":"2026-02-03T09:00:00Z","object":"evaluation_set"})";
// Used where the workspace header must carry no value; rows with {} do not look at it.
const std::vector<std::string> kNoWorkspace;

// Requests and results treat a missing description differently. An unset one is left out of the
// create body, while name and entityId go out as "". In a decoded set, a missing description is
// written as "", as the last row shows, and a null entity stays null.
TEST_F(EvaluationSetsTest, Operations) {
  RunRows({
      {"list with nothing set",
       [](const client::Client& api) { return Written(api.EvaluationSets.List(Ctx(), {})); },
       "GET",
       "/evaluation_sets",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"object":"list","data":[)" + kSet + R"(],"nextPageToken":"t2"})",
       R"({"data":[)" + kSetWritten + R"(],"nextPageToken":"t2","object":"list"})"},
      {"list of one processor's sets, the query in key order",
       [](const client::Client& api) {
         // The setters are called out of order on purpose of the row: entityId must lead the query
         // even though the page size is set first, and the workspace must stay out of it.
         EvaluationSetsListRequest request;
         request.SetMaxPageSize(5);
         request.SetEntityID("cl_1");
         request.SetSortDir(SortDir("asc"));
         request.SetSortBy(SortBy("updatedAt"));
         request.SetNextPageToken("t2");
         request.SetKorvelWorkspaceID("ws_1");
         return Written(api.EvaluationSets.List(Ctx(), request));
       },
       "GET",
       "/evaluation_sets?entityId=cl_1&maxPageSize=5&nextPageToken=t2&sortBy=updatedAt&sortDir=asc",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       R"({"object":"list","data":[]})",
       R"({"data":[],"object":"list"})"},
      {"create without a description sends name and entity, also empty",
       [](const client::Client& api) { return Written(api.EvaluationSets.Create(Ctx(), {})); },
       "POST",
       "/evaluation_sets",
       R"({"name":"","entityId":""})",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kSet,
       kSetWritten},
      {"create from a user's body",
       [](const client::Client& api) {
         // The text starts with entityId, but the body sent starts with name and ends with
         // entityId, since the order is that of the request type.
         return Written(api.EvaluationSets.Create(
             Ctx(),
             Read<EvaluationSetsCreateRequest>(R"({"entityId":"cl_1","description":"first quarter","name":"Q1"})")));
       },
       "POST",
       "/evaluation_sets",
       R"({"name":"Q1","description":"first quarter","entityId":"cl_1"})",
       {},
       kSet,
       kSetWritten},
      {"retrieve",
       [](const client::Client& api) {
         // The set ID travels in the path and the workspace in the header, which leaves the
         // request without a query or body.
         EvaluationSetsRetrieveRequest request;
         request.SetKorvelWorkspaceID("ws_2");
         return Written(api.EvaluationSets.Retrieve(Ctx(), "evs_1", request));
       },
       "GET",
       "/evaluation_sets/evs_1",
       "",
       {{"x-korvel-workspace-id", {"ws_2"}}},
       kSet,
       kSetWritten},
      {"a set whose entity is null",
       [](const client::Client& api) { return Written(api.EvaluationSets.Retrieve(Ctx(), "evs_1", {})); },
       "GET",
       "/evaluation_sets/evs_1",
       "",
       {},
       R"({"object":"evaluation_set","id":"evs_1","entity":null})",
       R"({"id":"evs_1","name":"","description":"","entity":null,"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"evaluation_set"})"},
  });
}

// Both answers have status 200 and fail while being decoded, so the message names the call and
// then the type that refused the value. In the second row the list itself is well formed and the
// fault lies in one element of data.
TEST_F(EvaluationSetsTest, Failures) {
  RunFailures({
      {"an entity without its discriminant",
       [](const client::Client& api) { return Written(api.EvaluationSets.Retrieve(Ctx(), "evs_1", {})); }, "GET",
       "/evaluation_sets/evs_1", 200, R"({"object":"evaluation_set","entity":{"id":"cl_1"}})",
       "decode the response of GET /evaluation_sets/evs_1: "
       "*korvel.EvaluationSetEntity did not include discriminant object"},
      {"a page of items in place of sets",
       [](const client::Client& api) { return Written(api.EvaluationSets.List(Ctx(), {})); }, "GET", "/evaluation_sets",
       200, R"({"object":"list","data":[{"object":"evaluation_set_item"}]})",
       "decode the response of GET /evaluation_sets: "
       "unexpected value for literal on type *korvel.EvaluationSet; expected evaluation_set got evaluation_set_item"},
  });
}

TEST_F(EvaluationSetsTest, AgainstTheService) {
  const auto api = Api();
  // The name is checked again through the sets below, where it comes back inside the entity.
  ExtractorsCreateRequest extractor_request;
  extractor_request.Name = "Invoices";
  auto extractor = api.Extractors.Create(Ctx(), extractor_request);
  ASSERT_TRUE(extractor.has_value()) << extractor.error().Message();

  // Collects the IDs in the order of creation, which is the order the listing must give back.
  std::vector<std::string> made;
  // Two sets are the fewest that make a page size of 1 need a second page.
  for (const char* name : {"Q1", "Q2"}) {
    EvaluationSetsCreateRequest request;
    request.Name = name;
    request.EntityID = extractor->GetID();
    auto set = api.EvaluationSets.Create(Ctx(), request);
    ASSERT_TRUE(set.has_value()) << set.error().Message();
    ASSERT_TRUE(set->GetEntity().has_value());
    // The discriminant is checked along with the pointer below: the string says which type the
    // service sent, and a non-null pointer says the client decoded it as that type.
    EXPECT_EQ(set->GetEntity()->GetObject(), "extractor");
    ASSERT_NE(set->GetEntity()->GetExtractor(), nullptr);
    EXPECT_EQ(set->GetEntity()->GetExtractor()->GetName(), "Invoices");
    made.push_back(set->GetID());
  }
  // The entity filter limits the listing to sets of the extractor made here, so the result can be
  // compared with the collected IDs exactly.
  EvaluationSetsListRequest list;
  list.SetEntityID(extractor->GetID());
  list.SetMaxPageSize(1);
  list.SetSortDir(SortDir("asc"));
  // The lambda is handed a request for a page and makes the call, so the IDs of both pages end up
  // in one list.
  EXPECT_EQ(CollectIDs(list, [&](const EvaluationSetsListRequest& r) { return api.EvaluationSets.List(Ctx(), r); }),
            made);

  // An unknown ID is the service's 404.
  auto missing = api.EvaluationSets.Retrieve(Ctx(), "evs_gone", {});
  ASSERT_FALSE(missing.has_value());
  const auto* not_found = missing.error().As<NotFoundError>();
  // Stops the test here if the error is of another type, as the next check reads through the
  // pointer.
  ASSERT_NE(not_found, nullptr) << missing.error().Message();
  // The body must have been parsed into a JSON object, not kept as plain text.
  ASSERT_EQ(not_found->Body.GetKind(), Value::Kind::Object);
  // Searches for a part of the message, so the status and the other members around it may change
  // without breaking the test.
  EXPECT_NE(missing.error().Message().find("evaluation set evs_gone not found"), std::string::npos);
}

}  // namespace
}  // namespace korvel::evaluationsets
