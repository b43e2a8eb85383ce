// What the header of each endpoint client, and the aggregate client's, tells a
// program to include: the record headers its comments name declare every
// record its calls take, and sdk/korvel.hpp includes them, so that the one
// include and the single headers give a program the same records. The
// headers are read as text, as a program's author reads them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::filesystem::path kRoot = KORVEL_SOURCE_DIR;

std::string HeaderText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The texts are read with a few scanners rather than std::regex, whose
// automaton g++ 12 warns of under the sanitizers' optimised build.

bool IsWordByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The word at `at` ("" if none), and `at` moved past it.
std::string WordAt(const std::string& text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && IsWordByte(text[at])) ++at;
  return text.substr(start, at - start);
}

void SkipSpaces(const std::string& text, std::size_t& at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
}

// The header paths in `text` ("sdk/files.hpp"), each of sdk/, then lower-case
// letters, '_' and '/', then .hpp.
std::vector<std::string> HeaderPathsIn(const std::string& text) {
  std::vector<std::string> paths;
  for (std::size_t at = text.find("sdk/"); at != std::string::npos; at = text.find("sdk/", at + 1)) {
    std::size_t end = at + 4;
    while (end < text.size() &&
           (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '_' || text[end] == '/')) {
      ++end;
    }
    if (end > at + 4 && text.compare(end, 4, ".hpp") == 0) {
      paths.push_back(text.substr(at, end + 4 - at));
      at = end;
    }
  }
  return paths;
}

// The SDK headers that `text` includes ("sdk/files.hpp").
std::vector<std::string> IncludesOf(const std::string& text) {
  std::vector<std::string> headers;
  const std::string directive = "#include \"";
  for (std::size_t at = text.find(directive); at != std::string::npos; at = text.find(directive, at + 1)) {
    const std::size_t path = at + directive.size();
    const std::size_t close = text.find('"', path);
    if (close == std::string::npos) break;
    const std::vector<std::string> found = HeaderPathsIn(text.substr(path, close - path));
    if (found.size() == 1 && found[0].size() == close - path) headers.push_back(found[0]);
  }
  return headers;
}

// The names after `class ` or `struct ` in `text`, with where each ends.
std::vector<std::pair<std::string, std::size_t>> ClassNamesIn(const std::string& text, bool at_line_start) {
  std::vector<std::pair<std::string, std::size_t>> names;
  for (const std::string keyword : {"class ", "struct "}) {
    for (std::size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + 1)) {
      if (at > 0 && IsWordByte(text[at - 1])) continue;
      if (at_line_start) {
        std::size_t before = at;
        while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
        if (before > 0 && text[before - 1] != '\n') continue;
      }
      std::size_t end = at + keyword.size();
      std::string name = WordAt(text, end);
      if (!name.empty()) names.emplace_back(std::move(name), end);
    }
  }
  return names;
}

// The headers and every SDK header they include, at any depth.
std::set<std::string> Closure(const std::vector<std::string>& headers) {
  std::set<std::string> seen;
  std::vector<std::string> pending = headers;
  while (!pending.empty()) {
    const std::string header = pending.back();
    pending.pop_back();
    if (!seen.insert(header).second) continue;
    for (const std::string& included : IncludesOf(HeaderText(kRoot / header))) pending.push_back(included);
  }
  return seen;
}

