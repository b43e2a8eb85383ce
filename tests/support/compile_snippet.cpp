/*
 * Checks whether C++ text compiles against the SDK and searches the compiler's messages for the
 * use of a deleted function. The text goes into a temporary folder, the compiler runs there, and
 * its exit status comes back with both output streams joined; the search then reads that joined
 * text line by line.
 */
#include "tests/support/compile_snippet.hpp"

#include <cctype>
#include <sstream>
#include <string_view>
#include <vector>

#include "tests/support/run_korvel.hpp"

namespace testsupport {

namespace {

// The build's list of the SDK's include folders, joined by '|'.
std::vector<std::string> IncludeFolders() {
  std::vector<std::string> folders;
  std::istringstream joined(KORVEL_SDK_INCLUDE_DIRS);
  for (std::string folder; std::getline(joined, folder, '|');) {
    // An empty piece, as in "a||b", would become a bare -I, which takes the next argument as its
    // folder.
    if (!folder.empty()) folders.push_back(folder);
  }
  return folders;
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

}  // namespace

Compiled CompileWithSDK(const std::string& source, const std::string& name) {
  TempDir folder;
  const std::string path = folder.path() + "/" + name;
  WriteFile(path, source);
  RunOptions options{.program = KORVEL_CXX_COMPILER};
  options.args = {KORVEL_CXX_STANDARD_OPTION, "-fsyntax-only"};
  for (const std::string& include : IncludeFolders()) options.args.push_back("-I" + include);
  options.args.push_back(path);
  const RunResult run = Run(options, folder.path());
  return Compiled{run.status, run.out + run.err};
}

bool NamesDeletedFunction(const std::string& diagnostics, const std::string& function) {
  std::istringstream lines(diagnostics);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t deleted = line.find("deleted");
    if (deleted == std::string::npos) continue;
    constexpr std::string_view kConversion = "operator ";
    // For "operator bool" this looks for "to 'bool'".
    if (function.starts_with(kConversion) &&
        line.find("to '" + function.substr(kConversion.size()) + "'") != std::string::npos) {
      return true;
    }
    // Starts at "deleted", so a name earlier in the line does not count. Only a whole name
    // matches: "Get" is passed over in "GetAll" and the search goes on one character later.
    for (std::size_t at = line.find(function, deleted); at != std::string::npos; at = line.find(function, at + 1)) {
      const std::size_t end = at + function.size();
      const bool whole = (at == 0 || !IsNameChar(line[at - 1])) && (end == line.size() || !IsNameChar(line[end]));
      if (whole) return true;
    }
  }
  return false;
}

}  // namespace testsupport
