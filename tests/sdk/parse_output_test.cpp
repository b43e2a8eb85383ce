/*
 * Checks how parse output is read from and written to JSON: chunks, the blocks nested in them, the
 * details union of a block, and OCR words. A table of round trips covers defaults, omitted members
 * and errors, and a fixture covers a deeper block tree. The other tests look inside the records,
 * at which union member a reading fills, where undeclared members go, and what records built in
 * code write. Two rules run through the tests: the type string selects the details member, and the
 * object constant is checked on reading but supplied on writing.
 */
#include "sdk/parse_output.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::ReadFixture;
using testsupport::RunRoundTrips;
using testsupport::Through;

// Which member of the union a reading filled, and what it writes.
std::string MemberOf(const BlockDetails& details) {
  // The first filled member wins, so details holding two of them would report the earlier one.
  // "none" matches no expected name below, which makes a reading that fills nothing fail its case.
  if (details.GetTableDetails()) return "TableDetails";
  if (details.GetTableCellDetails()) return "TableCellDetails";
  if (details.GetFigureDetails()) return "FigureDetails";
  if (details.GetBarcodeDetails()) return "BarcodeDetails";
  if (details.GetFormulaDetails()) return "FormulaDetails";
  if (details.GetKeyValueDetails()) return "KeyValueDetails";
  if (details.GetEmptyBlockDetails()) return "EmptyBlockDetails";
  return "none";
}

