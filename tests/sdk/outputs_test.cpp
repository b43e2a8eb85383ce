/*
 * Checks how extraction, classification and split outputs, with their insights and metadata, are
 * read from JSON and written back. The hard part is the two unions, which have no fixed tag and
 * must pick a member from the keys an object carries and the shape of their values. A table and a
 * set of fixture files compare text in and text out, and the tests after them ask the unions which
 * member they hold, directly and through a visitor. A wrong choice matters because another member
 * may read the same object without an error and lose its content.
 */
#include "sdk/outputs.hpp"
#include "sdk/provided_outputs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::ReadFixture;
using testsupport::RunRoundTrips;
using testsupport::Through;

// Members of a type are written in its own order, while free-form maps come out sorted by key:
// {"b":[1,2.5],"a":false} returns with "a" first, and "a.b" precedes "line_items[0].description".
// Null and empty stay apart, so absent splits give null and [] gives []. For provided extract
// output and edits, a null value is dropped entirely, while {} or 0 is kept. Integer members judge
// the number as spelled: 2.0, 1.0 and 1e1 are refused although each is a whole number. A
// citation's page number does take 1.5.
TEST(Outputs, RoundTrip) {
  // For provided outputs, id and type together mean classify, even beside a value. A type alone
  // does not, so {"splits":[...],"type":"split"} remains a split. Otherwise value is preferred to
  // splits, whatever their order in the text. Once a key has named a kind that cannot read the
  // object, as with {"splits":{}}, the result is an error and no other kind is tried. For extract
  // outputs, {"value":{"id":"f1","type":"string"}} beside "metadata":null is the current form,
  // because null is no field result and so not each member is one.
  RunRoundTrips({
      // Insights of every kind are read and written back as they came.
      {"reasoning insight", Through<Insight>, R"({"type":"reasoning","content":"c"})",
       R"({"content":"c","type":"reasoning"})"},
      {"issue insight", Through<Insight>, R"({"type":"issue","content":"c"})", R"({"content":"c","type":"issue"})"},
      {"review summary insight", Through<Insight>, R"({"content":"","type":"review_summary","score":3})",
       R"({"content":"","type":"review_summary"})"},
      {"insight without a type is a reasoning note", Through<Insight>, R"({"content":"c"})",
       R"({"content":"c","type":"reasoning"})"},
      {"insight with a null type", Through<Insight>, R"({"content":"c","type":null})",
       R"({"content":"c","type":"reasoning"})"},
      {"classify output with a review insight", Through<ClassifyOutput>,
       R"({"id":"inv","type":"invoice","confidence":0.75,"insights":[{"type":"issue","content":"Blurred."}]})",
       R"({"id":"inv","type":"invoice","confidence":0.75,"insights":[{"content":"Blurred.","type":"issue"}]})"},
      {"classify output with nothing", Through<ClassifyOutput>, R"({})",
       R"({"id":"","type":"","confidence":0,"insights":null})"},
      {"classify output with no insights", Through<ClassifyOutput>, R"({"confidence":1,"insights":[]})",
       R"({"id":"","type":"","confidence":1,"insights":[]})"},

      {"split output from an empty object", Through<SplitOutput>, R"({})", R"({"splits":null})"},
      {"split output with no segments", Through<SplitOutput>, R"({"splits":[],"isExternal":false})",
       R"({"splits":[],"isExternal":false})"},
      {"one-page segment without a file", Through<SplitOutputSplitsItem>,
       R"({"fileId":"","id":"seg_1","classificationId":"inv","startPage":3,"endPage":3,"type":"invoice","region":"x"})",
       R"({"type":"invoice","observation":"","identifier":"","startPage":3,"endPage":3,"classificationId":"inv","id":"seg_1","fileId":""})"},
      {"segment with a name", Through<SplitOutputSplitsItem>, R"({"name":""})",
       R"({"type":"","observation":"","identifier":"","startPage":0,"endPage":0,"name":"","classificationId":"","id":"","fileId":""})"},

      {"edits drop null values", Through<ExtractOutputEdits>, R"({"originalValue":null,"editedValue":"x"})",
       R"({"editedValue":"x"})"},
      {"edits keep every kind of value", Through<ExtractOutputEdits>,
       R"({"fieldType":"number","page":2,"notes":"","editedValue":{"b":[1,2.5],"a":false},"originalValue":0})",
       R"({"originalValue":0,"editedValue":{"a":false,"b":[1,2.5]},"notes":"","page":2,"fieldType":"number"})"},

      {"metadata keys are taken verbatim", Through<ExtractOutputJSON>,
       R"({"value":{},"metadata":{"line_items[0].description":{},"a.b":{"reviewAgentScore":1}}})",
       R"({"value":{},"metadata":{"a.b":{"reviewAgentScore":1},"line_items[0].description":{}}})"},
      {"current output with nothing", Through<ExtractOutputJSON>, R"({})", R"({"value":null,"metadata":null})"},
      {"citation page numbers take fractions", Through<Citation>, R"({"page":{"number":1.5}})",
       R"({"page":{"number":1.5}})"},
      {"field result with nothing", Through<ExtractionFieldResult>, R"({})",
       R"({"id":"","type":"","value":null,"references":null})"},
      {"field result reference page takes integers", Through<ExtractionFieldResultReference>,
       R"({"page":2,"boundingBoxes":[]})", R"({"id":"","fieldName":"","page":2,"boundingBoxes":[]})"},

      {"provided extract output with an empty value", Through<ProvidedExtractOutput>, R"({"value":{}})",
       R"({"value":{}})"},
      {"provided extract output without value", Through<ProvidedExtractOutput>, R"({})", R"({})"},
      {"provided extract output with a null value", Through<ProvidedExtractOutput>, R"({"value":null})", R"({})"},
      {"provided split output with nothing", Through<ProvidedSplitOutput>, R"({})", R"({"splits":null})"},

      {"review score with a fraction", Through<ExtractOutputMetadataValue>, R"({"reviewAgentScore":2.0})", "", true},
      {"start page with a fraction", Through<SplitOutputSplitsItem>, R"({"startPage":1.0})", "", true},
      {"end page with an exponent", Through<ProvidedSplitOutputSplitsItem>, R"({"endPage":1e1})", "", true},
      {"one bad segment fails the whole output", Through<SplitOutput>,
       R"({"splits":[{"startPage":1},{"endPage":"2"}]})", "", true},
      {"an insight that is no object fails its output", Through<ClassifyOutput>, R"({"insights":["reasoning"]})", "",
       true},

      // The extract output union keeps both forms whole.
      {"extract output: current form", Through<ExtractOutput>,
       R"({"value":{"total":10},"metadata":{"total":{"ocrConfidence":1}}})",
       R"({"value":{"total":10},"metadata":{"total":{"ocrConfidence":1}}})"},
      {"extract output: current form with value alone", Through<ExtractOutput>, R"({"value":{"a":1}})",
       R"({"value":{"a":1},"metadata":null})"},
      {"extract output: legacy field results", Through<ExtractOutput>,
       std::string_view(R"({"invoice_number":{"id":"f1","type":"string","value":"INV-1","references":[]}})"),
       std::string_view(R"({"invoice_number":{"id":"f1","type":"string","value":"INV-1","references":[]}})")},
      // An object each of whose members is a field result is the older form,
      // a field named "value" among them; the current form keeps its own key
      // when a member beside it is no field result.
      {"extract output: legacy field results, one named value", Through<ExtractOutput>,
       R"({"value":{"id":"f1","type":"number","value":12.5,"references":[]},"currency":{"id":"f2","type":"string","value":"EUR","references":[]}})",
       R"({"currency":{"id":"f2","type":"string","value":"EUR","references":[]},"value":{"id":"f1","type":"number","value":12.5,"references":[]}})"},
      {"extract output: a lone legacy field result named value", Through<ExtractOutput>,
       R"({"value":{"id":"f1","type":"string","value":"x","references":[]}})",
       R"({"value":{"id":"f1","type":"string","value":"x","references":[]}})"},
      {"extract output: a value holding field-result keys beside null metadata is the current form",
       Through<ExtractOutput>, R"({"value":{"id":"f1","type":"string"},"metadata":null})",
       R"({"value":{"id":"f1","type":"string"},"metadata":null})"},
      {"extract output: values and metadata of fields named id and type are the current form", Through<ExtractOutput>,
       R"({"value":{"id":"INV-1","type":"invoice"},"metadata":{"id":{"ocrConfidence":1},"type":{"ocrConfidence":1}}})",
       R"({"value":{"id":"INV-1","type":"invoice"},"metadata":{"id":{"ocrConfidence":1},"type":{"ocrConfidence":1}}})"},
      {"extract output: a legacy field result without its value", Through<ExtractOutput>,
       R"({"total":{"id":"f2","type":"number"}})",
       R"({"total":{"id":"f2","type":"number","value":null,"references":null}})"},
      // A current form that does not read is reported, not taken for legacy
      // field results that are empty.
      {"extract output: a malformed current form", Through<ExtractOutput>,
       R"({"value":{"invoice_number":"INV-7","total":42.5},"metadata":{"invoice_number":{"ocrConfidence":0.98,"reviewAgentScore":4.0}}})",
       R"({"value":{"invoice_number":"INV-7","total":42.5},"metadata":{"invoice_number":{"ocrConfidence":0.98,"reviewAgentScore":4.0}}} cannot be deserialized as a *korvel.ExtractOutput)",
       true},
      // An object that tells neither form is the first form that reads it,
      // so the run that carries it is not lost.
      {"extract output: results that do not all tell the legacy form", Through<ExtractOutput>,
       R"({"total":{"value":1},"date":{"id":"f3","type":"date","value":null,"references":[]}})",
       R"({"value":null,"metadata":null})"},
      {"extract output: an empty object is an empty current form", Through<ExtractOutput>, R"({})",
       R"({"value":null,"metadata":null})"},
      {"extract output: an object that no form reads", Through<ExtractOutput>, R"({"metadata":[]})",
       R"({"metadata":[]} cannot be deserialized as a *korvel.ExtractOutput)", true},
      {"extract output: neither form reads a list", Through<ExtractOutput>, R"([])",
       "[] cannot be deserialized as a *korvel.ExtractOutput", true},

      // Provided outputs: each kind by the keys it carries.
      {"provided: extract", Through<ProvidedProcessorOutput>, R"({"value":{"total":10}})", R"({"value":{"total":10}})"},
      {"provided: classify", Through<ProvidedProcessorOutput>, R"({"type":"invoice","id":"inv"})",
       R"({"id":"inv","type":"invoice"})"},
      {"provided: an id alone is no classification", Through<ProvidedProcessorOutput>, R"({"id":"inv"})",
       R"({"id":"inv"} cannot be deserialized as a *korvel.ProvidedProcessorOutput)", true},
      {"provided: split with a type keeps its splits", Through<ProvidedProcessorOutput>,
       R"({"splits":[{"classificationId":"inv","type":"invoice","startPage":1,"endPage":2}],"type":"split"})",
       R"({"splits":[{"classificationId":"inv","type":"invoice","startPage":1,"endPage":2}]})"},
      {"provided: classify keys beside a value", Through<ProvidedProcessorOutput>,
       R"({"value":{},"type":"invoice","id":"inv"})", R"({"id":"inv","type":"invoice"})"},
      {"provided: value and splits in member order", Through<ProvidedProcessorOutput>,
       R"({"splits":[],"value":{"a":1}})", R"({"value":{"a":1}})"},
      {"provided: a named kind that cannot read it", Through<ProvidedProcessorOutput>, R"({"splits":{}})",
       R"({"splits":{}} cannot be deserialized as a *korvel.ProvidedProcessorOutput)", true},
      {"provided: split", Through<ProvidedProcessorOutput>,
       R"({"splits":[{"classificationId":"inv","type":"invoice","startPage":1,"endPage":2}]})",
       R"({"splits":[{"classificationId":"inv","type":"invoice","startPage":1,"endPage":2}]})"},
      {"provided: split with no segments", Through<ProvidedProcessorOutput>, R"({"splits":[]})", R"({"splits":[]})"},
      {"provided: an empty object is no kind", Through<ProvidedProcessorOutput>, R"({})",
       "{} cannot be deserialized as a *korvel.ProvidedProcessorOutput", true},
      {"provided: no kind reads a string", Through<ProvidedProcessorOutput>, R"("x")",
       R"("x" cannot be deserialized as a *korvel.ProvidedProcessorOutput)", true},
  });
}

