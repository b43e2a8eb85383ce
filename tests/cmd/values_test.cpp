// Records that hold generic JSON values (an extract run's output value, a
// stored file's undeclared metadata members) and a list page, printed by the
// real binary in each output mode: the bytes must stay exactly those the
// fixtures hold, which were printed by the program before its generic values
// and its list pages changed form.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/command_fixture.hpp"

namespace {

using nlohmann::json;
using testsupport::ReadFile;
using testsupport::RunResult;

using ValuesCommandTest = testsupport::CommandTest;

std::string Fixture(const std::string& name) {
  return ReadFile((std::filesystem::path(KORVEL_SOURCE_DIR) / "tests/cmd/fixtures" / name).string());
}

TEST_F(ValuesCommandTest, PrintedBytesStayTheSameInEveryMode) {
  struct Case {
    std::string body;
    std::string path;
    std::vector<std::string> args;
    std::string want;
  };
  const std::vector<std::string> run = {"runs", "get", "exr_values"};
  const std::vector<std::string> file = {"files", "get", "file_values"};
  const std::vector<std::string> list = {"files", "list"};
  auto with = [](std::vector<std::string> base, std::initializer_list<std::string> more) {
    base.insert(base.end(), more);
    return base;
  };
  const Case cases[] = {
      {"values_extract_run.json", "/extract_runs/exr_values", with(run, {"-o", "json"}), "values_extract_run.out.json"},
      {"values_extract_run.json", "/extract_runs/exr_values", with(run, {"-o", "yaml"}), "values_extract_run.out.yaml"},
      {"values_extract_run.json", "/extract_runs/exr_values", with(run, {"--jq", ".output.value"}),
       "values_extract_run.out.jq"},
      {"values_extract_run.json", "/extract_runs/exr_values",
       with(run, {"-o", "raw", "--jq", ".output.value.strings[], .output.value.numbers"}),
       "values_extract_run.out.raw"},
      {"values_file.json", "/files/file_values", with(file, {"-o", "json"}), "values_file.out.json"},
      {"values_file.json", "/files/file_values", with(file, {"-o", "yaml"}), "values_file.out.yaml"},
      {"values_file.json", "/files/file_values", with(file, {"--jq", ".metadata"}), "values_file.out.jq"},
      // A list page: the table and -o id cut to --max, the other modes print it whole.
      {"values_files_list.json", "/files", list, "values_files_list.out.table"},
      {"values_files_list.json", "/files", with(list, {"--max", "2"}), "values_files_list.out.max2"},
      {"values_files_list.json", "/files", with(list, {"-o", "json"}), "values_files_list.out.json"},
      {"values_files_list.json", "/files", with(list, {"--max", "2", "-o", "json"}), "values_files_list.out.maxjson"},
      {"values_files_list.json", "/files", with(list, {"-o", "yaml"}), "values_files_list.out.yaml"},
      {"values_files_list.json", "/files", with(list, {"--jq", ".data[1:]"}), "values_files_list.out.jq"},
      {"values_files_list.json", "/files", with(list, {"-o", "id", "--max", "3"}), "values_files_list.out.id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    json responses = json::array({{{"status", 200}, {"bodyText", Fixture(c.body)}}});
    service_->Script("GET", c.path, responses.dump());
    RunResult result = Run({.args = c.args});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, Fixture(c.want));
  }
}

// What the service sent is what the record holds: an older-form extract
// output keeps every field, a number beyond a double's range keeps the record
// readable, and an answer that does not fit says where, in the call's words.
TEST_F(ValuesCommandTest, AnswersKeepWhatTheServiceSentOrSayWhereTheyDoNotFit) {
  struct Case {
    std::string label;
    std::string path;
    std::string body;
    std::vector<std::string> args;
    int status;
    std::string out;  // exact; for a JSON record, the text it must hold
    std::string err;
  };
  const std::string run_start = R"({"object":"extract_run","id":"exr_1","status":"PROCESSED","output":)";
  const std::string file_start = R"({"object":"file","id":"file_1","name":"a.txt","metadata":)";
  const std::string results =
      R"({"value":{"id":"f1","type":"number","value":12.5,"references":[]},"currency":{"id":"f2","type":"string","value":"EUR","references":[]}})";
  const std::string numbers = R"({"huge":1e400,"low":-1e400,"edge":1e309})";
  const Case cases[] = {
      {"older-form fields, one named value",
       "/extract_runs/exr_1",
       run_start + results + "}",
       {"runs", "get", "exr_1", "--jq", ".output"},
       0,
       R"({"currency":{"id":"f2","references":[],"type":"string","value":"EUR"},"value":{"id":"f1","references":[],"type":"number","value":12.5}})"
       "\n",
       ""},
      // A file's undeclared metadata members are read, never printed.
      {"numbers beyond range in members not printed",
       "/files/file_1",
       file_start + numbers + "}",
       {"files", "get", "file_1", "-o", "id"},
       0,
       "file_1\n",
       ""},
      {"numbers beyond range printed as sent",
       "/extract_runs/exr_1",
       run_start + R"({"value":)" + numbers + "}}",
       {"runs", "get", "exr_1", "-o", "json"},
       0,
       R"("output":{"metadata":null,"value":{"edge":1e309,"huge":1e400,"low":-1e400}})",
       ""},
      // Too close to zero for a double, whatever the digits of the exponent: zero.
      {"numbers too small for a double",
       "/extract_runs/exr_1",
       run_start + R"({"value":{"tiny":1e-400,"tinier":1e-99999999999999999999}}})",
       {"runs", "get", "exr_1", "-o", "json"},
       0,
       R"("output":{"metadata":null,"value":{"tinier":0,"tiny":0}})",
       ""},
      // jq holds numbers as doubles and writes an infinity as the largest one.
      {"a number beyond range through jq",
       "/extract_runs/exr_1",
       run_start + R"({"value":)" + numbers + "}}",
       {"runs", "get", "exr_1", "--jq", ".output.value.low"},
       0,
       "-1.7976931348623157e+308\n",
       ""},
      {"a typed member beyond range",
       "/files/file_1",
       file_start + R"({"pageCount":1e400}})",
       {"files", "get", "file_1"},
       1,
       "",
       "Error: decode the response of GET /files/file_1: json: member metadata.pageCount: the number 1e400 is out of "
       "range\n"},
      {"an array for a record",
       "/files/file_1",
       "[]",
       {"files", "get", "file_1"},
       1,
       "",
       "Error: decode the response of GET /files/file_1: json: expected an object, got an array\n"},
      {"a member of the wrong kind",
       "/files/file_1",
       R"({"object":"file","id":"file_1","name":5})",
       {"files", "get", "file_1"},
       1,
       "",
       "Error: decode the response of GET /files/file_1: json: member name: expected a string, got a number\n"},
      // A malformed answer is a syntax error, placed by its byte offset, before anything a record makes of it.
      {"a member name missing after a comma",
       "/files/file_1",
       R"({"object":"file","id":0,})",
       {"files", "get", "file_1"},
       1,
       "",
       "Error: decode the response of GET /files/file_1: json: syntax error at byte offset 24: expected a member "
       "name\n"},
      {"a comma missing in a list",
       "/files",
       "[1 true]",
       {"files", "list"},
       1,
       "",
       "Error: decode the response of GET /files: json: syntax error at byte offset 3: expected ',' or ']'\n"},
      {"a number named by a word",
       "/files/file_1",
       file_start + R"({"pageCount":-Infinity}})",
       {"files", "get", "file_1"},
       1,
       "",
       "Error: decode the response of GET /files/file_1: json: syntax error at byte offset 71: expected a digit\n"},
      {"an element of the wrong kind",
       "/files",
       R"({"object":"list","data":[{"object":"file","id":"f","name":"a"},7]})",
       {"files", "list", "-o", "json"},
       1,
       "",
       "Error: decode the response of GET /files: json: member data[1]: expected an object, got 7\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    json responses = json::array({{{"status", 200}, {"bodyText", c.body}}});
    service_->Script("GET", c.path, responses.dump());
    RunResult result = Run({.args = c.args});
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.err, c.err);
    if (c.out.starts_with("\"")) {
      EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    } else {
      EXPECT_EQ(result.out, c.out);
    }
  }
}

}  // namespace
