/*
 * Makes the extract-run calls of the client and pins both sides of each exchange: the method,
 * target, body and workspace header that go out, and what the caller reads from the prepared
 * answer. A table row holds a name, a lambda that makes the call, the expected request, the answer
 * and the expected text. The lambda hands the result to Show with a small printer, so one string
 * stands for a whole typed response.
 */
#include <fmt/format.h>

#include "sdk/extract_runs.hpp"
#include "sdk/files.hpp"
#include "sdk/runs.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::extractruns {
namespace {

using namespace testsupport;

using ExtractRunsTest = EndpointTest;

// Prints a run as "exr_1 PENDING file=file_1", with a dash when the run has no file. The file ID
// is the one in the answer: the row that sends inline text and the row that sends file as null
// both print file_1.
std::string ShowRun(const ExtractRun& run) {
  return fmt::format("{} {} file={}", run.ID, run.Status.String(), run.File ? run.File->ID : "-");
}

// Each run leaves a trailing "; ", so an empty page gives just "next=-". The dash stands for an
// absent page token.
std::string ShowPage(const ExtractRunsListResponse& page) {
  std::string out;
  for (const auto& row : testsupport::Rows(page)) out += fmt::format("{} {}; ", row.ID, row.Status.String());
  return out + "next=" + page.NextPageToken.value_or("-");
}

TEST_F(ExtractRunsTest, Operations) {
  // An empty list of expected values means the header must not be sent at all. Rows that give {}
  // for the headers state no expectation about the workspace.
  const std::vector<std::string> no_workspace;
  RunRows({
      {"list with no field set sends no query and no workspace",
       [](const client::Client& api) { return Show(api.ExtractRuns.List(Ctx(), {}), ShowPage); },
       "GET",
       "/extract_runs",
       "",
       {{"x-korvel-workspace-id", no_workspace}},
       ListAnswer({SummaryAnswer("extract_run", "exr_1", "PROCESSED"), SummaryAnswer("extract_run", "exr_2", "FAILED")},
                  "tok_2"),
       "exr_1 PROCESSED; exr_2 FAILED; next=tok_2"},
      {"list filters go in the query in byte order, the workspace in its header",
       [](const client::Client& api) {
         // The setters run in an order unlike the expected query, so the sorted keys cannot come
         // from call order. Byte order puts sortBy and sortDir before source, since r sorts before
         // u, and source before sourceId, being its prefix. The blank in "q1 report" is written as
         // a plus.
         ExtractRunsListRequest request;
         request.SetKorvelWorkspaceID("ws_1");
         request.SetStatus(ProcessorRunStatus("PROCESSED"));
         request.SetMaxPageSize(10);
         request.SetExtractorID("ex_1");
         request.SetFileNameContains("q1 report");
         request.SetSortBy(SortBy("createdAt"));
         request.SetSortDir(SortDir("asc"));
         request.SetNextPageToken("tok_2");
         request.SetSource(RunSource("WORKFLOW_RUN"));
         request.SetSourceID("wfr_1");
         request.SetBatchID("bpr_1");
         return Show(api.ExtractRuns.List(Ctx(), request), ShowPage);
       },
       "GET",
       "/extract_runs?batchId=bpr_1&extractorId=ex_1&fileNameContains=q1+report&maxPageSize=10"
       "&nextPageToken=tok_2&sortBy=createdAt&sortDir=asc&source=WORKFLOW_RUN&sourceId=wfr_1&status=PROCESSED",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       ListAnswer({}, std::nullopt),
       "next=-"},
      {"create sends the body fields in field order",
       [](const client::Client& api) {
         // The input lists metadata first and extractor last, while the expected body has them the
         // other way round. Reading into the typed request drops the input order, and writing
         // follows the fields.
         auto request = Read<ExtractRunsCreateRequest>(
             R"({"metadata":{"k":"v"},"priority":5,"file":{"id":"file_1"},"extractor":{"id":"ex_1","version":"latest"}})");
         return Show(api.ExtractRuns.Create(Ctx(), request), ShowRun);
       },
       "POST",
       "/extract_runs",
       R"({"extractor":{"id":"ex_1","version":"latest"},"file":{"id":"file_1"},"priority":5,"metadata":{"k":"v"}})",
       {{"x-korvel-workspace-id", no_workspace}},
       RunAnswer("extract_run", "exr_1", "PENDING"),
       "exr_1 PENDING file=file_1"},
      {"create with an inline configuration and inline text",
       [](const client::Client& api) {
         // Extractor and priority are not given, and the expected body leaves both out. An unset
         // file is different: the row with an empty request writes it as null.
         auto request = Read<ExtractRunsCreateRequest>(
             R"({"config":{"schema":{"type":"object"}},"file":{"text":"Total: 12","name":"a.txt"}})");
         return Show(api.ExtractRuns.Create(Ctx(), request), ShowRun);
       },
       "POST",
       "/extract_runs",
       R"({"config":{"schema":{"type":"object"}},"file":{"text":"Total: 12","name":"a.txt"}})",
       {},
       RunAnswer("extract_run", "exr_2", "PENDING"),
       "exr_2 PENDING file=file_1"},
      {"create without a file sends file as null",
       [](const client::Client& api) { return Show(api.ExtractRuns.Create(Ctx(), {}), ShowRun); },
       "POST",
       "/extract_runs",
       R"({"file":null})",
       {},
       RunAnswer("extract_run", "exr_3", "PENDING"),
       "exr_3 PENDING file=file_1"},
      {"retrieve puts the ID in the path and the workspace in its header",
       [](const client::Client& api) {
         ExtractRunsRetrieveRequest request;
         request.SetKorvelWorkspaceID("ws_2");
         return Show(api.ExtractRuns.Retrieve(Ctx(), "exr_1", request), ShowRun);
       },
       "GET",
       "/extract_runs/exr_1",
       "",
       {{"x-korvel-workspace-id", {"ws_2"}}},
       RunAnswer("extract_run", "exr_1", "PROCESSED"),
       "exr_1 PROCESSED file=file_1"},
      {"delete",
       [](const client::Client& api) {
         return Show(api.ExtractRuns.Delete(Ctx(), "exr_1", {}),
                     [](const ExtractRunsDeleteResponse& r) { return r.ID; });
       },
       "DELETE",
       "/extract_runs/exr_1",
       "",
       {{"x-korvel-workspace-id", no_workspace}},
       R"({"id":"exr_1"})",
       "exr_1"},
      {"cancel is a POST without a body",
       [](const client::Client& api) { return Show(api.ExtractRuns.Cancel(Ctx(), "exr_1", {}), ShowRun); },
       "POST",
       "/extract_runs/exr_1/cancel",
       "",
       {},
       RunAnswer("extract_run", "exr_1", "CANCELLED"),
       "exr_1 CANCELLED file=file_1"},
      {"batch create: one extractor, one run per input",
       [](const client::Client& api) {
         // The three inputs name their file by URL, ID and text, and each must come out in the
         // same form and position. The 3 in "bpr_1 PENDING 3" is the count in the prepared answer,
         // not a count of these inputs.
         auto request = Read<ExtractRunsCreateBatchRequest>(
             R"({"extractor":{"id":"ex_1"},"inputs":[{"file":{"url":"https://files.example/a.pdf"},"metadata":{"n":1}},)"
             R"({"file":{"id":"file_2"}},{"file":{"text":"Total: 3"}}],"priority":10})");
         return Show(api.ExtractRuns.CreateBatch(Ctx(), request), ShowBatch);
       },
       "POST",
       "/extract_runs/batch",
       R"({"extractor":{"id":"ex_1"},"inputs":[{"file":{"url":"https://files.example/a.pdf"},"metadata":{"n":1}},)"
       R"({"file":{"id":"file_2"}},{"file":{"text":"Total: 3"}}],"priority":10})",
       {{"x-korvel-workspace-id", no_workspace}},
       BatchAnswer("bpr_1", "PENDING", 3),
       "bpr_1 PENDING 3"},
      {"batch create with an empty input list sends it, and a missing extractor as null",
       [](const client::Client& api) {
         // A list that is present but empty must stay [] on the wire, while a list never set is
         // written as null, as the next row expects.
         return Show(api.ExtractRuns.CreateBatch(Ctx(), Read<ExtractRunsCreateBatchRequest>(R"({"inputs":[]})")),
                     ShowBatch);
       },
       "POST",
       "/extract_runs/batch",
       R"({"extractor":null,"inputs":[]})",
       {},
       BatchAnswer("bpr_2", "PENDING", 0),
       "bpr_2 PENDING 0"},
      {"batch create with nothing set sends both as null",
       [](const client::Client& api) { return Show(api.ExtractRuns.CreateBatch(Ctx(), {}), ShowBatch); },
       "POST",
       "/extract_runs/batch",
       R"({"extractor":null,"inputs":null})",
       {},
       BatchAnswer("bpr_3", "PENDING", 0),
       "bpr_3 PENDING 0"},
  });
}

}  // namespace
}  // namespace korvel::extractruns
