/*
 * Reads JSON text into the extraction configuration types, writes it back and compares, which
 * fixes the keys that appear, their order and the input that is refused. The tables pass `Through`
 * instances to a shared runner or a loop; the later tests call UnmarshalJSON, MarshalJSON and
 * Accept directly. Much turns on the union ExtractConfig, which picks one of two forms by the key
 * it sees: `schema` for the current one, `fields` for the legacy one. Several expectations rest on
 * fixture files, so editing a fixture can break a test here.
 */
#include "sdk/extract_config.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::ReadFixture;
using testsupport::RunRoundTrips;
using testsupport::Through;

// A row gives a label, the type to go through, the input and the expected text; a final true marks
// a read that must fail. Types treat a missing value differently: `schema` comes back as null from
// ExtractConfigJSON but gets no key in ExtractOverrideConfigJSON, and the `start` missing from
// `{"end":4}` comes back as 0.
TEST(ExtractConfig, RoundTrip) {
  // Order matters twice in these rows. Typed fields are written in the order of the type, whereas
  // keys inside `schema` are sorted by byte, so `Zeta` precedes `big` because uppercase letters
  // have lower codes. In the union the current form wins: `{"fields":[],"schema":{}}` has the key
  // of both forms and comes back as `{"schema":{}}`, without `fields`. `{"extractionRules":"r"}`
  // has neither key and is refused, since both forms know that one.
  RunRoundTrips({
      {"schema is written as null when absent", Through<ExtractConfigJSON>, R"({})", R"({"schema":null})"},
      {"schema null stays null", Through<ExtractConfigJSON>, R"({"schema":null})", R"({"schema":null})"},
      {"empty schema", Through<ExtractConfigJSON>, R"({"schema":{}})", R"({"schema":{}})"},
      {"patch without schema has no schema key", Through<ExtractOverrideConfigJSON>, R"({})", R"({})"},
      {"patch with an empty schema keeps it", Through<ExtractOverrideConfigJSON>, R"({"schema":{}})",
       R"({"schema":{}})"},
      {"patch with a null schema", Through<ExtractOverrideConfigJSON>, R"({"schema":null,"baseVersion":""})",
       R"({"baseVersion":""})"},
      {"legacy form without fields writes null", Through<ExtractConfigLegacy>, R"({})", R"({"fields":null})"},
      {"legacy form with empty fields", Through<ExtractConfigLegacy>, R"({"fields":[]})", R"({"fields":[]})"},
      {"empty pageRanges stays, empty excelSheetRanges goes", Through<ExtractAdvancedOptions>,
       R"({"excelSheetRanges":[],"pageRanges":[]})", R"({"pageRanges":[]})"},
      {"pageRanges null is absent", Through<ExtractAdvancedOptions>, R"({"pageRanges":null})", R"({})"},
      {"options set to false are written", Through<ExtractAdvancedOptions>,
       R"({"citationsEnabled":false,"reviewAgent":{"enabled":false},"currentDateEnabled":false})",
       R"({"citationsEnabled":false,"reviewAgent":{"enabled":false},"currentDateEnabled":false})"},
      {"array strategy type is required", Through<ArrayStrategy>, R"({})", R"({"type":""})"},
      {"sheet range reads as zeros", Through<ExcelSheetRange>, R"({"end":4})", R"({"start":0,"end":4})"},
      {"field with empty name and description", Through<ExtractionField>, R"({"id":"f1","type":"string"})",
       R"({"id":"f1","name":"","type":"string","description":""})"},
      {"field with empty children and options", Through<ExtractionField>,
       R"({"id":"f1","name":"n","type":"t","description":"d","schema":[],"enum":[]})",
       R"({"id":"f1","name":"n","type":"t","description":"d"})"},
      {"enumerations keep values the service does not list", Through<ExtractConfigJSON>,
       R"({"baseProcessor":"extraction_ultra","advancedOptions":{"citationMode":"glyph","chunkingOptions":{"chunkingStrategy":"Semantic"}}})",
       R"({"baseProcessor":"extraction_ultra","schema":null,"advancedOptions":{"citationMode":"glyph","chunkingOptions":{"chunkingStrategy":"Semantic"}}})"},
      {"schema breaking the service's rules passes through", Through<ExtractConfigJSON>,
       R"({"schema":{"a":{"b":{"c":{"d":{"e":{"f":{"const":"x","oneOf":[]}}}}}}}})",
       R"({"schema":{"a":{"b":{"c":{"d":{"e":{"f":{"const":"x","oneOf":[]}}}}}}}})"},
      {"schema keys are written in byte order, numbers as read", Through<ExtractConfigJSON>,
       R"({"schema":{"type":"object","korvel:type":"currency","Zeta":0.5,"big":-9223372036854775808}})",
       R"({"schema":{"Zeta":0.5,"big":-9223372036854775808,"korvel:type":"currency","type":"object"}})"},

      {"sheet range start as a string", Through<ExcelSheetRange>, R"({"start":"1"})", "", true},
      {"field name as a number", Through<ExtractionField>, R"({"name":5})", "", true},
      {"schema as a list", Through<ExtractConfigJSON>, R"({"schema":[]})", "", true},
      {"page chunk size with a fraction", Through<ExtractChunkingOptions>, R"({"pageChunkSize":2.5})", "", true},
      {"a bad child field fails the whole configuration", Through<ExtractConfigLegacy>,
       R"({"fields":[{"id":"a","schema":[{"id":"b","schema":[{"id":7}]}]}]})", "", true},

      // The union: each form is kept whole, legacy configurations included.
      {"union: current form", Through<ExtractConfig>,
       R"({"baseProcessor":"extraction_light","schema":{"type":"object"}})",
       R"({"baseProcessor":"extraction_light","schema":{"type":"object"}})"},
      {"union: current form with a null schema", Through<ExtractConfig>, R"({"extractionRules":"r","schema":null})",
       R"({"extractionRules":"r","schema":null})"},
      {"union: shared keys alone name no form", Through<ExtractConfig>, R"({"extractionRules":"r"})",
       R"({"extractionRules":"r"} cannot be deserialized as a *korvel.ExtractConfig)", true},
      {"union: schema and fields in member order", Through<ExtractConfig>, R"({"fields":[],"schema":{}})",
       R"({"schema":{}})"},
      {"union: legacy form sharing keys with the current form", Through<ExtractConfig>,
       R"({"baseProcessor":"extraction_v1","extractionRules":"r","fields":[{"id":"a","name":"n","type":"string","description":"d"}]})",
       R"({"baseProcessor":"extraction_v1","extractionRules":"r","fields":[{"id":"a","name":"n","type":"string","description":"d"}]})"},
      {"union: legacy form with no fields", Through<ExtractConfig>, R"({"fields":[],"advancedOptions":{}})",
       R"({"fields":[],"advancedOptions":{}})"},
      {"union: an empty object is neither form", Through<ExtractConfig>, R"({})",
       "{} cannot be deserialized as a *korvel.ExtractConfig", true},
      {"union: neither form reads a list", Through<ExtractConfig>, R"([1])",
       "[1] cannot be deserialized as a *korvel.ExtractConfig", true},
      // A legacy form that does not read is reported, not taken for an empty
      // current form that knows fewer of its keys.
      {"union: a malformed legacy form", Through<ExtractConfig>,
       R"({"baseProcessor":"extraction_v1","fields":[{"id":"a","name":5}]})",
       R"({"baseProcessor":"extraction_v1","fields":[{"id":"a","name":5}]} cannot be deserialized as a *korvel.ExtractConfig)",
       true},
  });
}

