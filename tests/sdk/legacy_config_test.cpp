/*
 * Checks the older processor configurations: the plain records first, then the unions that hold
 * one of three configurations chosen by a type member. The records go through a table of texts in
 * and out, followed by tests of extra members, failed reads, values built in code and deep
 * nesting. The unions are tested in each direction, since reading picks the member from the
 * discriminant while writing derives or checks the discriminant from the member. Kinds and
 * WriteError turn a visit or a write into a plain string to compare.
 */
#include "sdk/legacy_config.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::ReadFixture;
using testsupport::RunRoundTrips;
using testsupport::Through;

// `n` levels of fields, each holding the next under schema; as read, or as
// written back with the required members.
std::string NestedFields(int n, bool written = false) {
  // The added members stand between id and schema because that is the order in which a field is
  // written. With n = 1 and no added members the result is {"id":"f","schema":[{"id":"leaf"}]}.
  const std::string filled = written ? R"(,"name":"","type":"","description":"")" : "";
  std::string text;
  for (int i = 0; i < n; ++i) text += R"({"id":"f")" + filled + R"(,"schema":[)";
  text += R"({"id":"leaf")" + filled + "}";
  for (int i = 0; i < n; ++i) text += "]}";
  return text;
}

// Much of the table is about presence. An empty pageRanges list survives the round trip, while
// empty sheet ranges, fields, enum and nested schema lists disappear; zero and false are written
// when they were present. Required members appear even if the input lacked them, with null for
// classifications and empty text for a name. Members without a field are dropped on writing. A
// wrong type deep inside, such as a page start of 1.5, fails the whole configuration.
TEST(LegacyConfig, RoundTrip) {
  RunRoundTrips({
      {"empty classification configuration", Through<LegacyClassificationConfig>, "{}", R"({"classifications":null})"},
      {"empty splitter configuration", Through<LegacySplitterConfig>, "{}", R"({"splitClassifications":null})"},
      {"empty extraction configuration", Through<LegacyExtractionConfig>, "{}", "{}"},
      {"empty category", Through<LegacyClassification>, "{}", R"({"id":"","type":"","description":""})"},
      {"empty field", Through<LegacyExtractionField>, "{}", R"({"id":"","name":"","type":"","description":""})"},
      {"classifications set to null", Through<LegacyClassificationConfig>, R"({"classifications":null})",
       R"({"classifications":null})"},
      {"classifications in order, parse settings under parser", Through<LegacyClassificationConfig>,
       R"({"parser":{"target":"markdown"},"classifications":[{"description":"d","type":"invoice","id":"c1"}],"baseVersion":"2"})",
       R"({"baseVersion":"2","classifications":[{"id":"c1","type":"invoice","description":"d"}],"parser":{"target":"markdown"}})"},
      {"a parseConfig key is no parse setting here", Through<LegacySplitterConfig>,
       R"({"splitClassifications":[],"parseConfig":{"target":"markdown"}})", R"({"splitClassifications":[]})"},

      // Presence: page ranges keep an empty list, the other lists do not.
      {"empty page ranges are kept", Through<LegacyClassificationAdvancedOptions>, R"({"pageRanges":[]})",
       R"({"pageRanges":[]})"},
      {"empty splitter page ranges are kept", Through<LegacySplitterAdvancedOptions>, R"({"pageRanges":[]})",
       R"({"pageRanges":[]})"},
      {"empty sheet ranges are left out", Through<LegacyExtractionAdvancedOptions>,
       R"({"excelSheetRanges":[],"pageRanges":[]})", R"({"pageRanges":[]})"},
      {"empty fields are left out, an empty schema is kept", Through<LegacyExtractionConfig>,
       R"({"fields":[],"schema":{}})", R"({"schema":{}})"},
      {"a null schema is absent", Through<LegacyExtractionConfig>, R"({"schema":null})", "{}"},
      {"empty nested schema and enum are left out", Through<LegacyExtractionField>,
       R"({"id":"a","schema":[],"enum":[]})", R"({"id":"a","name":"","type":"","description":""})"},
      {"zero and false are written when present", Through<LegacyClassificationAdvancedOptions>,
       R"({"fixedPageLimit":0,"advancedMultimodalEnabled":false})",
       R"({"advancedMultimodalEnabled":false,"fixedPageLimit":0})"},
      {"every extraction option in field order", Through<LegacyExtractionAdvancedOptions>,
       R"({"pageRanges":[{"start":1,"end":2}],"fixedPageLimit":3,"excelSheetSelectionStrategy":"x","excelSheetRanges":[{"start":1,"end":1}],"chunkingOptions":{"pageChunkSize":0},"arrayStrategy":{"type":"t"},"reviewAgent":{"enabled":false},"advancedFigureParsingEnabled":true,"arrayCitationStrategy":"a","citationsEnabled":false,"advancedMultimodalEnabled":true,"modelReasoningInsightsEnabled":false,"keyDefinitions":"k","documentKind":"invoice"})",
       R"({"documentKind":"invoice","keyDefinitions":"k","modelReasoningInsightsEnabled":false,"advancedMultimodalEnabled":true,"citationsEnabled":false,"arrayCitationStrategy":"a","advancedFigureParsingEnabled":true,"reviewAgent":{"enabled":false},"arrayStrategy":{"type":"t"},"chunkingOptions":{"pageChunkSize":0},"excelSheetRanges":[{"start":1,"end":1}],"excelSheetSelectionStrategy":"x","fixedPageLimit":3,"pageRanges":[{"start":1,"end":2}]})"},

      // Enumerations are the service's: any text passes both ways.
      {"any base processor", Through<LegacyExtractionConfig>, R"({"baseProcessor":"Extraction V9 beta"})",
       R"({"baseProcessor":"Extraction V9 beta"})"},
      {"any field type and enumerated values", Through<LegacyExtractionField>,
       R"({"type":"whatever","enum":[{"value":"a","description":"A"}]})",
       R"({"id":"","name":"","type":"whatever","description":"","enum":[{"value":"a","description":"A"}]})"},
      {"the schema object keeps every value", Through<LegacyExtractionConfig>,
       R"({"schema":{"b":[1,2.5,"x",null],"a":{"c":true}}})", R"({"schema":{"a":{"c":true},"b":[1,2.5,"x",null]}})"},
      {"members no field has are not written back", Through<LegacyClassificationConfig>,
       R"({"classifications":[{"id":"c","x":1}],"y":2})",
       R"({"classifications":[{"id":"c","type":"","description":""}]})"},
      {"fields nest three levels deep", Through<LegacyExtractionField>,
       R"({"id":"a","schema":[{"id":"b","schema":[{"id":"c","schema":[{"id":"d","type":"string"}]}]}]})",
       R"({"id":"a","name":"","type":"","description":"","schema":[{"id":"b","name":"","type":"","description":"","schema":[{"id":"c","name":"","type":"","description":"","schema":[{"id":"d","name":"","type":"string","description":""}]}]}]})"},

      // Integers must be whole; a wrong type fails the whole record.
      {"fixedPageLimit with a fraction", Through<LegacyClassificationAdvancedOptions>, R"({"fixedPageLimit":2.5})",
       "json: member fixedPageLimit: expected an integer, got 2.5", true},
      {"fixedPageLimit as a text", Through<LegacySplitterAdvancedOptions>, R"({"fixedPageLimit":"2"})",
       "json: member fixedPageLimit: expected an integer, got a string", true},
      {"pageChunkSize with an exponent", Through<LegacyExtractChunkingOptions>, R"({"pageChunkSize":1e2})", "", true},
      {"a page range with a fraction fails its configuration", Through<LegacyExtractionConfig>,
       R"({"advancedOptions":{"pageRanges":[{"start":1.5,"end":2}]}})", "", true},
      {"a category that is no object", Through<LegacyClassificationConfig>, R"({"classifications":["invoice"]})", "",
       true},
      {"a schema that is a list", Through<LegacyExtractionConfig>, R"({"schema":[]})", "", true},
  });
}

