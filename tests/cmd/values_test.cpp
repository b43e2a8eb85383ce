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

}  // namespace
