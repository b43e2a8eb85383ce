#pragma once
// Runs a tool of the system (jq, python3, openssl) on an input and returns its
// standard output, for comparing our results with theirs.

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/run_korvel.hpp"

namespace outputtest {

struct ToolResult {
  int status = -1;
  std::string out;
};

// `command` is a fixed shell command of the test; the input reaches it through a file.
inline ToolResult RunTool(const std::string& command, const std::string& input) {
  testsupport::TempDir dir;
  std::string path = dir.path() + "/input";
  testsupport::WriteFile(path, input);
  ToolResult result;
  FILE* pipe = popen((command + " < '" + path + "' 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t count = 0;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, count);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace outputtest