// The names that the headers declare: those that a declaration macro takes
// first (KORVEL_RECORD(File, ...)), and the classes and structs they define
// at the start of a line.
std::set<std::string> DeclaredIn(const std::set<std::string>& headers) {
  std::set<std::string> names;
  for (const std::string& header : headers) {
    const std::string text = HeaderText(kRoot / header);
    for (std::size_t at = text.find("KORVEL_"); at != std::string::npos; at = text.find("KORVEL_", at + 1)) {
      std::size_t end = at + 7;
      while (end < text.size() && (std::isupper(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
      if (end == at + 7 || end >= text.size() || text[end] != '(') continue;
      ++end;
      SkipSpaces(text, end);
      std::string name = WordAt(text, end);
      SkipSpaces(text, end);
      if (!name.empty() && end < text.size() && (text[end] == ',' || text[end] == ')')) names.insert(std::move(name));
    }
    for (auto& [name, end] : ClassNamesIn(text, true)) {
      std::size_t after = end;
      SkipSpaces(text, after);
      if (text.compare(after, 5, "final") == 0) after += 5;
      SkipSpaces(text, after);
      if (after >= text.size() || (text[after] != '{' && text[after] != ':')) continue;
      const std::size_t stop = text.find_first_of(";{", after);
      if (stop != std::string::npos && text[stop] == '{') names.insert(name);
    }
  }
  return names;
}

struct ClientHeader {
  std::string path;
  // The records its calls take, which it declares without defining them.
  std::vector<std::string> records;
  // The record headers that its comments before those declarations name.
  std::vector<std::string> named;
};

ClientHeader ReadClientHeader(const std::string& path) {
  const std::string text = HeaderText(kRoot / path);
  ClientHeader header{path};
  const std::size_t block = text.find("\nnamespace korvel {\n");
  EXPECT_NE(block, std::string::npos) << path << " declares no records in namespace korvel";
  if (block == std::string::npos) return header;
  const std::size_t block_end = text.find("}  // namespace korvel", block);
  const std::string declarations = text.substr(block, block_end - block);
  for (auto& [name, end] : ClassNamesIn(declarations, false)) {
    if (end < declarations.size() && declarations[end] == ';') header.records.push_back(name);
  }

  std::string comments;
  std::istringstream lines(text.substr(0, block));
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("//")) continue;
    const std::size_t words = line.find_first_not_of(' ', 2);
    if (words != std::string::npos) comments += line.substr(words) + " ";
  }
  static const std::set<std::string> not_records = {"sdk/korvel.hpp", "sdk/client/client.hpp", "sdk/option/option.hpp"};
  for (const std::string& named : HeaderPathsIn(comments)) {
    if (!not_records.contains(named)) header.named.push_back(named);
  }
  return header;
}

std::vector<std::string> ClientHeaders() {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(kRoot / "sdk")) {
    if (entry.is_directory() && std::filesystem::exists(entry.path() / "client.hpp")) {
      paths.push_back("sdk/" + entry.path().filename().string() + "/client.hpp");
    }
  }
  return paths;
}

TEST(EndpointHeaders, TheHeadersTheyNameDeclareTheRecordsOfTheirCalls) {
  const std::vector<std::string> paths = ClientHeaders();
  // Every endpoint client and the aggregate client.
  ASSERT_GE(paths.size(), 28u);
  const std::set<std::string> umbrella = Closure({"sdk/korvel.hpp"});
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const ClientHeader header = ReadClientHeader(path);
    EXPECT_FALSE(header.records.empty());
    ASSERT_FALSE(header.named.empty()) << "its comments name no record header";
    for (const std::string& named : header.named) {
      EXPECT_TRUE(std::filesystem::exists(kRoot / named)) << named << " does not exist";
    }
    const std::set<std::string> declared = DeclaredIn(Closure(header.named));
    for (const std::string& record : header.records) {
      EXPECT_TRUE(declared.contains(record)) << record << " is declared in none of the headers its comments name";
    }
    for (const std::string& named : header.named) {
      EXPECT_TRUE(umbrella.contains(named)) << "sdk/korvel.hpp does not include " << named;
    }
  }
}

// The readers above on headers of their own shape.
TEST(EndpointHeaders, TheReadersFindNamesAndDeclarations) {
  const std::set<std::string> declared = DeclaredIn({"sdk/files.hpp"});
  EXPECT_TRUE(declared.contains("File"));
  EXPECT_TRUE(declared.contains("FileType"));  // an enumeration
  EXPECT_FALSE(declared.contains("FilesListRequest"));

  const ClientHeader files = ReadClientHeader("sdk/files/client.hpp");
  EXPECT_EQ(files.named, (std::vector<std::string>{"sdk/files.hpp", "sdk/file_requests.hpp", "sdk/file_param.hpp"}));
  EXPECT_NE(std::find(files.records.begin(), files.records.end(), "FileParam"), files.records.end());

  EXPECT_TRUE(Closure({"sdk/runs.hpp"}).contains("sdk/batch_runs.hpp"));
}

}  // namespace
