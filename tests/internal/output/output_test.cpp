// Output modes on one set of values, Render's refusals, normalize and one
// record on a command's target.

#include "internal/output/output.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "internal/iostreams/iostreams.hpp"
#include "tests/internal/output/records.hpp"

namespace output {
namespace {

using korvel::Value;
using output::Format;

// A failed read only records a test failure naming the text; the function still returns, with the
// value as the read left it.
Value Parse(std::string_view json) {
  Value value;
  auto read = korvel::FromJSON(json, value);
  EXPECT_TRUE(read.has_value()) << json;
  return value;
}

// Both halves are kept because a failure can come after some output has been written. An empty
// error means that Render succeeded.
struct Rendered {
  std::string out;
  std::string error;
};

// Renders into a string stream and takes the stream's text even when Render returns an error, so a
// test can check what was written before the refusal.
Rendered RenderText(Format format, const output::Payload& payload, std::vector<output::Option> options = {}) {
  std::ostringstream out;
  auto result = output::Render(out, format, payload, options);
  return {out.str(), result ? "" : result.error().Message()};
}

// Strings that look like other types, multi-line text, unicode, integers past
// 2^53 and 2^63, nested and empty lists, HTML characters, doubles.
constexpr std::string_view kMixed =
    R"({"id":"doc_1","n":"123","b":"true","nul":"null","text":"line one\nline two","uni":"naïve 日本",)"
    R"("big":12345678901234567890,"neg":-9007199254740993,"list":[[1,2],[]],"html":"<a>&","f":1.5,)"
    R"("e":1e21,"m":1000000.0,"empty":"","date":"2024-05-01"})";

// Members come out sorted by key in JSON, YAML and raw, not in the order of kMixed. A double keeps
// no trace of how it was spelled: 1000000.0 is written as 1000000 in JSON and as 1e+06 in YAML.
// YAML quotes the texts that would read back as another type, such as "123", "true" and the date,
// and leaves doc_1 plain.
TEST(RenderModes, EveryModeOnTheSameValues) {
  struct Case {
    Format format;
    bool pretty;
    std::string expected;
  };
  const Case cases[] = {
      {Format::JSON, false,
       R"({"b":"true","big":12345678901234567890,"date":"2024-05-01","e":1e+21,"empty":"","f":1.5,"html":"<a>&",)"
       R"("id":"doc_1","list":[[1,2],[]],"m":1000000,"n":"123","neg":-9007199254740993,"nul":"null",)"
       R"("text":"line one\nline two","uni":"naïve 日本"})"
       "\n"},
      {Format::JSON, true,
       "{\n"
       "  \"b\": \"true\",\n"
       "  \"big\": 12345678901234567890,\n"
       "  \"date\": \"2024-05-01\",\n"
       "  \"e\": 1e+21,\n"
       "  \"empty\": \"\",\n"
       "  \"f\": 1.5,\n"
       "  \"html\": \"<a>&\",\n"
       "  \"id\": \"doc_1\",\n"
       "  \"list\": [\n"
       "    [\n"
       "      1,\n"
       "      2\n"
       "    ],\n"
       "    []\n"
       "  ],\n"
       "  \"m\": 1000000,\n"
       "  \"n\": \"123\",\n"
       "  \"neg\": -9007199254740993,\n"
       "  \"nul\": \"null\",\n"
       "  \"text\": \"line one\\nline two\",\n"
       "  \"uni\": \"naïve 日本\"\n"
       "}\n"},
      {Format::YAML, true,
       "b: \"true\"\n"
       "big: 12345678901234567890\n"
       "date: \"2024-05-01\"\n"
       "e: 1e+21\n"
       "empty: \"\"\n"
       "f: 1.5\n"
       "html: <a>&\n"
       "id: doc_1\n"
       "list:\n"
       "  - - 1\n"
       "    - 2\n"
       "  - []\n"
       "m: 1e+06\n"
       // "n" alone is a boolean to YAML 1.1 readers, as a key too.
       "\"n\": \"123\"\n"
       "neg: -9007199254740993\n"
       "nul: \"null\"\n"
       "text: |-\n"
       "  line one\n"
       "  line two\n"
       "uni: naïve 日本\n"},
      {Format::Raw, true,
       R"({"b":"true","big":12345678901234567890,"date":"2024-05-01","e":1e+21,"empty":"","f":1.5,"html":"<a>&",)"
       R"("id":"doc_1","list":[[1,2],[]],"m":1000000,"n":"123","neg":-9007199254740993,"nul":"null",)"
       R"("text":"line one\nline two","uni":"naïve 日本"})"
       "\n"},
      {Format::ID, true, "doc_1\n"},
  };
  for (const Case& c : cases) {
    // Pretty is passed to all the modes, but the raw row sets it and still expects the compact
    // one-line form; only JSON is listed with both settings.
    Rendered got = RenderText(c.format, output::Payload::RawJSON(std::string(kMixed)), {output::WithPretty(c.pretty)});
    EXPECT_EQ(got.error, "") << output::FormatName(c.format);
    EXPECT_EQ(got.out, c.expected) << output::FormatName(c.format) << " pretty=" << c.pretty;
  }
}

// Each row gives either an output or an error. Raw writes a text without quotes and writes nothing
// at all for null, not even a newline. The double rows sit on both sides of the change to
// exponents: YAML keeps 0.0001 and 123456.5 but writes 1e-05 and 1.2345675e+06, while JSON still
// writes 0.000001 in full and changes at 1e-7. Format::ID takes a text or an object whose id is a
// text, so {"id":7} is refused.
TEST(RenderModes, ScalarsAndListsPerMode) {
  struct Case {
    std::string_view json;
    Format format;
    std::string expected;
    std::string error;
  };
  const Case cases[] = {
      {R"("plain text")", Format::Raw, "plain text\n", ""},
      {R"("a\nb")", Format::Raw, "a\nb\n", ""},
      {"null", Format::Raw, "", ""},
      {"[1,\"x\"]", Format::Raw, "[1,\"x\"]\n", ""},
      {"true", Format::Raw, "true\n", ""},
      {"null", Format::JSON, "null\n", ""},
      {"null", Format::YAML, "null\n", ""},
      {"\"yes\"", Format::YAML, "\"yes\"\n", ""},
      {"[]", Format::YAML, "[]\n", ""},
      {"{}", Format::YAML, "{}\n", ""},
      {"[{\"a\":1,\"b\":[true]},\"x\"]", Format::YAML, "- a: 1\n  b:\n    - true\n- x\n", ""},
      {"{\"k\":{\"inner\":\"v\"}}", Format::YAML, "k:\n  inner: v\n", ""},
      {"\"ends with newline\\n\"", Format::YAML, "|\n  ends with newline\n", ""},
      {"[\"two\\nlines\"]", Format::YAML, "- |-\n  two\n  lines\n", ""},
      {"0.0001", Format::YAML, "0.0001\n", ""},
      {"0.00001", Format::YAML, "1e-05\n", ""},
      {"123456.5", Format::YAML, "123456.5\n", ""},
      {"1234567.5", Format::YAML, "1.2345675e+06\n", ""},
      {"1e-7", Format::JSON, "1e-7\n", ""},
      {"0.000001", Format::JSON, "0.000001\n", ""},
      {"\"ex_1\"", Format::ID, "ex_1\n", ""},
      {"{\"id\":\"a\",\"name\":\"n\"}", Format::ID, "a\n", ""},
      {"{\"id\":7}", Format::ID, "", "--output id requires payload with an 'id' field; got object"},
      {"[{\"id\":\"a\"}]", Format::ID, "", "--output id requires payload with an 'id' field; got array"},
      {"12", Format::ID, "", "--output id requires payload with an 'id' field; got number"},
      {"null", Format::ID, "", "--output id requires payload with an 'id' field; got null"},
      {"{}", Format::Markdown, "", "unsupported format \"markdown\""},
      {"{}", Format::Table, "", "table format requires RenderTable, not Render"},
  };
  for (const Case& c : cases) {
    Rendered got = RenderText(c.format, output::Payload::RawJSON(std::string(c.json)));
    // The output is compared for the refused rows as well: a refusal must leave the stream empty.
    EXPECT_EQ(got.out, c.expected) << c.json << " as " << output::FormatName(c.format);
    EXPECT_EQ(got.error, c.error) << c.json << " as " << output::FormatName(c.format);
  }
}

// The filter .[] yields three results, which are written one after the other. "a" and "b" are
// already on the stream when {"x":1} is refused, so a caller that gets an error may still have
// output.
TEST(RenderModes, IDsWrittenBeforeAFailureStayWritten) {
  Rendered got =
      RenderText(Format::ID, output::Payload::RawJSON(R"([{"id":"a"},"b",{"x":1}])"), {output::WithJQ(".[]")});
  EXPECT_EQ(got.out, "a\nb\n");
  EXPECT_EQ(got.error, "--output id requires payload with an 'id' field; got object");
}

// The separator stands between documents: three results give two "---" lines, with none before the
// first or after the last.
TEST(RenderModes, SeveralYAMLDocumentsAreSeparated) {
  Rendered got = RenderText(Format::YAML, output::Payload::RawJSON(R"([{"a":1},"b",[]])"), {output::WithJQ(".[]")});
  EXPECT_EQ(got.out, "a: 1\n---\nb\n---\n[]\n");
}

// An empty format name falls back to the default passed as the last argument, here "json". With
// that default the layout follows stdoutTTY: indented on a terminal, one line otherwise.
TEST(RenderWithDefault, RecordsInEveryMode) {
  Value record = Parse(R"({"id":"exr_1","note":"<b>&"})");
  struct Case {
    std::string format;
    bool stdout_tty;
    std::string expected;
    std::string error;
  };
  const Case cases[] = {
      {"", false, "{\"id\":\"exr_1\",\"note\":\"<b>&\"}\n", ""},
      {"", true, "{\n  \"id\": \"exr_1\",\n  \"note\": \"<b>&\"\n}\n", ""},
      {"Yml", false, "id: exr_1\nnote: <b>&\n", ""},
      {"id", false, "exr_1\n", ""},
      {"table", false, "", "table format requires RenderTable, not Render"},
      {"markdown", false, "", "unsupported format \"markdown\""},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    std::ostringstream err;
    iostreams::IOStreams io;
    // The IOStreams object holds pointers to these streams, which are declared before it and so
    // outlive it.
    io.Out = &out;
    io.ErrOut = &err;
    io.stdoutTTY = c.stdout_tty;
    auto result = output::renderWithDefault({io, c.format, ""}, record, "json");
    EXPECT_EQ(out.str(), c.expected) << c.format;
    EXPECT_EQ(result ? "" : result.error().Message(), c.error) << c.format;
  }
}

// Letter case is ignored and the empty name means JSON. Blanks are not trimmed, so " json" is
// refused, and the message quotes the name as it was given: "XML" stays in capitals.
TEST(ParseFormat, NamesInAnyCase) {
  struct Case {
    std::string_view text;
    Format format;
  };
  const Case cases[] = {{"", Format::JSON},      {"json", Format::JSON},   {"JSON", Format::JSON},
                        {"yaml", Format::YAML},  {"Yml", Format::YAML},    {"raw", Format::Raw},
                        {"ID", Format::ID},      {"table", Format::Table}, {"markdown", Format::Markdown},
                        {"MD", Format::Markdown}};
  for (const Case& c : cases) {
    auto parsed = output::ParseFormat(c.text);
    // This has to stop the test, since the next line dereferences the result, which must not be
    // done when it holds an error.
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, c.format) << c.text;
  }
  for (std::string_view bad : {"xml", "XML", "jsonl", " json"}) {
    auto parsed = output::ParseFormat(bad);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().Message(),
              "unknown output format \"" + std::string(bad) + "\" (want one of: json, yaml, raw, id, table, markdown)");
  }
}

