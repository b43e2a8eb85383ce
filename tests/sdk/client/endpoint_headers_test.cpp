// What the header of each endpoint client, and the aggregate client's, tells a
// program to include: the record headers its comments name declare every
// record its calls take, and sdk/korvel.hpp includes them, so that the one
// include and the single headers give a program the same records. The
// headers are read as text, as a program's author reads them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kRoot = KORVEL_SOURCE_DIR;

std::string HeaderText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The SDK headers that `text` includes ("sdk/files.hpp").
std::vector<std::string> IncludesOf(const std::string& text) {
  static const std::regex include(R"re(#include "(sdk/[a-z_/]+\.hpp)")re");
  std::vector<std::string> headers;
  for (std::sregex_iterator it(text.begin(), text.end(), include), end; it != end; ++it) {
    headers.push_back((*it)[1]);
  }
  return headers;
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
// first (KORVEL_RECORD(File, ...)), and the classes and structs they define.
std::set<std::string> DeclaredIn(const std::set<std::string>& headers) {
  static const std::regex by_macro(R"(KORVEL_[A-Z_]+\(\s*(\w+)\s*[,)])");
  static const std::regex by_definition(R"((?:^|\n)\s*(?:class|struct) (\w+)(?: final)?\s*(?::[^;{]*)?\{)");
  std::set<std::string> names;
  for (const std::string& header : headers) {
    const std::string text = HeaderText(kRoot / header);
    for (const std::regex* pattern : {&by_macro, &by_definition}) {
      for (std::sregex_iterator it(text.begin(), text.end(), *pattern), end; it != end; ++it) names.insert((*it)[1]);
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
  static const std::regex declaration(R"((?:struct|class) (\w+);)");
  const std::string declarations = text.substr(block, block_end - block);
  for (std::sregex_iterator it(declarations.begin(), declarations.end(), declaration), end; it != end; ++it) {
    header.records.push_back((*it)[1]);
  }

  std::string comments;
  std::istringstream lines(text.substr(0, block));
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("//")) continue;
    const std::size_t words = line.find_first_not_of(' ', 2);
    if (words != std::string::npos) comments += line.substr(words) + " ";
  }
  static const std::regex named(R"(sdk/[a-z_/]+\.hpp)");
  static const std::set<std::string> not_records = {"sdk/korvel.hpp", "sdk/client/client.hpp", "sdk/option/option.hpp"};
  for (std::sregex_iterator it(comments.begin(), comments.end(), named), end; it != end; ++it) {
    if (!not_records.contains(it->str())) header.named.push_back(it->str());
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
