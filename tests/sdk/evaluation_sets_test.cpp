/*
 * Covers the JSON form of evaluation sets, their items and the requests that create or update
 * them. Round-trip tables read a text, write it again and compare the exact result or error. Two
 * unions get tests of their own: the set's entity, chosen by its object key, and the provided
 * output of an item, chosen by which keys are present. Shared text constants are spliced into
 * larger bodies, so one sample serves both the bare record and the records that contain it.
 */
#include "sdk/evaluation_sets.hpp"
#include "sdk/provided_outputs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::CheckWrites;
using testsupport::RunRoundTrips;
using testsupport::Through;

// Reads and rewrites the entity union on its own, outside a set.
constexpr auto ThroughEntity = Through<EvaluationSetEntity>;

// A processor summary of the kind, as the service writes one.
constexpr std::string_view kExtractor =
    R"({"object":"extractor","id":"ex_1","name":"Invoices","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00Z"})";
// The same record as written back: object moves from first to last place. A change to one of the
// two texts needs the same change in the other.
constexpr std::string_view kExtractorWritten =
    R"({"id":"ex_1","name":"Invoices","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00Z","object":"extractor"})";

TEST(EvaluationSetEntity, RoundTrip) {
  // Members a known kind does not declare, such as color, are lost on writing, while an unknown
  // kind is kept as it came. A discriminant that is missing, empty or null gives one and the same
  // error. A wrong type for the discriminant or for a member fails too, as does an array in place
  // of the object.
  RunRoundTrips({
      // The member's constant and the discriminant are one key: written once.
      {"extractor", ThroughEntity, kExtractor, kExtractorWritten},
      {"classifier", ThroughEntity, R"({"id":"cl_1","object":"classifier","name":"Mail"})",
       R"({"id":"cl_1","name":"Mail","createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"classifier"})"},
      {"splitter with a member it does not declare", ThroughEntity,
       R"({"object":"splitter","id":"spl_1","name":"Packets","color":"red"})",
       R"({"id":"spl_1","name":"Packets","createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"splitter"})"},
      // A kind this library does not know is kept whole.
      {"kind of a newer service", ThroughEntity, R"({"object":"workflow","id":"workflow_1","name":"w"})",
       R"({"object":"workflow","id":"workflow_1","name":"w"})"},

      {"no discriminant", ThroughEntity, R"({"id":"ex_1","name":"Invoices"})",
       "*korvel.EvaluationSetEntity did not include discriminant object", true},
      {"empty discriminant", ThroughEntity, R"({"object":"","id":"ex_1"})",
       "*korvel.EvaluationSetEntity did not include discriminant object", true},
      {"null discriminant", ThroughEntity, R"({"object":null,"id":"ex_1"})",
       "*korvel.EvaluationSetEntity did not include discriminant object", true},
      {"discriminant that is no text", ThroughEntity, R"({"object":1})", "", true},
      {"member that does not read", ThroughEntity, R"({"object":"extractor","name":7})", "", true},
      {"no object at all", ThroughEntity, R"(["extractor"])", "", true},
  });
}

