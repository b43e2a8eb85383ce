#include "internal/iostreams/iostreams.hpp"

#include <map>

#include <gtest/gtest.h>

#include "internal/cli/palette.hpp"

namespace iostreams {
namespace {

LookupEnv Env(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
    auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(IOStreamsTest, DetectColor) {
  struct Case {
    std::map<std::string, std::string> env;
    bool tty;
    bool want;
  };
  const Case cases[] = {
      {{}, true, true},
      {{}, false, false},
      {{{"NO_COLOR", ""}}, true, false},
      {{{"NO_COLOR", ""}, {"CLICOLOR_FORCE", "1"}}, false, false},
      {{{"CLICOLOR_FORCE", "0"}}, false, true},
      {{{"CLICOLOR_FORCE", ""}}, false, true},
      {{{"CLICOLOR", "0"}, {"CLICOLOR_FORCE", "1"}}, true, false},
      {{{"CLICOLOR", "1"}}, false, false},
      {{{"CLICOLOR", "00"}}, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detectColor(c.tty, Env(c.env)), c.want) << ::testing::PrintToString(c.env) << " tty=" << c.tty;
  }
}

TEST(IOStreamsTest, Palette) {
  cli::palette off(false);
  EXPECT_EQ(off.Red("x"), "x");
  EXPECT_EQ(off.Dimf("{} of {}", 1, 2), "1 of 2");
  cli::palette on(true);
  EXPECT_EQ(on.Red("x"), "\x1b[31mx\x1b[0m");
  EXPECT_EQ(on.Green("x"), "\x1b[32mx\x1b[0m");
  EXPECT_EQ(on.Yellow("x"), "\x1b[33mx\x1b[0m");
  EXPECT_EQ(on.Cyan("x"), "\x1b[36mx\x1b[0m");
  EXPECT_EQ(on.Dimf("{} of {}", 1, 2), "\x1b[2m1 of 2\x1b[0m");
}

TEST(IOStreamsTest, SanitizeForTerminal) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"tab\tand\nnewline", "tab\tand\nnewline"},
      {"\x1b[31mred", "\xef\xbf\xbd[31mred"},
      {"bell\x07 cr\r del\x7f", "bell\xef\xbf\xbd cr\xef\xbf\xbd del\xef\xbf\xbd"},
      {"csi\xc2\x9b"
       "2J",
       "csi\xef\xbf\xbd"
       "2J"},
      {"lone\x9b", "lone\xef\xbf\xbd"},
      {"caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80"},
      {"cut\xe2\x9c", "cut\xef\xbf\xbd\xef\xbf\xbd"},
      // Bidirectional controls would reorder what follows them.
      {"a\u202etxt.exe", "a\ufffdtxt.exe"},
      {"\u202a\u202b\u202c\u202d|\u2066\u2067\u2068\u2069", "\ufffd\ufffd\ufffd\ufffd|\ufffd\ufffd\ufffd\ufffd"},
      {"near \u2029\u202f\u2065\u206a", "near \u2029\u202f\u2065\u206a"},
  };
  for (const auto& [input, want] : cases) EXPECT_EQ(SanitizeForTerminal(input), want);

  // One line of a table or a list: a line feed or a tab would break the row.
  const std::pair<std::string, std::string> one_line[] = {
      {"a.pdf", "a.pdf"},
      {"two\nlines", "two\xef\xbf\xbdlines"},
      {"tab\there", "tab\xef\xbf\xbdhere"},
      {"\x1b]52;c;aGk=\x07", "\xef\xbf\xbd]52;c;aGk=\xef\xbf\xbd"},
      {"title\x1b]0;pwned\x1b\\", "title\xef\xbf\xbd]0;pwned\xef\xbf\xbd\\"},
  };
  for (const auto& [input, want] : one_line) EXPECT_EQ(SanitizeForTerminal(input, Lines::One), want);
}

}  // namespace
}  // namespace iostreams
