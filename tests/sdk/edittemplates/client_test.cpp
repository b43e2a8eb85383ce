/*
 * Retrieves one edit template through the fixture's row table: the row holds the call, the request
 * the service must log, the canned answer and the text the decoded record must give.
 */
#include "sdk/edittemplates/client.hpp"

#include <fmt/format.h>

#include "sdk/edit_runs.hpp"
#include "sdk/files.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::edittemplates {
namespace {

using namespace testsupport;

using EditTemplatesTest = EndpointTest;

TEST_F(EditTemplatesTest, Operations) {
  RunRows({
      {"template retrieve",
       [](const client::Client& api) {
         EditTemplatesRetrieveRequest request;
         // The workspace ID is sent as the x-korvel-workspace-id header, not in the path; the row
         // expects it with exactly this value.
         request.SetKorvelWorkspaceID("ws_1");
         return Show(api.EditTemplates.Retrieve(Ctx(), "edt_1", request), [](const EditTemplate& t) {
           // The answer has no description and no schemaConfig, so absent members must show as "-"
           // and false rather than as empty values.
           return fmt::format("{} {} {} file={} description={} schemaConfig={}", t.Object(), t.ID, t.Name,
                              t.File ? t.File->ID : "-", t.Description.value_or("-"), t.SchemaConfig.has_value());
         });
       },
       "GET",
       "/edit_templates/edt_1",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       R"({"object":"edit_template","id":"edt_1","name":"W-9","file":{"object":"file","id":"file_1","name":"w9.pdf",)"
       R"("metadata":{},"createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:00:00Z"},"config":{},)"
       R"("createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:00:00Z"})",
       "edit_template edt_1 W-9 file=file_1 description=- schemaConfig=false"},
  });
}

}  // namespace
}  // namespace korvel::edittemplates