TEST(LegacyConfig, FixtureRoundTrip) {
  auto got = Through<LegacyExtractionConfig>(ReadFixture("legacy_config_extract.json"));
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(*got, ReadFixture("legacy_config_extract.want.json"));
}

// Each record keeps the unknown members of its own object only: owner stays with the configuration
// and hint with the category inside it. The written encoding drops both, so this accessor and the
// text form are where they can still be seen.
TEST(LegacyConfig, ExtraPropertiesAtTheirOwnLevel) {
  const std::string input = R"({"classifications":[{"id":"c","hint":"h"}],"owner":"ops"})";
  LegacyClassificationConfig config;
  ASSERT_TRUE(config.UnmarshalJSON(input));
  ASSERT_NE(config.GetExtraProperties(), nullptr);
  EXPECT_EQ(*config.GetExtraProperties(), (ValueMap{{"owner", "ops"}}));
  ASSERT_TRUE(config.GetClassifications().has_value());
  const LegacyClassification& category = config.GetClassifications()->at(0);
  ASSERT_NE(category.GetExtraProperties(), nullptr);
  EXPECT_EQ(*category.GetExtraProperties(), (ValueMap{{"hint", "h"}}));
  // The text form shows the members as received, those of no field included.
  EXPECT_EQ(config.String(),
            "{\n  \"classifications\": [\n    {\n      \"id\": \"c\",\n      \"hint\": \"h\"\n    }\n  ],\n"
            "  \"owner\": \"ops\"\n}");
}

