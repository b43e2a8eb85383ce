/*
 * Pins down how the parse configuration records read and write JSON, what a failed read leaves
 * behind, and which strings the enumeration parsers accept. The first test is a table: each row
 * sends one text through a read and a write of the named type and gives either the expected output
 * or, with a trailing true, a failure. The later tests call the read, write, setter and parser
 * functions directly, for behaviour that a text round trip can't show. Decoding and parsing differ
 * on purpose here: decoding keeps an unknown enumeration string, while the parser functions refuse
 * it.
 */
#include "sdk/parse_config.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::ReadFixture;
using testsupport::RunRoundTrips;
using testsupport::Through;

// Ends right after "got " because an entry without a type has only an empty string to report. A
// wrong value such as Change_Tracking is appended at that point, so the row for it spells out its
// own full text.
constexpr std::string_view kBadItem =
    "unexpected value for literal on type *korvel.ParseConfigAdvancedOptionsFormattingDetectionItem; "
    "expected change_tracking got ";

// Presence decides what is written: null and absent members vanish, while an empty string, false
// or 0 that was given comes back. Two cases break the pattern. A page range turns missing bounds
// into zeros, and an empty formattingDetection is dropped on writing although an empty pageRanges
// stays.
TEST(ParseConfig, RoundTrip) {
  // Integer members go by how the number is written, not by its value: 1.0 and 1e3 are refused for
  // maxCharacters although both are whole, whereas verticalGroupingThreshold takes 2 as well as
  // 1e-7. The start value 9223372036854775808 is 2^63, one above the largest signed 64-bit
  // integer.
  RunRoundTrips({
      {"nothing set", Through<ParseConfig>, R"({})", R"({})"},
      {"every record reads an empty object", Through<ParseConfig>,
       R"({"chunkingStrategy":{"options":{}},"blockOptions":{"figures":{},"tables":{"agentic":{}},"text":{"agentic":{}},"keyValue":{},"barcodes":{},"formulas":{}},"advancedOptions":{"returnOcr":{}}})",
       R"({"chunkingStrategy":{"options":{}},"blockOptions":{"figures":{},"tables":{"agentic":{}},"text":{"agentic":{}},"keyValue":{},"barcodes":{},"formulas":{}},"advancedOptions":{"returnOcr":{}}})"},
      {"null members are absent", Through<ParseConfig>,
       R"({"target":null,"engine":null,"engineVersion":null,"chunkingStrategy":null,"advancedOptions":{"pageRanges":null,"formattingDetection":null}})",
       R"({"advancedOptions":{}})"},
      {"set members are written even when empty, false or zero", Through<ParseConfig>,
       R"({"engineVersion":"","chunkingStrategy":{"options":{"minCharacters":0}},"blockOptions":{"figures":{"enabled":false}}})",
       R"({"chunkingStrategy":{"options":{"minCharacters":0}},"engineVersion":"","blockOptions":{"figures":{"enabled":false}}})"},
      {"members written in declaration order", Through<ParseConfig>,
       R"({"engineVersion":"latest","engine":"parse_light","target":"markdown"})",
       R"({"target":"markdown","engine":"parse_light","engineVersion":"latest"})"},
      {"enumerations keep any string", Through<ParseConfig>,
       R"({"target":"Markdown","engine":"parse_turbo","chunkingStrategy":{"type":"chapter"},"blockOptions":{"tables":{"targetFormat":"csv"}}})",
       R"({"target":"Markdown","chunkingStrategy":{"type":"chapter"},"engine":"parse_turbo","blockOptions":{"tables":{"targetFormat":"csv"}}})"},
      {"undeclared members are not written", Through<ParseConfig>,
       R"({"blockOptions":{"tables":{"enabled":true,"foo":1},"bar":2},"baz":[1]})",
       R"({"blockOptions":{"tables":{"enabled":true}}})"},
      {"an empty page range reads as zeros", Through<PageRangesItem>, R"({})", R"({"start":0,"end":0})"},
      {"page ranges are not checked", Through<PageRangesItem>, R"({"start":9,"end":-2})", R"({"start":9,"end":-2})"},
      {"empty pageRanges stays", Through<ParseConfigAdvancedOptions>, R"({"pageRanges":[]})", R"({"pageRanges":[]})"},
      {"empty formattingDetection disappears", Through<ParseConfigAdvancedOptions>, R"({"formattingDetection":[]})",
       R"({})"},
      {"formatting entry loses its other members", Through<ParseConfigAdvancedOptions>,
       R"({"formattingDetection":[{"note":"x","type":"change_tracking"}]})",
       R"({"formattingDetection":[{"type":"change_tracking"}]})"},
      {"threshold integer reads as a float", Through<ParseConfigAdvancedOptions>, R"({"verticalGroupingThreshold":2})",
       R"({"verticalGroupingThreshold":2})"},
      {"threshold fraction", Through<ParseConfigAdvancedOptions>, R"({"verticalGroupingThreshold":1e-7})",
       R"({"verticalGroupingThreshold":1e-7})"},

      {"formatting entry without type", Through<ParseConfigAdvancedOptionsFormattingDetectionItem>, R"({})", kBadItem,
       true},
      {"formatting entry of another case", Through<ParseConfigAdvancedOptionsFormattingDetectionItem>,
       R"({"type":"Change_Tracking"})",
       std::string_view("unexpected value for literal on type "
                        "*korvel.ParseConfigAdvancedOptionsFormattingDetectionItem; "
                        "expected change_tracking got Change_Tracking"),
       true},
      {"a bad formatting entry fails the whole configuration", Through<ParseConfig>,
       R"({"target":"spatial","advancedOptions":{"formattingDetection":[{"type":"change_tracking"},{}]}})", kBadItem,
       true},
      {"minCharacters with a fraction", Through<ParseConfig>,
       R"({"chunkingStrategy":{"options":{"minCharacters":1.5}}})", "", true},
      {"maxCharacters written as 1.0", Through<ParseConfigChunkingStrategyOptions>, R"({"maxCharacters":1.0})", "",
       true},
      {"maxCharacters with an exponent", Through<ParseConfigChunkingStrategyOptions>, R"({"maxCharacters":1e3})", "",
       true},
      {"page range start beyond 64 bits", Through<PageRangesItem>, R"({"start":9223372036854775808})", "", true},
      {"pageRanges as a string", Through<ParseConfigAdvancedOptions>, R"({"pageRanges":"1-3"})", "", true},
      {"pageRanges as an object", Through<ParseConfigAdvancedOptions>, R"({"pageRanges":{"start":1}})", "", true},
      {"engineVersion as a number", Through<ParseConfig>, R"({"engineVersion":2})", "", true},
      {"enumeration as a number", Through<ParseConfig>, R"({"target":1})", "", true},
      {"boolean as a string", Through<ParseConfigBlockOptionsFormulas>, R"({"enabled":"true"})", "", true},
  });
}