// After a read, exactly the member named by the discriminant is reachable, through its getter and
// through the visitor.
TEST(EvaluationSetEntity, MembersAndVisitor) {
  EvaluationSetEntity entity;
  ASSERT_TRUE(entity.UnmarshalJSON(R"({"object":"classifier","id":"cl_1","name":"Mail"})"));
  EXPECT_EQ(entity.GetObject(), "classifier");
  ASSERT_NE(entity.GetClassifier(), nullptr);
  EXPECT_EQ(entity.GetClassifier()->GetName(), "Mail");
  // The summary reports its own object constant, apart from the discriminant kept by the union.
  EXPECT_EQ(entity.GetClassifier()->Object(), "classifier");
  // Getters of the members not chosen give null, so a caller can test them without looking at the
  // discriminant first.
  EXPECT_EQ(entity.GetExtractor(), nullptr);
  EXPECT_EQ(entity.GetSplitter(), nullptr);

  // Notes the method called and the ID it was handed, which tells apart visits that would
  // otherwise both succeed.
  struct Seen : EvaluationSetEntityVisitor {
    std::string seen;
    Result<void> VisitExtractor(const ExtractorSummary& e) override {
      // The assignment runs before the comma, and the empty Result after it is what the method
      // returns.
      return seen = "extractor " + e.ID, Result<void>();
    }
    Result<void> VisitClassifier(const ClassifierSummary& c) override {
      return seen = "classifier " + c.ID, Result<void>();
    }
    Result<void> VisitSplitter(const SplitterSummary& s) override { return seen = "splitter " + s.ID, Result<void>(); }
  } visitor;
  ASSERT_TRUE(entity.Accept(visitor));
  EXPECT_EQ(visitor.seen, "classifier cl_1");

  // A kind without a member is no member to visit.
  ASSERT_TRUE(entity.UnmarshalJSON(R"({"object":"workflow"})"));
  // The same entity was read a second time. The classifier of the first read must be gone, or the
  // visitor would be given "cl_1" under the kind "workflow".
  EXPECT_EQ(entity.GetClassifier(), nullptr);
  auto accepted = entity.Accept(visitor);
  // An unknown kind reads without error but cannot be visited, so code that uses Accept must be
  // ready for a failure even after a successful read.
  ASSERT_FALSE(accepted.has_value());
  EXPECT_EQ(accepted.error().Message(), "type *korvel.EvaluationSetEntity does not define a non-empty union type");
}

TEST(EvaluationSetEntity, ValidateUnionsBuiltInCode) {
  // The summaries carry just an ID; name and times are written in their empty forms.
  ExtractorSummary extractor;
  extractor.ID = "ex_1";
  ClassifierSummary classifier;
  classifier.ID = "cl_1";
  // Sets the fields directly and so skips the checks made on reading. This is how a union with two
  // members, or with a discriminant that contradicts its member, comes about.
  auto make = [&](std::string object, bool with_extractor, bool with_classifier) {
    EvaluationSetEntity entity;
    entity.Object = std::move(object);
    if (with_extractor) entity.Extractor = extractor;
    if (with_classifier) entity.Classifier = classifier;
    return entity;
  };
  // The checks run when the union is written. Two members are reported in member order, extractor
  // before classifier. The discriminant is compared with letter case, so "Classifier" does not
  // match the classifier member. It may be left empty beside a single member: the writer then
  // fills in "extractor" itself, and setting the right one explicitly does not write the key
  // twice.
  CheckWrites({
      {"nothing set", make("", false, false).MarshalJSON(), "type *korvel.EvaluationSetEntity is empty", true},
      {"discriminant alone", make("extractor", false, false).MarshalJSON(),
       R"(type *korvel.EvaluationSetEntity defines a discriminant set to "extractor" but the field is not set)", true},
      {"two members, in member order", make("", true, true).MarshalJSON(),
       "type *korvel.EvaluationSetEntity defines values for [extractor classifier], but only one value is allowed",
       true},
      {"discriminant of another member", make("splitter", true, false).MarshalJSON(),
       R"(type *korvel.EvaluationSetEntity defines a discriminant set to "splitter", but it does not match the *korvel.EvaluationSetEntity field; either remove or update the discriminant to match)",
       true},
      {"discriminant in other letter case", make("Classifier", false, true).MarshalJSON(),
       R"(type *korvel.EvaluationSetEntity defines a discriminant set to "Classifier", but it does not match the *korvel.EvaluationSetEntity field; either remove or update the discriminant to match)",
       true},
      {"member alone writes its object once", make("", true, false).MarshalJSON(),
       R"({"id":"ex_1","name":"","createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"extractor"})",
       false},
      {"member with its own discriminant", make("classifier", false, true).MarshalJSON(),
       R"({"id":"cl_1","name":"","createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"classifier"})",
       false},
  });

  // Inside a set the union's error is the set's.
  EvaluationSet set;
  // The entity is invalid but the set around it is not, so the failure has to come up from the
  // nested writer.
  set.Entity = make("", true, true);
  auto written = set.MarshalJSON();
  ASSERT_FALSE(written.has_value());
  // The message arrives without any prefix naming the set or the field.
  EXPECT_EQ(
      written.error().Message(),
      "type *korvel.EvaluationSetEntity defines values for [extractor classifier], but only one value is allowed");
}

