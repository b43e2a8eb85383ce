/*
 * Checks that evaluation runs are started and fetched correctly by the client. Rows of canned
 * answers fix the exact request body, the workspace header and the way unions, nulls and errors
 * are decoded. The last test builds what a run needs in order, a splitter, a version of it, a set
 * and an item, then starts a run and fetches it until its status settles. It ends by reusing the
 * same request with a chosen processor version.
 */
#include "sdk/evaluationsetruns/client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/evaluation_set_runs.hpp"
#include "sdk/evaluation_sets.hpp"
#include "sdk/splitters.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::evaluationsetruns {
namespace {

using namespace testsupport;

using EvaluationSetRunsTest = EndpointTest;

// Both entity and entityVersion name their type in object, and the client picks the member of the
// union from it. The two must stay of one family: a splitter with a splitter_version.
const std::string kRun =
    R"({"object":"evaluation_set_run","id":"evsr_1","evaluationSetId":"evs_1",)"
    R"("entity":{"object":"splitter","id":"spl_1","name":"Packets","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z"},)"
    R"("entityVersion":{"object":"splitter_version","id":"splv_1","version":"1.0","splitterId":"spl_1","createdAt":"2026-02-02T09:00:00Z"},)"
    R"("metrics":{"numFiles":2,"numPages":5},"status":"PENDING","options":{},"createdAt":"2026-02-03T09:00:00Z","updatedAt":"2026-02-03T09:00:00Z"})";
// Holds the same values as kRun, with object last at the top level and inside both unions. The
// empty options object must come back as {} and not vanish.
const std::string kRunWritten =
    R"({"id":"evsr_1","evaluationSetId":"evs_1",)"
    R"("entity":{"id":"spl_1","name":"Packets","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z","object":"splitter"},)"
    R"("entityVersion":{"id":"splv_1","version":"1.0","splitterId":"spl_1","createdAt":"2026-02-02T09:00:00Z","object":"splitter_version"},)"
    R"("metrics":{"numFiles":2,"numPages":5},"status":"PENDING","options":{},"createdAt":"2026-02-03T09:00:00Z","updatedAt":"2026-02-03T09:00:00Z","object":"evaluation_set_run"})";
// Expects the workspace header to have no value, which is a stronger statement than the {} used in
// rows that leave headers open.
const std::vector<std::string> kNoWorkspace;

// The rows separate three kinds of absence. An unset set ID is still sent as "", an unset entity
// or item list is left out, and null members of an answer are written back as null. Members
// missing from an answer get zero values: evaluationSetId becomes "" and the times become
// 0001-01-01T00:00:00Z.
TEST_F(EvaluationSetRunsTest, Operations) {
  RunRows({
      {"create with a set ID alone",
       [](const client::Client& api) {
         // The entity and the item IDs stay unset, so the expected body has the set ID as its
         // single member.
         EvaluationSetRunsCreateRequest request;
         request.EvaluationSetID = "evs_1";
         return Written(api.EvaluationSetRuns.Create(Ctx(), request));
       },
       "POST",
       "/evaluation_set_runs",
       R"({"evaluationSetId":"evs_1"})",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kRun,
       kRunWritten},
      {"create with nothing set still sends the set ID",
       [](const client::Client& api) { return Written(api.EvaluationSetRuns.Create(Ctx(), {})); },
       "POST",
       "/evaluation_set_runs",
       R"({"evaluationSetId":""})",
       {},
       kRun,
       kRunWritten},
      {"create with a processor version and items, the workspace in its header",
       [](const client::Client& api) {
         // The members are given in reverse of the expected order, also inside entity, where
         // version precedes id. The body must still follow the order of the type.
         auto request = Read<EvaluationSetRunsCreateRequest>(
             R"({"evaluationSetItemIds":["evsi_1","evsi_2"],"entity":{"version":"1.0","id":"spl_1"},"evaluationSetId":"evs_1"})");
         request.SetKorvelWorkspaceID("ws_1");
         return Written(api.EvaluationSetRuns.Create(Ctx(), request));
       },
       "POST",
       "/evaluation_set_runs",
       R"({"evaluationSetId":"evs_1","entity":{"id":"spl_1","version":"1.0"},"evaluationSetItemIds":["evsi_1","evsi_2"]})",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       kRun,
       kRunWritten},
      {"a processor without a version, and an empty list of items left out",
       [](const client::Client& api) {
         // Setting the entity's ID without a version must leave version out of the body, rather
         // than send it as null or "".
         EvaluationSetRunsCreateRequest request;
         request.EvaluationSetID = "evs_1";
         // Entity is optional, so it has to be given a value before its ID can be assigned through
         // the arrow on the next line.
         request.Entity = EvaluationSetRunsCreateRequestEntity{};
         request.Entity->ID = "spl_1";
         return Written(api.EvaluationSetRuns.Create(Ctx(), request));
       },
       "POST",
       "/evaluation_set_runs",
       R"({"evaluationSetId":"evs_1","entity":{"id":"spl_1"}})",
       {},
       kRun,
       kRunWritten},
      {"retrieve",
       [](const client::Client& api) {
         // A GET has no body, so the header is where this request's single setting appears.
         EvaluationSetRunsRetrieveRequest request;
         request.SetKorvelWorkspaceID("ws_2");
         return Written(api.EvaluationSetRuns.Retrieve(Ctx(), "evsr_1", request));
       },
       "GET",
       "/evaluation_set_runs/evsr_1",
       "",
       {{"x-korvel-workspace-id", {"ws_2"}}},
       kRun,
       kRunWritten},
      {"a run whose members are null",
       [](const client::Client& api) { return Written(api.EvaluationSetRuns.Retrieve(Ctx(), "evsr_1", {})); },
       "GET",
       "/evaluation_set_runs/evsr_1",
       "",
       {},
       R"({"object":"evaluation_set_run","id":"evsr_1","entity":null,"entityVersion":null,"metrics":null,"options":null,"status":"PENDING"})",
       R"({"id":"evsr_1","evaluationSetId":"","entity":null,"entityVersion":null,"metrics":null,"status":"PENDING","options":null,"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"evaluation_set_run"})"},
  });
}

