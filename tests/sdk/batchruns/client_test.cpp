/*
 * Fetches a batch run by ID through a call that takes no request record. A workspace can therefore
 * only come from the client's own options, which the second test checks on the recorded request.
 */
#include "sdk/runs.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::batchruns {
namespace {

using namespace testsupport;

using BatchRunsTest = EndpointTest;

TEST_F(BatchRunsTest, Get) {
  const std::vector<std::string> none;
  RunRows({
      {"get has no request record: no workspace of its own, no query, no body",
       [](const client::Client& api) {
         return Show(api.BatchRuns.Get(Ctx(), "bpr_1"), [](const BatchRun& b) {
           // Members without a field of their own end up here, in this answer completedCount,
           // hence extra=1. The pointer can be null, which counts as 0.
           const auto* extra = b.GetExtraProperties();
           return ShowBatch(b) + " extra=" + std::to_string(extra ? extra->size() : 0);
         });
       },
       "GET",
       "/batch_runs/bpr_1",
       "",
       {{"x-korvel-workspace-id", none}},
       R"({"object":"batch_run","id":"bpr_1","status":"PROCESSED","runCount":3,"createdAt":"2026-02-09T10:00:00Z",)"
       R"("completedCount":3})",
       "bpr_1 PROCESSED 3 extra=1"},
      {"an ID with a slash stays one segment",
       [](const client::Client& api) { return Show(api.BatchRuns.Get(Ctx(), "bpr/1"), ShowBatch); },
       "GET",
       "/batch_runs/bpr%2F1",
       "",
       {},
       BatchAnswer("bpr/1", "PENDING", 1),
       "bpr/1 PENDING 1"},
  });
}

TEST_F(BatchRunsTest, AClientLevelWorkspaceStillReachesIt) {
  core::HeaderMap header;
  header.Set("X-Korvel-Workspace-Id", "ws_client");
  // The call fails, but its request is recorded all the same, and the header is read from there.
  auto got = Api({option::WithHTTPHeader(header)}).BatchRuns.Get(Ctx(), "bpr_404");
  ASSERT_FALSE(got.has_value());
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("x-korvel-workspace-id"), std::vector<std::string>{"ws_client"});
}

}  // namespace
}  // namespace korvel::batchruns
