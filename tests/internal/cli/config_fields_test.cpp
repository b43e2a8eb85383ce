// The --config field lists as the help prints them.

#include "internal/cli/config_fields.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/output/output.hpp"

namespace cli {
namespace {

// Checks the help texts on the --config object: actionConfigDoc, which puts this head and a blank
// line above a list, and the three constant lists themselves. The lists are read as plain text:
// Lines splits them, then each line must be an entry, whose key is cut out, or a continuation with
// an allowed indentation. Comparing the collected keys in order finds a missing, extra or moved
// entry.
const std::string kHead = "The --config object (a complete standalone config) accepts these fields:";

TEST(ActionConfigDocTest, HeadBlankLineThenTheList) {
  struct Case {
    std::string list, want;
  };
  const Case cases[] = {
      {"  - a (string) - b", kHead + "\n\n  - a (string) - b"},
      {"", kHead + "\n\n"},
      {extractConfigFields, kHead + "\n\n" + extractConfigFields},
  };
  for (const Case& c : cases) EXPECT_EQ(actionConfigDoc(c.list), c.want);
}

// Splits at newlines and keeps what follows the last one, even when empty: "a\nb" gives two lines,
// "a\n" gives "a" and "", and an empty text gives one empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

TEST(ConfigFieldsTest, EntriesInOrderWithTheirSeparatorAndIndentation) {
  struct Case {
    const std::string* list;
    // The extract list uses a hyphen and the other two a long dash, so each case brings its own.
    std::string separator;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {&extractConfigFields,
       " - ",
       {"schema", "schema custom keys", "schema descriptions", "baseProcessor", "baseVersion", "extractionRules",
        "advancedOptions.citationsEnabled", "advancedOptions.citationMode", "advancedOptions.arrayCitationStrategy",
        "advancedOptions.advancedMultimodalEnabled", "advancedOptions.modelReasoningInsightsEnabled",
        "advancedOptions.reviewAgent.enabled", "advancedOptions.currentDateEnabled",
        "advancedOptions.arrayStrategy.type", "advancedOptions.chunkingOptions", "advancedOptions.pageRanges",
        "advancedOptions.excelSheetSelectionStrategy", "parseConfig"}},
      {&classifyConfigFields,
       " — ",
       {"baseProcessor", "baseVersion", "classifications", "classificationRules", "advancedOptions", "parseConfig"}},
      {&splitConfigFields,
       " — ",
       {"baseProcessor", "baseVersion", "splitClassifications", "splitRules", "advancedOptions", "parseConfig"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.front() + " ... " + c.keys.back());
    // A final newline would make Lines return an empty last line, which is neither an entry nor a
    // continuation.
    ASSERT_FALSE(c.list->ends_with("\n"));
    std::vector<std::string> keys;
    for (const std::string& line : Lines(*c.list)) {
      SCOPED_TRACE(line);
      // Measured in terminal columns, as a long dash takes three bytes but is shown as one
      // character.
      EXPECT_LE(output::displayWidth(line), 88u);
      EXPECT_FALSE(line.ends_with(" ")) << "trailing blank";
      if (line.starts_with("  - ")) {
        std::size_t end = line.find(" (", 4);
        // The search starts at 4 because the bullet itself contains " - " at index 1. In "  - a
        // (string) - b" the type starts at 5 and the separator at 14, so the key is the one
        // character "a". Without a type the first search gives npos and the smaller value is the
        // separator.
        std::size_t separator = line.find(c.separator, 4);
        // The type, when there is one, comes before the separator.
        std::string key = line.substr(4, std::min(end, separator) - 4);
        keys.push_back(key);
        // When the description starts on the next line, the separator loses its last blank and the
        // line ends in " -".
        EXPECT_TRUE(separator != std::string::npos || line.ends_with(" -")) << "no separator";
      } else {
        // Four blanks continue an entry, six and a bullet open a nested entry, and eight or more
        // continue that one.
        EXPECT_TRUE((line.starts_with("    ") && line[4] != ' ') || line.starts_with("      - ") ||
                    line.starts_with("        "))
            << "not a continuation";
      }
    }
    EXPECT_EQ(keys, c.keys);
  }
  // The nested list of a split classification, indented six spaces.
  for (const std::string item : {"      - id (string) — ", "      - type (string) — ",
                                 "      - description (string) — ", "      - identifierKey (string, optional) — "}) {
    EXPECT_NE(splitConfigFields.find("\n" + item), std::string::npos) << item;
  }
  EXPECT_NE(extractConfigFields.find("Maximum nesting is 5 levels."), std::string::npos);
  EXPECT_NE(classifyConfigFields.find("pin a base-processor version; defaults to the latest stable."),
            std::string::npos);
}

}  // namespace
}  // namespace cli
