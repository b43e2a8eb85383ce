// The --jq filter: the same results as Debian's jq binary on the same input,
// and the error texts of the command line.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

#include "internal/output/output.hpp"
#include "tests/internal/output/records.hpp"
#include "tests/support/run_korvel.hpp"
#include "tests/support/values.hpp"

namespace output {
namespace {

using korvel::Value;

constexpr std::string_view kInput =
    R"({"object":"list","data":[{"id":"f_1","name":"a.pdf","size":10,"tags":["x","y"]},)"
    R"({"id":"f_2","name":"b<&>.pdf","size":2.5,"tags":[]},{"id":"f_3","name":null,"size":0}],)"
    R"("nextPageToken":"tok=1","count":3})";

Value Input() {
  Value value;
  EXPECT_TRUE(korvel::FromJSON(kInput, value).has_value());
  return value;
}

// jq's results, one JSON text per line, as values.
std::vector<nlohmann::json> JQBinary(const std::string& filter) {
  std::string quoted = "'";
  for (char c : filter) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  // The input as the filter sees it: members in ascending key order.
  std::string input = testsupport::JsonOf(Input()).dump();
  testsupport::RunResult result = testsupport::RunShell("jq -c " + quoted, input);
  EXPECT_EQ(result.status, 0) << filter;
  std::vector<nlohmann::json> values;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) values.push_back(nlohmann::json::parse(line));
  return values;
}

TEST(ApplyJQ, SameResultsAsTheJQBinary) {
  const std::string filters[] = {
      ".",
      ".data[].id",
      ".data | map(select(.size > 1)) | length",
      "[.data[] | {id, n: .name}]",
      ".data[0].tags[]",
      ".missing",
      ".data[] | select(.name == null) | .id",
      "empty",
      "1, 2, 3",
      ".data | map(.size) | add",
      "[.data[].size] | sort | reverse",
      ".data[1].name | test(\"<&>\")",
      "to_entries | map(.key)",
      ".data | group_by(.tags | length) | map(length)",
      "[paths] | length",
      ".nextPageToken | split(\"=\")",
      "[limit(2; .data[])] | map(.id) | join(\",\")",
      "reduce .data[] as $f (0; . + $f.size)",
      "{a: 1} * {a: {b: 2}}",
      "[range(0; 10; 3)]",
      "@base64 \"\\(.count)\"",
      ".data[0] | keys_unsorted",
      "1e1000, -1e1000",
      "[.[]?]",
      "error(null)",
      // No input beyond the one value: the engine's own end of input.
      "[inputs]",
      "try input catch .",
      // stderr passes its input on.
      "[.data[] | stderr | .id]",
  };
  for (const std::string& filter : filters) {
    auto ours = output::applyJQ(filter, Input(), korvel::Context::Background());
    ASSERT_TRUE(ours.has_value()) << filter << ": " << ours.error().Message();
    std::vector<nlohmann::json> theirs = JQBinary(filter);
    ASSERT_EQ(ours->size(), theirs.size()) << filter;
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      EXPECT_EQ(testsupport::JsonOf((*ours)[i]), theirs[i]) << filter << " result " << i;
    }
  }
}

// The value as text that tells whole numbers from doubles (i: and d:); an
// integer prints the same whether it is held signed or unsigned.
std::string WholeOrDouble(const Value& value) {
  switch (value.GetKind()) {
    case Value::Kind::Int: return fmt::format("i:{}", value.AsInt());
    case Value::Kind::Uint: return fmt::format("i:{}", value.AsUint());
    case Value::Kind::Array: {
      std::string out = "[";
      for (std::size_t i = 0; i < value.Size(); ++i) out += (i > 0 ? "," : "") + WholeOrDouble(value.At(i));
      return out + "]";
    }
    case Value::Kind::Object: {
      std::string out = "{";
      for (std::size_t i = 0; i < value.Size(); ++i) {
        out += (i > 0 ? "," : "") + testsupport::Quoted(korvel::MemberKey(value, i)) + ":" +
               WholeOrDouble(korvel::MemberValue(value, i));
      }
      return out + "}";
    }
    default: return testsupport::KindDump(value);
  }
}