// Missing members fall into two groups. Details, metadata, polygon and boundingBox of a block are
// written as null, while parentBlockId and children are left out. Empty lists differ too: an empty
// polygon or blocks list stays [], but empty children and empty OCR words are omitted.
TEST(ParseOutput, RoundTrip) {
  // Errors from nested records surface unchanged: the chunk placed as a grandchild block fails the
  // whole output with the Block message. Number kinds depend on the record, as 2.5 is accepted for
  // an OCR pageNumber but fails for the number of a block's metadata page. Details of an unknown
  // type are written with their keys sorted, so "by" comes before "signed" and "type".
  RunRoundTrips({
      {"block with nothing but its object", Through<Block>, R"({"object":"block"})",
       R"({"id":"","type":"","content":"","details":null,"metadata":null,"polygon":null,"boundingBox":null,"object":"block"})"},
      {"absent, null and empty children are left out", Through<Block>,
       R"({"object":"block","id":"b","children":[{"object":"block","id":"c","children":null},{"object":"block","id":"d","children":[]}]})",
       R"({"id":"b","type":"","content":"","details":null,"metadata":null,"polygon":null,"boundingBox":null,"children":[)"
       R"({"id":"c","type":"","content":"","details":null,"metadata":null,"polygon":null,"boundingBox":null,"object":"block"},)"
       R"({"id":"d","type":"","content":"","details":null,"metadata":null,"polygon":null,"boundingBox":null,"object":"block"}],"object":"block"})"},
      {"an empty polygon stays empty", Through<Block>, R"({"object":"block","polygon":[],"parentBlockId":""})",
       R"({"id":"","parentBlockId":"","type":"","content":"","details":null,"metadata":null,"polygon":[],"boundingBox":null,"object":"block"})"},
      {"chunk with nothing but its object", Through<Chunk>, R"({"object":"chunk"})",
       R"({"type":"","content":"","metadata":null,"blocks":null,"object":"chunk"})"},
      {"chunk with empty blocks and range", Through<Chunk>,
       R"({"object":"chunk","type":"section","blocks":[],"metadata":{"pageRange":null}})",
       R"({"type":"section","content":"","metadata":{"pageRange":null},"blocks":[],"object":"chunk"})"},
      {"output without chunks", Through<ParseRunOutput>, R"({"ocr":{"words":[]}})", R"({"chunks":null,"ocr":{}})"},
      {"output with empty chunks", Through<ParseRunOutput>, R"({"chunks":[],"ocr":null})", R"({"chunks":[]})"},
      {"OCR page number is a float", Through<ParseRunOutputOcrWordsItem>, R"({"pageNumber":3,"confidence":0})",
       R"({"content":"","boundingBox":null,"confidence":0,"pageNumber":3})"},
      {"OCR page number with a fraction", Through<ParseRunOutputOcrWordsItem>, R"({"pageNumber":2.5})",
       R"({"content":"","boundingBox":null,"confidence":0,"pageNumber":2.5})"},
      {"page with only its number", Through<BlockMetadataPage>, R"({"number":7,"width":null})", R"({"number":7})"},
      {"bounding box edges are each optional", Through<BoundingBox>, R"({"bottom":0,"left":-1.5})",
       R"({"left":-1.5,"bottom":0})"},
      {"key-value details drop their other members", Through<BlockDetails>,
       R"({"type":"key_value_details","key":"Name","value":"Ada"})", R"({"type":"key_value_details"})"},
      {"table cell details drop spans", Through<BlockDetails>,
       R"({"columnIndex":2,"type":"table_cell_details","rowIndex":1,"rowSpan":2})",
       R"({"rowIndex":1,"columnIndex":2,"type":"table_cell_details"})"},
      {"details of an unknown type are a plain object", Through<BlockDetails>,
       R"({"type":"signature_details","signed":true,"by":{"name":"Ada"}})",
       R"({"by":{"name":"Ada"},"signed":true,"type":"signature_details"})"},
      {"empty details object", Through<BlockDetails>, R"({})", R"({})"},
      {"figure type is any string", Through<FigureDetails>, R"({"type":"figure_details","figureType":"sketch"})",
       R"({"figureType":"sketch","type":"figure_details"})"},

      {"details that are no object", Through<BlockDetails>, R"([1])",
       "[1] cannot be deserialized as a *korvel.BlockDetails", true},
      {"details as a string fail the block", Through<Block>, R"({"object":"block","details":"table"})", "", true},
      {"block without object", Through<Block>, R"({"id":"b"})",
       "unexpected value for literal on type *korvel.Block; expected block got ", true},
      {"a chunk where a child block belongs", Through<ParseRunOutput>,
       R"({"chunks":[{"object":"chunk","blocks":[{"object":"block","children":[{"object":"block","children":[{"object":"chunk"}]}]}]}]})",
       "unexpected value for literal on type *korvel.Block; expected block got chunk", true},
      {"chunk object in another case", Through<Chunk>, R"({"object":"Chunk"})",
       "unexpected value for literal on type *korvel.Chunk; expected chunk got Chunk", true},
      {"page number with a fraction fails the output", Through<ParseRunOutput>,
       R"({"chunks":[{"object":"chunk","blocks":[{"object":"block","metadata":{"page":{"number":2.5}}}]}]})", "", true},
      {"page range with an exponent", Through<ChunkMetadataPageRange>, R"({"start":1e2})", "", true},
  });
}

// Children are blocks themselves, so reading and writing recurse; this runs the recursion past a
// single parent and child.
TEST(ParseOutput, BlockTreeRoundTrip) {
  const std::string want = ReadFixture("parse_output_tree.want.json");
  RunRoundTrips({{"chunks, a block tree three levels deep and OCR words", Through<ParseRunOutput>,
                  ReadFixture("parse_output_tree.json"), want}});
}

