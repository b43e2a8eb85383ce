/*
 * Drives the workflow-run calls of the aggregate client against a local service. The first two
 * tests are tables: each row makes one call and pins what is sent and what comes back, as the
 * record's JSON or as an error text. The last test uses the service's own answers and follows one
 * run from creation to deletion, so each of its steps needs the IDs returned by earlier ones. It
 * ends by walking through all recorded requests, which makes the number and order of its retrieve
 * calls part of the check.
 */
#include "sdk/workflowruns/client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/file_refs.hpp"
#include "sdk/files.hpp"
#include "sdk/runs.hpp"
#include "sdk/workflow_runs.hpp"
#include "sdk/workflows.hpp"
#include "tests/support/endpoint_fixture.hpp"
#include "tests/support/round_trip.hpp"

namespace korvel::workflowruns {
namespace {

using namespace testsupport;

using testsupport::ReadFixture;
using WorkflowRunsTest = EndpointTest;

// The service's answer, shared by the rows that return a whole run. "object" comes first here, as
// opposed to the written form below.
const std::string kRun =
    R"({"object":"workflow_run","id":"workflow_run_1","status":"PENDING","workflow":{"object":"workflow","id":"workflow_1","name":"w","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z"},"workflowVersion":{"object":"workflow_version","id":"wfv_1","version":"1","createdAt":"2026-02-01T09:00:00Z"},"dashboardUrl":"https://dashboard.example/r/1","metadata":{},"files":[],"reviewed":false,"stepRuns":[],"createdAt":"2026-02-09T10:00:00Z"})";
// What the library writes after reading kRun. "object" moves to the end of the run, the workflow
// and the version, and the run's own createdAt has no counterpart, while those of the workflow and
// version stay.
const std::string kRunWritten =
    R"({"id":"workflow_run_1","workflow":{"id":"workflow_1","name":"w","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z","object":"workflow"},"workflowVersion":{"id":"wfv_1","version":"1","createdAt":"2026-02-01T09:00:00Z","object":"workflow_version"},"dashboardUrl":"https://dashboard.example/r/1","status":"PENDING","metadata":{},"files":[],"reviewed":false,"stepRuns":[],"object":"workflow_run"})";

// An empty list of values, meaning that the header was not sent at all. A row with {} in that
// place names no header, so it makes no statement about the workspace.
const std::vector<std::string> kNoWorkspace;

// A row holds its name, the call, the method, the target, the sent body, the expected headers, the
// service's answer and the expected result. The target is compared in its raw, escaped form, so
// these rows also pin the escaping. Query and path differ in it: a space is + in a query value,
// but in the path the ID "run 1/x" becomes run%201%2Fx. Without the %2F the slash would start a
// new path segment.
TEST_F(WorkflowRunsTest, Operations) {
  RunRows({
      {"list with nothing set adds no workspace",
       [](const client::Client& api) { return Written(api.WorkflowRuns.List(Ctx(), {})); },
       "GET",
       "/workflow_runs",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"object":"list","data":[{"object":"workflow_run","id":"workflow_run_1","status":"PROCESSED","createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:01:00Z","usage":{"credits":2}}]})",
       R"({"data":[{"id":"workflow_run_1","status":"PROCESSED","workflow":null,"workflowVersion":null,"dashboardUrl":"","usage":{"credits":2},"createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:01:00Z","object":"workflow_run"}],"object":"list"})"},
      {"list with filters, keys sorted and the integer in decimal",
       [](const client::Client& api) {
         // Filled through the setters, while the next row assigns the fields directly; both ways
         // have to end up in the query.
         WorkflowRunsListRequest request;
         request.SetStatus(WorkflowRunStatus("FAILED"));
         request.SetWorkflowID("workflow_1");
         // Set last but sent first, because the query keys are sorted and not kept in the order of
         // the calls. Fields that were not set add no key.
         request.SetMaxPageSize(20);
         return Written(api.WorkflowRuns.List(Ctx(), request));
       },
       "GET",
       "/workflow_runs?maxPageSize=20&status=FAILED&workflowId=workflow_1",
       "",
       {},
       R"({"object":"list","data":[]})",
       R"({"data":[],"object":"list"})"},
      {"list with every field, any status text, and the workspace",
       [](const client::Client& api) {
         WorkflowRunsListRequest request;
         // Travels as the x-korvel-workspace-id header, so the expected target has no key for it.
         request.KorvelWorkspaceID = "ws_1";
         // A status outside the service's usual words is passed on unchecked and only escaped,
         // giving status=ON+HOLD.
         request.Status = WorkflowRunStatus("ON HOLD");
         request.WorkflowID = "workflow_1";
         request.BatchID = "batch_1";
         // The ampersand has to become %26, or the value would end at "march" and the rest would
         // be read as another parameter.
         request.FileNameContains = "march & april";
         request.SortBy = SortBy("updatedAt");
         request.SortDir = SortDir("asc");
         request.NextPageToken = "tok";
         request.MaxPageSize = 5;
         return Written(api.WorkflowRuns.List(Ctx(), request));
       },
       "GET",
       "/workflow_runs?batchId=batch_1&fileNameContains=march+%26+april&maxPageSize=5&nextPageToken=tok"
       "&sortBy=updatedAt&sortDir=asc&status=ON+HOLD&workflowId=workflow_1",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       R"({"object":"list","data":[],"nextPageToken":"tok2"})",
       R"({"data":[],"nextPageToken":"tok2","object":"list"})"},
      {"create by stored file with empty metadata",
       [](const client::Client& api) {
         // Read builds the request from JSON text. The two empty values are treated differently:
         // "metadata":{} is sent, while the empty "outputs" list is left out of the body.
         return Written(api.WorkflowRuns.Create(
             Ctx(),
             Read<WorkflowRunsCreateRequest>(
                 R"({"workflow":{"id":"workflow_1","version":"latest"},"file":{"id":"file_1"},"metadata":{},"outputs":[]})")));
       },
       "POST",
       "/workflow_runs",
       R"({"workflow":{"id":"workflow_1","version":"latest"},"file":{"id":"file_1"},"metadata":{}})",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kRun,
       kRunWritten},
      {"create with outputs given in advance, priority and secrets",
       [](const client::Client& api) {
         // The counterpart to the row above: a list with an entry is sent, and metadata that was
         // never given does not appear. The workflow reference has no version either, and none is
         // written as an empty string, unlike the processor references inside workflow steps.
         return Written(api.WorkflowRuns.Create(
             Ctx(),
             Read<WorkflowRunsCreateRequest>(
                 R"({"workflow":{"id":"workflow_1"},"file":{"url":"https://files.example/a.pdf"},"outputs":[{"processorId":"cl_1","output":{"id":"c1","type":"invoice"}}],"priority":10,"secrets":{"ERP":"k"}})")));
       },
       "POST",
       "/workflow_runs",
       R"({"workflow":{"id":"workflow_1"},"file":{"url":"https://files.example/a.pdf"},"outputs":[{"processorId":"cl_1","output":{"id":"c1","type":"invoice"}}],"priority":10,"secrets":{"ERP":"k"}})",
       {},
       kRun,
       kRunWritten},
      {"batch create answers with the batch alone",
       [](const client::Client& api) {
         // The inputs keep their order and their own members, empty metadata included. The "runs"
         // count in the answer has no place in the returned record and is dropped.
         return Written(api.WorkflowRuns.CreateBatch(
             Ctx(),
             Read<WorkflowRunsCreateBatchRequest>(
                 R"({"workflow":{"id":"workflow_1","version":"draft"},"inputs":[{"file":{"id":"file_1"},"metadata":{}},{"file":{"text":"hello"},"secrets":{"k":"v"}}]})")));
       },
       "POST",
       "/workflow_runs/batch",
       R"({"workflow":{"id":"workflow_1","version":"draft"},"inputs":[{"file":{"id":"file_1"},"metadata":{}},{"file":{"text":"hello"},"secrets":{"k":"v"}}]})",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"batchId":"batch_1","runs":2})",
       R"({"batchId":"batch_1"})"},
      {"retrieve in a workspace, every step-run kind in the answer",
       [](const client::Client& api) {
         // The run's ID is a separate argument that fills the path; the request object adds only
         // the header here.
         WorkflowRunsRetrieveRequest request;
         request.SetKorvelWorkspaceID("ws_1");
         return Written(api.WorkflowRuns.Retrieve(Ctx(), "workflow_run_1", request));
       },
       "GET",
       "/workflow_runs/workflow_run_1",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       ReadFixture("workflow_run_all_step_runs.json"),
       ReadFixture("workflow_run_all_step_runs.want.json")},
      {"retrieve without a workspace adds none",
       [](const client::Client& api) { return Written(api.WorkflowRuns.Retrieve(Ctx(), "workflow_run_1", {})); },
       "GET",
       "/workflow_runs/workflow_run_1",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kRun,
       kRunWritten},
      {"update with a name and empty metadata sends the name alone",
       [](const client::Client& api) {
         WorkflowRunsUpdateRequest request;
         request.KorvelWorkspaceID = "ws_1";
         request.Name = "March";
         // An empty map is left out of the update body, although create sends one. Assigning it
         // therefore tells the service nothing about the metadata. With no field set at all, the
         // next row still sends the object {}.
         request.Metadata = ValueMap{};
         return Written(api.WorkflowRuns.Update(Ctx(), "workflow_run_1", request));
       },
       "POST",
       "/workflow_runs/workflow_run_1",
       R"({"name":"March"})",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       kRun,
       kRunWritten},
      {"update with nothing",
       [](const client::Client& api) { return Written(api.WorkflowRuns.Update(Ctx(), "workflow_run_1", {})); },
       "POST",
       "/workflow_runs/workflow_run_1",
       "{}",
       {},
       kRun,
       kRunWritten},
      {"delete keeps the answer's other members out",
       [](const client::Client& api) { return Written(api.WorkflowRuns.Delete(Ctx(), "workflow_run_1", {})); },
       "DELETE",
       "/workflow_runs/workflow_run_1",
       "",
       {},
       R"({"id":"workflow_run_1","deleted":true})",
       R"({"id":"workflow_run_1"})"},
      {"cancel sends no body and reads a whole run",
       [](const client::Client& api) {
         // Cancel is a POST without a body, so the request can only contribute its header. The
         // answer is a full run and not just an ID, as it is for delete.
         WorkflowRunsCancelRequest request;
         request.KorvelWorkspaceID = "ws_1";
         return Written(api.WorkflowRuns.Cancel(Ctx(), "workflow_run_1", request));
       },
       "POST",
       "/workflow_runs/workflow_run_1/cancel",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       kRun,
       kRunWritten},
      {"cancel escapes the ID",
       [](const client::Client& api) { return Written(api.WorkflowRuns.Cancel(Ctx(), "run 1/x", {})); },
       "POST",
       "/workflow_runs/run%201%2Fx/cancel",
       "",
       {},
       kRun,
       kRunWritten},
  });
}

// A row holds its name, the call, the method, the target, the status, the answer and the error
// text. An empty method with status 0 marks calls that fail before a request is sent.
TEST_F(WorkflowRunsTest, Failures) {
  // Failures while reading a 2xx answer are prefixed with the method and path, whereas a status
  // error is the code followed by the body. In the step-run row "step" is {}, so the literal it
  // should carry is missing and the message ends after "got " with nothing behind it.
  RunFailures({
      {"an empty ID is refused",
       [](const client::Client& api) { return Written(api.WorkflowRuns.Delete(Ctx(), "", {})); }, "", "", 0, "",
       R"(path parameter 1 of "/workflow_runs/%v" is empty)"},
      {"a file union with no member stops the call",
       [](const client::Client& api) {
         WorkflowRunsCreateRequest request;
         // The optional file is set but its union has no member. This differs from leaving File
         // unset: there is something to encode, and encoding it fails, which stops the call.
         request.File = WorkflowRunsCreateRequestFile{};
         return Written(api.WorkflowRuns.Create(Ctx(), request));
       },
       "", "", 0, "", "type korvel.WorkflowRunsCreateRequestFile does not include a non-empty union type"},
      {"a step run that does not decode fails the run",
       [](const client::Client& api) { return Written(api.WorkflowRuns.Retrieve(Ctx(), "workflow_run_1", {})); }, "GET",
       "/workflow_runs/workflow_run_1", 200,
       R"({"object":"workflow_run","stepRuns":[{"stepType":"PARSE","object":"workflow_step_run","step":{}}]})",
       "decode the response of GET /workflow_runs/workflow_run_1: "
       "unexpected value for literal on type *korvel.ParseStepRunStep; expected workflow_step got "},
      {"an empty 2xx body",
       [](const client::Client& api) { return Written(api.WorkflowRuns.Retrieve(Ctx(), "workflow_run_1", {})); }, "GET",
       "/workflow_runs/workflow_run_1", 200, "",
       "decode the response of GET /workflow_runs/workflow_run_1: expected a **korvel.WorkflowRun response, but the "
       "server responded with nothing"},
      {"a typed status error",
       [](const client::Client& api) { return Written(api.WorkflowRuns.Cancel(Ctx(), "workflow_run_1", {})); }, "POST",
       "/workflow_runs/workflow_run_1/cancel", 422, R"({"code":"INVALID","message":"bad","retryable":false})",
       R"(422: {"code":"INVALID","message":"bad","retryable":false})"},
  });
}

// A whole run against the service's own answers: its step runs hold a null
// entry for the trigger and a human-review step run, which the library has no
// record for and keeps as read, so the finished run still prints.
TEST_F(WorkflowRunsTest, RunToTheEndAgainstTheService) {
  // Set on the client, so it goes out with each request that does not bring a workspace of its
  // own. The last loop relies on this.
  core::HeaderMap headers;
  headers.Set("X-Korvel-Workspace-Id", "ws_client");
  auto api = Api({option::WithHTTPHeader(headers)});
  // Placed in the service directly and not by a client call; only the ID is needed from the
  // answer.
  const json file = json::parse(Service().AddFile(R"({"name":"invoice.txt","content":"Total: 12"})"));

  // The steps form a chain: trigger, parse, review, done. The HUMAN_REVIEW step before the end is
  // where the run is expected to halt, which gives the polling below a status to wait for.
  auto workflow = api.Workflows.Create(
      Ctx(),
      Read<WorkflowsCreateRequest>(
          R"({"name":"w","steps":[{"type":"TRIGGER","name":"trigger","next":[{"step":"parse"}]},{"type":"PARSE","name":"parse","next":[{"step":"review"}]},{"type":"HUMAN_REVIEW","name":"review","next":[{"step":"done"}]},{"type":"WEBHOOK_RESPONSE","name":"done"}]})"));
  ASSERT_TRUE(workflow.has_value()) << workflow.error().Message();

  WorkflowRunsCreateRequest create;
  // Workflow and File are optional, so each gets a value before a member is written through the
  // arrow.
  create.Workflow = WorkflowReference{};
  create.Workflow->ID = workflow->GetID();
  create.File = WorkflowRunsCreateRequestFile{};
  // Sets the one member that the file union needs; with none, Create would fail as in the table
  // above.
  create.File->FileFromID = FileFromID{};
  create.File->FileFromID->ID = file["id"].get<std::string>();
  create.Metadata = ValueMap{{"batch", Value("march")}};
  auto created = api.WorkflowRuns.Create(Ctx(), create);
  ASSERT_TRUE(created.has_value()) << created.error().Message();
  EXPECT_TRUE(created->GetID().starts_with("workflow_run_"));

  WorkflowRunsRetrieveRequest retrieve;
  // Used for the polling calls only. The retrieve after the deletion passes an empty request and
  // so falls back to the client's workspace.
  retrieve.KorvelWorkspaceID = "ws_request";
  // The service moves a run on by fetches, not by time.
  int fetches = 1;
  // This first call is already included in the count, which is why fetches starts at 1.
  Result<WorkflowRun> fetched = api.WorkflowRuns.Retrieve(Ctx(), created->GetID(), retrieve);
  // Makes at most five calls in total and stops early on an error, which is tested before the
  // status is read. If the second call returns NEEDS_REVIEW, the loop ends with fetches at 2, the
  // number of calls made.
  for (; fetches < 5 && fetched && fetched->GetStatus() != "NEEDS_REVIEW"; ++fetches) {
    fetched = api.WorkflowRuns.Retrieve(Ctx(), created->GetID(), retrieve);
  }
  ASSERT_TRUE(fetched.has_value()) << fetched.error().Message();
  // Reached with another status if the five calls were not enough, so running out of attempts is
  // reported apart from a failed call.
  ASSERT_EQ(fetched->GetStatus(), "NEEDS_REVIEW");
  ASSERT_TRUE(fetched->GetStepRuns().has_value());
  bool saw_null = false, saw_parse = false, saw_review = false;
  for (const auto& step_run : *fetched->GetStepRuns()) {
    // Entries can be null, so this test has to come before the branches that look inside the step
    // run.
    if (!step_run) {
      saw_null = true;
    } else if (step_run->GetParse() != nullptr) {
      saw_parse = true;
    } else if (step_run->GetStepType() == "HUMAN_REVIEW") {
      // Recognized by its type text, since there is no record to ask for with a getter as there is
      // for the parse step.
      saw_review = true;
    }
  }
  EXPECT_TRUE(saw_null);
  EXPECT_TRUE(saw_parse);
  EXPECT_TRUE(saw_review);
  auto printed = fetched->MarshalJSON();
  ASSERT_TRUE(printed.has_value()) << printed.error().Message();
  // Looks for the text without spaces, the way the library writes JSON, to show that the kept step
  // run is part of the printed run.
  EXPECT_NE(printed->find(R"("stepType":"HUMAN_REVIEW")"), std::string::npos) << *printed;

  WorkflowRunsUpdateRequest update;
  update.Name = "March";
  auto updated = api.WorkflowRuns.Update(Ctx(), created->GetID(), update);
  ASSERT_TRUE(updated.has_value()) << updated.error().Message();

  // The workflow's ID is spliced into the JSON text between raw literals. The inputs are plain
  // texts, so no further stored files are needed.
  auto batch = api.WorkflowRuns.CreateBatch(
      Ctx(), Read<WorkflowRunsCreateBatchRequest>(R"({"workflow":{"id":")" + workflow->GetID() +
                                                  R"("},"inputs":[{"file":{"text":"a"}},{"file":{"text":"b"}}]})"));
  ASSERT_TRUE(batch.has_value()) << batch.error().Message();
  // The batch answer gives only the batch ID and no run IDs, so the runs have to be found by
  // listing with that filter. Two inputs should give two runs.
  WorkflowRunsListRequest by_batch;
  by_batch.BatchID = batch->GetBatchID();
  auto listed = api.WorkflowRuns.List(Ctx(), by_batch);
  ASSERT_TRUE(listed.has_value()) << listed.error().Message();
  ASSERT_TRUE(listed->GetData().has_value());
  EXPECT_EQ(listed->GetData()->size(), 2u);

  // WithRawResponse returns the HTTP status next to the decoded record. A run of the batch is
  // cancelled and not the created one, which is still needed for the deletion below.
  auto cancelled = api.WorkflowRuns.WithRawResponse.Cancel(Ctx(), listed->GetData()->at(0)->GetID(), {});
  ASSERT_TRUE(cancelled.has_value()) << cancelled.error().Message();
  EXPECT_EQ(cancelled->StatusCode, 200);
  EXPECT_EQ(cancelled->Body.GetID(), listed->GetData()->at(0)->GetID());

  auto deleted = api.WorkflowRuns.Delete(Ctx(), created->GetID(), {});
  ASSERT_TRUE(deleted.has_value()) << deleted.error().Message();
  EXPECT_EQ(deleted->GetID(), created->GetID());
  // The deleted ID has to fail with the error type for a missing record, not just with any error.
  // As<NotFoundError>() gives null for other types.
  auto gone = api.WorkflowRuns.Retrieve(Ctx(), created->GetID(), {});
  ASSERT_FALSE(gone.has_value());
  EXPECT_NE(gone.error().As<NotFoundError>(), nullptr) << gone.error().Message();

  // The request's workspace replaces the client's on the calls that take one;
  // create and batch create carry the client's alone.
  int retrieves = 0;
  // Covers every request recorded in this test, in order, including those that created the
  // workflow and listed the batch.
  for (const Wire& wire : Requests()) {
    // The method has to be compared as well, because update and delete go to the same target as
    // retrieve.
    const bool retrieve_call = wire.method == "GET" && wire.target == "/workflow_runs/" + created->GetID();
    // The && keeps retrieves from advancing on other requests, and the old value is what gets
    // compared. With fetches at 2, the retrieves numbered 0 and 1 expect ws_request, and number 2,
    // the one after the deletion, expects ws_client.
    const std::vector<std::string> want = retrieve_call && retrieves++ < fetches
                                              ? std::vector<std::string>{"ws_request"}
                                              : std::vector<std::string>{"ws_client"};
    EXPECT_EQ(wire.Header("x-korvel-workspace-id"), want) << wire.method << " " << wire.target;
  }
}

}  // namespace
}  // namespace korvel::workflowruns
