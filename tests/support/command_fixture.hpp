#pragma once
// The end-to-end tests of the command line: the real korvel binary against
// one local service per suite (reset before each test), in a temporary work
// folder with a temporary HOME; and the matchers of what it prints.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/local_service.hpp"
#include "tests/support/run_korvel.hpp"

namespace testsupport {

class CommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // korvel in `cwd` (the work folder by default) with the service's key and URL.
  RunResult Run(RunOptions options, const std::string& cwd = "");
  // A stored file made directly in the service (LocalService::AddFile).
  nlohmann::json AddFile(const nlohmann::json& file);
  // A path in the work folder.
  std::string Work(const std::string& name) const;
  // The files left in a folder, temporary ones included.
  static std::set<std::string> Entries(const std::string& dir);

  static LocalService* service_;
  TempDir home_;
  TempDir work_;
};

// The decoded pairs of a logged request's query.
std::map<std::string, std::string> QueryOf(const nlohmann::json& request);

// A table as the column writer lays it out: each column as wide as its widest
// cell plus two blanks, the last cell of a line not filled.
std::string TableText(const std::vector<std::vector<std::string>>& lines);
// Each item followed by a line break.
std::string Lines(const std::vector<std::string>& items);

// Whether `line` matches `pattern`: literal text with the placeholders
// {n} (one or more digits), {took} (a duration to the millisecond: 0s, 153ms,
// 1.204s) and, last, {any} (one or more characters).
bool MatchesLine(std::string_view line, std::string_view pattern);
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

}  // namespace testsupport