// Only an exact, known type string picks a specific member. Table-like fields such as rowCount
// don't help when the type is missing, and a type in capitals, an unknown type or the number 5 all
// end in EmptyBlockDetails.
TEST(ParseOutput, DetailsMemberChoice) {
  struct Case {
    std::string_view json;
    std::string_view member;
  };
  // Each element names Case because the loop has to deduce one element type from the braced list.
  for (const Case& c : {
           Case{R"({"type":"table_details","rowCount":1})", "TableDetails"},
           Case{R"({"type":"table_cell_details"})", "TableCellDetails"},
           Case{R"({"type":"figure_details"})", "FigureDetails"},
           Case{R"({"type":"barcode_details","format":"QR"})", "BarcodeDetails"},
           Case{R"({"type":"formula_details"})", "FormulaDetails"},
           Case{R"({"type":"key_value_details","key":"k"})", "KeyValueDetails"},
           Case{R"({"rowCount":1,"columnCount":2})", "EmptyBlockDetails"},
           Case{R"({"type":"TABLE_DETAILS"})", "EmptyBlockDetails"},
           Case{R"({"type":"signature_details","rowCount":1,"columnCount":2})", "EmptyBlockDetails"},
           Case{R"({"type":5})", "EmptyBlockDetails"},
           Case{R"({})", "EmptyBlockDetails"},
       }) {
    SCOPED_TRACE(c.json);
    // Fresh details for every case, so that a member filled by an earlier reading can't be
    // reported for this one.
    BlockDetails details;
    // Falling back to EmptyBlockDetails counts as success; an unknown type is not a read error.
    ASSERT_TRUE(details.UnmarshalJSON(c.json));
    EXPECT_EQ(MemberOf(details), c.member);
  }
}

// Shows where the key and value dropped in the round trip table go: they remain readable in code
// but are not written.
TEST(ParseOutput, KeyValueDetailsKeepTheirMembersAsExtraProperties) {
  BlockDetails details;
  ASSERT_TRUE(details.UnmarshalJSON(R"({"type":"key_value_details","key":"Name","value":"Ada"})"));
  ASSERT_NE(details.GetKeyValueDetails(), nullptr);
  const ValueMap* extra = details.GetKeyValueDetails()->GetExtraProperties();
  ASSERT_NE(extra, nullptr);
  // The parentheses around the map are needed because the macro would otherwise split its argument
  // at the commas inside the braces. "type" is not among the extras, since it is a declared
  // member.
  EXPECT_EQ(*extra, (ValueMap{{"key", Value("Name")}, {"value", Value("Ada")}}));
  EXPECT_EQ(details.GetKeyValueDetails()->Type(), "key_value_details");
}

TEST(ParseOutput, BuiltInCode) {
  // Constants are written whatever the record holds.
  Block block;
  // Object() reads the stored value, which is still empty on a block built in code. The "block"
  // seen in the output at the end of this test comes from writing, not from this field.
  EXPECT_EQ(block.Object(), "");
  TableDetails table;
  // Only rowCount is set, yet columnCount is written as 0, because both counts are always part of
  // a table's output.
  table.SetRowCount(2);
  EXPECT_EQ(table.MarshalJSON().value(), R"({"rowCount":2,"columnCount":0,"type":"table_details"})");
  // A record with nothing set still writes its type, and reading depends on that string to choose
  // the same member again.
  EXPECT_EQ(KeyValueDetails().MarshalJSON().value(), R"({"type":"key_value_details"})");

  // Details with no member cannot be written, nor the block that holds them.
  block.SetDetails(BlockDetails());
  // Default-built details differ from details read from {}, which hold EmptyBlockDetails and can
  // be written. The block passes on the error of its details as it is.
  auto written = block.MarshalJSON();
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().Message(), "type korvel.BlockDetails does not include a non-empty union type");

  BlockDetails details;
  // The member is assigned first and then edited in place; filling it is what makes the details
  // writable, without a separate step to choose the type.
  details.FormulaDetails = FormulaDetails();
  details.FormulaDetails->SetLatex("x^2");
  // Replaces the memberless details on the same block, so the write that failed above now
  // succeeds.
  block.SetDetails(details);
  block.SetID("b");
  // Members never set on this block still appear, as empty strings or null, in declaration order
  // with object last.
  EXPECT_EQ(block.MarshalJSON().value(),
            R"({"id":"b","type":"","content":"","details":{"latex":"x^2","type":"formula_details"},)"
            R"("metadata":null,"polygon":null,"boundingBox":null,"object":"block"})");
}

}  // namespace
}  // namespace korvel