// A filter that only reads a path is answered from the value itself: the
// same results, of the same kinds, and the same errors as jq's run of the
// same path written so that jq must run it, and the same text as the jq
// binary's on the value's JSON text (what -o json prints of it).
TEST(JQFilter, APathGivesWhatJQGives) {
  const std::string input =
      R"({"big":12345678901234567890,"count":3,"data":[{"id":"f_1","meta":{},"size":10,"tags":["x","y"]},)"
      R"({"id":"f_2","name":null,"size":2.5,"tags":[]},null],"huge":1e1000,"low":-9223372036854775809,)"
      R"("neg0":-0,"object":"list","odd":9007199254740993,"text":"caf\u00e9 \u2028","tiny":-1e-400,)"
      R"("top":18446744073709551615,"whole":1.0e3,"z":{"b":1,"a":[2,{"d":null,"c":-0.0}]}})";
  Value value;
  ASSERT_TRUE(korvel::FromJSON(input, value).has_value());
  auto written = korvel::ToJSON(value, korvel::JSONWriteOptions{.escape_html = false});
  ASSERT_TRUE(written.has_value());
  const std::string text = *written;
  const std::string paths[] = {
      ".",
      ".data",
      ".data[0]",
      ".data[0].id",
      ".data[].id",
      ".data[0].tags[]",
      ".data[0].tags[1]",
      ".data[0].tags[2]",
      ".data[5]",
      ".data[2]",
      ".data[2].id",
      ".data[1].name",
      ".data[1].name.x",
      ".data[1].name[0]",
      ".data[0].meta",
      ".data[0].meta[]",
      ".missing",
      ".missing.x",
      ".missing[3]",
      ".big",
      ".odd",
      ".low",
      ".huge",
      ".tiny",
      ".neg0",
      ".top",
      ".whole",
      ".z",
      ".z[]",
      ".z.a[1]",
      ".[]",
      ".text",
      ".[\"data\"]",
      ".data[000]",
      ".data[0][]",
      ".data[1][]",
      // What jq fails on, some after results of its own.
      ".count.x",
      ".text[0]",
      ".data.id",
      ".count[]",
      ".missing[]",
      ".data[0].tags.x",
      ".[0]",
      ".data[][]",
      ".data[].tags[]",
      ".data[].id.x",
      ".z[][]",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    auto direct = output::JQFilter::Compile(path);
    auto run = output::JQFilter::Compile("(" + path + ") | .");
    ASSERT_TRUE(direct.has_value()) << direct.error().Message();
    ASSERT_TRUE(run.has_value()) << run.error().Message();
    EXPECT_EQ((*direct)->IsPath(), path != ".[\"data\"]");
    EXPECT_FALSE((*run)->IsPath());
    auto got = (*direct)->Run(value, korvel::Context::Background());
    auto want = (*run)->Run(value, korvel::Context::Background());
    ASSERT_EQ(got.has_value(), want.has_value()) << (got ? want.error().Message() : got.error().Message());
    if (!want) {
      EXPECT_EQ(got.error().Message(), want.error().Message());
      continue;
    }
    ASSERT_EQ(got->size(), want->size());
    for (std::size_t i = 0; i < want->size(); ++i) {
      EXPECT_EQ(WholeOrDouble((*got)[i]), WholeOrDouble((*want)[i])) << "result " << i;
    }
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    testsupport::RunResult binary = testsupport::RunShell("jq -c " + quoted + "'", text);
    ASSERT_EQ(binary.status, 0) << binary.err;
    // Byte for byte, numbers beyond 2^53 among them, but that the writer
    // escapes the line separators U+2028 and U+2029, which jq writes raw.
    std::string ours;
    for (const Value& result : *got)
      ours += *korvel::ToJSON(result, korvel::JSONWriteOptions{.escape_html = false}) + "\n";
    for (std::size_t at = ours.find("\\u2028"); at != std::string::npos; at = ours.find("\\u2028", at)) {
      ours.replace(at, 6, "\xE2\x80\xA8");
    }
    EXPECT_EQ(ours, binary.out);
  }
}