TEST(EvaluationSets, RoundTrip) {
  // A set without an entity writes null, whereas a list page without a next token leaves
  // nextPageToken out and keeps its empty data as []. A description of "" survives in a create
  // request because it was given; when missing it is omitted, while name and entityId are sent as
  // "". Keys a type does not declare, such as x in a set or id in a create request, are not
  // written back. Errors of the nested entity reach the caller of the set unchanged.
  RunRoundTrips({
      {"set", Through<EvaluationSet>,
       std::string(R"({"object":"evaluation_set","id":"evs_1","name":"Q1","description":"first quarter","entity":)") +
           std::string(kExtractor) + R"(,"createdAt":"2026-02-03T09:00:00Z","updatedAt":"2026-02-03T10:00:00Z"})",
       std::string(R"({"id":"evs_1","name":"Q1","description":"first quarter","entity":)") +
           std::string(kExtractorWritten) +
           R"(,"createdAt":"2026-02-03T09:00:00Z","updatedAt":"2026-02-03T10:00:00Z","object":"evaluation_set"})"},
      {"an entity of null is absent and written as null", Through<EvaluationSet>,
       R"({"object":"evaluation_set","id":"evs_1","entity":null})",
       R"({"id":"evs_1","name":"","description":"","entity":null,"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"evaluation_set"})"},
      {"list page", Through<EvaluationSetsListResponse>,
       R"({"object":"list","data":[{"object":"evaluation_set","id":"evs_1"}],"nextPageToken":"n2"})",
       R"({"data":[{"id":"evs_1","name":"","description":"","entity":null,"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"evaluation_set"}],"nextPageToken":"n2","object":"list"})"},
      {"last page", Through<EvaluationSetsListResponse>, R"({"object":"list","data":[]})",
       R"({"data":[],"object":"list"})"},

      {"set of another object", Through<EvaluationSet>, R"({"object":"evaluation_set_item"})",
       "unexpected value for literal on type *korvel.EvaluationSet; expected evaluation_set got evaluation_set_item",
       true},
      {"entity without its discriminant", Through<EvaluationSet>,
       R"({"object":"evaluation_set","entity":{"id":"ex_1"}})",
       "*korvel.EvaluationSetEntity did not include discriminant object", true},
      {"members the set does not declare are not written back", Through<EvaluationSet>,
       R"({"object":"evaluation_set","entity":{"object":"extractor","id":"ex_1"},"x":1})",
       R"({"id":"","name":"","description":"","entity":{"id":"ex_1","name":"","createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"extractor"},"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"evaluation_set"})"},
      {"page of another object", Through<EvaluationSetsListResponse>, R"({"data":[]})",
       "unexpected value for literal on type *korvel.EvaluationSetsListResponse; expected list got ", true},

      {"create without a description sends name and entity, also empty", Through<EvaluationSetsCreateRequest>,
       R"({"id":"evs_1"})", R"({"name":"","entityId":""})"},
      {"create with every member", Through<EvaluationSetsCreateRequest>,
       R"({"entityId":"ex_1","description":"","name":"Q1"})", R"({"name":"Q1","description":"","entityId":"ex_1"})"},
  });
}

// Each shape of a provided output, as the evaluation commands read it from a
// user's file.
constexpr std::string_view kExtractOutput = R"({"value":{"lines":[{"sku":"a"}],"paid":null,"total":12.5}})";
// A classification has both id and type at the top level.
constexpr std::string_view kClassifyOutput = R"({"id":"invoice","type":"Invoice"})";
// Two splits, pages 1 to 2 and 3 to 3, so the order of the list is checked as well as its members.
constexpr std::string_view kSplitOutput =
    R"({"splits":[{"classificationId":"inv","type":"Invoice","startPage":1,"endPage":2},{"classificationId":"rcp","type":"Receipt","startPage":3,"endPage":3}]})";