// Both fixtures go once through their own type and once through the union, against the same
// expected file, so the union may neither add nor lose a key compared with the type it picks.
TEST(ExtractConfig, FixturesRoundTrip) {
  struct FixtureCase {
    std::string_view input;
    std::string_view want;
    Result<std::string> (*through)(std::string_view);
  };
  const FixtureCase cases[] = {
      {"extract_config_full.json", "extract_config_full.want.json", Through<ExtractConfigJSON>},
      {"extract_config_full.json", "extract_config_full.want.json", Through<ExtractConfig>},
      {"extract_config_legacy.json", "extract_config_legacy.want.json", Through<ExtractConfigLegacy>},
      {"extract_config_legacy.json", "extract_config_legacy.want.json", Through<ExtractConfig>},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.input);
    auto got = c.through(ReadFixture(c.input));
    // `got` is dereferenced on the next line, so a failure has to stop here; ASSERT returns from
    // the whole test, and the cases after it do not run.
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(*got, ReadFixture(c.want));
  }
}

TEST(ExtractConfig, UnionMemberChoice) {
  // The same object takes both reads, so the second must drop the legacy member that the first one
  // set; otherwise the null check after it fails.
  ExtractConfig config;
  ASSERT_TRUE(config.UnmarshalJSON(ReadFixture("extract_config_legacy.json")));
  EXPECT_EQ(config.GetExtractConfigJSON(), nullptr);
  ASSERT_NE(config.GetExtractConfigLegacy(), nullptr);
  EXPECT_EQ(config.GetExtractConfigLegacy()->GetBaseProcessor(), ExtractConfigLegacyBaseProcessor("extraction_v1"));

  ASSERT_TRUE(config.UnmarshalJSON(ReadFixture("extract_config_full.json")));
  EXPECT_EQ(config.GetExtractConfigLegacy(), nullptr);
  ASSERT_NE(config.GetExtractConfigJSON(), nullptr);
  ASSERT_NE(config.GetExtractConfigJSON()->GetExtraProperties(), nullptr);
  EXPECT_EQ(config.GetExtractConfigJSON()->GetExtraProperties()->at("id"), Value("ex_kept_out"));
}