TEST(ApplyJQ, ErrorTexts) {
  struct Case {
    std::string filter;
    std::string expected;
  };
  const Case cases[] = {
      {".data[",
       "parse --jq: syntax error, unexpected $end (Unix shell quoting issues?) at <top-level>, line 1:\n.data["},
      {"nosuchfunction", "parse --jq: nosuchfunction/0 is not defined at <top-level>, line 1:\nnosuchfunction"},
      // Modules are never looked up, so these fail instead of ending the process.
      {"import \"lib\" as lib; .", "parse --jq: module not found: lib"},
      {"include \"lib\"; .", "parse --jq: module not found: lib"},
      {".data.id", "jq runtime: Cannot index array with string \"id\""},
      {"error(\"custom\")", "jq runtime: custom"},
      {"error({\"code\": 1})", "jq runtime: {\"code\":1} (not a string)"},
      {"\"stop\" | halt_error", "jq runtime: stop"},
      {"1, (.data.id)", "jq runtime: Cannot index array with string \"id\""},
      // The filter has no input beyond its one value.
      {"input", "jq runtime: break"},
      {"1, input", "jq runtime: break"},
      // Deeper than jq prints.
      {"reduce range(10001) as $i (0; [.])", "jq runtime: a result is nested deeper than 10000 levels"},
      {"[1, (reduce range(10001) as $i (0; {a: .}))]", "jq runtime: a result is nested deeper than 10000 levels"},
      // The definition that carries stderr to the messages stream is not the user's to see.
      {"stderr | nosuchfunction",
       "parse --jq: nosuchfunction/0 is not defined at <top-level>, line 1:\nstderr | nosuchfunction"},
  };
  for (const Case& c : cases) {
    auto result = output::applyJQ(c.filter, Input(), korvel::Context::Background());
    ASSERT_FALSE(result.has_value()) << c.filter;
    EXPECT_EQ(result.error().Message(), c.expected) << c.filter;
  }
}

// jq's own results where the filter asks for inputs that are not there.
TEST(ApplyJQ, NoFurtherInputs) {
  struct Case {
    std::string filter;
    std::vector<nlohmann::json> results;
  };
  const Case cases[] = {
      {"[inputs]", {nlohmann::json::array()}},
      {"[., inputs] | length", {1}},
      {"first(inputs), .count", {3}},
  };
  for (const Case& c : cases) {
    auto results = output::applyJQ(c.filter, Input(), korvel::Context::Background());
    ASSERT_TRUE(results.has_value()) << c.filter << ": " << results.error().Message();
    std::vector<nlohmann::json> got;
    for (const Value& value : *results) got.push_back(testsupport::JsonOf(value));
    EXPECT_EQ(got, c.results) << c.filter;
  }
}

// debug writes jq's message, ["DEBUG:",value] on a line of its own, to the
// messages stream as the filter runs; on a terminal its controls are escaped.
TEST(JQFilter, DebugMessagesGoToTheMessagesStream) {
  auto filter = JQFilter::Compile(R"(.count | debug | ("a\u009b\u202ez\u001b" | debug) | .)");
  ASSERT_TRUE(filter.has_value()) << filter.error().Message();
  std::ostringstream pipe;
  auto results = (*filter)->Run(Input(), korvel::Context::Background(), {&pipe, false});
  ASSERT_TRUE(results.has_value()) << results.error().Message();
  EXPECT_EQ(results->size(), 1u);
  EXPECT_EQ(pipe.str(), "[\"DEBUG:\",3]\n[\"DEBUG:\",\"a\u009b\u202ez\\u001b\"]\n");
  std::ostringstream terminal;
  ASSERT_TRUE((*filter)->Run(Input(), korvel::Context::Background(), {&terminal, true}).has_value());
  EXPECT_EQ(terminal.str(), R"(["DEBUG:",3])"
                            "\n"
                            R"(["DEBUG:","a\u009b\u202ez\u001b"])"
                            "\n");
  // Without a stream the messages go nowhere.
  ASSERT_TRUE((*filter)->Run(Input(), korvel::Context::Background()).has_value());
}

