/*
 * Feeds JSON text to the legacy output unions and compares the member chosen, the text written
 * back and the error messages. Text goes through UnmarshalJSON into a union, Accept then hands the
 * chosen member to a visitor that records its name, and MarshalJSON gives the text to compare. Two
 * unions nest: a processor output can hold an extraction output, which in turn holds either a JSON
 * output or a fields array, so one visitor implements both visitor interfaces. The smaller records
 * inside these outputs go through the shared round-trip helper instead. Union results are compared
 * as whole strings, so key order, nulls and omitted keys all count.
 */
#include "sdk/legacy_outputs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::ReadFixture;
using testsupport::RunRoundTrips;
using testsupport::Through;

// Names the member a union holds, down to the innermost one.
struct Members : LegacyProcessorOutputVisitor, LegacyExtractionOutputVisitor {
  // Stays empty until one of the innermost visits runs. The tests make a new Members for each
  // output, so a name left by an earlier case cannot satisfy a later comparison.
  std::string seen;
  // An extraction output is itself a union, so this visit hands the same object on as the inner
  // visitor and leaves seen to the inner call. For a fields array the path is output.Accept, this
  // method, v.Accept, then VisitLegacyFieldsArrayOutput, which stores "fields". The inner result
  // is returned unchanged, so a failure inside reaches the outer caller.
  Result<void> VisitLegacyExtractionOutput(const LegacyExtractionOutput& v) override { return v.Accept(*this); }
  Result<void> VisitLegacyClassifierOutput(const LegacyClassifierOutput&) override {
    // The comma operator assigns first and then yields the success result, which lets a visit
    // record its name and return in one statement.
    return seen = "classifier", Result<void>();
  }
  Result<void> VisitLegacySplitterOutput(const LegacySplitterOutput&) override {
    return seen = "splitter", Result<void>();
  }
  Result<void> VisitLegacyJSONOutput(const LegacyJSONOutput&) override { return seen = "json", Result<void>(); }
  // The fields array has no class of its own: the inner union holds it as a map from field name to
  // result. The map sorts by name, so fields are written in that order and not as they came,
  // "date" before "total" for instance.
  Result<void> VisitLegacyFieldsArrayOutput(const std::map<std::string, LegacyExtractionFieldResult>&) override {
    return seen = "fields", Result<void>();
  }
};