// The two decoding rows answer with status 200, so the error comes from the client reading the
// body. One lacks the object that selects the union member; the other has an object that differs
// from the constant the type expects.
TEST_F(EvaluationSetRunsTest, Failures) {
  RunFailures({
      {"a 429 is the typed error once its one attempt is spent",
       [](const client::Client&) {
         // Builds its own client and ignores the one passed in, because the row answers a single
         // 429. With one attempt that answer is final and reaches the caller as the typed error.
         return AsTyped<TooManyRequestsError>(evaluationsetruns::NewClient(OneAttempt()).Retrieve(Ctx(), "evsr_1", {}));
       },
       "GET", "/evaluation_set_runs/evsr_1", 429, R"({"message":"slow down"})",
       R"(429: {"message":"slow down"} | body {"message":"slow down"})"},
      {"a version without its discriminant",
       [](const client::Client& api) { return Written(api.EvaluationSetRuns.Retrieve(Ctx(), "evsr_1", {})); }, "GET",
       "/evaluation_set_runs/evsr_1", 200, R"({"object":"evaluation_set_run","entityVersion":{"id":"splv_1"}})",
       "decode the response of GET /evaluation_set_runs/evsr_1: "
       "*korvel.EvaluationSetRunEntityVersion did not include discriminant object"},
      {"a run of another object",
       [](const client::Client& api) { return Written(api.EvaluationSetRuns.Retrieve(Ctx(), "evsr_1", {})); }, "GET",
       "/evaluation_set_runs/evsr_1", 200, R"({"object":"batch_run","id":"evsr_1"})",
       "decode the response of GET /evaluation_set_runs/evsr_1: "
       "unexpected value for literal on type *korvel.EvaluationSetRun; expected evaluation_set_run got batch_run"},
  });
}