// stderr writes what jq's own does, its input as compact JSON without a
// line break, to the messages stream; on a terminal its controls are escaped.
TEST(JQFilter, StderrWritesAsJQDoesToTheMessagesStream) {
  const std::string expression =
      R"((.count | stderr | empty), ("a\u009b\u202ez\u001b" | stderr | empty), (.data[0] | stderr | .id))";
  auto filter = JQFilter::Compile(expression);
  ASSERT_TRUE(filter.has_value()) << filter.error().Message();
  std::ostringstream pipe;
  auto results = (*filter)->Run(Input(), korvel::Context::Background(), {&pipe, false});
  ASSERT_TRUE(results.has_value()) << results.error().Message();
  EXPECT_EQ(*results, std::vector<Value>{Value("f_1")});
  const std::string record = R"({"id":"f_1","name":"a.pdf","size":10,"tags":["x","y"]})";
  EXPECT_EQ(pipe.str(), "3\"a\u009b\u202ez\\u001b\"" + record);
  // The jq binary writes the same bytes to its standard error.
  testsupport::RunResult jq =
      testsupport::RunShell("jq -c '" + expression + "' 2>&1 >/dev/null", testsupport::JsonOf(Input()).dump());
  EXPECT_EQ(jq.out, pipe.str());
  std::ostringstream terminal;
  ASSERT_TRUE((*filter)->Run(Input(), korvel::Context::Background(), {&terminal, true}).has_value());
  EXPECT_EQ(terminal.str(), R"(3"a\u009b\u202ez\u001b")" + record);
}

TEST(ApplyJQ, HaltEndsTheResultsWithoutError) {
  auto result = output::applyJQ("1, halt, 2", Input(), korvel::Context::Background());
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->size(), 1u);
  EXPECT_EQ((*result)[0], Value(1));
}

TEST(ApplyJQ, CancellationStopsBetweenResults) {
  auto [context, cancel] = korvel::Context::WithCancel(korvel::Context::Background());
  cancel();
  auto result = output::applyJQ("range(0; infinite)", Input(), context);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().Is(korvel::ErrorKind::Canceled));
}

TEST(ApplyJQ, NumbersPassThroughAsDoubles) {
  Value big;
  ASSERT_TRUE(korvel::FromJSON("[9007199254740993, 12345678901234567890, 3, 2.5]", big));
  auto result = output::applyJQ(".[]", big, korvel::Context::Background());
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->size(), 4u);
  // Past 2^53 jq rounds, and a result there stays a double, which prints in
  // its shortest form as jq prints it; whole results up to 2^53 are integers.
  EXPECT_EQ((*result)[0], Value(std::int64_t{9007199254740992}));
  EXPECT_EQ((*result)[1], Value(12345678901234567168.0));
  EXPECT_EQ((*result)[2], Value(3));
  EXPECT_EQ((*result)[3], Value(2.5));
  EXPECT_EQ(*korvel::ToJSON((*result)[1]), "12345678901234567000");
}

TEST(JQFilter, CompiledOnceRunsOnEachValueAndAfterAFailure) {
  auto filter = output::JQFilter::Compile("if type == \"object\" then .count else error(\"not an object\") end");
  ASSERT_TRUE(filter.has_value()) << filter.error().Message();
  struct Case {
    std::string input;
    std::string expected;  // the one result as JSON, or the error text
  };
  const Case cases[] = {
      {R"({"count":3})", "3"},
      {R"([1])", "jq runtime: not an object"},
      // A failed run leaves nothing behind for the next.
      {R"({"count":"x"})", "\"x\""},
  };
  for (const Case& c : cases) {
    Value input;
    ASSERT_TRUE(korvel::FromJSON(c.input, input).has_value());
    auto results = (*filter)->Run(input, korvel::Context::Background());
    if (!results) {
      EXPECT_EQ(results.error().Message(), c.expected) << c.input;
      continue;
    }
    ASSERT_EQ(results->size(), 1u) << c.input;
    EXPECT_EQ(*korvel::ToJSON(results->front()), c.expected) << c.input;
  }
  EXPECT_EQ(output::JQFilter::Compile(".data[").error().Message(),
            "parse --jq: syntax error, unexpected $end (Unix shell quoting issues?) at <top-level>, line 1:\n.data[");
}