TEST(LegacyConfig, FailedReadingKeepsTheRecord) {
  LegacyClassificationAdvancedOptions options;
  ASSERT_TRUE(options.UnmarshalJSON(R"({"fixedPageLimit":4,"context":"c"})"));
  // The second text has no context member. Finding the old limit and the old context afterwards
  // shows that the failed read neither replaced nor cleared part of the record.
  EXPECT_FALSE(options.UnmarshalJSON(R"({"fixedPageLimit":2.5})"));
  EXPECT_EQ(options.GetFixedPageLimit(), std::optional<std::int64_t>(4));
  EXPECT_EQ(options.GetContext(), LegacyClassificationAdvancedOptionsContext("c"));
}

TEST(LegacyConfig, BuiltInCode) {
  LegacyClassificationAdvancedOptions options;
  // Setting a field to no value differs from never setting it: the member is written as null
  // instead of being left out.
  options.SetFixedPageLimit(std::nullopt);
  EXPECT_EQ(options.MarshalJSON().value(), R"({"fixedPageLimit":null})");
  LegacyExtractionConfig config;
  // An empty list set in code is written as [], although the same empty list is left out after
  // being read from a text.
  config.SetFields({});
  config.SetBaseProcessor(LegacyExtractionConfigBaseProcessor("extraction").Ptr());
  EXPECT_EQ(config.MarshalJSON().value(), R"({"baseProcessor":"extraction","fields":[]})");
  // The text form of a record built in code is its encoding.
  EXPECT_EQ(config.String(), "{\n  \"baseProcessor\": \"extraction\",\n  \"fields\": []\n}");
}

// Fields nest to any depth the reader allows; past it, reading fails instead
// of running out of stack.
TEST(LegacyConfig, DeepNesting) {
  LegacyExtractionField shallow;
  // Each level opens an object and an array, so 300 levels and the leaf make 601 nested
  // containers, well below the reader's limit of 5000.
  ASSERT_TRUE(shallow.UnmarshalJSON(NestedFields(300)));
  auto written = shallow.MarshalJSON();
  ASSERT_TRUE(written.has_value()) << written.error().Message();
  EXPECT_EQ(*written, NestedFields(300, true));

  LegacyExtractionField deep;
  // 3000 levels and the leaf make 6001 nested containers, which is past the limit. The read must
  // come back with an error.
  auto read = deep.UnmarshalJSON(NestedFields(3000));
  ASSERT_FALSE(read.has_value());
  EXPECT_TRUE(read.error().Message().starts_with("json: nesting")) << read.error().Message();

  LegacyExtractionConfig config;
  // The limit also applies inside a schema, whose content is kept as generic values: 6000 arrays
  // exceed it, while the 4000 used below, with the two objects around them, do not.
  const std::string deep_value = std::string(6000, '[') + std::string(6000, ']');
  auto value = config.UnmarshalJSON(R"({"schema":{"a":)" + deep_value + "}}");
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error().Message(), "json: nesting depth exceeds 5000");
  const std::string allowed = std::string(4000, '[') + std::string(4000, ']');
  // Uses the same object again after the failed read, so it also shows that the failure leaves the
  // configuration usable.
  ASSERT_TRUE(config.UnmarshalJSON(R"({"schema":{"a":)" + allowed + "}}"));
  EXPECT_EQ(config.MarshalJSON().value(), R"({"schema":{"a":)" + allowed + "}}");
}