// Takes items, item rows, pages and request bodies through reading and writing with the three
// output samples above, which must come back character for character.
TEST(EvaluationSetItems, RoundTrip) {
  const std::string file =
      R"({"object":"file","id":"file_1","name":"a.pdf","metadata":{"pageCount":2},"createdAt":"2026-02-03T09:00:00Z","updatedAt":"2026-02-03T09:00:00Z"})";
  // Differs from the input file in the place of object alone, which the writer puts last.
  const std::string file_written =
      R"({"id":"file_1","name":"a.pdf","metadata":{"pageCount":2},"createdAt":"2026-02-03T09:00:00Z","updatedAt":"2026-02-03T09:00:00Z","object":"file"})";
  // Stops right after the expectedOutput key; a row appends one output sample and the closing
  // brace to complete the item.
  const std::string item_start = R"({"object":"evaluation_set_item","id":"evsi_1","evaluationSetId":"evs_1","file":)" +
                                 file + R"(,"expectedOutput":)";
  // The written item is put together from three pieces: this start, the output sample and
  // written_end. With the classification it ends in
  // "expectedOutput":{"id":"invoice","type":"Invoice"},"object":"evaluation_set_item"}.
  const std::string written_start =
      R"({"id":"evsi_1","evaluationSetId":"evs_1","file":)" + file_written + R"(,"expectedOutput":)";
  const std::string written_end = R"(,"object":"evaluation_set_item"})";
  // The samples are string views and are turned into strings before they are joined with +. A full
  // item without file and output writes both as null, while an item row has no evaluationSetId or
  // expectedOutput at all. In the bulk request, unset items are sent as null but an empty list
  // stays []; the undeclared note is dropped, and fileId moves ahead of expectedOutput. An output
  // that is a bare string matches no shape, and the error quotes it.
  RunRoundTrips({
      {"item with an extraction value", Through<EvaluationSetItem>, item_start + std::string(kExtractOutput) + "}",
       written_start + std::string(kExtractOutput) + written_end},
      {"item with a classification", Through<EvaluationSetItem>, item_start + std::string(kClassifyOutput) + "}",
       written_start + std::string(kClassifyOutput) + written_end},
      {"item with splits", Through<EvaluationSetItem>, item_start + std::string(kSplitOutput) + "}",
       written_start + std::string(kSplitOutput) + written_end},
      {"item without file and output", Through<EvaluationSetItem>, R"({"object":"evaluation_set_item"})",
       R"({"id":"","evaluationSetId":"","file":null,"expectedOutput":null,"object":"evaluation_set_item"})"},
      {"item row", Through<EvaluationSetItemSummary>,
       R"({"object":"evaluation_set_item","id":"evsi_1","file":)" + file + "}",
       R"({"id":"evsi_1","file":)" + file_written + R"(,"object":"evaluation_set_item"})"},
      {"item page", Through<EvaluationSetItemsListResponse>,
       R"({"object":"list","data":[{"object":"evaluation_set_item","id":"evsi_1"}]})",
       R"({"data":[{"id":"evsi_1","file":null,"object":"evaluation_set_item"}],"object":"list"})"},
      {"bulk answer", Through<EvaluationSetItemsCreateResponse>,
       R"({"evaluationSetItems":[{"object":"evaluation_set_item","id":"evsi_1"}]})",
       R"({"evaluationSetItems":[{"id":"evsi_1","evaluationSetId":"","file":null,"expectedOutput":null,"object":"evaluation_set_item"}]})"},
      {"deletion answer", Through<EvaluationSetItemsDeleteResponse>, R"({"id":"evsi_1"})", R"({"id":"evsi_1"})"},

      {"item of another object", Through<EvaluationSetItem>, R"({"object":"evaluation_set"})",
       "unexpected value for literal on type *korvel.EvaluationSetItem; expected evaluation_set_item got "
       "evaluation_set",
       true},
      {"row without object", Through<EvaluationSetItemSummary>, R"({"id":"evsi_1"})",
       "unexpected value for literal on type *korvel.EvaluationSetItemSummary; expected evaluation_set_item got ",
       true},
      {"page of another object", Through<EvaluationSetItemsListResponse>, R"({"object":"evaluation_set_item"})",
       "unexpected value for literal on type *korvel.EvaluationSetItemsListResponse; expected list got "
       "evaluation_set_item",
       true},
      {"an expected output of no shape", Through<EvaluationSetItem>,
       R"({"object":"evaluation_set_item","expectedOutput":"Invoice"})",
       R"("Invoice" cannot be deserialized as a *korvel.ProvidedProcessorOutput)", true},

      // Bulk and update bodies: each output shape reaches the service whole.
      {"bulk create with each output shape", Through<EvaluationSetItemsCreateRequest>,
       R"({"items":[{"fileId":"file_1","expectedOutput":)" + std::string(kExtractOutput) +
           R"(},{"fileId":"file_2","expectedOutput":)" + std::string(kClassifyOutput) + R"(},{"expectedOutput":)" +
           std::string(kSplitOutput) + R"(,"fileId":"file_3","note":"x"}]})",
       R"({"items":[{"fileId":"file_1","expectedOutput":)" + std::string(kExtractOutput) +
           R"(},{"fileId":"file_2","expectedOutput":)" + std::string(kClassifyOutput) +
           R"(},{"fileId":"file_3","expectedOutput":)" + std::string(kSplitOutput) + "}]}"},
      {"bulk create with an empty value", Through<EvaluationSetItemsCreateRequest>,
       R"({"items":[{"fileId":"file_1","expectedOutput":{"value":{}}}]})",
       R"({"items":[{"fileId":"file_1","expectedOutput":{"value":{}}}]})"},
      {"bulk create whose items are unset sends null", Through<EvaluationSetItemsCreateRequest>, "{}",
       R"({"items":null})"},
      {"bulk create with no items", Through<EvaluationSetItemsCreateRequest>, R"({"items":[]})", R"({"items":[]})"},
      {"update with a classification", Through<EvaluationSetItemsUpdateRequest>,
       R"({"expectedOutput":)" + std::string(kClassifyOutput) + "}",
       R"({"expectedOutput":)" + std::string(kClassifyOutput) + "}"},
      {"update without an output sends null", Through<EvaluationSetItemsUpdateRequest>, "{}",
       R"({"expectedOutput":null})"},
  });
}