// The choice rests on the keys an object has, and keys of members not chosen are lost on writing:
// {"id":"c1","splits":[]} is read as a splitter output and comes back as {"splits":[]}.
TEST(LegacyOutputs, UnionChoice) {
  struct Case {
    // member is the name Members should record, and written is the exact text MarshalJSON should
    // give. The two texts differ where defaults are filled in, keys dropped or order changed:
    // {"id":"c1","type":"invoice"} comes back with "confidence":0 and "insights":null added.
    std::string_view name, input, member, written;
  };
  // Small differences decide between the two extraction members.
  // {"total":{"id":"f2","type":"number"}} is a fields array, since its one member looks like a
  // field result. In {"value":{"id":"f1","type":"string"},"metadata":null} the null is no field
  // result, so the object is a JSON output. Among mixed objects, {"id":"c","type":"t","value":{}}
  // has two classifier keys against one JSON key and goes to the classifier, while an id alone
  // beside a value leaves the JSON output in front.
  const Case cases[] = {
      {"a JSON output", R"({"value":{"total":10},"metadata":{"total":{"ocrConfidence":0.9}}})", "json",
       R"({"value":{"total":10},"metadata":{"total":{"ocrConfidence":0.9}}})"},
      {"a JSON output with its values alone", R"({"value":{"a":1}})", "json", R"({"value":{"a":1},"metadata":null})"},
      {"a fields-array output", R"({"invoice_number":{"id":"f1","type":"string","value":"INV-1","references":[]}})",
       "fields", R"({"invoice_number":{"id":"f1","type":"string","value":"INV-1","references":[]}})"},
      {"a fields-array output whose results lack references",
       R"({"total":{"id":"f2","type":"number","value":12.5},"date":{"id":"f3","type":"date","value":null,"confidence":0.5}})",
       "fields",
       R"({"date":{"id":"f3","type":"date","value":null,"confidence":0.5,"references":null},"total":{"id":"f2","type":"number","value":12.5,"references":null}})"},
      {"a fields-array output whose result has no value", R"({"total":{"id":"f2","type":"number"}})", "fields",
       R"({"total":{"id":"f2","type":"number","value":null,"references":null}})"},
      // An object each of whose members is a field result is a fields-array
      // output, a field named "value" among them.
      {"a fields-array output with a field named value",
       R"({"value":{"id":"f1","type":"number","value":12.5,"references":[]},"currency":{"id":"f2","type":"string","value":"EUR","references":[]}})",
       "fields",
       R"({"currency":{"id":"f2","type":"string","value":"EUR","references":[]},"value":{"id":"f1","type":"number","value":12.5,"references":[]}})"},
      {"a lone field result named value", R"({"value":{"id":"f1","type":"string","value":"x","references":[]}})",
       "fields", R"({"value":{"id":"f1","type":"string","value":"x","references":[]}})"},
      {"a JSON output whose value holds field-result keys beside null metadata",
       R"({"value":{"id":"f1","type":"string"},"metadata":null})", "json",
       R"({"value":{"id":"f1","type":"string"},"metadata":null})"},
      {"a classifier output",
       R"({"id":"c1","type":"invoice","confidence":0.97,"insights":[{"type":"reasoning","content":"Mentions an invoice."}]})",
       "classifier",
       R"({"id":"c1","type":"invoice","confidence":0.97,"insights":[{"content":"Mentions an invoice.","type":"reasoning"}]})"},
      {"a classifier output without confidence and insights", R"({"id":"c1","type":"invoice"})", "classifier",
       R"({"id":"c1","type":"invoice","confidence":0,"insights":null})"},
      {"a splitter output",
       R"({"splits":[{"type":"invoice","startPage":1,"endPage":2,"id":"s1","fileId":"file_1"}],"isExternal":false})",
       "splitter",
       R"({"splits":[{"type":"invoice","observation":"","identifier":"","startPage":1,"endPage":2,"classificationId":"","id":"s1","fileId":"file_1"}],"isExternal":false})"},
      {"a splitter output with no segments", R"({"splits":[]})", "splitter", R"({"splits":[]})"},
      // Mixed objects: the member named by more keys first, member order
      // among equals.
      {"JSON and splitter keys in full", R"({"value":{},"metadata":{},"splits":[]})", "json",
       R"({"value":{},"metadata":{}})"},
      {"splitter keys in full beat a classifier key", R"({"id":"c1","splits":[]})", "splitter", R"({"splits":[]})"},
      {"classifier keys in full beat a JSON key", R"({"id":"c","type":"t","confidence":1,"insights":[],"value":{}})",
       "classifier", R"({"id":"c","type":"t","confidence":1,"insights":[]})"},
      {"more classifier keys than JSON keys", R"({"id":"c","type":"t","value":{}})", "classifier",
       R"({"id":"c","type":"t","confidence":0,"insights":null})"},
      {"an id beside a JSON value", R"({"id":"c","value":{"a":1}})", "json", R"({"value":{"a":1},"metadata":null})"},
      // An object that tells no member is the first member that reads it:
      // an empty JSON output.
      {"an empty object", "{}", "json", R"({"value":null,"metadata":null})"},
      {"an object of unknown keys", R"({"note":"x"})", "json", R"({"value":null,"metadata":null})"},
      {"an id without a type", R"({"id":"c1","confidence":0.5})", "json", R"({"value":null,"metadata":null})"},
  };
  for (const Case& c : cases) {
    // A failed ASSERT below ends the whole test, not just this turn of the loop, so the trace is
    // what tells which row stopped it.
    SCOPED_TRACE(c.name);
    LegacyProcessorOutput output;
    // The message is obtained by reading the same input a second time. That operand is evaluated
    // only when the assertion has failed, so error() is not asked of a successful first read.
    ASSERT_TRUE(output.UnmarshalJSON(c.input)) << output.UnmarshalJSON(c.input).error().Message();
    Members members;
    ASSERT_TRUE(output.Accept(members));
    EXPECT_EQ(members.seen, c.member);
    // A failed write turns into "?", which no row expects, so the row is reported as a mismatch
    // and the loop goes on to the next one.
    EXPECT_EQ(output.MarshalJSON().value_or("?"), c.written);
  }
}