// The size is 2^53 + 1, the first whole number a double cannot hold, so a detour through a double
// would show. Of the members never set here, the required createdAt is written as the zero time
// and the optional name is left out. The rendered text starts with createdAt although the record
// declares object first: the output is sorted by key.
TEST(Normalize, RecordsAsTheirJSONFormWritesThem) {
  korvel::fixtures::OutputTestFile file;
  file.ID = "f<1>";
  file.Size = 9007199254740993;
  auto value = output::normalize(file);
  ASSERT_TRUE(value.has_value()) << value.error().Message();
  EXPECT_EQ(*value,
            Parse(R"({"id":"f<1>","size":9007199254740993,"createdAt":"0001-01-01T00:00:00Z","object":"file"})"));
  // Integers stay exact all the way to the output; "<" is written as it is.
  EXPECT_EQ(RenderText(Format::JSON, file, {output::WithPretty(false)}).out,
            "{\"createdAt\":\"0001-01-01T00:00:00Z\",\"id\":\"f<1>\",\"object\":\"file\",\"size\":9007199254740993}\n");
}

// A payload made from nothing normalizes to null rather than to an error. RawJSON accepts the
// cut-off text without a report; it is normalize that refuses it, so callers have to check there.
TEST(Normalize, NullValuesAndInvalidRawJSON) {
  auto null_value = output::normalize(output::Payload());
  ASSERT_TRUE(null_value.has_value());
  EXPECT_TRUE(null_value->IsNull());
  auto text = output::normalize(output::Payload("hello"));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, Value("hello"));
  auto bad = output::normalize(output::Payload::RawJSON("{\"a\":"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().Message().starts_with("invalid raw JSON payload: ")) << bad.error().Message();
}

