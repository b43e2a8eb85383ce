/*
 * Fetches a processor batch by ID, first with prepared answers and then with a batch started
 * through the extract runs endpoint. Each row pairs a call with the request it must send, the
 * answer it gets and the text the decoded result is written back as. The failure row expects a
 * decoding error instead. The last test has to create its batch before it can fetch it, and
 * follows its status over two fetches.
 */
#include "sdk/batchprocessorrun/client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/extract_runs.hpp"
#include "sdk/legacy_batch_runs.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::batchprocessorrun {
namespace {

using namespace testsupport;

using BatchProcessorRunTest = EndpointTest;

TEST_F(BatchProcessorRunTest, Operations) {
  const std::string batch =
      R"({"success":true,"batchProcessorRun":{"object":"batch_processor_run","id":"bpr_1","processorId":"proc_1","processorVersionId":"pv_1","processorName":"Invoices","metrics":{"numFiles":3,"numPages":7.5},"status":"PROCESSING","source":"API","runCount":3,"options":{"excludeFields":[]},"createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:00:00Z","priority":1}})";
  // The batch after decoding and writing. It differs from the answer in two places: the empty
  // excludeFields list is left out, so options becomes {}, and priority is dropped.
  const std::string written =
      R"({"success":true,"batchProcessorRun":{"object":"batch_processor_run","id":"bpr_1","processorId":"proc_1","processorVersionId":"pv_1","processorName":"Invoices","metrics":{"numFiles":3,"numPages":7.5},"status":"PROCESSING","source":"API","runCount":3,"options":{},"createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:00:00Z"}})";
  RunRows({
      {"get with nothing set",
       [](const client::Client& api) { return Written(api.BatchProcessorRun.Get(Ctx(), "bpr_1", {})); },
       "GET",
       "/batch_processor_runs/bpr_1",
       "",
       {{"x-korvel-workspace-id", {}}},
       batch,
       written},
      {"get with a workspace escapes the ID",
       [](const client::Client& api) {
         // The workspace travels as a header, the ID in the path. In "bpr/1 x" the slash becomes
         // %2F and the space %20, so the ID stays one path segment.
         BatchProcessorRunGetRequest request;
         request.SetKorvelWorkspaceID("ws_1");
         return Written(api.BatchProcessorRun.Get(Ctx(), "bpr/1 x", request));
       },
       "GET",
       "/batch_processor_runs/bpr%2F1%20x",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       batch,
       written},
  });
  // A 200 answer still fails when a member has the wrong type. The message gives the call and then
  // the JSON path to the member. Fractions are fine in metrics, as in the 7.5 pages above, but not
  // in runCount.
  RunFailures({
      {"a run count with a fraction",
       [](const client::Client& api) { return Written(api.BatchProcessorRun.Get(Ctx(), "bpr_1", {})); }, "GET",
       "/batch_processor_runs/bpr_1", 200, R"({"success":true,"batchProcessorRun":{"runCount":1.5}})",
       "decode the response of GET /batch_processor_runs/bpr_1: "
       "json: member batchProcessorRun.runCount: expected an integer, got 1.5"},
  });
}

// The batches that the extract, classify and split endpoints start are the
// processor batches of the older API.
TEST_F(BatchProcessorRunTest, ABatchOfTheRunEndpoints) {
  const auto api = Api();
  // Two inputs give a run count and a file count of 2. The form feed in the second text splits it
  // into two pages, so the page count is 1 + 2 = 3.
  auto started = api.ExtractRuns.CreateBatch(
      Ctx(), Read<ExtractRunsCreateBatchRequest>(
                 R"({"extractor":{"id":"ex_1"},"inputs":[{"file":{"text":"Total: 1"}},{"file":{"text":"a\fb"}}]})"));
  ASSERT_TRUE(started.has_value()) << started.error().Message();
  std::vector<std::string> statuses;
  // The status moves on between fetches: the first sees PROCESSING, the second PROCESSED. Another
  // Get before this loop would shift the sequence. The counts are the same both times.
  for (int fetch = 0; fetch < 2; ++fetch) {
    auto got = api.BatchProcessorRun.Get(Ctx(), started->ID, {});
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    statuses.push_back(got->BatchProcessorRun->Status.String());
    EXPECT_EQ(got->BatchProcessorRun->ID, started->ID);
    EXPECT_EQ(got->BatchProcessorRun->ProcessorID, "ex_1");
    EXPECT_EQ(got->BatchProcessorRun->RunCount, 2);
    EXPECT_EQ(got->BatchProcessorRun->Metrics->NumFiles, std::optional<double>(2));
    EXPECT_EQ(got->BatchProcessorRun->Metrics->NumPages, std::optional<double>(3));
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"PROCESSING", "PROCESSED"}));
  // As gives a null pointer when the error is of another type, so this tells a missing batch from
  // other failures.
  auto missing = api.BatchProcessorRun.Get(Ctx(), "bpr_none", {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().As<NotFoundError>(), nullptr) << missing.error().Message();
}

}  // namespace
}  // namespace korvel::batchprocessorrun
