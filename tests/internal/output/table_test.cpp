// Tables, markdown tables, display widths and cell truncation.

#include <gtest/gtest.h>

#include <sstream>

#include "internal/output/output.hpp"

namespace output {
namespace {

// Widths are counted in terminal columns. 日本語.pdf takes 3 * 2 + 4 = 10, so NAME is padded to 10
// and two blanks follow. The accented e takes one column and gets 9 + 2 = 11 blanks, which stay
// even though the last cell is empty. The last column is not padded.
TEST(RenderTable, ColumnsAlignByDisplayWidth) {
  std::ostringstream out;
  auto result =
      output::RenderTable(out, {"id", "name", "created"},
                          {{"f_1", "日本語.pdf", "just now"}, {"f_22", "a", "2d ago"}, {"f_3", "e\u0301", ""}});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(out.str(),
            "ID    NAME        CREATED\n"
            "f_1   日本語.pdf  just now\n"
            "f_22  a           2d ago\n"
            "f_3   e\u0301           \n");
}

// A row ends with its last cell and is not filled up to the headers. That last cell does not widen
// its column either: "long value" leaves A one column wide.
TEST(RenderTable, HeadersOnlyAndRaggedRows) {
  std::ostringstream out;
  ASSERT_TRUE(output::RenderTable(out, {"id", "status"}, {}).has_value());
  EXPECT_EQ(out.str(), "ID  STATUS\n");
  std::ostringstream ragged;
  ASSERT_TRUE(output::RenderTable(ragged, {"a", "b", "c"}, {{"long value"}, {"x", "y", "z"}}).has_value());
  EXPECT_EQ(ragged.str(), "A  B  C\nlong value\nx  y  z\n");
}

// A short row gets only its own cells and a row without cells becomes one empty cell. Without
// headers nothing is written, even if there are rows.
TEST(RenderMarkdownTable, CellsAsTheyAre) {
  struct Case {
    std::vector<std::string> headers;
    std::vector<output::TableRow> rows;
    std::string expected;
  };
  const Case cases[] = {
      {{"id", "name"}, {{"a", "x|y"}, {"b"}}, "| ID | NAME |\n| --- | --- |\n| a | x|y |\n| b |\n"},
      {{"id"}, {}, "| ID |\n| --- |\n"},
      {{}, {{"ignored"}}, ""},
      {{"id"}, {{}}, "| ID |\n| --- |\n|  |\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    ASSERT_TRUE(output::RenderMarkdownTable(out, c.headers, c.rows).has_value());
    EXPECT_EQ(out.str(), c.expected);
  }
}

// The limit is 40 bytes, not characters: 38 b, x and é are 40 characters but 41 bytes, so they are
// cut.
TEST(Truncate, LongCellsAreCutAtACharacterBoundary) {
  std::string forty(40, 'a');
  std::string thirty_eight(38, 'b');
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {forty, forty},
      {forty + "z", std::string(39, 'a') + "…"},
      // "é" takes bytes 39 and 40: cutting at 39 bytes would split it.
      {thirty_eight + "éxyz", thirty_eight + "…"},
      {thirty_eight + "xé", thirty_eight + "x…"},
      {"short", "short"},
  };
  for (const Case& c : cases) EXPECT_EQ(output::truncate(c.text), c.expected) << c.text;
}

// Escape sequences are not skipped: ESC counts as one column, like each character after it, which
// gives 4. A byte that is not valid UTF-8 counts as one.
TEST(DisplayWidth, WideCombiningAndControlCharacters) {
  EXPECT_EQ(output::displayWidth("abc"), 3u);
  EXPECT_EQ(output::displayWidth("日本"), 4u);
  EXPECT_EQ(output::displayWidth("e\u0301"), 1u);
  EXPECT_EQ(output::displayWidth("\x1b[2m"), 4u);
  EXPECT_EQ(output::displayWidth("\xff"), 1u);
}

}  // namespace
}  // namespace output