// A page of files whose text passes the size from which a record is written
// as it is encoded; names with multi-byte, HTML and invalid characters.
korvel::fixtures::OutputTestPage LargePage(std::size_t files) {
  korvel::fixtures::OutputTestPage page;
  for (std::size_t i = 0; i < files; ++i) {
    korvel::fixtures::OutputTestFile file;
    file.ID = "file_" + std::to_string(i);
    // Even files get a name and odd ones leave the optional member unset. The name mixes two-byte
    // letters, U+2028, a lone 0xff byte that is not valid UTF-8, and a run of up to 298 x, so
    // lengths differ from row to row and the special characters fall at shifting offsets.
    if (i % 2 == 0)
      file.Name = "r\xc3\xa9sum\xc3\xa9 <" + std::to_string(i) + "> & \xe2\x80\xa8\xff " + std::string(i % 300, 'x');
    // The product is unsigned and wraps from i = 2048 on, which is well defined. The remainder is
    // below 1000000007, so the cast to a signed size cannot overflow.
    file.Size = static_cast<std::int64_t>(i * 9007199254740993ULL % 1000000007ULL);
    page.Data.push_back(std::move(file));
  }
  // In sorted output this member comes after data, so there is still something to write once the
  // long list has ended.
  page.NextPageToken = "next";
  return page;
}

