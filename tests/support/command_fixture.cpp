/*
 * Lets command tests run the program against a local service and compare its files, requests and
 * printed text. One service serves a whole test suite and is reset before each test, while Run
 * points the program at it through environment variables. The free functions turn recorded queries
 * and expected output into forms that are easy to compare.
 */
#include "tests/support/command_fixture.hpp"

#include <algorithm>
#include <filesystem>

namespace testsupport {

// Shared by the tests of a suite and owned by the two suite hooks below; null outside their span.
LocalService* CommandTest::service_ = nullptr;

void CommandTest::SetUpTestSuite() { service_ = new LocalService(); }

void CommandTest::TearDownTestSuite() {
  delete service_;
  service_ = nullptr;
}

// The service outlives a single test, so its state is reset here to keep one test's data from
// reaching the next.
void CommandTest::SetUp() { service_->Reset(); }

// The options are a copy, so the caller's object stays unchanged. The key and URL replace values
// the caller may have set, and an empty cwd selects the work directory. The qualified name is
// needed because this member hides the free function Run.
RunResult CommandTest::Run(RunOptions options, const std::string& cwd) {
  options.env["KORVEL_API_KEY"] = service_->ApiKey();
  options.env["KORVEL_BASE_URL"] = service_->BaseUrl();
  options.cwd = cwd.empty() ? work_.path() : cwd;
  return testsupport::Run(options, home_.path());
}

nlohmann::json CommandTest::AddFile(const nlohmann::json& file) {
  return nlohmann::json::parse(service_->AddFile(file.dump()));
}

std::string CommandTest::Work(const std::string& name) const { return work_.path() + "/" + name; }

std::set<std::string> CommandTest::Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Splits before decoding, so an escaped "&" or "=" stays inside its key or value. A repeated key
// keeps its last value.
std::map<std::string, std::string> QueryOf(const nlohmann::json& request) {
  auto decode = [](std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Needs two characters after the percent sign; a shorter tail such as "%2" is copied as it
      // is.
      if (text[i] == '%' && i + 2 < text.size()) {
        out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  };
  std::string query = request["query"];
  if (query.starts_with("?")) query.erase(0, 1);
  std::map<std::string, std::string> pairs;
  for (std::size_t start = 0; start < query.size();) {
    // The minimum turns "not found" into the end of the text. For "a=1&b" the pairs are "a=1" and
    // "b", the second with an empty value, and start then becomes 6, past the size of 5, which
    // ends the loop.
    std::size_t end = std::min(query.find('&', start), query.size());
    std::string_view pair = std::string_view(query).substr(start, end - start);
    std::size_t equals = pair.find('=');
    pairs[decode(pair.substr(0, equals))] = equals == std::string_view::npos ? "" : decode(pair.substr(equals + 1));
    start = end + 1;
  }
  return pairs;
}

// Widths are found first, since a later line may widen a column. With "ID" above "wf_12" the width
// is 5, so "ID" gets 5 spaces and "wf_12" gets 2. The last cell of a line gets none.
std::string TableText(const std::vector<std::vector<std::string>>& lines) {
  std::vector<std::size_t> widths;
  for (const auto& line : lines) {
    widths.resize(std::max(widths.size(), line.size()));
    for (std::size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], line[i].size());
  }
  std::string text;
  for (const auto& line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      text += line[i];
      if (i + 1 < line.size()) text += std::string(widths[i] + 2 - line[i].size(), ' ');
    }
    text += '\n';
  }
  return text;
}

std::string Lines(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += item + "\n";
  return text;
}

// Consumes line and pattern together from the left, without going back: "{n}" takes all digits it
// finds, so "{n}5" does not match "15".
bool MatchesLine(std::string_view line, std::string_view pattern) {
  auto digits = [&line] {
    std::size_t n = 0;
    while (n < line.size() && line[n] >= '0' && line[n] <= '9') ++n;
    line.remove_prefix(n);
    return n;
  };
  while (!pattern.empty()) {
    // Accepted only at the end of a pattern, where it stands for one or more remaining characters.
    if (pattern.starts_with("{any}")) return pattern.size() == 5 && !line.empty();
    if (pattern.starts_with("{n}")) {
      if (digits() == 0) return false;
      pattern.remove_prefix(3);
    } else if (pattern.starts_with("{took}")) {
      if (digits() == 0) return false;
      // Accepts "12ms", "3s" and "1.25s". "1.5ms" fails, as a fraction must be followed by "s".
      if (line.starts_with("ms")) {
        line.remove_prefix(2);
      } else {
        if (line.starts_with(".")) {
          line.remove_prefix(1);
          if (digits() == 0) return false;
        }
        if (!line.starts_with("s")) return false;
        line.remove_prefix(1);
      }
      pattern.remove_prefix(6);
    } else {
      if (line.empty() || line.front() != pattern.front()) return false;
      line.remove_prefix(1);
      pattern.remove_prefix(1);
    }
  }
  return line.empty();
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so replacing "a" with "aa" ends. The text to
  // replace must not be empty.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace testsupport
