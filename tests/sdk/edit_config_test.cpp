/*
 * Checks how the edit schema and configuration types read JSON and write it back. Most cases are
 * table rows that send a text through one type and compare the result, or expect decoding to fail.
 * The remaining tests read a larger fixture, look at undeclared keys on its decoded nodes, and
 * build objects in code without decoding. Together they fix which members are written when empty,
 * null or absent, a difference that depends on both the type and the member.
 */
#include "sdk/edit_config.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::ReadFixture;
using testsupport::RunRoundTrips;
using testsupport::Through;

TEST(EditConfig, RoundTrip) {
  // Rows ending in true expect a failure, and an empty wanted text there leaves the message
  // unstated. Output follows declaration order, not input order, while keys inside a free-form
  // fill value come out sorted: {"b":1,"a":[...]} returns with "a" first. The root schema writes
  // "properties" even when absent, as null, whereas a nested field drops an empty one. A fill
  // value of false, 0 or "" counts as set and survives, but null is treated as absent. A root
  // whose type is missing fails just like one with a wrong type.
  RunRoundTrips({
      {"schema without fields", Through<EditRootJSON>, R"({"type":"object"})",
       R"({"properties":null,"type":"object"})"},
      {"schema with an empty field map", Through<EditRootJSON>, R"({"properties":{},"type":"object"})",
       R"({"properties":{},"type":"object"})"},
      {"empty dependentRequired is written, empty required is not", Through<EditRootJSON>,
       R"({"type":"object","required":[],"dependentRequired":{},"allOf":[],"properties":{}})",
       R"({"properties":{},"dependentRequired":{},"type":"object"})"},
      {"fill values false, zero and empty are written", Through<EditJSON>,
       R"({"properties":{"a":{"korvel_edit:value":false},"b":{"korvel_edit:value":0},"c":{"korvel_edit:value":""}}})",
       R"({"properties":{"a":{"korvel_edit:value":false},"b":{"korvel_edit:value":0},"c":{"korvel_edit:value":""}}})"},
      {"a null fill value is not written", Through<EditJSON>, R"({"korvel_edit:value":null,"type":null})", R"({})"},
      {"fill values of any shape", Through<EditJSON>, R"({"korvel_edit:value":[{"b":1,"a":[true,null]}]})",
       R"({"korvel_edit:value":[{"a":[true,null],"b":1}]})"},
      {"const false is written, const null is not", Through<EditConditionalClause>,
       R"({"properties":{"a":{"const":false},"b":{"const":null},"c":{"const":0}}})",
       R"({"properties":{"a":{"const":false},"b":{},"c":{"const":0}}})"},
      {"a field type list keeps its order", Through<EditJSON>, R"({"type":["null","string"]})",
       R"({"type":["null","string"]})"},
      {"an unknown control is kept", Through<EditJSON>, R"({"korvel_edit:field_type":"slider"})",
       R"({"korvel_edit:field_type":"slider"})"},
      {"members come out in declaration order", Through<EditJSON>,
       R"({"additionalProperties":true,"maxItems":2,"enum":["a"],"required":["a"],"description":"d","type":"array"})",
       R"({"type":"array","description":"d","enum":["a"],"maxItems":2,"required":["a"],"additionalProperties":true})"},
      {"empty lists of a field are left out", Through<EditJSON>,
       R"({"korvel_edit:bboxes":[],"korvel_edit:row_heights":[],"enum":[],"required":[],"properties":{}})", R"({})"},
      {"a bounding box written in full", Through<EditBoundingBox>, R"({"bottom":4})",
       R"({"left":0,"top":0,"right":0,"bottom":4})"},
      {"image without its URL", Through<EditJSONKorvelEditImage>, R"({})", R"({"image_url":""})"},
      {"clauses nest", Through<EditConditionalClause>,
       R"({"allOf":[{"if":{"required":["a"]},"then":{"not":{"required":["b"]}},"not":{"anyOf":[{"required":["c"]}]}}]})",
       R"({"allOf":[{"if":{"required":["a"]},"then":{"not":{"required":["b"]}},"not":{"anyOf":[{"required":["c"]}]}}]})"},
      {"property constraints nest", Through<EditConditionalProperty>,
       R"({"contains":{"contains":{"minContains":1,"maxContains":2}},"items":{"properties":{"x":{"items":{}}}}})",
       R"({"items":{"properties":{"x":{"items":{}}}},"contains":{"contains":{"minContains":1,"maxContains":2}}})"},
      {"edit configuration", Through<EditConfig>,
       R"({"advancedOptions":{"flattenPdf":false,"nativeFieldsOnly":true},"instructions":"","schema":{"type":"object","properties":{"a":{}}}})",
       R"({"schema":{"properties":{"a":{}},"type":"object"},"instructions":"","advancedOptions":{"flattenPdf":false,"nativeFieldsOnly":true}})"},
      {"edit configuration with nothing set", Through<EditConfig>, R"({"schema":null,"advancedOptions":{}})",
       R"({"advancedOptions":{}})"},
      {"schema generation configuration has no flattenPdf", Through<EditSchemaGenerationConfig>,
       R"({"instructions":"i","advancedOptions":{"flattenPdf":true,"radioEnumsEnabled":false,"tableParsingEnabled":true},"inputSchema":{"type":"object"}})",
       R"({"inputSchema":{"properties":null,"type":"object"},"instructions":"i","advancedOptions":{"tableParsingEnabled":true,"radioEnumsEnabled":false}})"},

      {"schema without type", Through<EditRootJSON>, R"({"properties":{}})",
       "unexpected value for literal on type *korvel.EditRootJSON; expected object got ", true},
      {"schema of another type", Through<EditRootJSON>, R"({"type":"array"})",
       "unexpected value for literal on type *korvel.EditRootJSON; expected object got array", true},
      {"a bad schema fails the configuration", Through<EditConfig>, R"({"schema":{"type":"Object"}})",
       "unexpected value for literal on type *korvel.EditRootJSON; expected object got Object", true},
      {"row shape type as a list", Through<EditObjectJSON>, R"({"type":["object"]})", "", true},
      {"object constraint type as a list", Through<EditConditionalObjectProperty>, R"({"type":["object"]})", "", true},
      {"a string in a bounding box", Through<EditJSON>, R"({"korvel_edit:bbox":{"left":"1"}})", "", true},
      {"a number in enum", Through<EditConditionalProperty>, R"({"enum":[1]})", "", true},
      {"page index with a fraction", Through<EditJSON>, R"({"korvel_edit:page_index":0.5})", "", true},
      {"a deep bad node fails the root", Through<EditRootJSON>,
       R"({"type":"object","properties":{"a":{"items":{"properties":{"b":{"maxItems":"2"}}}}}})", "", true},
  });
}