// Input and expected output are separate fixtures because writing follows declaration order and
// leaves out undeclared members, so the two texts need not match.
TEST(ParseConfig, FullConfigurationRoundTrip) {
  auto got = Through<ParseConfig>(ReadFixture("parse_config_full.json"));
  // Stops the test on a failed read, since the next line dereferences the result.
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(*got, ReadFixture("parse_config_full.want.json"));
}

// Reading into a record that already holds data must be all or nothing.
TEST(ParseConfig, FailedDecodingKeepsEarlierValue) {
  ParseConfig config;
  ASSERT_TRUE(config.UnmarshalJSON(R"({"engine":"parse_light"})"));
  // The valid engine comes before the bad entry, so a reader that stored members as it met them
  // would already have replaced parse_light by the time the missing type is found.
  ASSERT_FALSE(
      config.UnmarshalJSON(R"({"engine":"parse_performance","advancedOptions":{"formattingDetection":[{}]}})"));
  // The fallback "?" turns a failed write into an ordinary mismatch instead of an access to a
  // missing value.
  EXPECT_EQ(config.MarshalJSON().value_or("?"), R"({"engine":"parse_light"})");
}

// Extra properties belong to the record in which they appeared: "future" stays with the options
// and "note" with the list entry, though neither is written back.
TEST(ParseConfig, UndeclaredMembersStayAsExtraProperties) {
  ParseConfigAdvancedOptions options;
  ASSERT_TRUE(
      options.UnmarshalJSON(R"({"formattingDetection":[{"type":"change_tracking","note":"x"}],"future":true})"));
  ASSERT_NE(options.GetExtraProperties(), nullptr);
  // Only "future" counts, because formattingDetection is a declared member.
  EXPECT_EQ(options.GetExtraProperties()->size(), 1u);
  EXPECT_EQ(options.GetExtraProperties()->at("future"), Value(true));
  const auto& item = options.GetFormattingDetection().at(0);
  EXPECT_EQ(item.Type(), "change_tracking");
  ASSERT_NE(item.GetExtraProperties(), nullptr);
  EXPECT_EQ(item.GetExtraProperties()->at("note"), Value("x"));
}