// A run scores the set's processor at its newest version, or the processor
// and version asked for, and moves on over fetches.
TEST_F(EvaluationSetRunsTest, AgainstTheService) {
  const auto api = Api();
  // The set needs a processor ID, so the splitter is made first.
  auto splitter = api.Splitters.Create(Ctx(), Read<SplittersCreateRequest>(R"({"name":"Packets"})"));
  ASSERT_TRUE(splitter.has_value()) << splitter.error().Message();
  // The first major release is what gives the run below its version "1.0". It has to exist before
  // the run is created, as the run names no version and takes the newest one.
  ASSERT_TRUE(api.SplitterVersions.Create(Ctx(), splitter->GetID(),
                                          Read<SplitterVersionsCreateRequest>(R"({"releaseType":"major"})")));
  EvaluationSetsCreateRequest set_request;
  set_request.Name = "packets";
  set_request.EntityID = splitter->GetID();
  auto set = api.EvaluationSets.Create(Ctx(), set_request);
  ASSERT_TRUE(set.has_value()) << set.error().Message();
  std::string file = json::parse(Service().AddFile(R"({"name":"a.txt","content":"x"})"))["id"];
  // One item on one file, which is where the file count of 1 checked below comes from. The output
  // has the splits shape because the set belongs to a splitter.
  auto items = api.EvaluationSetItems.Create(
      Ctx(), set->GetID(),
      Read<EvaluationSetItemsCreateRequest>(
          R"({"items":[{"fileId":")" + file +
          R"(","expectedOutput":{"splits":[{"classificationId":"other","type":"other","startPage":1,"endPage":1}]}}]})"));
  ASSERT_TRUE(items.has_value()) << items.error().Message();

  // Kept for the second run at the end, which adds an entity to the same request.
  EvaluationSetRunsCreateRequest request;
  request.EvaluationSetID = set->GetID();
  auto run = api.EvaluationSetRuns.Create(Ctx(), request);
  ASSERT_TRUE(run.has_value()) << run.error().Message();
  // Looks at the answer to the create call itself, before a fetch has moved the run on.
  EXPECT_EQ(run->GetStatus().String(), "PENDING");
  ASSERT_TRUE(run->GetEntity().has_value());
  // The getter returns a pointer that is null if the union holds another type, so it is checked
  // before use.
  ASSERT_NE(run->GetEntity()->GetSplitter(), nullptr);
  EXPECT_EQ(run->GetEntity()->GetSplitter()->GetID(), splitter->GetID());
  ASSERT_TRUE(run->GetEntityVersion().has_value());
  ASSERT_NE(run->GetEntityVersion()->GetSplitterVersion(), nullptr);
  EXPECT_EQ(run->GetEntityVersion()->GetSplitterVersion()->GetVersion(), "1.0");
  ASSERT_TRUE(run->GetMetrics().has_value());
  // Compares optionals, so a missing count fails the check instead of being read as a number.
  EXPECT_EQ(run->GetMetrics()->GetNumFiles(), std::optional<double>(1));

  std::vector<std::string> statuses;
  // Each fetch can move the run on, so the number of fetches matters. The first sees PROCESSING,
  // the second PROCESSED, and the third shows that the finished status stays. An extra Retrieve
  // before this loop would shift the list.
  for (int fetch = 0; fetch < 3; ++fetch) {
    auto fetched = api.EvaluationSetRuns.Retrieve(Ctx(), run->GetID(), {});
    ASSERT_TRUE(fetched.has_value()) << fetched.error().Message();
    statuses.push_back(fetched->GetStatus().String());
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"PROCESSING", "PROCESSED", "PROCESSED"}));

  // The set ID from the first run is still in the request. What changes is that the processor and
  // its version are now named.
  request.Entity = EvaluationSetRunsCreateRequestEntity{};
  request.Entity->ID = splitter->GetID();
  // Version 1.0 exists by now, so getting "draft" back shows that the version asked for wins over
  // the newest one.
  request.Entity->SetVersion("draft");
  auto draft = api.EvaluationSetRuns.Create(Ctx(), request);
  ASSERT_TRUE(draft.has_value()) << draft.error().Message();
  EXPECT_EQ(draft->GetEntityVersion()->GetSplitterVersion()->GetVersion(), "draft");
}

}  // namespace
}  // namespace korvel::evaluationsetruns