TEST(EditConfig, SchemaRoundTrip) {
  // The wanted text lives in its own file because the output need not match the input byte for
  // byte: members can move and some are left out.
  const std::string want = ReadFixture("edit_config_schema.want.json");
  RunRoundTrips({{"a form schema with rows, choices and conditions", Through<EditRootJSON>,
                  ReadFixture("edit_config_schema.json"), want}});
}

TEST(EditConfig, UndeclaredKeysStayWithTheirNode) {
  EditRootJSON root;
  // These two checks are fatal because the lines below dereference what they establish. A plain
  // expectation would go on into a null pointer.
  ASSERT_TRUE(root.UnmarshalJSON(ReadFixture("edit_config_schema.json")));
  ASSERT_NE(root.GetExtraProperties(), nullptr);
  // Exactly two undeclared keys belong to the root itself; those of nested nodes must not be
  // gathered here.
  EXPECT_EQ(root.GetExtraProperties()->size(), 2u);
  EXPECT_EQ(root.GetExtraProperties()->at("title"), Value("W-9 form"));
  EXPECT_EQ(root.Type(), "object");

  // A reference into the decoded tree, so root must outlive it and stay unchanged while it is
  // used.
  const EditJSON& name = root.GetProperties()->at("name");
  ASSERT_NE(name.GetExtraProperties(), nullptr);
  EXPECT_EQ(name.GetExtraProperties()->at("x-note"), Value("kept out"));
  // The bounding box keeps its own undeclared keys, separate from those of the field that holds
  // it.
  EXPECT_EQ(name.GetKorvelEditBbox()->GetExtraProperties()->at("unit"), Value("px"));

  // Items of a field decode to a different type, EditObjectJSON, whose undeclared keys are kept in
  // the same way.
  const EditObjectJSON& row = *root.GetProperties()->at("accounts").GetItems();
  EXPECT_EQ(row.GetExtraProperties()->at("format"), Value("dropped"));
  // An empty string is a real fill value and must still be there after decoding, not turn into an
  // absent one.
  EXPECT_EQ(row.GetProperties().at("number")->GetKorvelEditValue(), Value(""));

  EXPECT_EQ(root.GetAllOf().at(0).GetExtraProperties()->at("description"), Value("dropped"));
}

TEST(EditConfig, BuiltInCode) {
  EditRootJSON root;
  // Type() reports what was decoded, so it is empty on an object built in code, yet the writer
  // still puts out "object". Don't use Type() to predict the output.
  EXPECT_EQ(root.Type(), "");
  EXPECT_EQ(root.MarshalJSON().value(), R"({"properties":null,"type":"object"})");

  // A marked member is written even when empty or absent.
  EditJSON field;
  // Going through the setters marks both members as given. That is why an empty list and a null
  // are written here, although the same values read from JSON are left out in the table above.
  field.SetRequired({});
  field.SetKorvelEditValue(Value());
  EXPECT_EQ(field.MarshalJSON().value(), R"({"korvel_edit:value":null,"required":[]})");
}

}  // namespace
}  // namespace korvel
