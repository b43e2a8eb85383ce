/*
 * Runs schema generation through the client against canned answers, once with the bare schema and
 * once with a mapping result. Each row checks the outgoing request as well as a short text made
 * from the decoded response, so an error in either direction shows up.
 */
#include "sdk/editschemas/client.hpp"

#include <fmt/format.h>

#include "sdk/edit_runs.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::editschemas {
namespace {

using namespace testsupport;

using EditSchemasTest = EndpointTest;

TEST_F(EditSchemasTest, Operations) {
  // Lets the first row expect the workspace header to have no values.
  const std::vector<std::string> none;
  RunRows({
      {"schema generation: an answer with only the schema",
       [](const client::Client& api) {
         auto request = Read<EditSchemasGenerateRequest>(
             R"({"file":{"id":"file_1"},"config":{"instructions":"name fields in English"}})");
         // Besides the presence flags, the response is written back to JSON. Absent members must
         // not reappear as null, and "properties" is written before "type" although the answer has
         // them the other way round.
         return Show(api.EditSchemas.Generate(Ctx(), request), [](const EditSchemaGenerationResponse& r) {
           return fmt::format("schema={} annotated={} mapping={} written={}", r.Schema.has_value(),
                              r.AnnotatedSchema.has_value(), r.MappingResult.has_value(), r.MarshalJSON().value());
         });
       },
       "POST",
       "/edit_schemas/generate",
       R"({"file":{"id":"file_1"},"config":{"instructions":"name fields in English"}})",
       {{"x-korvel-workspace-id", none}},
       R"({"schema":{"type":"object","properties":{}}})",
       R"(schema=true annotated=false mapping=false written={"schema":{"properties":{},"type":"object"}})"},
      {"schema generation with a mapping result",
       [](const client::Client& api) {
         auto request = Read<EditSchemasGenerateRequest>(R"({"file":{"url":"https://files.example/f.pdf"}})");
         return Show(api.EditSchemas.Generate(Ctx(), request), [](const EditSchemaGenerationResponse& r) {
           // Needs a mapping result, and the line below needs at least one match. The empty
           // unmatched list is present in the answer, so its size reads as 0 and not as a missing
           // list.
           const auto& m = r.MappingResult.value();
           return fmt::format("{} {}->{} unmatched={} unused={}", m.Matches->size(), m.Matches->at(0).InputPath,
                              m.Matches->at(0).FormFieldKey, m.UnmatchedInputPaths->size(),
                              m.UnusedFormFieldKeys->size());
         });
       },
       "POST",
       "/edit_schemas/generate",
       R"({"file":{"url":"https://files.example/f.pdf"}})",
       {},
       R"({"schema":{"type":"object","properties":{}},"mappingResult":{"matches":[{"inputPath":"name",)"
       R"("formFieldKey":"field_1"}],"unmatchedInputPaths":[],"unusedFormFieldKeys":["field_2"]}})",
       "1 name->field_1 unmatched=0 unused=1"},
  });
}

}  // namespace
}  // namespace korvel::editschemas
