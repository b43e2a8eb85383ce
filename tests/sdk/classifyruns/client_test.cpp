/*
 * Exercises the classify-run endpoint client: list, create, retrieve, delete, cancel and batch
 * create. A row holds the call, the method, target, body and headers expected on the wire, the
 * answer to give and a short text made from the decoded record. That text comes from a small
 * formatting function, so a row checks the request closely but the answer only in the fields the
 * function prints.
 */
#include <fmt/format.h>

#include "sdk/classifiers.hpp"
#include "sdk/classify_runs.hpp"
#include "sdk/files.hpp"
#include "sdk/runs.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::classifyruns {
namespace {

using namespace testsupport;

using ClassifyRunsTest = EndpointTest;

std::string ShowRun(const ClassifyRun& run) {
  // The file is optional in a run, so its ID is read only when it is there and "-" stands in
  // otherwise. A run with a file prints as "clr_1 PENDING file=file_1".
  return fmt::format("{} {} file={}", run.ID, run.Status.String(), run.File ? run.File->ID : "-");
}

TEST_F(ClassifyRunsTest, Operations) {
  // Expected values for a header that must not be sent; a row with {} for its headers names no
  // header at all.
  const std::vector<std::string> none;
  RunRows({
      {"list: the processor filter and the page size, keys in byte order",
       [](const client::Client& api) {
         ClassifyRunsListRequest request;
         // The page size is set before the classifier ID, yet classifierId comes first in the
         // expected target. The row would fail if parameters went out in the order the setters
         // were called.
         request.SetMaxPageSize(10);
         request.SetClassifierID("cl_1");
         return Show(api.ClassifyRuns.List(Ctx(), request), [](const ClassifyRunsListResponse& page) {
           // The row's classifier is nested and optional, so printing its ID shows that the inner
           // record was decoded too. The answer has a null file and that must not fail the page.
           return fmt::format("{} rows, first {} classifier {}", Rows(page).size(), Rows(page).at(0).ID,
                              Rows(page).at(0).Classifier ? Rows(page).at(0).Classifier->ID : "-");
         });
       },
       "GET",
       "/classify_runs?classifierId=cl_1&maxPageSize=10",
       "",
       {{"x-korvel-workspace-id", none}},
       ListAnswer(
           {R"({"object":"classify_run","id":"clr_1","status":"PROCESSED","reviewed":true,"edited":false,)"
            R"("classifier":{"object":"classifier","id":"cl_1","name":"Mail","createdAt":"2026-01-01T00:00:00Z",)"
            R"("updatedAt":"2026-01-01T00:00:00Z"},"file":null,"dashboardUrl":"",)"
            R"("usage":{"credits":1.5},"createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:00:00Z"})"},
           std::nullopt),
       "1 rows, first clr_1 classifier cl_1"},
      {"create with a saved classifier and a password-protected URL",
       [](const client::Client& api) {
         // The request is read from JSON and must go out with the same members, so the nested file
         // settings have to survive both decoding and encoding.
         auto request = Read<ClassifyRunsCreateRequest>(
             R"({"classifier":{"id":"cl_1","version":"1.0"},)"
             R"("file":{"url":"https://files.example/a.pdf","settings":{"password":"pw"}}})");
         return Show(api.ClassifyRuns.Create(Ctx(), request), ShowRun);
       },
       "POST",
       "/classify_runs",
       R"({"classifier":{"id":"cl_1","version":"1.0"},"file":{"url":"https://files.example/a.pdf","settings":{"password":"pw"}}})",
       {{"x-korvel-workspace-id", none}},
       RunAnswer("classify_run", "clr_1", "PENDING"),
       "clr_1 PENDING file=file_1"},
      {"retrieve",
       [](const client::Client& api) { return Show(api.ClassifyRuns.Retrieve(Ctx(), "clr_1", {}), ShowRun); },
       "GET",
       "/classify_runs/clr_1",
       "",
       {{"x-korvel-workspace-id", none}},
       RunAnswer("classify_run", "clr_1", "PROCESSED"),
       "clr_1 PROCESSED file=file_1"},
      {"delete with the workspace",
       [](const client::Client& api) {
         ClassifyRunsDeleteRequest request;
         // The ID belongs in the header, which leaves the target and the empty body of the DELETE
         // unchanged.
         request.SetKorvelWorkspaceID("ws_1");
         // The answer to a delete carries no run, just its ID, so ShowRun does not fit here.
         return Show(api.ClassifyRuns.Delete(Ctx(), "clr_1", request),
                     [](const ClassifyRunsDeleteResponse& r) { return r.ID; });
       },
       "DELETE",
       "/classify_runs/clr_1",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       R"({"id":"clr_1"})",
       "clr_1"},
      {"cancel",
       [](const client::Client& api) { return Show(api.ClassifyRuns.Cancel(Ctx(), "clr_1", {}), ShowRun); },
       "POST",
       "/classify_runs/clr_1/cancel",
       "",
       {},
       RunAnswer("classify_run", "clr_1", "CANCELLED"),
       "clr_1 CANCELLED file=file_1"},
      {"batch create",
       [](const client::Client& api) {
         // The metadata belongs to the single input and not to the batch, and must stay at that
         // level in the body. The expected "1" at the end of the result is the batch's run count.
         auto request = Read<ClassifyRunsCreateBatchRequest>(
             R"({"classifier":{"id":"cl_1"},"inputs":[{"file":{"text":"Dear Sir"},"metadata":{"src":"mail"}}]})");
         return Show(api.ClassifyRuns.CreateBatch(Ctx(), request), ShowBatch);
       },
       "POST",
       "/classify_runs/batch",
       R"({"classifier":{"id":"cl_1"},"inputs":[{"file":{"text":"Dear Sir"},"metadata":{"src":"mail"}}]})",
       {},
       BatchAnswer("bpr_1", "PENDING", 1),
       "bpr_1 PENDING 1"},
  });
}

}  // namespace
}  // namespace korvel::classifyruns