// Two kinds of message are told apart. Valid JSON that no member can take is quoted back with the
// name of the union, while malformed JSON gives the parser's own message with a position. In
// {"value":tru} the brace is column 1, the quoted key takes columns 2 to 8 and the colon 9, so the
// bad word starts at column 10.
TEST(LegacyOutputs, UnionErrors) {
  struct Case {
    // error is the whole message. Refused input is quoted in it as it was given, so "[1, 2]" keeps
    // its space.
    std::string_view input, error;
  };
  // Most refused objects have a key of the wrong kind: splits is a string, an insight's content a
  // number, references an object instead of a list. The last row blocks each possible reader at
  // once, with a number for metadata, a string for confidence and a string for isExternal;
  // otherwise it could end as an empty value, as {"note":"x"} does in UnionChoice.
  const Case cases[] = {
      {R"("x")", R"("x" cannot be deserialized as a *korvel.LegacyProcessorOutput)"},
      {"[1, 2]", "[1, 2] cannot be deserialized as a *korvel.LegacyProcessorOutput"},
      // The object names the splitter, which cannot read it: no other member
      // takes it as an empty value instead.
      {R"({"splits":"none"})", R"({"splits":"none"} cannot be deserialized as a *korvel.LegacyProcessorOutput)"},
      {R"({"id":"c","type":"t","confidence":1,"insights":[{"content":5}]})",
       R"({"id":"c","type":"t","confidence":1,"insights":[{"content":5}]} cannot be deserialized as a *korvel.LegacyProcessorOutput)"},
      {R"({"a":{"id":"f","type":"t","value":1,"references":{}}})",
       R"({"a":{"id":"f","type":"t","value":1,"references":{}}} cannot be deserialized as a *korvel.LegacyProcessorOutput)"},
      {R"({"value":tru})", "json: syntax error at line 1, column 10: expected true, false or null"},
      // The JSON output it names cannot read it.
      {R"({"value":5})", R"({"value":5} cannot be deserialized as a *korvel.LegacyProcessorOutput)"},
      // It tells no member, and no member reads it.
      {R"({"metadata":1,"confidence":"x","isExternal":"no"})",
       R"({"metadata":1,"confidence":"x","isExternal":"no"} cannot be deserialized as a *korvel.LegacyProcessorOutput)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    LegacyProcessorOutput output;
    // Fills the union first, so that the failed read has something to lose. Starting from an empty
    // union, the check at the end of the loop could not show that the old member survived.
    ASSERT_TRUE(output.UnmarshalJSON(R"({"splits":[]})"));
    auto read = output.UnmarshalJSON(c.input);
    // Has to be an ASSERT, because the next line takes the error out of the result, and there is
    // one only after a failed read.
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().Message(), c.error);
    // A failed reading keeps the union as it was.
    EXPECT_NE(output.GetLegacySplitterOutput(), nullptr);
  }
  // Read directly, the inner union names itself in the message. Reached through the outer one, as
  // with {"value":5} above, the outer type is named instead.
  LegacyExtractionOutput extraction;
  EXPECT_EQ(extraction.UnmarshalJSON("[]").error().Message(),
            "[] cannot be deserialized as a *korvel.LegacyExtractionOutput");

  // A union with no member set can be neither written nor visited. The two messages differ by one
  // character: visiting puts a star before the type name and writing does not.
  LegacyProcessorOutput none;
  EXPECT_EQ(none.MarshalJSON().error().Message(),
            "type korvel.LegacyProcessorOutput does not include a non-empty union type");
  Members members;
  EXPECT_EQ(none.Accept(members).error().Message(),
            "type *korvel.LegacyProcessorOutput does not include a non-empty union type");
  // Here the outer union does have a member, but that member is an empty union. The outer check
  // passes, and the error comes from the inner type, as its name in the message shows.
  LegacyProcessorOutput empty_inner;
  empty_inner.LegacyExtractionOutput = LegacyExtractionOutput{};
  EXPECT_EQ(empty_inner.MarshalJSON().error().Message(),
            "type korvel.LegacyExtractionOutput does not include a non-empty union type");
}

