#include "sdk/workflowruns/client.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/sdk/model/round_trip.hpp"
#include "tests/sdk/workflow_wire.hpp"

namespace korvel::workflowruns {
namespace {

using model_test::ReadFixture;
using wire_test::json;
using wire_test::WireTest;
using wire_test::Written;

constexpr std::string_view kRun =
    R"({"object":"workflow_run","id":"workflow_run_1","status":"PENDING","workflow":{"object":"workflow","id":"workflow_1","name":"w","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z"},"workflowVersion":{"object":"workflow_version","id":"wfv_1","version":"1","createdAt":"2026-02-01T09:00:00Z"},"dashboardUrl":"https://dashboard.example/r/1","metadata":{},"files":[],"reviewed":false,"stepRuns":[],"createdAt":"2026-02-09T10:00:00Z"})";
constexpr std::string_view kRunWritten =
    R"({"id":"workflow_run_1","workflow":{"id":"workflow_1","name":"w","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z","object":"workflow"},"workflowVersion":{"id":"wfv_1","version":"1","createdAt":"2026-02-01T09:00:00Z","object":"workflow_version"},"dashboardUrl":"https://dashboard.example/r/1","status":"PENDING","metadata":{},"files":[],"reviewed":false,"stepRuns":[],"object":"workflow_run"})";

template <class T>
T FromJSON(std::string_view text) {
  T value;
  auto read = value.UnmarshalJSON(text);
  EXPECT_TRUE(read.has_value()) << read.error().Message();
  return value;
}

class WorkflowRunsWire : public WireTest {};

TEST_F(WorkflowRunsWire, Table) {
  const auto ctx = Context::Background();
  WorkflowRunsListRequest filtered;
  filtered.Status = WorkflowRunStatus("FAILED");
  filtered.WorkflowID = "workflow_1";
  filtered.MaxPageSize = 20;
  WorkflowRunsListRequest everything;
  everything.KorvelWorkspaceID = "ws_1";
  everything.Status = WorkflowRunStatus("ON HOLD");
  everything.WorkflowID = "workflow_1";
  everything.BatchID = "batch_1";
  everything.FileNameContains = "march & april";
  everything.SortBy = SortBy("updatedAt");
  everything.SortDir = SortDir("asc");
  everything.NextPageToken = "tok";
  everything.MaxPageSize = 5;
  WorkflowRunsRetrieveRequest in_workspace;
  in_workspace.KorvelWorkspaceID = "ws_1";
  WorkflowRunsUpdateRequest rename;
  rename.KorvelWorkspaceID = "ws_1";
  rename.Name = "March";
  rename.Metadata = ValueMap{};
  WorkflowRunsCancelRequest cancel;
  cancel.KorvelWorkspaceID = "ws_1";

  RunWireTable(NewClient(), {
      {"list with nothing set", [&](const client::Client& api) { return Written(api.WorkflowRuns.List(ctx, {})); },
       200,
       R"({"object":"list","data":[{"object":"workflow_run","id":"workflow_run_1","status":"PROCESSED","createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:01:00Z","usage":{"credits":2}}]})",
       "GET", "/workflow_runs", std::nullopt, {},
       R"({"data":[{"id":"workflow_run_1","status":"PROCESSED","workflow":null,"workflowVersion":null,"dashboardUrl":"","usage":{"credits":2},"createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:01:00Z","object":"workflow_run"}],"object":"list"})"},
      {"list with filters", [&](const client::Client& api) { return Written(api.WorkflowRuns.List(ctx, filtered)); },
       200, R"({"object":"list","data":[]})", "GET",
       "/workflow_runs?maxPageSize=20&status=FAILED&workflowId=workflow_1", std::nullopt, {},
       R"({"data":[],"object":"list"})"},
      {"list with every field and the workspace",
       [&](const client::Client& api) { return Written(api.WorkflowRuns.List(ctx, everything)); }, 200,
       R"({"object":"list","data":[],"nextPageToken":"tok2"})", "GET",
       "/workflow_runs?batchId=batch_1&fileNameContains=march+%26+april&maxPageSize=5&nextPageToken=tok&sortBy=updatedAt&sortDir=asc&status=ON+HOLD&workflowId=workflow_1",
       std::nullopt, {"ws_1"}, R"({"data":[],"nextPageToken":"tok2","object":"list"})"},
      {"create by stored file with empty metadata",
       [&](const client::Client& api) {
         return Written(api.WorkflowRuns.Create(
             ctx, FromJSON<WorkflowRunsCreateRequest>(
                      R"({"workflow":{"id":"workflow_1","version":"latest"},"file":{"id":"file_1"},"metadata":{},"outputs":[]})")));
       },
       200, kRun, "POST", "/workflow_runs",
       R"({"workflow":{"id":"workflow_1","version":"latest"},"file":{"id":"file_1"},"metadata":{}})", {},
       kRunWritten},
      {"create with outputs, priority and secrets",
       [&](const client::Client& api) {
         return Written(api.WorkflowRuns.Create(
             ctx, FromJSON<WorkflowRunsCreateRequest>(
                      R"({"workflow":{"id":"workflow_1"},"file":{"url":"https://files.example/a.pdf"},"outputs":[{"processorId":"cl_1","output":{"id":"c1","type":"invoice"}}],"priority":10,"secrets":{"ERP":"k"}})")));
       },
       200, kRun, "POST", "/workflow_runs",
       R"({"workflow":{"id":"workflow_1"},"file":{"url":"https://files.example/a.pdf"},"outputs":[{"processorId":"cl_1","output":{"id":"c1","type":"invoice"}}],"priority":10,"secrets":{"ERP":"k"}})",
       {}, kRunWritten},
      {"batch create",
       [&](const client::Client& api) {
         return Written(api.WorkflowRuns.CreateBatch(
             ctx, FromJSON<WorkflowRunsCreateBatchRequest>(
                      R"({"workflow":{"id":"workflow_1","version":"draft"},"inputs":[{"file":{"id":"file_1"},"metadata":{}},{"file":{"text":"hello"},"secrets":{"k":"v"}}]})")));
       },
       200, R"({"batchId":"batch_1","runs":2})", "POST", "/workflow_runs/batch",
       R"({"workflow":{"id":"workflow_1","version":"draft"},"inputs":[{"file":{"id":"file_1"},"metadata":{}},{"file":{"text":"hello"},"secrets":{"k":"v"}}]})",
       {}, R"({"batchId":"batch_1"})"},
      {"retrieve in a workspace, every step-run kind in the answer",
       [&](const client::Client& api) {
         return Written(api.WorkflowRuns.Retrieve(ctx, "workflow_run_1", in_workspace));
       },
       200, ReadFixture("workflow_run_all_step_runs.json"), "GET", "/workflow_runs/workflow_run_1", std::nullopt,
       {"ws_1"}, ReadFixture("workflow_run_all_step_runs.want.json")},
      {"retrieve without a workspace adds none",
       [&](const client::Client& api) { return Written(api.WorkflowRuns.Retrieve(ctx, "workflow_run_1", {})); },
       200, kRun, "GET", "/workflow_runs/workflow_run_1", std::nullopt, {}, kRunWritten},
      {"a step run that does not decode fails the run",
       [&](const client::Client& api) { return Written(api.WorkflowRuns.Retrieve(ctx, "workflow_run_1", {})); },
       200, R"({"object":"workflow_run","stepRuns":[{"stepType":"PARSE","object":"workflow_step_run","step":{}}]})",
       "GET", "/workflow_runs/workflow_run_1", std::nullopt, {},
       "unexpected value for literal on type *korvel.ParseStepRunStep; expected workflow_step got ", true},
      {"update with a name and empty metadata",
       [&](const client::Client& api) { return Written(api.WorkflowRuns.Update(ctx, "workflow_run_1", rename)); },
       200, kRun, "POST", "/workflow_runs/workflow_run_1", R"({"name":"March"})", {"ws_1"}, kRunWritten},
      {"update with nothing",
       [&](const client::Client& api) { return Written(api.WorkflowRuns.Update(ctx, "workflow_run_1", {})); }, 200,
       kRun, "POST", "/workflow_runs/workflow_run_1", "{}", {}, kRunWritten},
      {"delete",
       [&](const client::Client& api) { return Written(api.WorkflowRuns.Delete(ctx, "workflow_run_1", {})); }, 200,
       R"({"id":"workflow_run_1","deleted":true})", "DELETE", "/workflow_runs/workflow_run_1", std::nullopt, {},
       R"({"id":"workflow_run_1"})"},
      {"cancel sends no body and reads a whole run",
       [&](const client::Client& api) { return Written(api.WorkflowRuns.Cancel(ctx, "workflow_run_1", cancel)); },
       200, kRun, "POST", "/workflow_runs/workflow_run_1/cancel", std::nullopt, {"ws_1"}, kRunWritten},
      {"cancel escapes the ID",
       [&](const client::Client& api) { return Written(api.WorkflowRuns.Cancel(ctx, "run 1/x", {})); }, 200, kRun,
       "POST", "/workflow_runs/run%201%2Fx/cancel", std::nullopt, {}, kRunWritten},
      {"an empty ID is refused",
       [&](const client::Client& api) { return Written(api.WorkflowRuns.Delete(ctx, "", {})); }, 200, "", "", "",
       std::nullopt, {}, R"(path parameter 1 of "/workflow_runs/%v" is empty)", true},
      {"an empty 2xx body",
       [&](const client::Client& api) { return Written(api.WorkflowRuns.Retrieve(ctx, "workflow_run_1", {})); },
       200, "", "GET", "/workflow_runs/workflow_run_1", std::nullopt, {},
       "expected a **korvel.WorkflowRun response, but the server responded with nothing", true},
      {"a typed status error",
       [&](const client::Client& api) { return Written(api.WorkflowRuns.Retrieve(ctx, "workflow_run_1", {})); },
       422, R"({"code":"INVALID","message":"bad","retryable":false})", "GET", "/workflow_runs/workflow_run_1",
       std::nullopt, {}, R"(422: {"code":"INVALID","message":"bad","retryable":false})", true},
  });
}

// A whole run against the service's own answers: its step runs hold a null
// entry for the trigger and a human-review step run, which the library has no
// record for and keeps as read, so the finished run still prints.
TEST_F(WorkflowRunsWire, RunToTheEndAgainstTheService) {
  core::HeaderMap headers;
  headers.Set("X-Korvel-Workspace-Id", "ws_client");
  auto api = NewClient({option::WithHTTPHeader(headers)});
  const auto ctx = Context::Background();
  const json file = json::parse(Service().AddFile(R"({"name":"invoice.txt","content":"Total: 12"})"));

  auto workflow = api.Workflows.Create(
      ctx,
      FromJSON<WorkflowsCreateRequest>(
          R"({"name":"w","steps":[{"type":"TRIGGER","name":"trigger","next":[{"step":"parse"}]},{"type":"PARSE","name":"parse","next":[{"step":"review"}]},{"type":"HUMAN_REVIEW","name":"review","next":[{"step":"done"}]},{"type":"WEBHOOK_RESPONSE","name":"done"}]})"));
  ASSERT_TRUE(workflow.has_value()) << workflow.error().Message();

  WorkflowRunsCreateRequest create;
  create.Workflow = WorkflowReference{};
  create.Workflow->ID = workflow->GetID();
  create.File = WorkflowRunsCreateRequestFile{};
  create.File->FileFromID = FileFromID{};
  create.File->FileFromID->ID = file["id"].get<std::string>();
  create.Metadata = ValueMap{{"batch", Value("march")}};
  auto created = api.WorkflowRuns.Create(ctx, create);
  ASSERT_TRUE(created.has_value()) << created.error().Message();
  EXPECT_TRUE(created->GetID().starts_with("workflow_run_"));

  WorkflowRunsRetrieveRequest retrieve;
  retrieve.KorvelWorkspaceID = "ws_request";
  Result<WorkflowRun> fetched = api.WorkflowRuns.Retrieve(ctx, created->GetID(), retrieve);
  for (int i = 0; i < 5 && fetched && fetched->GetStatus() != "NEEDS_REVIEW"; ++i) {
    fetched = api.WorkflowRuns.Retrieve(ctx, created->GetID(), retrieve);
  }
  ASSERT_TRUE(fetched.has_value()) << fetched.error().Message();
  ASSERT_EQ(fetched->GetStatus(), "NEEDS_REVIEW");
  ASSERT_TRUE(fetched->GetStepRuns().has_value());
  bool saw_null = false, saw_parse = false, saw_review = false;
  for (const auto& step_run : *fetched->GetStepRuns()) {
    if (!step_run) {
      saw_null = true;
    } else if (step_run->GetParse() != nullptr) {
      saw_parse = true;
    } else if (step_run->GetStepType() == "HUMAN_REVIEW") {
      saw_review = true;
    }
  }
  EXPECT_TRUE(saw_null);
  EXPECT_TRUE(saw_parse);
  EXPECT_TRUE(saw_review);
  auto printed = fetched->MarshalJSON();
  ASSERT_TRUE(printed.has_value()) << printed.error().Message();
  EXPECT_NE(printed->find(R"("stepType":"HUMAN_REVIEW")"), std::string::npos) << *printed;

  WorkflowRunsUpdateRequest update;
  update.Name = "March";
  auto updated = api.WorkflowRuns.Update(ctx, created->GetID(), update);
  ASSERT_TRUE(updated.has_value()) << updated.error().Message();

  auto batch = api.WorkflowRuns.CreateBatch(
      ctx, FromJSON<WorkflowRunsCreateBatchRequest>(
               R"({"workflow":{"id":")" + workflow->GetID() + R"("},"inputs":[{"file":{"text":"a"}},{"file":{"text":"b"}}]})"));
  ASSERT_TRUE(batch.has_value()) << batch.error().Message();
  WorkflowRunsListRequest by_batch;
  by_batch.BatchID = batch->GetBatchID();
  auto listed = api.WorkflowRuns.List(ctx, by_batch);
  ASSERT_TRUE(listed.has_value()) << listed.error().Message();
  ASSERT_TRUE(listed->GetData().has_value());
  EXPECT_EQ(listed->GetData()->size(), 2u);

  auto cancelled = api.WorkflowRuns.WithRawResponse.Cancel(ctx, listed->GetData()->at(0).GetID(), {});
  ASSERT_TRUE(cancelled.has_value()) << cancelled.error().Message();
  EXPECT_EQ(cancelled->StatusCode, 200);
  EXPECT_EQ(cancelled->Body.GetID(), listed->GetData()->at(0).GetID());

  auto deleted = api.WorkflowRuns.Delete(ctx, created->GetID(), {});
  ASSERT_TRUE(deleted.has_value()) << deleted.error().Message();
  EXPECT_EQ(deleted->GetID(), created->GetID());
  auto gone = api.WorkflowRuns.Retrieve(ctx, created->GetID(), {});
  ASSERT_FALSE(gone.has_value());
  EXPECT_NE(gone.error().As<NotFoundError>(), nullptr) << gone.error().Message();

  // The request's workspace follows the client's on the calls that take one;
  // create and batch create carry the client's alone.
  for (const json& request : testsupport::RequestLogJson(Service())) {
    const bool retrieve_call = request["method"] == "GET" && request["path"] == "/workflow_runs/" + created->GetID();
    const std::vector<std::string> want = retrieve_call && HeaderValues(request, "x-korvel-workspace-id").size() == 2
                                              ? std::vector<std::string>{"ws_client", "ws_request"}
                                              : std::vector<std::string>{"ws_client"};
    EXPECT_EQ(HeaderValues(request, "x-korvel-workspace-id"), want) << request["target"];
  }
}

}  // namespace
}  // namespace korvel::workflowruns