// Records which method Accept called last. In each method the comma operator stores the name first
// and then yields an empty Result as the return value, which stands for success.
struct Kinds : ProcessorRunCreateRequestConfigVisitor {
  std::string seen;
  Result<void> VisitClassify(const LegacyClassificationConfig&) override { return seen = "classify", Result<void>(); }
  Result<void> VisitExtract(const LegacyExtractionConfig&) override { return seen = "extract", Result<void>(); }
  Result<void> VisitSplitter(const LegacySplitterConfig&) override { return seen = "splitter", Result<void>(); }
};

// Marks a success with "written: ", so that a write which should have failed shows its text in the
// test output instead of reading an error that is not there.
template <class U>
std::string WriteError(const U& u) {
  auto text = u.MarshalJSON();
  return text ? "written: " + *text : text.error().Message();
}

TEST(LegacyConfigUnion, Reading) {
  ProcessorRunCreateRequestConfig extract;
  ASSERT_TRUE(extract.UnmarshalJSON(R"({"fields":[{"id":"f1","name":"total"}],"type":"EXTRACT"})"));
  EXPECT_EQ(extract.GetType(), "EXTRACT");
  ASSERT_NE(extract.GetExtract(), nullptr);
  EXPECT_EQ(extract.GetClassify(), nullptr);
  // The configuration has no field for type, so the discriminant lands among its extra properties.
  // Writing must not emit it from there as well as from the union.
  EXPECT_EQ(*extract.GetExtract()->GetExtraProperties(), (ValueMap{{"type", "EXTRACT"}}));
  // The discriminant is written once, after the configuration's own members.
  EXPECT_EQ(extract.MarshalJSON().value(),
            R"({"fields":[{"id":"f1","name":"total","type":"","description":""}],"type":"EXTRACT"})");

  LegacyProcessorRunConfig splitter;
  ASSERT_TRUE(splitter.UnmarshalJSON(R"({"type":"SPLITTER","splitClassifications":[]})"));
  ASSERT_NE(splitter.GetSplitter(), nullptr);
  EXPECT_EQ(splitter.MarshalJSON().value(), R"({"splitClassifications":[],"type":"SPLITTER"})");

  // A failed reading leaves the kind as read (empty when none was) and no
  // member, not the member of an earlier reading.
  struct Case {
    // The type is what GetType must return after the failure: empty if no usable discriminant was
    // read, otherwise the kind whose member then failed to read.
    std::string input, error, type;
  };
  const Case errors[] = {
      {R"({"fields":[]})", "*korvel.LegacyProcessorVersionConfig did not include discriminant type", ""},
      {R"({"type":null})", "*korvel.LegacyProcessorVersionConfig did not include discriminant type", ""},
      {R"({"type":""})", "*korvel.LegacyProcessorVersionConfig did not include discriminant type", ""},
      {R"({"type":1})", "json: member type: expected a string, got a number", ""},
      {R"(["EXTRACT"])", "json: expected an object, got an array", ""},
      {R"({"type":"CLASSIFY","classifications":{}})", "json: member classifications: expected an array, got an object",
       "CLASSIFY"},
      {R"({"type":"EXTRACT","fields":"none"})", "json: member fields: expected an array, got a string", "EXTRACT"},
  };
  for (const Case& c : errors) {
    SCOPED_TRACE(c.input);
    LegacyProcessorVersionConfig config;
    // Filled with a valid splitter first, so that the checks below can tell a member that was
    // cleared from one that was never set.
    ASSERT_TRUE(config.UnmarshalJSON(R"({"type":"SPLITTER","splitClassifications":[]})"));
    auto read = config.UnmarshalJSON(c.input);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().Message(), c.error);
    EXPECT_EQ(config.GetType(), c.type);
    EXPECT_EQ(config.GetClassify(), nullptr);
    EXPECT_EQ(config.GetExtract(), nullptr);
    EXPECT_EQ(config.GetSplitter(), nullptr);
  }

  // A kind this library does not know reads as no member.
  for (const char* kind : {"extract", "OCR"}) {
    ProcessorCreateRequestConfig unknown;
    ASSERT_TRUE(unknown.UnmarshalJSON(std::string(R"({"type":")") + kind + R"(","fields":[]})"));
    EXPECT_EQ(unknown.GetType(), kind);
    EXPECT_EQ(unknown.GetExtract(), nullptr);
    EXPECT_EQ(WriteError(unknown),
              std::string("type *korvel.ProcessorCreateRequestConfig defines a discriminant set to \"") + kind +
                  "\" but the field is not set");
  }
}