TEST(ExtractConfig, ChildFieldsKeepTheirOwnExtraProperties) {
  ExtractConfigLegacy config;
  ASSERT_TRUE(config.UnmarshalJSON(ReadFixture("extract_config_legacy.json")));
  // Goes down the tree one level at a time: `row` is child 0 of field 0, `unit` is child 0 of
  // `row`. The differing `hint` texts show that an unknown key stays with the object it was read
  // from.
  const ExtractionField& row = config.GetFields()->at(0).GetSchema().at(0);
  ASSERT_NE(row.GetExtraProperties(), nullptr);
  EXPECT_EQ(row.GetExtraProperties()->at("hint"), Value("middle"));
  const ExtractionField& unit = row.GetSchema().at(0);
  ASSERT_NE(unit.GetExtraProperties(), nullptr);
  EXPECT_EQ(unit.GetExtraProperties()->at("hint"), Value("deep"));
  ASSERT_NE(unit.GetEnum().at(0).GetExtraProperties(), nullptr);
  EXPECT_EQ(unit.GetEnum().at(0).GetExtraProperties()->at("symbol"), Value("kg"));
  // An object without unknown keys gives null, not an empty map, so callers check the pointer
  // before looking up a key.
  EXPECT_EQ(row.GetSchema().at(1).GetExtraProperties(), nullptr);

  // Copies of a tree are deep: changing the copy leaves the original alone.
  ExtractConfigLegacy copy = config;
  (*copy.Fields)[0].Schema[0].Schema[0].Name = "changed";
  // The changed name lies three levels down, at field 0, child 0, child 0. Were the children
  // shared between the copies at some level, this would read `changed`.
  EXPECT_EQ(config.GetFields()->at(0).GetSchema().at(0).GetSchema().at(0).GetName(), "unit");
}

TEST(ExtractConfig, BuiltInCode) {
  ExtractConfigJSON current;
  // `value_or("?")` turns a failed write into a text that differs from the expected JSON, so the
  // comparison covers the failure too.
  EXPECT_EQ(current.MarshalJSON().value_or("?"), R"({"schema":null})");
  // A schema that is present but empty is written as `{}`; the unset one above is null.
  current.Schema.emplace();
  EXPECT_EQ(current.MarshalJSON().value_or("?"), R"({"schema":{}})");

  ExtractOverrideConfigJSON patch;
  patch.ExtractionRules = "only totals";
  EXPECT_EQ(patch.MarshalJSON().value_or("?"), R"({"extractionRules":"only totals"})");
  // Passing nullopt leaves the schema without a value, as before, yet now the key is written as
  // null. The setter call itself counts as setting the field, which a null read from JSON does
  // not: the round-trip table drops that key.
  patch.SetSchema(std::nullopt);
  EXPECT_EQ(patch.MarshalJSON().value_or("?"), R"({"extractionRules":"only totals","schema":null})");

  ExtractConfig empty;
  auto written = empty.MarshalJSON();
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().Message(), "type korvel.ExtractConfig does not include a non-empty union type");

  struct Visitor : ExtractConfigVisitor {
    std::string seen;
    Result<void> VisitExtractConfigJSON(const ExtractConfigJSON&) override {
      seen = "current";
      return {};
    }
    Result<void> VisitExtractConfigLegacy(const ExtractConfigLegacy&) override {
      seen = "legacy";
      return {};
    }
  } visitor;
  auto visited = empty.Accept(visitor);
  ASSERT_FALSE(visited.has_value());
  EXPECT_EQ(visited.error().Message(), "type *korvel.ExtractConfig does not include a non-empty union type");

  ExtractConfig legacy;
  // The member has the same name as its type: left of the assignment it is the union's member,
  // right of it the type whose default value is stored.
  legacy.ExtractConfigLegacy = ExtractConfigLegacy{};
  ASSERT_TRUE(legacy.Accept(visitor));
  EXPECT_EQ(visitor.seen, "legacy");
  EXPECT_EQ(legacy.MarshalJSON().value_or("?"), R"({"fields":null})");
}

}  // namespace
}  // namespace korvel
