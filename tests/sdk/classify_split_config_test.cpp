/*
 * Checks how the classify and split configuration records decode and encode, with inline rows,
 * larger fixture texts and records built in code. The main concern is the difference between a
 * member that is absent, null or empty, since the full configurations and their override forms
 * treat it differently. Wrong JSON types must fail to decode, while unknown members and unknown
 * base processor names must not.
 */
#include "sdk/classify_split_config.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::ReadFixture;
using testsupport::RunRoundTrips;
using testsupport::Through;

TEST(ClassifySplitConfig, RoundTrip) {
  // A full configuration has to write its classification list: absent or null gives null, and []
  // stays []. An override leaves the list out when it is absent or null but still writes [], so an
  // empty list stays distinct from no change. A split classification writes a missing type or
  // description as an empty string, yet writes identifierKey only when the input had it, even if
  // empty. In the nested parse options an empty pageRanges is kept and an empty
  // formattingDetection is dropped.
  RunRoundTrips({
      {"classifications never set are null", Through<ClassifyConfig>, R"({})", R"({"classifications":null})"},
      {"classifications null", Through<ClassifyConfig>, R"({"classifications":null})", R"({"classifications":null})"},
      {"classifications empty", Through<ClassifyConfig>, R"({"classifications":[]})", R"({"classifications":[]})"},
      {"split classifications never set are null", Through<SplitConfig>, R"({})", R"({"splitClassifications":null})"},
      {"split classifications empty", Through<SplitConfig>, R"({"splitClassifications":[]})",
       R"({"splitClassifications":[]})"},
      {"override with nothing set", Through<ClassifyOverrideConfig>, R"({})", R"({})"},
      {"override with empty classifications", Through<ClassifyOverrideConfig>, R"({"classifications":[]})",
       R"({"classifications":[]})"},
      {"override with null classifications", Through<ClassifyOverrideConfig>, R"({"classifications":null})", R"({})"},
      {"split override with empty classifications", Through<SplitOverrideConfig>, R"({"splitClassifications":[]})",
       R"({"splitClassifications":[]})"},
      {"override keeps undeclared members out", Through<ClassifyOverrideConfig>, R"({"foo":"bar"})", R"({})"},
      {"split override keeps undeclared members out", Through<SplitOverrideConfig>, R"({"foo":"bar"})", R"({})"},
      {"unknown base processors pass", Through<ClassifyOverrideConfig>, R"({"baseProcessor":"classification_x"})",
       R"({"baseProcessor":"classification_x"})"},
      {"unknown split base processor passes", Through<SplitConfig>,
       R"({"baseProcessor":"Splitting_Performance","splitClassifications":[]})",
       R"({"baseProcessor":"Splitting_Performance","splitClassifications":[]})"},
      {"earlier split options kept", Through<SplitAdvancedOptions>, R"({"splitMethod":"m","splitIdentifierRules":"r"})",
       R"({"splitIdentifierRules":"r","splitMethod":"m"})"},
      {"classify pageRanges empty", Through<ClassifyAdvancedOptions>, R"({"pageRanges":[]})", R"({"pageRanges":[]})"},
      {"classify pageRanges null", Through<ClassifyAdvancedOptions>, R"({"pageRanges":null})", R"({})"},
      {"split pageRanges empty", Through<SplitAdvancedOptions>, R"({"pageRanges":[]})", R"({"pageRanges":[]})"},
      {"split pageRanges absent", Through<SplitAdvancedOptions>, R"({"pageOverlapEnabled":false})",
       R"({"pageOverlapEnabled":false})"},
      {"split classification without identifierKey or description", Through<SplitClassification>,
       R"({"id":"inv","type":"invoice"})", R"({"id":"inv","type":"invoice","description":""})"},
      {"split classification with empty identifierKey", Through<SplitClassification>,
       R"({"identifierKey":"","id":"inv"})", R"({"id":"inv","type":"","description":"","identifierKey":""})"},
      {"classification", Through<Classification>, R"({"description":"d","type":"t","id":"i","x":1})",
       R"({"id":"i","type":"t","description":"d"})"},
      {"parse configuration inside", Through<SplitOverrideConfig>,
       R"({"parseConfig":{"advancedOptions":{"pageRanges":[],"formattingDetection":[]}}})",
       R"({"parseConfig":{"advancedOptions":{"pageRanges":[]}}})"},

      {"classifications as an object", Through<ClassifyConfig>, R"({"classifications":{"id":"a"}})", "", true},
      {"override classifications as a string", Through<ClassifyOverrideConfig>, R"({"classifications":"a"})", "", true},
      {"classification id as a number", Through<SplitConfig>, R"({"splitClassifications":[{"id":1}]})", "", true},
      {"memory switch as a string", Through<ClassifyAdvancedOptions>, R"({"memoryEnabled":"yes"})", "", true},
  });
}