// Runs larger documents through the same comparison. The extraction fixture is read twice, once as
// the current form itself and once through the union, and both must give the same text, so going
// through the union may neither lose nor add anything.
TEST(Outputs, FixturesRoundTrip) {
  struct FixtureCase {
    std::string_view input;
    std::string_view want;
    // Each instance of Through has this one signature whatever type it reads, which lets cases for
    // different types share an array.
    Result<std::string> (*through)(std::string_view);
  };
  const FixtureCase cases[] = {
      {"outputs_extract.json", "outputs_extract.want.json", Through<ExtractOutputJSON>},
      {"outputs_extract.json", "outputs_extract.want.json", Through<ExtractOutput>},
      {"outputs_legacy.json", "outputs_legacy.want.json", Through<ExtractOutput>},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.input);
    auto got = c.through(ReadFixture(c.input));
    // Ends the test at the first document that cannot be read, since the comparison below needs a
    // value.
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(*got, ReadFixture(c.want));
  }
}

// Matching text does not prove which member a union holds, so this test asks for it, first with
// the pointer getters and then with a visitor.
TEST(Outputs, UnionMemberChoice) {
  ExtractOutput output;
  ASSERT_TRUE(output.UnmarshalJSON(ReadFixture("outputs_legacy.json")));
  // The getters of the two forms are checked as a pair: the form not chosen must be null, not
  // merely empty.
  EXPECT_EQ(output.GetExtractOutputJSON(), nullptr);
  ASSERT_NE(output.GetExtractOutputLegacy(), nullptr);
  // Follows one field result down to its first enum option, to show that nested parts of the older
  // form are read too. The fixture must keep a field named "unit" with "kg" as its first option.
  EXPECT_EQ(output.GetExtractOutputLegacy()->at("unit").GetEnum().at(0).GetValue(), "kg");

  // Notes which callback ran and a detail of the object it was given. Should Accept call none of
  // them, seen stays empty and matches no expected text.
  struct Visitor : ProvidedProcessorOutputVisitor {
    std::string seen;
    // The kind alone is noted, because the input used for it has an empty value. Returning {}
    // reports success, which Accept is expected to pass on.
    Result<void> VisitProvidedExtractOutput(const ProvidedExtractOutput&) override {
      seen = "extract";
      return {};
    }
    // Adding the ID shows that the callback received the object that was read and not a default
    // one.
    Result<void> VisitProvidedClassifyOutput(const ProvidedClassifyOutput& v) override {
      seen = "classify " + v.GetID();
      return {};
    }
    // Counts the segments through the optional list, so splits must be present in the input: two
    // segments give "split 2".
    Result<void> VisitProvidedSplitOutput(const ProvidedSplitOutput& v) override {
      seen = "split " + std::to_string(v.GetSplits()->size());
      return {};
    }
  };
  // One input for each callback, with the text the visitor should have noted.
  const std::pair<std::string_view, std::string_view> provided[] = {
      {R"({"value":{}})", "extract"},
      {R"({"id":"inv","type":"invoice"})", "classify inv"},
      {R"({"splits":[{"startPage":1,"endPage":1},{"startPage":2,"endPage":3}]})", "split 2"},
  };
  for (const auto& [json, want] : provided) {
    SCOPED_TRACE(json);
    ProvidedProcessorOutput value;
    ASSERT_TRUE(value.UnmarshalJSON(json));
    // A new visitor for each input keeps the text of one case from satisfying the next.
    Visitor visitor;
    // Fails if the union holds no member to visit or if the callback returns an error.
    ASSERT_TRUE(value.Accept(visitor));
    EXPECT_EQ(visitor.seen, want);
  }
}