// The member of a provided output is chosen by its keys, so each shape keeps
// what it holds.
TEST(EvaluationSetItems, ExpectedOutputMemberByKeys) {
  // One output sample and the label of the member it must land in.
  struct Case {
    std::string_view name;
    std::string_view json;
    std::string_view member;
  };
  // The last case swaps id and type and adds a confidence key, so neither key order nor an extra
  // key may change the choice.
  const Case cases[] = {
      {"extraction value", kExtractOutput, "extract"},
      {"classification", kClassifyOutput, "classify"},
      {"splits", kSplitOutput, "split"},
      {"classification with extra keys", R"({"type":"invoice","id":"invoice","confidence":1})", "classify"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new request for each case, so no member of an earlier output can be left in it.
    EvaluationSetItemsUpdateRequest request;
    // The output is read as part of an update body, the way it occurs inside a request, not by
    // itself.
    ASSERT_TRUE(request.UnmarshalJSON(std::string(R"({"expectedOutput":)") + std::string(c.json) + "}"));
    // Must hold before the dereference below, since the output is optional in the request.
    ASSERT_TRUE(request.ExpectedOutput.has_value());
    const ProvidedProcessorOutput& output = *request.ExpectedOutput;
    // A getter tests false unless its member is held, so the label names the first one found, and
    // "none" appears if the read chose no member.
    std::string member = output.GetProvidedExtractOutput()    ? "extract"
                         : output.GetProvidedClassifyOutput() ? "classify"
                         : output.GetProvidedSplitOutput()    ? "split"
                                                              : "none";
    EXPECT_EQ(member, c.member);
  }
  // An id alone names no classification: a classify output is id and type.
  EvaluationSetItemsUpdateRequest request;
  // With type missing, no shape fits, and the read fails instead of giving an output without a
  // member. The message repeats the JSON of the output alone, not the request around it.
  EXPECT_EQ(request.UnmarshalJSON(R"({"expectedOutput":{"id":"invoice"}})").error().Message(),
            R"({"id":"invoice"} cannot be deserialized as a *korvel.ProvidedProcessorOutput)");
}

}  // namespace
}  // namespace korvel