TEST(ParseConfig, BuiltInCode) {
  // The constant is written although the entry was never read.
  ParseConfigAdvancedOptions options;
  // Adding to the list directly bypasses the setter; having an entry is enough for the list to be
  // written.
  options.FormattingDetection.emplace_back();
  EXPECT_EQ(options.MarshalJSON().value_or("?"), R"({"formattingDetection":[{"type":"change_tracking"}]})");

  // A setter marks the list, so it is written even when empty.
  ParseConfigAdvancedOptions marked;
  // Contrast with the round trip row where an empty list that was read disappears: here the same
  // empty list is written because it went through the setter.
  marked.SetFormattingDetection({});
  EXPECT_EQ(marked.MarshalJSON().value_or("?"), R"({"formattingDetection":[]})");

  // No setters are used for these members. Filling Target, ChunkingStrategy and AdvancedOptions is
  // enough to have them written, and an emplaced but empty PageRanges comes out as [].
  ParseConfig config;
  config.Target = ParseConfigTarget("markdown");
  config.ChunkingStrategy.emplace().Type = ParseConfigChunkingStrategyType("page");
  config.AdvancedOptions.emplace().PageRanges.emplace();
  EXPECT_EQ(config.MarshalJSON().value_or("?"),
            R"({"target":"markdown","chunkingStrategy":{"type":"page"},"advancedOptions":{"pageRanges":[]}})");
}

// The parsers match exactly, with no case folding or trimming, and their error quotes the input as
// given.
TEST(ParseConfig, Parsers) {
  struct ParserCase {
    std::string_view name;
    // A plain function pointer is enough because the lambdas below capture nothing, and it lets
    // one table drive all three parsers.
    Result<std::string> (*parse)(std::string_view);
    std::string_view input;
    std::string_view error;  // empty: accepted
  };
  // Each parser returns its own enumeration type, so these wrappers reduce the result to its
  // string and pass a parser's error through unchanged.
  auto target = [](std::string_view s) -> Result<std::string> {
    KORVEL_TRY(auto v, NewParseConfigTargetFromString(s));
    return v.String();
  };
  auto engine = [](std::string_view s) -> Result<std::string> {
    KORVEL_TRY(auto v, NewParseConfigEngineFromString(s));
    return v.String();
  };
  auto chunking = [](std::string_view s) -> Result<std::string> {
    KORVEL_TRY(auto v, NewParseConfigChunkingStrategyTypeFromString(s));
    return v.String();
  };
  // Quoting the input verbatim explains the messages that begin with a space: the empty input puts
  // nothing before " is not a valid", and " spatial" keeps its own leading blank.
  const ParserCase cases[] = {
      {"target spatial", target, "spatial", ""},
      {"target markdown", target, "markdown", ""},
      {"target in capitals", target, "Markdown", "Markdown is not a valid korvel.ParseConfigTarget"},
      {"target empty", target, "", " is not a valid korvel.ParseConfigTarget"},
      {"target padded", target, " spatial", " spatial is not a valid korvel.ParseConfigTarget"},
      {"engine light", engine, "parse_light", ""},
      {"engine performance", engine, "parse_performance", ""},
      {"engine unknown", engine, "parse_turbo", "parse_turbo is not a valid korvel.ParseConfigEngine"},
      {"chunking page", chunking, "page", ""},
      {"chunking section", chunking, "section", ""},
      {"chunking document", chunking, "document", ""},
      {"chunking in capitals", chunking, "PAGE", "PAGE is not a valid korvel.ParseConfigChunkingStrategyType"},
  };
  for (const ParserCase& c : cases) {
    // Adds the row name to any failure, as the assertions below are shared by every row.
    SCOPED_TRACE(c.name);
    auto got = c.parse(c.input);
    if (c.error.empty()) {
      // A failed ASSERT leaves the whole test, so the rows after it do not run.
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      EXPECT_EQ(*got, c.input);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().Message(), c.error);
    }
  }
}

}  // namespace
}  // namespace korvel