TEST(LegacyOutputs, BuiltInCode) {
  LegacyProcessorOutput splitter;
  // Assigning a member is enough to choose it; there is no separate tag to set. Each member bears
  // the name of its type, so the left side is the member and the right side a new value.
  splitter.LegacySplitterOutput = LegacySplitterOutput{};
  EXPECT_EQ(splitter.MarshalJSON().value(), R"({"splits":null})");
  // An unset isExternal is left out, whereas an unset splits is written as null. The setter works
  // on the object inside the union, so the next write shows the change without assigning the
  // member again.
  splitter.LegacySplitterOutput->SetIsExternal(true);
  EXPECT_EQ(splitter.MarshalJSON().value(), R"({"splits":null,"isExternal":true})");

  // Writing takes the first member that is set.
  LegacyProcessorOutput two;
  // Nothing stops two members from being set together. The splitter output then leaves no trace in
  // the text.
  two.LegacyClassifierOutput = LegacyClassifierOutput{};
  two.LegacySplitterOutput = LegacySplitterOutput{};
  EXPECT_EQ(two.MarshalJSON().value(), R"({"id":"","type":"","confidence":0,"insights":null})");

  LegacyExtractionOutput fields;
  // One field with a default result: its value and references are written as null, and its unset
  // confidence is left out.
  fields.LegacyFieldsArrayOutput = std::map<std::string, LegacyExtractionFieldResult>{{"a", {}}};
  LegacyProcessorOutput nested;
  // Neither union adds a wrapper of its own, so the map's entries become the members of the
  // outermost object.
  nested.LegacyExtractionOutput = fields;
  EXPECT_EQ(nested.MarshalJSON().value(), R"({"a":{"id":"","type":"","value":null,"references":null}})");
}

// Each row gives the record type through Through, the input and the expected text. A closing true
// marks input that must be refused.
TEST(LegacyOutputs, RoundTrip) {
  // Empty values are treated differently by record. Metadata drops empty lists, while a field
  // result keeps "references":[] and writes null when the key is absent. A polygon point writes
  // zero coordinates, and an edit drops a null originalValue although a field result keeps a null
  // value. Nulls nested inside a value stay, and its object keys come back sorted, "a" before "b".
  // An insight without a type is written with "reasoning".
  RunRoundTrips({
      {"metadata with nothing", Through<LegacyJSONOutputMetadataValue>, "{}", "{}"},
      {"a polygon point at the origin", Through<LegacyJSONOutputMetadataValueCitationsItemPolygonItem>,
       R"({"x":0,"y":0})", R"({"x":0,"y":0})"},
      {"a polygon point with nothing", Through<LegacyJSONOutputMetadataValueCitationsItemPolygonItem>, "{}",
       R"({"x":0,"y":0})"},
      {"a citation in field order", Through<LegacyJSONOutputMetadataValueCitationsItem>,
       R"({"pageHeight":792,"pageWidth":612,"polygon":[{"y":2,"x":1}],"referenceText":"Total: 12","page":1})",
       R"({"page":1,"referenceText":"Total: 12","polygon":[{"x":1,"y":2}],"pageWidth":612,"pageHeight":792})"},
      {"metadata with empty lists", Through<LegacyJSONOutputMetadataValue>, R"({"citations":[],"insights":[]})", "{}"},
      {"review score must be whole", Through<LegacyJSONOutputMetadataValue>, R"({"reviewAgentScore":0.5})", "", true},
      {"a segment without a name", Through<LegacySplitterOutputSplitsItem>, R"({"startPage":3,"endPage":4})",
       R"({"type":"","observation":"","identifier":"","startPage":3,"endPage":4,"classificationId":"","id":"","fileId":""})"},
      {"segment pages must be whole", Through<LegacySplitterOutputSplitsItem>, R"({"startPage":1.5})", "", true},
      {"a field result with a nested value", Through<LegacyExtractionFieldResult>,
       R"({"value":{"b":[1,{"c":null}],"a":"x"},"id":"f"})",
       R"({"id":"f","type":"","value":{"a":"x","b":[1,{"c":null}]},"references":null})"},
      {"a field result with a list value", Through<LegacyExtractionFieldResult>, R"({"value":[1,2.5,true]})",
       R"({"id":"","type":"","value":[1,2.5,true],"references":null})"},
      {"a field result with a null value", Through<LegacyExtractionFieldResult>, R"({"value":null,"references":[]})",
       R"({"id":"","type":"","value":null,"references":[]})"},
      {"a field result in field order", Through<LegacyExtractionFieldResult>,
       R"({"enum":[{"value":"a","description":""}],"references":[{"id":"r","fieldName":"f","page":1,"boundingBoxes":[]}],"insights":[{"content":"c"}],"schema":[{"id":"s"}],"confidence":0.5,"type":"enum","id":"f"})",
       R"({"id":"f","type":"enum","value":null,"confidence":0.5,"schema":[{"id":"s","name":"","type":"","description":""}],"insights":[{"content":"c","type":"reasoning"}],"references":[{"id":"r","fieldName":"f","page":1,"boundingBoxes":[]}],"enum":[{"value":"a","description":""}]})"},
      {"an edit without an original value", Through<LegacyExtractionOutputEdits>,
       R"({"originalValue":null,"editedValue":"12.50","notes":"typo"})", R"({"editedValue":"12.50","notes":"typo"})"},
      {"an edit of every kind of value", Through<LegacyExtractionOutputEdits>,
       R"({"fieldType":"number","page":2,"editedValue":{"b":1},"originalValue":false})",
       R"({"originalValue":false,"editedValue":{"b":1},"page":2,"fieldType":"number"})"},
      {"a classifier output that is no object", Through<LegacyClassifierOutput>, "[]", "", true},
  });
}