// The JSON output of a record as its text read back as a plain value writes it.
std::string ReadBackOutput(const korvel::fixtures::OutputTestPage& page, bool pretty) {
  // The expected text takes the long way round, from record to JSON to Value and back to JSON, so
  // that its members are ordered as a Value writes them and not as the record declares them.
  auto text = korvel::ToJSON(page, korvel::JSONWriteOptions{.escape_html = false});
  EXPECT_TRUE(text.has_value());
  Value value = Parse(*text);
  auto out = korvel::ToJSON(value, korvel::JSONWriteOptions{.escape_html = false, .indent = pretty ? 2 : 0});
  EXPECT_TRUE(out.has_value());
  // Render ends its output with a newline, so the expected text needs one too.
  return *out + "\n";
}

// Three files stay far below the size at which writing changes and 20000 go well past it. Both
// sizes must give the same bytes as the read-back value, so the choice of path cannot be seen in
// the output.
TEST(RenderRecords, JSONOutputIsTheReadBackValuesWritten) {
  for (std::size_t files : {std::size_t{3}, std::size_t{20000}}) {
    const auto page = LargePage(files);
    for (bool pretty : {false, true}) {
      SCOPED_TRACE(std::to_string(files) + (pretty ? " files, pretty" : " files, compact"));
      const std::string want = ReadBackOutput(page, pretty);
      // Guards the test itself: if the large page shrank to 2 MiB (2 << 20 bytes) or less, the
      // test would stop here instead of passing without reaching the chunked path.
      if (files > 3) {
        ASSERT_GT(want.size(), std::size_t{2} << 20) << "large enough to be written in chunks";
      }
      Rendered got = RenderText(Format::JSON, page, {output::WithPretty(pretty)});
      EXPECT_EQ(got.error, "");
      // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not megabytes of
      // JSON.
      EXPECT_TRUE(got.out == want) << "outputs differ; sizes " << got.out.size() << " and " << want.size();
    }
  }
}

// The score follows the page in the output, so a writer that sent the page first would meet the
// NaN with megabytes already gone. The empty output requires the failure to be found before the
// first byte is written.
TEST(RenderRecords, ALargeRecordThatCannotBeWrittenWritesNothing) {
  korvel::fixtures::OutputTestBundle bundle;
  bundle.Page = LargePage(20000);
  bundle.Score = std::nan("");
  Rendered got = RenderText(Format::JSON, bundle, {output::WithPretty(false)});
  EXPECT_EQ(got.error, "normalize payload: json: unsupported value: NaN");
  EXPECT_EQ(got.out, "");

  // A stream that fails reports it.
  bundle.Score = 0.5;
  std::ostringstream failing;
  // The stream is broken before Render starts, so none of its writes can succeed. The bundle
  // itself can be written now that its score is 0.5.
  failing.setstate(std::ios::badbit);
  auto result = output::Render(failing, Format::JSON, bundle, {output::WithPretty(false)});
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().Message().starts_with("write output: ")) << result.error().Message();
}

