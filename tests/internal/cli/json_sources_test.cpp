// JSON flag values read from inline text, paths, file URIs and standard
// input, and create or update bodies merged with their overrides.

#include "internal/cli/json_sources.hpp"

#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/run_korvel.hpp"

namespace cli {
namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// Inline text loses the blanks around it, while files and standard input come back byte for byte,
// final newline and outer spaces included. File URIs have their escapes decoded (`%20` finds the
// name with a space), take the scheme in either case and accept `localhost` as host.
TEST(JSONSourcesTest, ReadsInlinePathsFileURIsAndStandardInput) {
  TempDir dir;
  std::string path = dir.path() + "/body 1.json";
  WriteFile(path, "{\"b\": 1, \"a\": [2]}\n");
  // The stream is used up by the first read, so just one case may name `-`.
  std::istringstream stdin_body(" [1, 2] ");
  struct Case {
    std::string source;
    std::string bytes;
  };
  const Case cases[] = {
      {"  {\"x\": 1}\n", "{\"x\": 1}"},
      {"[true]", "[true]"},
      {path, "{\"b\": 1, \"a\": [2]}\n"},
      {"file://" + dir.path() + "/body%201.json", "{\"b\": 1, \"a\": [2]}\n"},
      {"FILE://localhost" + dir.path() + "/body%201.json", "{\"b\": 1, \"a\": [2]}\n"},
      {"-", " [1, 2] "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto bytes = cli::readJSONFile(korvel::Context::Background(), c.source, "--config", &stdin_body);
    ASSERT_TRUE(bytes) << bytes.error().Message();
    EXPECT_EQ(*bytes, c.bytes);
  }
}

TEST(JSONSourcesTest, RefusesBadSourcesWithTheFlagInFront) {
  TempDir dir;
  WriteFile(dir.path() + "/bad.json", "{\"a\": 1} trailing");
  // The two quotes count towards the size: limit − 2 letters make a file of exactly the limit,
  // which must pass, and limit − 1 letters make one byte too many.
  WriteFile(dir.path() + "/exact.json", "\"" + std::string(cli::kMaxBodyBytes - 2, 'x') + "\"");
  WriteFile(dir.path() + "/over.json", "\"" + std::string(cli::kMaxBodyBytes - 1, 'x') + "\"");
  EXPECT_TRUE(cli::readJSONFile(korvel::Context::Background(), dir.path() + "/exact.json", "--config"));
  struct Case {
    std::string source;
    std::string message_start;
  };
  // Columns count from 1 and point at the offending byte. In `{"a": 1} trailing` the value ends at
  // column 8, a space follows, and the `t` stands at column 10. In the URI cases `%2` is an
  // incomplete escape, while `%00` is well formed but refused all the same, as a path cannot
  // contain a NUL byte.
  const Case cases[] = {
      {dir.path() + "/over.json", "--config: body exceeded 5242880 bytes"},
      {dir.path() + "/bad.json",
       "--config: invalid JSON: syntax error at line 1, column 10: expected the end of the text after the value"},
      {"{oops", "--config: invalid JSON: syntax error at line 1, column 2: expected a member name or '}'"},
      // What the reader would alter is refused, where it stands.
      {"{\"name\": \"caf\xe9\"}", "--config: invalid JSON: invalid UTF-8 at line 1, column 14"},
      {"{\"name\": \"\xed\xa0\x80\"}", "--config: invalid JSON: invalid UTF-8 at line 1, column 11"},
      {"{\n  \"name\": \"x\\udc00\"\n}", "--config: invalid JSON: lone surrogate \\udc00 at line 2, column 13"},
      {dir.path() + "/missing.json", "--config: open " + dir.path() + "/missing.json: "},
      {dir.path(), "--config: read " + dir.path() + ": Is a directory"},
      {"file://server/share/x.json", "--config: file URI host \"server\" is not supported"},
      {"file:///x.json?a=1", "--config: file URI must not include query or fragment"},
      {"file:///x.json#f", "--config: file URI must not include query or fragment"},
      {"file://", "--config: file URI must include a path"},
      {"file:///x%2", "--config: parse file URI \"file:///x%2\": invalid URL escape"},
      {"file:///x%00", "--config: parse file URI \"file:///x%00\": invalid URL escape"},
  };
  // Compared by prefix because the message for a file that cannot be opened goes on with the
  // system's own error text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto bytes = cli::readJSONFile(korvel::Context::Background(), c.source, "--config");
    ASSERT_FALSE(bytes);
    EXPECT_TRUE(bytes.error().Message().starts_with(c.message_start)) << bytes.error().Message();
  }
}

// Without a non-empty override the stored bytes pass through untouched, spacing and member order
// included, even when they are `null`. With one, the object is written anew: compact, members
// sorted, override values as strings, so `z` turns from 1 into "2".
TEST(JSONSourcesTest, MergeKeepsTheStoredBodyOrSetsOverridesIntoAnObject) {
  TempDir dir;
  std::string stored = "{ \"z\": 1,\n  \"a\": {\"k\": true} }";
  WriteFile(dir.path() + "/body.json", stored);
  WriteFile(dir.path() + "/null.json", "null");
  WriteFile(dir.path() + "/list.json", "[1]");
  struct Case {
    std::string source;
    std::map<std::string, std::string> overrides;
    std::string bytes;
    // The overrides whose member the body did not have.
    std::vector<std::string> added;
  };
  // An override with an empty value counts as not given, so the first case keeps the stored text.
  // In the second, `z` was already in the body and only `name` is reported as added. Without a
  // source the overrides start from an empty object, which makes every one of them an addition.
  const Case cases[] = {
      {"/body.json", {{"name", ""}}, stored, {}},
      {"/body.json", {{"name", "n"}, {"z", "2"}}, R"({"a":{"k":true},"name":"n","z":"2"})", {"name"}},
      {"", {{"b", "x"}, {"a", "y"}}, R"({"a":"y","b":"x"})", {"a", "b"}},
      {"", {}, "{}", {}},
      {"/null.json", {}, "null", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " " + testing::PrintToString(c.overrides));
    auto merged =
        cli::mergeBody(korvel::Context::Background(), c.source.empty() ? "" : dir.path() + c.source, c.overrides);
    ASSERT_TRUE(merged) << merged.error().Message();
    EXPECT_EQ(merged->Bytes, c.bytes);
    EXPECT_EQ(merged->AddedByFlags, c.added);
  }
  // Only a body with overrides is decoded here; a flag whose text the reader
  // would alter is refused with or without them.
  for (const auto& overrides :
       {std::map<std::string, std::string>{}, std::map<std::string, std::string>{{"name", "n"}}}) {
    // The raw string passes the escape on as six characters of JSON text, so the refusal concerns
    // the escape itself and not a badly encoded byte. Its backslash stands at column 11, right
    // after the opening quote of the value.
    auto altered = cli::mergeBody(korvel::Context::Background(), R"({"name": "\udc00"})", overrides);
    ASSERT_FALSE(altered);
    EXPECT_EQ(altered.error().Message(), "--from-file: invalid JSON: lone surrogate \\udc00 at line 1, column 11");
  }
  WriteFile(dir.path() + "/text.json", "\"s\"");
  WriteFile(dir.path() + "/number.json", "1.5");
  WriteFile(dir.path() + "/boolean.json", "false");
  // The message ends with the JSON type that was found. `null` is refused here although it passed
  // above, because there is now an override that needs an object to go into.
  const std::string kNoObject = "--from-file: the body must be a JSON object to apply overrides to, got ";
  const std::pair<std::string, std::string> refused[] = {
      {"/null.json", kNoObject + "null"},       {"/list.json", kNoObject + "array"},
      {"/text.json", kNoObject + "string"},     {"/number.json", kNoObject + "number"},
      {"/boolean.json", kNoObject + "boolean"},
  };
  for (const auto& [source, error] : refused) {
    auto merged = cli::mergeBody(korvel::Context::Background(), dir.path() + source, {{"name", "n"}});
    ASSERT_FALSE(merged) << source;
    EXPECT_EQ(merged.error().Message(), error);
  }
}

}  // namespace
}  // namespace cli