TEST(LegacyOutputs, FixturesRoundTrip) {
  struct FixtureCase {
    // input and want are fixture names for ReadFixture here, not JSON text as in the tables above.
    std::string_view input, want, member;
  };
  const FixtureCase cases[] = {
      {"legacy_outputs_fields.json", "legacy_outputs_fields.want.json", "fields"},
      {"legacy_outputs_json.json", "legacy_outputs_json.want.json", "json"},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.input);
    LegacyProcessorOutput output;
    // The result is kept, so a failure message comes from this very read and the fixture is not
    // parsed again.
    auto read = output.UnmarshalJSON(ReadFixture(c.input));
    ASSERT_TRUE(read.has_value()) << read.error().Message();
    Members members;
    ASSERT_TRUE(output.Accept(members));
    EXPECT_EQ(members.seen, c.member);
    EXPECT_EQ(output.MarshalJSON().value_or("?"), ReadFixture(c.want));
  }
}

// Members of a union read at the depth the reader allows, nested values too.
TEST(LegacyOutputs, DeepValues) {
  // With the outer object and the one under "value", 4000 lists make 4002 levels, below the limit
  // of 5000 that the error further down names.
  const std::string allowed = std::string(4000, '[') + std::string(4000, ']');
  LegacyProcessorOutput output;
  ASSERT_TRUE(output.UnmarshalJSON(R"({"value":{"a":)" + allowed + R"(},"metadata":{}})"));
  EXPECT_EQ(output.MarshalJSON().value(), R"({"value":{"a":)" + allowed + R"(},"metadata":{}})");
  const std::string deep = std::string(6000, '[') + std::string(6000, ']');
  // The deep value now sits in a fields array, so the limit is tried through the other extraction
  // member: two objects and 6000 lists make 6002 levels. The reader's own depth message must come
  // through, not the general one that no member could take the input.
  auto read = output.UnmarshalJSON(R"({"f":{"id":"f","type":"t","value":)" + deep + R"(,"references":[]}})");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().Message(), "json: nesting depth exceeds 5000");
}

}  // namespace
}  // namespace korvel