// On a terminal JSON escapes the C1 controls (which some terminals obey as
// escape sequences) and the bidirectional controls (which reorder what
// follows); a pipe gets the texts exact. Both read back as the same value.
TEST(RenderModes, JSONOnATerminalEscapesTheControlsATerminalActsOn) {
  // The last two characters mark the limits of the rule. U+00A0 comes right after the C1 range,
  // which ends at U+009F, and stays plain on a terminal. U+2028 is escaped in both outputs.
  const std::string hostile =
      "csi\u009b2J nel\u0085 a\u202etxt.exe \u2066iso\u2069 \u202a\u202b\u202c\u202d ok\u00a0\u2028";
  const std::string escaped = R"(csi\u009b2J nel\u0085 a\u202etxt.exe \u2066iso\u2069 \u202a\u202b\u202c\u202d ok)"
                              "\u00a0"
                              R"(\u2028)";
  const std::string piped =
      "csi\u009b2J nel\u0085 a\u202etxt.exe \u2066iso\u2069 \u202a\u202b\u202c\u202d ok\u00a0\\u2028";
  // The text serves as key and as value, so the escaping of member names is checked as well.
  Value value(korvel::ValueMap{{hostile, Value(hostile)}});
  korvel::fixtures::OutputTestFile file;
  file.ID = hostile;
  file.Size = 1;
  struct Case {
    std::string name;
    output::Payload payload;
    Format format;
    std::string terminal, pipe;
    // Only this part of the output is given: a record's other members are its own.
    bool part = false;
  };
  const Case cases[] = {
      {"a value", value, Format::JSON, "{\"" + escaped + "\":\"" + escaped + "\"}\n",
       "{\"" + piped + "\":\"" + piped + "\"}\n"},
      {"a record", file, Format::JSON, "\"id\":\"" + escaped + "\"", "\"id\":\"" + piped + "\"", true},
      {"raw JSON of a list", Value(korvel::ValueList{Value(hostile)}), Format::Raw, "[\"" + escaped + "\"]\n",
       "[\"" + piped + "\"]\n"},
  };
  for (const Case& c : cases) {
    // The second rendering passes no terminal option, so the exact form is also shown to be the
    // default.
    Rendered terminal = RenderText(c.format, c.payload, {output::WithPretty(false), output::WithTerminal(true)});
    EXPECT_EQ(terminal.error, "") << c.name;
    Rendered pipe = RenderText(c.format, c.payload, {output::WithPretty(false)});
    if (c.part) {
      // Must stop the test when the member is not found: replace throws when given npos as its
      // position.
      ASSERT_NE(pipe.out.find(c.pipe), std::string::npos) << pipe.out;
      // The expected terminal text is the piped text with this one member exchanged, so every
      // other byte of the record has to be the same in both.
      std::string expected = pipe.out;
      expected.replace(expected.find(c.pipe), c.pipe.size(), c.terminal);
      EXPECT_EQ(terminal.out, expected);
    } else {
      EXPECT_EQ(terminal.out, c.terminal) << c.name;
      EXPECT_EQ(pipe.out, c.pipe) << c.name;
    }
    // The escapes change the spelling only: both texts have to parse to equal values.
    EXPECT_EQ(Parse(terminal.out), Parse(pipe.out)) << c.name;
  }

  // A record large enough to be written in chunks escapes them too.
  korvel::fixtures::OutputTestPage page = LargePage(20000);
  // LargePage gives odd files no name, so this fills an unset member near the start of the list.
  page.Data[1].Name = hostile;
  Rendered large = RenderText(Format::JSON, page, {output::WithPretty(true), output::WithTerminal(true)});
  ASSERT_GT(large.out.size(), std::size_t{2} << 20);
  EXPECT_NE(large.out.find("\"name\": \"" + escaped + "\""), std::string::npos);
  // Looks for the characters themselves anywhere in the output. The names made by LargePage
  // contain none of them, so a hit could only come from the text set above.
  for (std::string_view control : {"\u009b", "\u0085", "\u202e", "\u2066"}) {
    EXPECT_EQ(large.out.find(control), std::string::npos);
  }
}

}  // namespace
}  // namespace output
