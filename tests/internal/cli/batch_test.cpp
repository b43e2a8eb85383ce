// The input list of the batch commands: arguments and list-file lines, and the
// refusal of two flags that would both read standard input.

#include "internal/cli/batch/submit.hpp"

#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_korvel.hpp"

namespace cli {
namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// Checks how the batch commands gather their inputs and which flags may read standard input.
// collectBatchInputs puts the arguments first and then the lines of a list, taken from a file or,
// for "-", from the given stream; it returns the items or an error whose message is compared in
// full. The limits on line length and input count are tested on both sides of their boundary.
// Numbered and JoinedLines build the long lists for that, and checkOneStdinReader is tested on its
// own with pairs of flag name and value.
std::vector<std::string> Numbered(std::size_t count, std::string_view prefix) {
  std::vector<std::string> items;
  for (std::size_t i = 0; i < count; ++i) items.push_back(std::string(prefix) + std::to_string(i));
  return items;
}

// Every item gets a newline, the last one too: "a" and "b" become "a\nb\n".
std::string JoinedLines(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += item + "\n";
  return text;
}

TEST(BatchInputsTest, ArgumentsThenListLines) {
  TempDir dir;
  const std::string list = dir.path() + "/list.txt";
  // Exactly the limit, which is already refused; the longest accepted line is one byte shorter.
  const std::string long_line(kMaxListLineBytes, 'x');
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::optional<std::string> file;  // the list file's bytes; none: no --files-from
    std::string stdin_data;           // with --files-from -
    std::vector<std::string> want;
    std::string error;
  };
  // One carriage return before the newline is dropped, so "a.pdf\r\r\n" gives "a.pdf\r". Only
  // lines empty after that are skipped; spaces, duplicates and "#" lines stay as items. Arguments
  // count toward the maximum: 2 + 999 lines makes 1001 and is refused.
  const Case cases[] = {
      {"arguments only", {"a.pdf", "file_1"}, std::nullopt, "", {"a.pdf", "file_1"}, ""},
      {"CRLF, blank lines, no final newline",
       {"first.pdf"},
       "a.pdf\r\n\r\n\nhttps://x.example/b.pdf\r\n   \nfile_2",
       "",
       {"first.pdf", "a.pdf", "https://x.example/b.pdf", "   ", "file_2"},
       ""},
      {"kept as written",
       {},
       " a.pdf\t\na.pdf\na.pdf\na.pdf\r\r\n# no comments\n",
       "",
       {" a.pdf\t", "a.pdf", "a.pdf", "a.pdf\r", "# no comments"},
       ""},
      {"a line one byte under the limit",
       {},
       std::string(kMaxListLineBytes - 1, 'y') + "\n",
       "",
       {std::string(kMaxListLineBytes - 1, 'y')},
       ""},
      {"a line at the limit",
       {},
       "a.pdf\n" + long_line + "\n",
       "",
       {},
       "read --files-from: line 2 is too long (65536 bytes or more)"},
      {"a carriage return counts toward the limit",
       {},
       std::string(kMaxListLineBytes - 1, 'y') + "\r\n",
       "",
       {},
       "read --files-from: line 1 is too long (65536 bytes or more)"},
      {"nothing",
       {},
       std::nullopt,
       "",
       {},
       "no inputs provided (pass file paths/URLs/file_ids as args, or use --files-from)"},
      {"an empty list",
       {},
       "\n\r\n",
       "",
       {},
       "no inputs provided (pass file paths/URLs/file_ids as args, or use --files-from)"},
      {"exactly 1000", {}, JoinedLines(Numbered(1000, "file_")), "", Numbered(1000, "file_"), ""},
      {"1001",
       {},
       JoinedLines(Numbered(1001, "file_")),
       "",
       {},
       "too many inputs (1001 or more); maximum is 1000 per batch"},
      {"two arguments and 999 lines",
       {"a", "b"},
       JoinedLines(Numbered(999, "file_")),
       "",
       {},
       "too many inputs (1001 or more); maximum is 1000 per batch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string files_from;
    // Without list bytes files_from stays empty, which means no list at all. That differs from a
    // list file holding only blank lines, though both end in the same error.
    if (c.file) {
      WriteFile(list, *c.file);
      files_from = list;
    }
    std::istringstream in(c.stdin_data);
    auto inputs = collectBatchInputs(korvel::Context::Background(), c.args, files_from, &in);
    if (c.error.empty()) {
      // The result must hold a value before it is dereferenced, so this check ends the test
      // instead of going on.
      ASSERT_TRUE(inputs) << inputs.error().Message();
      EXPECT_EQ(*inputs, c.want);
    } else {
      ASSERT_FALSE(inputs);
      EXPECT_EQ(inputs.error().Message(), c.error);
    }
  }
}

TEST(BatchInputsTest, StandardInputAndUnreadableLists) {
  TempDir dir;
  std::istringstream in("a.pdf\r\nfile_1\n\nhttps://x.example/c\n");
  // "-" selects the stream instead of a path. Line endings and blank lines are treated as in a
  // file, and the argument still comes first.
  auto from_stdin = collectBatchInputs(korvel::Context::Background(), {"z.pdf"}, "-", &in);
  ASSERT_TRUE(from_stdin) << from_stdin.error().Message();
  EXPECT_EQ(*from_stdin, (std::vector<std::string>{"z.pdf", "a.pdf", "file_1", "https://x.example/c"}));

  const std::string missing = dir.path() + "/missing.txt";
  struct Case {
    std::string files_from;
    std::string error;
  };
  // A missing path fails when it is opened, while a directory opens and fails only at the first
  // read, so the two messages name different steps.
  const Case cases[] = {
      {missing, "read --files-from: open " + missing + ": No such file or directory"},
      {dir.path(), "read --files-from: read " + dir.path() + ": Is a directory"},
  };
  for (const Case& c : cases) {
    // Neither source is "-", so no stream is needed.
    auto inputs = collectBatchInputs(korvel::Context::Background(), {}, c.files_from, nullptr);
    ASSERT_FALSE(inputs);
    EXPECT_EQ(inputs.error().Message(), c.error);
  }
}

TEST(BatchInputsTest, AnEndlessListStopsAtTheFirstInputPastTheLimit) {
  // Far more than one read's worth: a reader that counts every line first
  // would reach the end of the stream.
  std::istringstream in(JoinedLines(Numbered(200000, "file_")));
  auto inputs = collectBatchInputs(korvel::Context::Background(), {}, "-", &in);
  ASSERT_FALSE(inputs);
  EXPECT_EQ(inputs.error().Message(), "too many inputs (1001 or more); maximum is 1000 per batch");
  // The stream holds over two million bytes. Not having met its end shows that reading stopped
  // soon after input 1001, which is enough to refuse the list.
  EXPECT_FALSE(in.eof());
}

TEST(BatchInputsTest, OnlyOneFlagReadsStandardInput) {
  struct Case {
    std::vector<std::pair<std::string_view, std::string>> flags;
    std::string error;
  };
  // Only the exact value "-" counts as standard input; an empty value does not. The message names
  // the two flags that clash, in the order given, so in the last case the first flag is left out.
  const Case cases[] = {
      {{{"--files-from", "-"}, {"--patch", "patch.json"}}, ""},
      {{{"--files-from", "list.txt"}, {"--patch", "-"}}, ""},
      {{{"--files-from", ""}, {"--patch", ""}}, ""},
      {{{"--files-from", "-"}, {"--patch", "-"}},
       "--files-from and --patch both read standard input (-); only one flag can read it, so give the other a file"},
      {{{"--files-from", "x"}, {"--block-options", "-"}, {"--advanced-options", "-"}},
       "--block-options and --advanced-options both read standard input (-); only one flag can read it, so give the "
       "other a file"},
  };
  for (const Case& c : cases) {
    auto checked = checkOneStdinReader(c.flags);
    if (c.error.empty()) {
      EXPECT_TRUE(checked) << checked.error().Message();
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().Message(), c.error);
    }
  }
}

}  // namespace
}  // namespace cli
