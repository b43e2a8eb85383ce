/*
 * Runs the split run calls of a client and checks both sides of the exchange. A row of the table
 * holds a lambda that makes one call and shows its result as text, then the method, path, body and
 * headers expected of the request, the answer to give back, and the text the lambda is to return.
 * The lambdas end in Show, which takes a call's result and a function that turns the record into
 * text. The rows share no state, so one can be added or taken out alone.
 */
#include <fmt/format.h>

#include "sdk/files.hpp"
#include "sdk/runs.hpp"
#include "sdk/split_runs.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::splitruns {
namespace {

using namespace testsupport;

using SplitRunsTest = EndpointTest;

// Gives a line such as "splr_1 PENDING file=file_1", with "-" where the run has no file. The
// file's ID comes from the answer and not from the request, so a run created from a URL still
// shows file_1.
std::string ShowRun(const SplitRun& run) {
  return fmt::format("{} {} file={}", run.ID, run.Status.String(), run.File ? run.File->ID : "-");
}

TEST_F(SplitRunsTest, Operations) {
  // As the expected values of a header, the empty list says that the request carries none.
  const std::vector<std::string> none;
  RunRows({
      {"list: the processor filter and the page size, keys in byte order",
       [](const client::Client& api) {
         // The setters run in the other order than the expected query, which has maxPageSize
         // before splitterId.
         SplitRunsListRequest request;
         request.SetSplitterID("spl_1");
         request.SetMaxPageSize(10);
         return Show(api.SplitRuns.List(Ctx(), request), [](const SplitRunsListResponse& page) {
           return fmt::format("{} {}", Rows(page).at(0).ID, page.NextPageToken.value_or("-"));
         });
       },
       "GET",
       "/split_runs?maxPageSize=10&splitterId=spl_1",
       "",
       {{"x-korvel-workspace-id", none}},
       ListAnswer({SummaryAnswer("split_run", "splr_1", "PROCESSED")}, "tok_2"),
       "splr_1 tok_2"},
      {"create with only a stored file",
       [](const client::Client& api) {
         // The request is read from the same JSON that is expected as the body, so a member lost
         // or added on the way shows up.
         return Show(api.SplitRuns.Create(Ctx(), Read<SplitRunsCreateRequest>(R"({"file":{"id":"file_1"}})")), ShowRun);
       },
       "POST",
       "/split_runs",
       R"({"file":{"id":"file_1"}})",
       {{"x-korvel-workspace-id", none}},
       RunAnswer("split_run", "splr_1", "PENDING"),
       "splr_1 PENDING file=file_1"},
      {"create with a splitter, its override and the priority",
       [](const client::Client& api) {
         // The priority of 0 has to reach the body: a zero that was set is not the same as a
         // member left unset.
         auto request = Read<SplitRunsCreateRequest>(
             R"({"splitter":{"id":"spl_1","overrideConfig":{"splitRules":"one per invoice"}},)"
             R"("file":{"url":"https://files.example/a.pdf"},"priority":0})");
         return Show(api.SplitRuns.Create(Ctx(), request), ShowRun);
       },
       "POST",
       "/split_runs",
       R"({"splitter":{"id":"spl_1","overrideConfig":{"splitRules":"one per invoice"}},)"
       R"("file":{"url":"https://files.example/a.pdf"},"priority":0})",
       {},
       RunAnswer("split_run", "splr_2", "PENDING"),
       "splr_2 PENDING file=file_1"},
      {"retrieve",
       [](const client::Client& api) { return Show(api.SplitRuns.Retrieve(Ctx(), "splr_1", {}), ShowRun); },
       "GET",
       "/split_runs/splr_1",
       "",
       {},
       RunAnswer("split_run", "splr_1", "PROCESSED"),
       "splr_1 PROCESSED file=file_1"},
      {"delete",
       [](const client::Client& api) {
         // The answer to a delete holds an ID and no run, so the lambda shows that instead of
         // using ShowRun.
         return Show(api.SplitRuns.Delete(Ctx(), "splr_1", {}), [](const SplitRunsDeleteResponse& r) { return r.ID; });
       },
       "DELETE",
       "/split_runs/splr_1",
       "",
       {},
       R"({"id":"splr_1"})",
       "splr_1"},
      {"cancel of splr_1 has no body",
       [](const client::Client& api) { return Show(api.SplitRuns.Cancel(Ctx(), "splr_1", {}), ShowRun); },
       "POST",
       "/split_runs/splr_1/cancel",
       "",
       {},
       RunAnswer("split_run", "splr_1", "CANCELLED"),
       "splr_1 CANCELLED file=file_1"},
      {"batch create",
       [](const client::Client& api) {
         auto request = Read<SplitRunsCreateBatchRequest>(
             R"({"splitter":{"id":"spl_1","version":"draft"},"inputs":[{"file":{"id":"file_1"}},{"file":{"id":"file_2"}}]})");
         // The answer is a batch with its own ID and a count, shown as "bpr_1 PENDING 2".
         return Show(api.SplitRuns.CreateBatch(Ctx(), request), ShowBatch);
       },
       "POST",
       "/split_runs/batch",
       R"({"splitter":{"id":"spl_1","version":"draft"},"inputs":[{"file":{"id":"file_1"}},{"file":{"id":"file_2"}}]})",
       {},
       BatchAnswer("bpr_1", "PENDING", 2),
       "bpr_1 PENDING 2"},
  });
}

}  // namespace
}  // namespace korvel::splitruns