TEST(LegacyConfigUnion, Writing) {
  // Only the member is set; the discriminant SPLITTER in the output is derived from it. Setting a
  // matching Type by hand, as done further down, gives the same kind of text.
  ProcessorUpdateRequestConfig splitter;
  splitter.Splitter = LegacySplitterConfig{};
  EXPECT_EQ(splitter.MarshalJSON().value(), R"({"splitClassifications":null,"type":"SPLITTER"})");

  ProcessorVersionCreateRequestConfig empty_extract;
  empty_extract.Extract = LegacyExtractionConfig{};
  EXPECT_EQ(empty_extract.MarshalJSON().value(), R"({"type":"EXTRACT"})");

  ProcessorVersionCreateRequestConfig named;
  named.Type = "EXTRACT";
  named.Extract = LegacyExtractionConfig{};
  EXPECT_EQ(named.MarshalJSON().value(), R"({"type":"EXTRACT"})");

  // A discriminant that contradicts the member is an error on writing; neither of the two silently
  // wins.
  ProcessorCreateRequestConfig mismatch;
  mismatch.Type = "CLASSIFY";
  mismatch.Extract = LegacyExtractionConfig{};
  EXPECT_EQ(WriteError(mismatch),
            "type *korvel.ProcessorCreateRequestConfig defines a discriminant set to \"CLASSIFY\", but it does not "
            "match the *korvel.ProcessorCreateRequestConfig field; either remove or update the discriminant to match");

  // Nothing stops a caller from filling two members, so the check happens on writing, and the
  // message lists the kinds that were set.
  ProcessorRunCreateRequestConfig two;
  two.Classify = LegacyClassificationConfig{};
  two.Splitter = LegacySplitterConfig{};
  EXPECT_EQ(WriteError(two),
            "type *korvel.ProcessorRunCreateRequestConfig defines values for [CLASSIFY SPLITTER], "
            "but only one value is allowed");
  Kinds kinds;
  // Visiting the same union succeeds: Accept calls the method for the classification and does not
  // report that a splitter is set too.
  ASSERT_TRUE(two.Accept(kinds));
  EXPECT_EQ(kinds.seen, "classify");

  LegacyProcessorRunConfig none;
  EXPECT_EQ(WriteError(none), "type *korvel.LegacyProcessorRunConfig is empty");
  LegacyProcessorRunConfig named_only;
  named_only.Type = "SPLITTER";
  EXPECT_EQ(
      WriteError(named_only),
      R"(type *korvel.LegacyProcessorRunConfig defines a discriminant set to "SPLITTER" but the field is not set)");
  ProcessorRunCreateRequestConfig nothing;
  // With no member set there is nothing to visit, so Accept returns an error of its own.
  EXPECT_EQ(nothing.Accept(kinds).error().Message(),
            "type *korvel.ProcessorRunCreateRequestConfig does not define a non-empty union type");
  // Accept reads neither the discriminant nor the check.
  ProcessorRunCreateRequestConfig odd;
  odd.Type = "CLASSIFY";
  odd.Extract = LegacyExtractionConfig{};
  // The visitor still holds "classify" from the earlier visit, so the check below passes only if
  // the extraction method really ran, despite the Type naming another kind.
  ASSERT_TRUE(odd.Accept(kinds));
  EXPECT_EQ(kinds.seen, "extract");
}

}  // namespace
}  // namespace korvel