// The table compares only the written text of insights. This test looks at the kind and the
// unknown keys after reading, and at the kind an insight has when nothing was read.
TEST(Outputs, InsightType) {
  Insight read;
  ASSERT_TRUE(read.UnmarshalJSON(R"({"type":"review_summary","content":"ok","at":1})"));
  // The kind is reported as the text that came in, not replaced by the default that applies to a
  // missing or null type.
  EXPECT_EQ(read.Type(), "review_summary");
  ASSERT_NE(read.GetExtraProperties(), nullptr);
  // Only "at" counts as extra. A size of 2 or 3 would mean that type or content was also stored as
  // unknown.
  EXPECT_EQ(read.GetExtraProperties()->size(), 1u);

  // An insight built in code is a reasoning note.
  Insight built;
  // Only the content is set, so the type in the expected text has to come from the insight itself.
  built.SetContent("Matched the header.");
  EXPECT_EQ(built.MarshalJSON().value_or("?"), R"({"content":"Matched the header.","type":"reasoning"})");

  ExtractOutputMetadataValue metadata;
  // Filling the list directly is enough for it to be written. The other members of the metadata
  // are unset and stay out of the text, while the untouched insight inside still writes its empty
  // content and its default type.
  metadata.Insights.push_back(Insight{});
  EXPECT_EQ(metadata.MarshalJSON().value_or("?"), R"({"insights":[{"content":"","type":"reasoning"}]})");
}

}  // namespace
}  // namespace korvel
