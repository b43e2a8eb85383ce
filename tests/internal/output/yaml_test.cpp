// The YAML writer read back by a YAML 1.1 reader (PyYAML): every text comes
// back as the same text, whatever it looks like.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/output/output.hpp"
#include "tests/support/run_korvel.hpp"
#include "tests/support/values.hpp"

namespace output {
namespace {

// PyYAML turns the document into JSON for the comparison.
constexpr const char* kYAMLToJSON =
    "python3 -c 'import sys, yaml, json; "
    "print(json.dumps(yaml.safe_load(sys.stdin.read()), ensure_ascii=False, sort_keys=True))'";

// Each text is written as a key, as a list element and as an element one level deeper, because
// quoting and indentation depend on where a text stands. The samples cover words and numbers that
// YAML 1.1 would read as another type, indicator characters, line breaks at either end, and
// control characters.
TEST(YAMLWriter, TextsReadBackUnchanged) {
  const std::vector<std::string> texts = {
      "yes",
      "No",
      "on",
      "OFF",
      "y",
      "n",
      "Y",
      "~",
      "null",
      "Null",
      "true",
      "False",
      "",
      " lead",
      "trail ",
      "a: b",
      "a #b",
      "a#b",
      "#x",
      "- x",
      "-",
      "-x",
      "?",
      "?x",
      ":x",
      "x:",
      "0x1F",
      "0o17",
      "1_000",
      "1:20",
      ".5",
      "+1",
      "-1",
      "-.5",
      ".inf",
      "-.Inf",
      ".NaN",
      "2024-05-01",
      "2024-05-01T10:00:00Z",
      "12:30",
      "1e3",
      "a\nb",
      "a\nb\n",
      "a\n\nb",
      "\nleading newline",
      "a\n\n",
      "  indented\nsecond",
      "line \nnext",
      "tab\there",
      "quote\"s",
      "back\\slash",
      "ctrl\x01z",
      "del\x7fz",
      "nel\u0085z",
      "ls\u2028z",
      "bom\ufeffz",
      "emoji 😀",
      "naïve 日本",
      "<<",
      "=",
      "%x",
      "@x",
      "`x",
      "!x",
      "&x",
      "*x",
      "|x",
      ">x",
      "[x",
      "]x",
      "{x",
      "}x",
      "'x",
      "\"x",
      ",x",
      "a,b",
      "[1, 2]",
      "{a: 1}",
      "cr\rz",
      "---",
      "...",
      "... x",
      "it's",
      "x\t",
      "multi\n  indented\n",
      "a\u202etxt.exe",
      "iso\u2066late\u2069",
      "c1\u009bz",
  };
  nlohmann::json object = nlohmann::json::object();
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    object[texts[i]] = texts[i];
    list.push_back(texts[i]);
  }
  nlohmann::json document = {{"by_key", object}, {"in_list", list}, {"nested", {{"deeper", list}}}};
  std::string yaml = output::YAMLDocument(testsupport::ValueOf(document));
  testsupport::RunResult read = testsupport::RunShell(kYAMLToJSON, yaml);
  ASSERT_EQ(read.status, 0) << yaml;
  // With false as its last argument parse returns a discarded value instead of throwing, so the
  // next line can show what the reader printed.
  auto parsed = nlohmann::json::parse(read.out, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded()) << read.out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Goes element by element first so that a failure names the text at fault; the comparison
    // after the loop covers the keys and the nested list.
    EXPECT_EQ(parsed["in_list"][i], texts[i]) << "element " << i << " in\n" << yaml;
  }
  EXPECT_EQ(parsed, document) << yaml;
}

// Readers refuse an implicit key longer than 1024 characters ("mapping values
// are not allowed here"); every key must read back, whatever its length and
// whatever value it holds.
TEST(YAMLWriter, LongKeysReadBackUnchanged) {
  // The loop below appends a digit to every key, so the first one is 1025 characters long in the
  // map. The exact limit of 1024 is checked by the two documents at the end.
  const std::vector<std::string> keys = {
      std::string(1024, 'k'),
      std::string(1025, 'k'),
      "\"" + std::string(1021, 'q'),  // 1022 characters, 1025 once quoted
      "1" + std::string(1500, '0'),   // quoted: it looks like a number
      [] {
        // 700 characters of three bytes each are 2100 bytes: under the limit counted in
        // characters, over it counted in bytes.
        std::string wide;
        for (int i = 0; i < 700; ++i) wide += "日";
        return wide;
      }(),
      std::string(100000, 'x') + ": y #z",
  };
  // One value of each layout, since what follows a key differs: a scalar on the same line, a text
  // block, an indented list or map, or an empty [] or {}.
  nlohmann::json values = nlohmann::json::array({"text",
                                                 "two\nlines\n",
                                                 12,
                                                 nullptr,
                                                 nlohmann::json::array({"a", {{"b", 1}}}),
                                                 {{"inner", {{"deep", true}}}},
                                                 nlohmann::json::array(),
                                                 nlohmann::json::object()});
  nlohmann::json object = nlohmann::json::object();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Six keys times eight values give 48 members. The index keeps the members of one key apart,
    // which would otherwise overwrite each other.
    for (std::size_t v = 0; v < values.size(); ++v) object[keys[i] + std::to_string(v)] = values[v];
  }
  // Repeats the map inside a list, where the first key shares its line with the dash and the
  // others are indented under it.
  nlohmann::json document = {{"map", object}, {"list", nlohmann::json::array({object, object})}};
  std::string yaml = output::YAMLDocument(testsupport::ValueOf(document));
  testsupport::RunResult read = testsupport::RunShell(kYAMLToJSON, yaml);
  // Shows the reader's error instead of the document, which holds 24 keys of more than 100000
  // characters and so runs past two megabytes.
  ASSERT_EQ(read.status, 0) << read.err;
  auto parsed = nlohmann::json::parse(read.out, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded()) << read.out;
  EXPECT_TRUE(parsed == document);
  // The short keys stay in the implicit form.
  std::string short_doc = output::YAMLDocument(testsupport::ValueOf(nlohmann::json({{std::string(1024, 'k'), 1}})));
  EXPECT_EQ(short_doc, std::string(1024, 'k') + ": 1\n");
  // One character more switches to the explicit form: "? " and the key, then a line with the
  // colon, then the value indented below it.
  EXPECT_EQ(output::YAMLDocument(testsupport::ValueOf(nlohmann::json({{std::string(1025, 'k'), {{"a", 1}}}}))),
            "? " + std::string(1025, 'k') + "\n:\n  a: 1\n");
}

// The mixed list puts each scalar next to the text that looks like it, 1 and "1" or null and
// "null", so a missing or needless quote changes a type. The large integer is beyond the signed
// 64-bit range but fits the unsigned one.
TEST(YAMLWriter, NumbersBooleansAndNullsKeepTheirTypes) {
  // Exponent forms are left out: YAML 1.1 reads 1e+06 as a text.
  nlohmann::json document = nlohmann::json::parse(
      R"({"int":12345678901234567890,"neg":-42,"zero":0,"float":1.5,"small":0.0001,"t":true,"f":false,)"
      R"("none":null,"empty_list":[],"empty_map":{},"mixed":[1,"1",true,"true",null,"null",[],{"k":[{}]}]})");
  std::string yaml = output::YAMLDocument(testsupport::ValueOf(document));
  testsupport::RunResult read = testsupport::RunShell(kYAMLToJSON, yaml);
  ASSERT_EQ(read.status, 0) << yaml;
  EXPECT_EQ(nlohmann::json::parse(read.out), document) << yaml;
}

}  // namespace
}  // namespace output
