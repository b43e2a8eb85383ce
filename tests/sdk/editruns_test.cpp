// Edit runs, edit-schema generation and edit templates.
#include <fmt/format.h>

#include "tests/sdk/endpoint_fixture.hpp"

namespace korvel::endpoint_test {
namespace {

using EditEndpointsTest = EndpointTest;

// Shared by the create and retrieve rows. It has a null file and an empty config, so decoding must
// accept both.
constexpr std::string_view kEditRun =
    R"({"object":"edit_run","id":"edr_1","status":"PROCESSED","file":null,"config":{},)"
    R"("output":{"editedFile":{"id":"file_9","name":"a_filled.pdf"}}})";

// Reduces a run to its ID and status, giving "edr_1 PROCESSED" for the answer above. The file and
// output must decode but are not compared.
std::string ShowRun(const EditRun& run) { return fmt::format("{} {}", run.ID, run.Status.String()); }

// One table covers runs, schema generation and templates. In each row the call comes first, then
// the expected method, path, body and headers, then the answer and the text expected from it.
// Adjacent strings are easy to swap, since the compiler accepts them in any order.
TEST_F(EditEndpointsTest, Operations) {
  // Pairs a header name with no values, for rows that set no workspace. Rows with {} name no
  // header at all.
  const std::vector<std::string> none;
  RunRows({
      {"edit run create with only a file", [](const client::Client& api) {
         // The request is decoded from the same JSON that is expected as the body, so nothing may
         // be added on the way out, such as an empty config.
         return Show(api.EditRuns.Create(Ctx(), FromJSON<EditRunsCreateRequest>(R"({"file":{"id":"file_1"}})")),
                     ShowRun);
       },
       "POST", "/edit_runs", R"({"file":{"id":"file_1"}})", {{"x-korvel-workspace-id", none}}, std::string(kEditRun),
       "edr_1 PROCESSED"},
      {"edit run create with instructions", [](const client::Client& api) {
         auto request = FromJSON<EditRunsCreateRequest>(
             R"({"file":{"url":"https://files.example/form.pdf"},"config":{"instructions":"Fill in Jane"}})");
         return Show(api.EditRuns.Create(Ctx(), request), ShowRun);
       },
       "POST", "/edit_runs", R"({"file":{"url":"https://files.example/form.pdf"},"config":{"instructions":"Fill in Jane"}})",
       {}, std::string(kEditRun), "edr_1 PROCESSED"},
      {"edit run retrieve with the workspace", [](const client::Client& api) {
         // The setter feeds the x-korvel-workspace-id header, and the ID passed beside the request
         // becomes the last part of the path.
         EditRunsRetrieveRequest request;
         request.SetKorvelWorkspaceID("ws_1");
         return Show(api.EditRuns.Retrieve(Ctx(), "edr_1", request), ShowRun);
       },
       "GET", "/edit_runs/edr_1", "", {{"x-korvel-workspace-id", {"ws_1"}}}, std::string(kEditRun),
       "edr_1 PROCESSED"},
      {"edit run delete", [](const client::Client& api) {
         // The braces give a request with nothing set, so neither body nor headers are expected.
         return Show(api.EditRuns.Delete(Ctx(), "edr_1", {}), [](const EditRunsDeleteResponse& r) { return r.ID; });
       },
       "DELETE", "/edit_runs/edr_1", "", {}, R"({"id":"edr_1"})", "edr_1"},
      {"schema generation: an answer with only the schema", [](const client::Client& api) {
         auto request = FromJSON<EditSchemasGenerateRequest>(
             R"({"file":{"id":"file_1"},"config":{"instructions":"name fields in English"}})");
         // Checks presence and then writes the answer again. The two absent members must be left
         // out, not written as null, and the schema comes back with "properties" ahead of "type",
         // the reverse of the answer's order.
         return Show(api.EditSchemas.Generate(Ctx(), request), [](const EditSchemaGenerationResponse& r) {
           return fmt::format("schema={} annotated={} mapping={} written={}", r.Schema.has_value(),
                              r.AnnotatedSchema.has_value(), r.MappingResult.has_value(), r.MarshalJSON().value());
         });
       },
       "POST", "/edit_schemas/generate", R"({"file":{"id":"file_1"},"config":{"instructions":"name fields in English"}})",
       {{"x-korvel-workspace-id", none}}, R"({"schema":{"type":"object","properties":{}}})",
       R"(schema=true annotated=false mapping=false written={"schema":{"properties":{},"type":"object"}})"},
      {"schema generation with a mapping result", [](const client::Client& api) {
         auto request = FromJSON<EditSchemasGenerateRequest>(R"({"file":{"url":"https://files.example/f.pdf"}})");
         return Show(api.EditSchemas.Generate(Ctx(), request), [](const EditSchemaGenerationResponse& r) {
           // A reference into the response, valid while this callback runs. value() needs a
           // mapping result to be present, which the canned answer provides.
           const auto& m = r.MappingResult.value();
           // The answer has one match, no unmatched paths and one unused key, which gives "1
           // name->field_1 unmatched=0 unused=1". Reading at(0) relies on that single match.
           return fmt::format("{} {}->{} unmatched={} unused={}", m.Matches->size(), m.Matches->at(0).InputPath,
                              m.Matches->at(0).FormFieldKey, m.UnmatchedInputPaths->size(),
                              m.UnusedFormFieldKeys->size());
         });
       },
       "POST", "/edit_schemas/generate", R"({"file":{"url":"https://files.example/f.pdf"}})", {},
       R"({"schema":{"type":"object","properties":{}},"mappingResult":{"matches":[{"inputPath":"name",)"
       R"("formFieldKey":"field_1"}],"unmatchedInputPaths":[],"unusedFormFieldKeys":["field_2"]}})",
       "1 name->field_1 unmatched=0 unused=1"},
      {"template retrieve", [](const client::Client& api) {
         EditTemplatesRetrieveRequest request;
         request.SetKorvelWorkspaceID("ws_1");
         return Show(api.EditTemplates.Retrieve(Ctx(), "edt_1", request), [](const EditTemplate& t) {
           // Object is read through a method, unlike the plain ID and Name members. A dash marks
           // an absent file or description; here the file is present and the description is not,
           // so the text has "file=file_1 description=-".
           return fmt::format("{} {} {} file={} description={} schemaConfig={}", t.Object(), t.ID, t.Name,
                              t.File ? t.File->ID : "-", t.Description.value_or("-"), t.SchemaConfig.has_value());
         });
       },
       "GET", "/edit_templates/edt_1", "", {{"x-korvel-workspace-id", {"ws_1"}}},
       R"({"object":"edit_template","id":"edt_1","name":"W-9","file":{"object":"file","id":"file_1","name":"w9.pdf",)"
       R"("metadata":{},"createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:00:00Z"},"config":{},)"
       R"("createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:00:00Z"})",
       "edit_template edt_1 W-9 file=file_1 description=- schemaConfig=false"},
  });
}

TEST(EditRecords, MappingResultListsAreWrittenAlways) {
  // The lists are optional, and presence is separate from content: after emplace() they are
  // written as [], while an untouched result writes null for each.
  EditSchemaGenerationMappingResult empty;
  empty.Matches.emplace();
  empty.UnmatchedInputPaths.emplace();
  empty.UnusedFormFieldKeys.emplace();
  EXPECT_EQ(empty.MarshalJSON().value(), R"({"matches":[],"unmatchedInputPaths":[],"unusedFormFieldKeys":[]})");
  EXPECT_EQ(EditSchemaGenerationMappingResult{}.MarshalJSON().value(),
            R"({"matches":null,"unmatchedInputPaths":null,"unusedFormFieldKeys":null})");
}

}  // namespace
}  // namespace korvel::endpoint_test