TEST(RenderWithJQ, ACompiledFilterTakesThePlaceOfTheExpression) {
  auto filter = output::JQFilter::Compile(".data[].id");
  ASSERT_TRUE(filter.has_value());
  std::ostringstream out;
  auto result = output::Render(out, output::Format::Raw, Input(),
                               {output::WithJQ(".count"), output::WithJQFilter(*filter), output::WithPretty(false)});
  ASSERT_TRUE(result.has_value()) << result.error().Message();
  EXPECT_EQ(out.str(), "f_1\nf_2\nf_3\n");
}

TEST(RenderWithJQ, ResultsInTheChosenMode) {
  struct Case {
    output::Format format;
    std::string filter;
    std::string expected;
  };
  const Case cases[] = {
      {output::Format::JSON, ".data[0].name", "\"a.pdf\"\n"},
      {output::Format::Raw, ".data[].name", "a.pdf\nb<&>.pdf\n"},
      {output::Format::ID, ".data[].id", "f_1\nf_2\nf_3\n"},
      {output::Format::ID, ".data[]", "f_1\nf_2\nf_3\n"},
      {output::Format::JSON, "empty", ""},
      {output::Format::YAML, ".data[0] | {id, tags}", "id: f_1\ntags:\n  - x\n  - \"y\"\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    auto result = output::Render(out, c.format, Input(), {output::WithJQ(c.filter), output::WithPretty(false)});
    ASSERT_TRUE(result.has_value()) << c.filter << ": " << result.error().Message();
    EXPECT_EQ(out.str(), c.expected) << c.filter;
  }
}

TEST(RenderWithJQ, NothingIsWrittenWhenTheFilterFails) {
  std::ostringstream out;
  auto result = output::Render(out, output::Format::JSON, Input(), {output::WithJQ(".data[], error(\"late\")")});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().Message(), "jq runtime: late");
  EXPECT_EQ(out.str(), "");
}

TEST(RenderWithJQ, ARecordReachesTheFilterAsItsPlainValue) {
  korvel::fixtures::OutputTestPage page;
  for (int i = 0; i < 3; ++i) {
    korvel::fixtures::OutputTestFile file;
    file.ID = "f_" + std::to_string(i);
    if (i != 1) file.Name = i == 0 ? "caf\xc3\xa9 <&>" : "bad \xff byte";
    file.Size = i == 2 ? 9007199254740993 : i;
    page.Data.push_back(std::move(file));
  }
  page.NextPageToken = "tok";
  auto plain = output::normalize(page);
  ASSERT_TRUE(plain.has_value()) << plain.error().Message();
  for (std::string filter :
       {".", ".data[] | .name", "[.. | numbers]", "keys", ".data[2].createdAt", ".data[0] | to_entries"}) {
    SCOPED_TRACE(filter);
    auto want = output::applyJQ(filter, *plain, korvel::Context::Background());
    ASSERT_TRUE(want.has_value()) << want.error().Message();
    auto compiled = output::JQFilter::Compile(filter);
    ASSERT_TRUE(compiled.has_value());
    for (bool use_compiled : {false, true}) {
      auto got = use_compiled ? (*compiled)->Run(output::Payload(page), korvel::Context::Background())
                              : output::applyJQ(filter, output::Payload(page), korvel::Context::Background());
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      ASSERT_EQ(got->size(), want->size());
      for (std::size_t i = 0; i < want->size(); ++i) {
        EXPECT_EQ(testsupport::KindDump((*got)[i]), testsupport::KindDump((*want)[i]));
      }
    }
  }
}

// jq counts a string's bytes in an int: a value it cannot hold is refused
// with its size before jq sees it, not left to end the process.
TEST(RenderWithJQ, AStringTooLongForJQIsRefusedWithItsSize) {
  korvel::fixtures::OutputTestFile file;
  file.ID = "f_1";
  file.Name = std::string(std::size_t{1} << 31, 'x');
  std::ostringstream out;
  auto result = output::Render(out, output::Format::JSON, output::Payload(file), {output::WithJQ(".id")});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().Message(), "--jq: a string of 2147483648 bytes is too long for jq (at most 2147483647)");
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace output
