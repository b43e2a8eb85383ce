/*
 * Runs the edit run operations of the client against canned answers. Each table row holds a call,
 * the method, path, body and headers its request should have, the answer to give back, and the
 * text the decoded result should produce. The calls return strings through Show, so one table can
 * cover operations with different response types.
 */
#include "sdk/editruns/client.hpp"

#include <fmt/format.h>

#include "sdk/edit_runs.hpp"
#include "sdk/runs.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::editruns {
namespace {

using namespace testsupport;

using EditRunsTest = EndpointTest;

// The two raw literals join into one JSON text, so the comma closing the first is needed.
constexpr std::string_view kEditRun =
    R"({"object":"edit_run","id":"edr_1","status":"PROCESSED","file":null,"config":{},)"
    R"("output":{"editedFile":{"id":"file_9","name":"a_filled.pdf"}}})";

std::string ShowRun(const EditRun& run) { return fmt::format("{} {}", run.ID, run.Status.String()); }

TEST_F(EditRunsTest, Operations) {
  // An empty value list lets a row name the workspace header while expecting no value for it.
  const std::vector<std::string> none;
  RunRows({
      {"edit run create with only a file",
       [](const client::Client& api) {
         return Show(api.EditRuns.Create(Ctx(), Read<EditRunsCreateRequest>(R"({"file":{"id":"file_1"}})")), ShowRun);
       },
       "POST",
       "/edit_runs",
       R"({"file":{"id":"file_1"}})",
       {{"x-korvel-workspace-id", none}},
       std::string(kEditRun),
       "edr_1 PROCESSED"},
      {"edit run create with instructions",
       [](const client::Client& api) {
         auto request = Read<EditRunsCreateRequest>(
             R"({"file":{"url":"https://files.example/form.pdf"},"config":{"instructions":"Fill in Jane"}})");
         return Show(api.EditRuns.Create(Ctx(), request), ShowRun);
       },
       "POST",
       "/edit_runs",
       R"({"file":{"url":"https://files.example/form.pdf"},"config":{"instructions":"Fill in Jane"}})",
       {},
       std::string(kEditRun),
       "edr_1 PROCESSED"},
      {"edit run retrieve with the workspace",
       [](const client::Client& api) {
         // The workspace is set on the request object but travels as a header; the expected body
         // stays empty.
         EditRunsRetrieveRequest request;
         request.SetKorvelWorkspaceID("ws_1");
         return Show(api.EditRuns.Retrieve(Ctx(), "edr_1", request), ShowRun);
       },
       "GET",
       "/edit_runs/edr_1",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       std::string(kEditRun),
       "edr_1 PROCESSED"},
      {"edit run delete",
       [](const client::Client& api) {
         // The delete answer has its own type with no status to show, so this row formats just the
         // ID instead of using ShowRun.
         return Show(api.EditRuns.Delete(Ctx(), "edr_1", {}), [](const EditRunsDeleteResponse& r) { return r.ID; });
       },
       "DELETE",
       "/edit_runs/edr_1",
       "",
       {},
       R"({"id":"edr_1"})",
       "edr_1"},
  });
}

}  // namespace
}  // namespace korvel::editruns