TEST(ClassifySplitConfig, FixturesRoundTrip) {
  struct FixtureCase {
    std::string_view input;
    std::string_view want;
    // Through<T> returns the same result type for whichever record it decodes, so a plain function
    // pointer lets one table hold cases for different records.
    Result<std::string> (*through)(std::string_view);
  };
  // Both fixtures go through the full configuration and through its override with one expected
  // text, so the two forms must agree whenever the members are really set.
  const FixtureCase cases[] = {
      {"classify_split_config_classify.json", "classify_split_config_classify.want.json", Through<ClassifyConfig>},
      {"classify_split_config_classify.json", "classify_split_config_classify.want.json",
       Through<ClassifyOverrideConfig>},
      {"classify_split_config_split.json", "classify_split_config_split.want.json", Through<SplitConfig>},
      {"classify_split_config_split.json", "classify_split_config_split.want.json", Through<SplitOverrideConfig>},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.input);
    auto got = c.through(ReadFixture(c.input));
    // Stops the test before *got is read, because a failed decode has no text to compare. The
    // cases after it then do not run.
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    // The comparison is on text, so member order in the expected fixture matters as well as the
    // values.
    EXPECT_EQ(*got, ReadFixture(c.want));
  }
}

TEST(ClassifySplitConfig, UndeclaredMembersStayAsExtraProperties) {
  ClassifyOverrideConfig patch;
  // The undeclared member does not make decoding fail. It is kept beside the declared ones and can
  // be read back, although the round-trip rows show that encoding leaves it out.
  ASSERT_TRUE(patch.UnmarshalJSON(R"({"foo":"bar"})"));
  EXPECT_FALSE(patch.GetClassifications().has_value());
  // The extra properties come back as a pointer, so it has to be checked before the comparison
  // dereferences it.
  ASSERT_NE(patch.GetExtraProperties(), nullptr);
  EXPECT_EQ(*patch.GetExtraProperties(), (ValueMap{{"foo", Value("bar")}}));
}

TEST(ClassifySplitConfig, BuiltInCode) {
  ClassifyConfig config;
  // The list is optional and starts without a value, so emplace has to create it before an element
  // can be added. The default element shows its id, type and description written as empty strings.
  config.Classifications.emplace().push_back(Classification{});
  EXPECT_EQ(config.MarshalJSON().value_or("?"), R"({"classifications":[{"id":"","type":"","description":""}]})");

  SplitOverrideConfig patch;
  // Setting the member to nullopt through the setter is not the same as never setting it: the null
  // is written out, where an untouched override encodes as {}.
  patch.SetSplitRules(std::nullopt);
  EXPECT_EQ(patch.MarshalJSON().value_or("?"), R"({"splitRules":null})");
  // Assigning the field directly after the explicit null must still write the new value. The
  // emplaced list has no elements and goes out as [], ahead of splitRules although it was set
  // later.
  patch.SplitRules = "by invoice";
  patch.SplitClassifications.emplace();
  EXPECT_EQ(patch.MarshalJSON().value_or("?"), R"({"splitClassifications":[],"splitRules":"by invoice"})");
}

}  // namespace
}  // namespace korvel
