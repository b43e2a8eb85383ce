// The READMEs' C++ as a user copies it: every block compiles by itself and
// pasted after the blocks before it, as the README stands; every block is a
// whole example program (examples/, built and run by tests/examples) or an
// excerpt found word for word in this file or an example, and the excerpts
// below run against the local service and do what the text beside them says.
// Of the SDK this file includes sdk/korvel.hpp, as the guide tells a program to.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/korvel.hpp"
#include "tests/support/compile_snippet.hpp"
#include "tests/support/endpoint_fixture.hpp"
#include "tests/support/local_service.hpp"

namespace {

using json = nlohmann::json;

// ---- The blocks of the READMEs -------------------------------------------------

struct Block {
  std::string readme;  // relative to the source folder
  int line = 0;        // of the opening fence
  std::vector<std::string> lines;
};

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The C++ blocks of one README: a fence of ```cpp or ```c++ (indented as a
// list item's may be) up to the next fence, the indent of the opening fence
// taken off every line.
std::vector<Block> CppBlocks(const std::string& readme, const std::string& text) {
  std::vector<Block> blocks;
  std::optional<Block> open;
  std::size_t indent = 0;
  int number = 0;
  for (const std::string& line : LinesOf(text)) {
    ++number;
    const std::size_t start = line.find_first_not_of(' ');
    const std::string_view trimmed = start == std::string::npos ? "" : std::string_view(line).substr(start);
    if (!open) {
      if (trimmed == "```cpp" || trimmed == "```c++") {
        open = Block{readme, number, {}};
        indent = start;
      }
      continue;
    }
    if (trimmed.starts_with("```")) {
      blocks.push_back(*std::move(open));
      open.reset();
      continue;
    }
    open->lines.push_back(line.size() >= indent ? line.substr(indent) : std::string());
  }
  EXPECT_FALSE(open.has_value()) << readme << ":" << (open ? open->line : 0) << ": a C++ block is never closed";
  return blocks;
}

// Every README of the tree but those of the build folders.
std::vector<std::filesystem::path> Readmes() {
  std::vector<std::filesystem::path> readmes;
  const std::filesystem::path root = KORVEL_SOURCE_DIR;
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != decltype(it)(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name.starts_with("build") || name.starts_with("."))) {
      it.disable_recursion_pending();
    } else if (it->is_regular_file() && name == "README.md") {
      readmes.push_back(std::filesystem::relative(it->path(), root));
    }
  }
  std::sort(readmes.begin(), readmes.end());
  return readmes;
}

// Whether the block stands in the file line for line, every line indented
// alike (a block of a function's body stands indented in the file).
bool StandsIn(const std::vector<std::string>& file, const std::vector<std::string>& block) {
  if (block.empty() || block.size() > file.size()) return false;
  for (std::size_t at = 0; at + block.size() <= file.size(); ++at) {
    if (!file[at].ends_with(block[0])) continue;
    const std::string indent = file[at].substr(0, file[at].size() - block[0].size());
    if (indent.find_first_not_of(' ') != std::string::npos) continue;
    bool same = true;
    for (std::size_t i = 0; i < block.size() && same; ++i) {
      same = block[i].empty() ? file[at + i].empty() : file[at + i] == indent + block[i];
    }
    if (same) return true;
  }
  return false;
}

bool IsWholeProgram(const std::vector<std::string>& block) {
  return std::any_of(block.begin(), block.end(), [](const std::string& line) { return line.starts_with("int main("); });
}

std::vector<std::string> ExampleSources() {
  std::vector<std::string> sources;
  std::istringstream names(KORVEL_EXAMPLES);
  for (std::string name; std::getline(names, name, ',');) {
    sources.push_back(std::string(KORVEL_SOURCE_DIR) + "/examples/" + name + ".cpp");
  }
  return sources;
}

TEST(Readme, EveryCppBlockIsAWholeExampleOrAnExcerptOfCompiledCode) {
  struct Compiled {
    std::string path;
    std::vector<std::string> lines;
  };
  std::vector<Compiled> examples;
  for (const std::string& source : ExampleSources()) examples.push_back({source, LinesOf(ReadText(source))});
  const std::string self = std::string(KORVEL_SOURCE_DIR) + "/tests/sdk/readme_test.cpp";
  const std::vector<std::string> self_lines = LinesOf(ReadText(self));
  ASSERT_FALSE(self_lines.empty()) << self;
  // The excerpt of a program of single headers stands in a test of its own,
  // which includes only those headers.
  const std::string single = std::string(KORVEL_SOURCE_DIR) + "/tests/sdk/single_headers_test.cpp";
  const std::vector<std::string> single_lines = LinesOf(ReadText(single));
  ASSERT_FALSE(single_lines.empty()) << single;

  std::size_t checked = 0;
  for (const std::filesystem::path& readme : Readmes()) {
    for (const Block& block : CppBlocks(readme.string(), ReadText(std::filesystem::path(KORVEL_SOURCE_DIR) / readme))) {
      SCOPED_TRACE(block.readme + ":" + std::to_string(block.line));
      ++checked;
      if (IsWholeProgram(block.lines)) {
        // A whole program is an example, every line of it.
        const bool whole = std::any_of(examples.begin(), examples.end(),
                                       [&](const Compiled& example) { return example.lines == block.lines; });
        EXPECT_TRUE(whole) << "a whole program that is no example of examples/ as it stands";
        continue;
      }
      bool found = StandsIn(self_lines, block.lines) || StandsIn(single_lines, block.lines);
      for (const Compiled& example : examples) found = found || StandsIn(example.lines, block.lines);
      EXPECT_TRUE(found) << "an excerpt found neither in " << self << ", " << single << " nor in an example";
    }
  }
  // The guide's blocks and the one of README.md at least.
  EXPECT_GE(checked, 10u);
}

TEST(Readme, BlocksAreFoundAsTheyStand) {
  const std::vector<std::string> file = {"int f() {", "  auto x = 1;", "", "  return x;", "}"};
  struct Case {
    std::vector<std::string> block;
    bool found;
  } cases[] = {
      {{"auto x = 1;", "", "return x;"}, true},     // indented alike, blank lines blank
      {{"int f() {", "  auto x = 1;"}, true},       // as it stands at the margin
      {{"auto x = 1;", "return x;"}, false},        // a line left out
      {{"x = 1;"}, false},                          // part of a line
      {{"auto x = 1;", "", "  return x;"}, false},  // indented otherwise
      {{"return x;", "}"}, false},                  // the closing brace stands at another indent
  };
  for (const Case& c : cases) EXPECT_EQ(StandsIn(file, c.block), c.found) << testing::PrintToString(c.block);

  const std::vector<Block> blocks = CppBlocks("x.md",
                                              "text\n```cpp\nint a;\n```\n```sh\nls\n```\n"
                                              "1. item\n\n   ```c++\n   int b;\n\n   int c;\n   ```\n");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].line, 2);
  EXPECT_EQ(blocks[0].lines, std::vector<std::string>{"int a;"});
  EXPECT_EQ(blocks[1].lines, (std::vector<std::string>{"int b;", "", "int c;"}));
}

// ---- The READMEs' blocks, compiled ---------------------------------------------

// A block with `int main(` is a whole program, compiled alone as it stands; a
// block with an #include is code at namespace scope; any other block is code
// of a function body. Each body block is compiled in a function of its own,
// and all of a README's body blocks pasted in order in one more, after its
// namespace-scope blocks in order. The functions return a Result, so that
// both `return report(...)` and KORVEL_TRY fit, and take the names the text
// presumes (`ctx`, `api`, `file_id`, ...); the harness has the headers a
// program has and the program's own report().
enum class Scope { Program, Namespace, Body };

Scope ScopeOf(const Block& block) {
  auto holds = [&](std::string_view start) {
    return std::any_of(block.lines.begin(), block.lines.end(),
                       [&](const std::string& line) { return line.starts_with(start); });
  };
  if (holds("int main(")) return Scope::Program;
  if (holds("#include")) return Scope::Namespace;
  return Scope::Body;
}

constexpr std::string_view kHarness = R"(#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/korvel.hpp"

int report(const korvel::Error& error);
)";

constexpr std::string_view kPresumedNames =
    "const std::string& api_key, const korvel::client::Client& api, const korvel::Context& ctx, "
    "const std::string& file_id, const std::string& other, const std::string& other_key, "
    "const korvel::Result<korvel::File>& result, const std::string& extractor_id, "
    "const std::filesystem::path& path, const korvel::Result<korvel::File>& uploaded, "
    "korvel::Result<korvel::ExtractRun> run, const std::string& old_id, const std::string& id, "
    "const std::string& key, const std::string& base_url, const korvel::Context& context";

// The block's lines, which diagnostics name by the README's file and line.
std::string Placed(const Block& block) {
  std::string text = "#line " + std::to_string(block.line + 1) + " \"" + block.readme + "\"\n";
  for (const std::string& line : block.lines) text += line + "\n";
  return text;
}

// The harness with a README's namespace-scope and body blocks: each body block
// alone, then all of them in order.
std::string BlocksProgram(const std::vector<Block>& blocks) {
  std::string program(kHarness);
  for (const Block& block : blocks) {
    if (ScopeOf(block) == Scope::Namespace) program += Placed(block);
  }
  std::string in_order;
  for (const Block& block : blocks) {
    if (ScopeOf(block) != Scope::Body) continue;
    program += "\nkorvel::Result<int> Alone_line_" + std::to_string(block.line) + "(" + std::string(kPresumedNames) +
               ") {\n{\n" + Placed(block) + "}\nreturn 0;\n}\n";
    in_order += Placed(block);
  }
  program +=
      "\nkorvel::Result<int> InOrder(" + std::string(kPresumedNames) + ") {\n{\n" + in_order + "}\nreturn 0;\n}\n";
  return program;
}

TEST(Readme, CppBlocksCompileOneByOneAndInOrder) {
  std::size_t compiled = 0;
  for (const std::filesystem::path& readme : Readmes()) {
    const std::vector<Block> blocks =
        CppBlocks(readme.string(), ReadText(std::filesystem::path(KORVEL_SOURCE_DIR) / readme));
    if (blocks.empty()) continue;
    SCOPED_TRACE(readme.string());
    for (const Block& block : blocks) {
      ++compiled;
      if (ScopeOf(block) == Scope::Body) continue;
      // A program as it stands; other code at namespace scope after the harness.
      const std::string alone =
          ScopeOf(block) == Scope::Program ? Placed(block) : std::string(kHarness) + Placed(block);
      const testsupport::Compiled result = testsupport::CompileWithSDK(alone, "block.cpp");
      EXPECT_EQ(result.status, 0) << block.readme << ":" << block.line << ": the block does not compile alone:\n"
                                  << result.diagnostics;
    }
    const testsupport::Compiled result = testsupport::CompileWithSDK(BlocksProgram(blocks), "blocks.cpp");
    EXPECT_EQ(result.status, 0) << "the blocks do not compile one by one (Alone_line_N) or in order (InOrder):\n"
                                << result.diagnostics;
  }
  // The guide's blocks and the one of README.md at least.
  EXPECT_GE(compiled, 10u);
}

// The harness finds what fails alone and what fails only in order, and names
// the README's line.
TEST(Readme, BlocksThatDoNotFitAreFound) {
  const std::vector<Block> blocks = CppBlocks("x.md",
                                              "```cpp\nint count = 1;\n```\n"
                                              "```cpp\nstd::string count = \"two\";\n```\n"
                                              "```cpp\nundeclared_name = 3;\n```\n");
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(ScopeOf(blocks[0]), Scope::Body);
  const testsupport::Compiled result = testsupport::CompileWithSDK(BlocksProgram(blocks), "blocks.cpp");
  EXPECT_NE(result.status, 0);
  // The errors at a line of the README, one a line.
  auto errors_at = [&](const std::string& place) {
    std::size_t count = 0;
    for (const std::string& line : LinesOf(result.diagnostics)) {
      count += line.starts_with(place) && line.find(" error: ") != std::string::npos ? 1 : 0;
    }
    return count;
  };
  // The second block alone is fine; in order it declares `count` again.
  EXPECT_EQ(errors_at("x.md:5:"), 1u) << result.diagnostics;
  // The third fails alone and in order.
  EXPECT_EQ(errors_at("x.md:8:"), 2u) << result.diagnostics;
  EXPECT_EQ(errors_at("x.md:2:"), 0u) << result.diagnostics;

  EXPECT_EQ(ScopeOf(CppBlocks("y.md", "```cpp\n#include <string>\nint main() {}\n```\n")[0]), Scope::Program);
  EXPECT_EQ(ScopeOf(CppBlocks("y.md", "```cpp\n#include <string>\nstd::string s;\n```\n")[0]), Scope::Namespace);
}

// ---- The guide's code, run ----------------------------------------------------

// What a piece of the guide wrote to standard output and standard error.
struct Printed {
  int status = 0;
  std::string out;
  std::string err;
};

// The streams are given back however the code ends, a thrown exception too.
class Redirected {
 public:
  Redirected(std::ostream& stream, std::ostringstream& into) : stream_(stream), old_(stream.rdbuf(into.rdbuf())) {}
  ~Redirected() { stream_.rdbuf(old_); }
  Redirected(const Redirected&) = delete;
  Redirected& operator=(const Redirected&) = delete;

 private:
  std::ostream& stream_;
  std::streambuf* old_;
};

template <class Code>
Printed Capture(Code&& code) {
  std::ostringstream out, err;
  Printed printed;
  {
    Redirected to_out(std::cout, out), to_err(std::cerr, err);
    printed.status = code();
  }
  printed.out = out.str();
  printed.err = err.str();
  return printed;
}

// The text of an error of the service with its request ID left out.
std::string WithoutRequestID(std::string message) {
  constexpr std::string_view key = R"("requestId":")";
  for (std::size_t at = message.find(key); at != std::string::npos; at = message.find(key, at + key.size())) {
    const std::size_t value = at + key.size();
    message.erase(value, message.find('"', value) - value);
  }
  return message;
}

// The guide's programs report a failed call and give up.
int report(const korvel::Error& error) {
  std::cerr << error.Message() << '\n';
  return 1;
}

korvel::client::Client EuropeanClient(const std::string& api_key) {
  const korvel::client::Client api = korvel::client::NewClient({
      korvel::option::WithToken(api_key),                            // sent as "Authorization: Bearer <key>"
      korvel::option::WithBaseURL("https://api.eu.korvel.example"),  // leave out for the default region
  });
  return api;
}

// A context ended from another thread ends the contexts made from it, and no
// call goes out under it.
void CancelFromAnotherThread(const korvel::client::Client& api, std::vector<std::optional<korvel::Error>>& ended) {
  korvel::Context ctx = korvel::Context::Background();  // never ends
  auto [limited, cancel] = korvel::Context::WithTimeout(ctx, std::chrono::seconds(30));
  // cancel() may be called from any thread, a signal watcher's for one; it ends the
  // context and every context derived from it.
  auto [derived, unused] = korvel::Context::WithCancel(limited);
  std::thread(cancel).join();
  ended = {ctx.Err(), limited.Err(), derived.Err()};
  auto call = api.Files.List(derived, {});
  ended.push_back(call ? std::nullopt : std::optional<korvel::Error>(call.error()));
}

int ShowFile(const korvel::client::Client& api, const korvel::Context& ctx, const std::string& file_id,
             const std::string& other) {
  korvel::Result<korvel::File> file = api.Files.Retrieve(ctx, file_id);
  if (!file) return report(file.error());
  std::cout << file->Name << '\n';

  korvel::FilesRetrieveRequest with_text;
  with_text.RawText = true;
  auto contents = api.Files.Retrieve(ctx, file_id, with_text, {korvel::option::WithBaseURL(other)});
  if (!contents) return report(contents.error());
  std::cout << contents->Contents.value_or(korvel::FileContents()).RawText.value_or("(no text)") << '\n';
  return 0;
}

// One call with options of its own: the client's key and address are not used.
int ListWithOptionsOfItsOwn(const korvel::client::Client& api, const korvel::Context& ctx, const std::string& other_key,
                            const std::string& other) {
  korvel::CallOptions traced = {
      korvel::option::WithHTTPHeader({{"X-Trace", "1"}}),  // added to the client's headers
      korvel::option::WithToken(other_key),                // in place of the client's key
      korvel::option::WithBaseURL(other),                  // and of its address
      korvel::option::WithHTTPClient(korvel::core::NewHTTPClient({.timeout = std::chrono::seconds(10)})),
  };
  auto listed = api.Files.List(ctx, {}, traced);
  if (!listed) return report(listed.error());
  std::cout << listed->Data.value_or(std::vector<std::optional<korvel::FileSummary>>()).size() << '\n';
  return 0;
}

int ExplainFailure(const korvel::client::Client& api, const korvel::Context& ctx, const std::string& file_id) {
  korvel::Result<korvel::File> result = api.Files.Retrieve(ctx, file_id);
  if (result) return 0;
  if (const auto* api_error = result.error().As<korvel::core::APIError>()) {
    std::cerr << api_error->StatusCode << '\n'  // 404
              << api_error->Code << '\n'        // "NOT_FOUND", from the error body
              << api_error->Message << '\n'     // the service's message
              << api_error->RequestID << '\n'   // from the body, else the x-korvel-request-id header
              << api_error->Retryable << '\n'   // the service's opinion; the SDK's own retry policy goes by the status
              << api_error->body << '\n';       // the raw body (a proxy's HTML page gives empty Code and Message)
  }
  if (result.error().As<korvel::NotFoundError>()) std::cerr << "no such file\n";
  return 1;
}

int ListFailedRuns(const korvel::client::Client& api, const korvel::Context& ctx) {
  korvel::ExtractRunsListRequest request;  // filters, the page size (MaxPageSize), the page to start from
  request.Status = korvel::ProcessorRunStatus("FAILED");
  for (auto& run : korvel::Paginate(ctx, api.ExtractRuns, request, {.Limit = 200})) {
    if (!run) return report(run.error());  // a failed page ends the rows with its error
    std::cout << run->ID << '\n';
  }
  return 0;
}

// The stored files, then the versions of the extractor, one ID a line.
korvel::Result<std::string> ListEverything(const korvel::client::Client& api, const korvel::Context& ctx,
                                           const std::string& extractor_id) {
  KORVEL_TRY(std::vector<korvel::FileSummary> files,
             korvel::Paginate(ctx, api.Files, korvel::FilesListRequest{}).Collect());
  auto versions = korvel::Paginate(ctx, api.ExtractorVersions, extractor_id, korvel::ExtractorVersionsListRequest{});
  std::string ids;
  for (const korvel::FileSummary& file : files) ids += file.ID + "\n";
  KORVEL_TRY(std::vector<korvel::ExtractorVersionSummary> all, versions.Collect());
  for (const korvel::ExtractorVersionSummary& version : all) ids += version.ID + "\n";
  return ids;
}

// The rows printed, then the page's next-page token.
korvel::Result<std::string> PrintRows(const korvel::client::Client& api, const korvel::Context& ctx) {
  korvel::PageRows<korvel::FileSummary> rows;
  rows.Each = [&](const korvel::FileSummary* file) {  // null for a null row
    if (file) std::cout << file->ID << '\n';
    return true;  // false: no further row wanted
  };
  rows.Limit = 100;  // at most 100 rows that are not null
  KORVEL_TRY(auto page, api.Files.List(ctx, {}, {korvel::option::WithRows(std::move(rows))}));
  return page.NextPageToken.value_or("");
}

int UploadAndExtract(const korvel::client::Client& api, const korvel::Context& ctx, const std::filesystem::path& path) {
  auto uploaded = api.Files.Upload(
      ctx, korvel::NewFileParam(korvel::UploadData::FromPath(path), path.filename().string(), "application/pdf"));
  // or UploadData::FromBytes(text) for bytes in memory; FilesUploadRequest has Password and ConvertToPdf.
  if (!uploaded) return report(uploaded.error());

  korvel::ExtractRunsCreateRequest create;
  create.File.emplace().FileFromID.emplace().ID = uploaded->ID;  // or FileFromURL, FileFromText
  create.Extractor.emplace().ID = "ex_abc";                      // a saved extractor, or Config for an inline one
  auto run = api.ExtractRuns.Create(ctx, create);
  if (!run) return report(run.error());
  std::cout << run->ID << '\n';
  return 0;
}

// Prints the run's ID and final status (and why it failed); `waited` is the
// interval the next wait would have taken.
int WaitForRun(const korvel::client::Client& api, const korvel::Context& ctx, korvel::Result<korvel::ExtractRun> run,
               std::chrono::milliseconds& waited) {
  auto interval = std::chrono::milliseconds(1000);
  while (run->Status == "PENDING" || run->Status == "PROCESSING") {
    if (!ctx.SleepFor(interval)) return report(*ctx.Err());
    interval = std::min(interval * 5 / 4, std::chrono::milliseconds(10000));
    run = api.ExtractRuns.Retrieve(ctx, run->ID);
    if (!run) return report(run.error());
  }
  waited = interval;
  std::cout << run->ID << ' ' << run->Status.String() << ' ' << run->FailureMessage.value_or("") << '\n';
  return 0;
}

// Deletes one file and starts an extract run over another; returns the run's ID.
korvel::Result<std::string> ReplaceAndExtract(const korvel::client::Client& api, const korvel::Context& ctx,
                                              const std::string& old_id, const std::string& id) {
  KORVEL_TRY(api.Files.Delete(ctx, old_id));                    // a Result whose value is not needed
  KORVEL_TRY(korvel::File found, api.Files.Retrieve(ctx, id));  // binds the value: `found` is a korvel::File
  korvel::ExtractRunsCreateRequest create;
  create.File.emplace().FileFromID.emplace().ID = found.ID;
  create.Extractor.emplace().ID = "ex_abc";
  auto run = api.ExtractRuns.Create(ctx, create);
  if (!run) return korvel::Fail(korvel::Error::Prefix("create run", run.error()));  // "create run: " and the cause
  return run->ID;
}

// README.md's call, with the local service's address.
korvel::Result<korvel::ExtractRunsListResponse> FirstRuns(const std::string& key, const std::string& base_url,
                                                          const korvel::Context& context) {
  auto api = korvel::client::NewClient({korvel::option::WithToken(key), korvel::option::WithBaseURL(base_url)});
  korvel::ExtractRunsListRequest request;
  request.SetMaxPageSize(10);
  auto page = api.ExtractRuns.List(context, request);  // Result<ExtractRunsListResponse>
  return page;
}

// The local service of the endpoint tests, one for the suite and reset before each test.
class ReadmeCode : public testsupport::EndpointTest {
 protected:
  // "METHOD target" of every request the service received since the last reset.
  static std::vector<std::string> Targets() {
    std::vector<std::string> targets;
    for (const testsupport::Wire& request : Requests()) targets.push_back(request.method + " " + request.target);
    return targets;
  }
  static std::string AddFile(const std::string& name, const std::string& content) {
    return json::parse(Service().AddFile(json{{"name", name}, {"content", content}}.dump()))["id"];
  }
};

TEST_F(ReadmeCode, AClientHoldsItsKeyAndAddress) {
  const korvel::client::Client api = EuropeanClient("eu-key");
  EXPECT_EQ(api.Options().BaseURL, "https://api.eu.korvel.example");
  EXPECT_EQ(api.Options().Token, "eu-key");
}

TEST_F(ReadmeCode, CancellingEndsTheContextAndThoseMadeFromIt) {
  std::vector<std::optional<korvel::Error>> ended;
  CancelFromAnotherThread(Api(), ended);
  ASSERT_EQ(ended.size(), 4u);
  EXPECT_FALSE(ended[0].has_value());  // the background context never ends
  for (std::size_t i = 1; i < ended.size(); ++i) {
    ASSERT_TRUE(ended[i].has_value()) << i;
    EXPECT_EQ(ended[i]->Message(), "context canceled") << i;
    EXPECT_TRUE(ended[i]->Is(korvel::ErrorKind::Canceled)) << i;
  }
  EXPECT_EQ(Targets(), std::vector<std::string>{});
}

TEST_F(ReadmeCode, OneCallAndOneWithItsRequestAndOptions) {
  const std::string id = AddFile("notes.txt", "Total: 12");
  Printed shown = Capture([&] { return ShowFile(Api(), korvel::Context::Background(), id, Service().BaseUrl()); });
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, "notes.txt\nTotal: 12\n");
  EXPECT_EQ(Targets(), (std::vector<std::string>{"GET /files/" + id, "GET /files/" + id + "?rawText=true"}));

  // A file that is not there: the call's error, and nothing printed.
  Printed missing =
      Capture([&] { return ShowFile(Api(), korvel::Context::Background(), "file_missing", Service().BaseUrl()); });
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_TRUE(missing.err.starts_with("404: {")) << missing.err;
}

TEST_F(ReadmeCode, OptionsOfOneCallTakeThePlaceOfTheClients) {
  AddFile("notes.txt", "Total: 12");
  // A client whose key the service refuses, at an address where nothing listens.
  const korvel::client::Client elsewhere = korvel::client::NewClient(
      {korvel::option::WithToken("not-the-key"), korvel::option::WithBaseURL("http://127.0.0.1:1")});
  Printed listed = Capture([&] {
    return ListWithOptionsOfItsOwn(elsewhere, korvel::Context::Background(), Service().ApiKey(), Service().BaseUrl());
  });
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "1\n");
  const std::vector<testsupport::Wire> sent = Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method + " " + sent[0].target, "GET /files");
  EXPECT_EQ(sent[0].Header("X-Trace"), std::vector<std::string>{"1"});

  // The client's own key, for the one call: the service refuses it.
  Printed refused = Capture(
      [&] { return ListWithOptionsOfItsOwn(elsewhere, korvel::Context::Background(), "", Service().BaseUrl()); });
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.starts_with("401: ")) << refused.err;
}

TEST_F(ReadmeCode, AnErrorOfTheServiceCarriesItsAnswer) {
  // What the service answers for a missing file, asked directly.
  const testsupport::HttpResponse direct = Service().Api("GET", "/files/file_missing");
  ASSERT_EQ(direct.status, 404);
  const json body = json::parse(direct.body);
  const json error = body.contains("error") ? body["error"] : body;

  Service().ClearRequestLog();
  Printed missing = Capture([&] { return ExplainFailure(Api(), korvel::Context::Background(), "file_missing"); });
  EXPECT_EQ(missing.status, 1);
  std::vector<std::string> lines = LinesOf(missing.err);
  ASSERT_EQ(lines.size(), 7u) << missing.err;
  EXPECT_EQ(lines[0], "404");
  EXPECT_EQ(lines[1], error["code"].get<std::string>());
  EXPECT_EQ(lines[1], "NOT_FOUND");
  EXPECT_EQ(lines[2], error["message"].get<std::string>());
  EXPECT_EQ(lines[3], json::parse(Service().RequestLog())["requests"][0]["requestId"].get<std::string>());
  EXPECT_EQ(lines[4], "0");
  // The body as the service sends it, with the request ID of the guide's own request.
  json answered = body;
  (answered.contains("error") ? answered["error"] : answered)["requestId"] = lines[3];
  EXPECT_EQ(json::parse(lines[5]), answered);
  EXPECT_EQ(lines[6], "no such file");

  // A proxy's page: no code or message, the raw body, the request ID from the header.
  Service().Script("GET", "/files/file_guarded",
                   R"([{"status": 403, "bodyText": "<html>blocked</html>",
                        "headers": {"x-korvel-request-id": "req_proxy"}}])");
  Printed blocked = Capture([&] { return ExplainFailure(Api(), korvel::Context::Background(), "file_guarded"); });
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.err, "403\n\n\nreq_proxy\n0\n<html>blocked</html>\n");
}

TEST_F(ReadmeCode, PagingReadsEveryRowUpToTheLimit) {
  // More FAILED runs than a page of the service's own size holds: the set's
  // (every fifth of 45), and 21 more made and failed here.
  Service().AddRunSet("extract", 45);
  const json create = {{"file", {{"id", AddFile("invoice.txt", "Total: 12")}}}, {"extractor", {{"id", "ex_abc"}}}};
  for (int i = 0; i < 21; ++i) {
    const json made = json::parse(Service().Api("POST", "/extract_runs", create.dump()).body);
    Service().SetRun(made["id"].get<std::string>(), R"({"status": "FAILED"})");
  }
  // The rows as the service lists them, newest first, on one page.
  const json all = json::parse(Service().Api("GET", "/extract_runs?status=FAILED&maxPageSize=100").body);
  std::vector<std::string> failed;
  for (const json& run : all["data"]) failed.push_back(run["id"]);
  ASSERT_EQ(failed.size(), 30u);
  ASSERT_FALSE(all.contains("nextPageToken") && !all["nextPageToken"].get<std::string>().empty());

  Service().ClearRequestLog();
  Printed listed = Capture([&] { return ListFailedRuns(Api(), korvel::Context::Background()); });
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(LinesOf(listed.out), failed);
  // Pages of the service's own size: the request sets none, and the limit raises none.
  const std::vector<std::string> requests = Targets();
  ASSERT_GE(requests.size(), 2u);
  for (const std::string& request : requests) {
    EXPECT_TRUE(request.starts_with("GET /extract_runs?")) << request;
    EXPECT_NE(request.find("status=FAILED"), std::string::npos) << request;
    EXPECT_EQ(request.find("maxPageSize"), std::string::npos) << request;
  }

  // A failed page ends the rows with its error.
  Service().Script("GET", "/extract_runs", R"([{"status": 403}])");
  Printed refused = Capture([&] { return ListFailedRuns(Api(), korvel::Context::Background()); });
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(refused.err.starts_with("403: ")) << refused.err;
}

TEST_F(ReadmeCode, CollectGivesEveryRowOfEveryPage) {
  // More files than one page of the service's default size holds.
  std::vector<std::string> ids;
  for (int i = 0; i < 25; ++i) ids.insert(ids.begin(), AddFile("f" + std::to_string(i) + ".txt", "x"));
  const json extractor = json::parse(Service().Api("POST", "/extractors", R"({"name": "Invoices"})").body);
  const std::string extractor_id = extractor["id"];
  Service().Api("POST", "/extractors/" + extractor_id + "/versions", R"({"releaseType": "major"})");
  const json versions = json::parse(Service().Api("GET", "/extractors/" + extractor_id + "/versions").body);
  for (const json& version : versions["data"]) ids.push_back(version["id"]);
  ASSERT_GT(ids.size(), 25u);

  auto listed = ListEverything(Api(), korvel::Context::Background(), extractor_id);
  ASSERT_TRUE(listed) << listed.error().Message();
  EXPECT_EQ(LinesOf(*listed), ids);

  auto missing = ListEverything(Api(), korvel::Context::Background(), "ex_missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Message().starts_with("404: ")) << missing.error().Message();
}

TEST_F(ReadmeCode, RowsOfAPageOneAtATimeUpToTheirLimit) {
  // 120 rows, one of them null, and a further page: 100 rows that are not null are printed.
  json rows = json::array();
  std::string expected;
  for (int i = 0; i < 120; ++i) {
    if (i == 3) rows.push_back(nullptr);
    const std::string id = "file_" + std::to_string(i);
    rows.push_back({{"object", "file"},
                    {"id", id},
                    {"name", id + ".txt"},
                    {"metadata", nullptr},
                    {"createdAt", "2026-01-01T00:00:00Z"},
                    {"updatedAt", "2026-01-01T00:00:00Z"}});
    if (i < 100) expected += id + "\n";
  }
  const json page = {{"object", "list"}, {"data", rows}, {"nextPageToken", "page-2"}};
  Service().Script("GET", "/files", json::array({{{"status", 200}, {"body", page}}}).dump());
  std::string token;
  Printed printed = Capture([&] {
    auto next = PrintRows(Api(), korvel::Context::Background());
    if (!next) return report(next.error());
    token = *next;
    return 0;
  });
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out, expected);
  EXPECT_EQ(token, "page-2");
}

TEST_F(ReadmeCode, AnUploadBecomesTheDocumentOfARun) {
  const std::filesystem::path invoice = std::filesystem::path(KORVEL_SOURCE_DIR) / "examples/invoice.pdf";
  Printed started = Capture([&] { return UploadAndExtract(Api(), korvel::Context::Background(), invoice); });
  ASSERT_EQ(started.status, 0) << started.err;
  ASSERT_TRUE(started.out.starts_with("exr_")) << started.out;
  const std::vector<testsupport::Wire> sent = Requests();
  ASSERT_EQ(Targets(), (std::vector<std::string>{"POST /files/upload", "POST /extract_runs"}));
  ASSERT_TRUE(sent[1].body.has_value());
  const json body = json::parse(*sent[1].body);
  const json stored = json::parse(Service().Api("GET", "/files").body)["data"][0];
  EXPECT_EQ(stored["name"], "invoice.pdf");
  EXPECT_EQ(body, (json{{"extractor", {{"id", "ex_abc"}}}, {"file", {{"id", stored["id"]}}}}));

  Printed missing =
      Capture([&] { return UploadAndExtract(Api(), korvel::Context::Background(), "/nonexistent/invoice.pdf"); });
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
}

TEST_F(ReadmeCode, WaitingFetchesTheRunLongerApartUntilItEnds) {
  // Each run ends at its first fetch after creation, so each case waits once.
  Service().Settings(R"({"runFetches": 1})");
  const std::string file_id = AddFile("invoice.txt", "Total: 12");
  auto start = [&](const char* final_status) {
    korvel::ExtractRunsCreateRequest create;
    create.File.emplace().FileFromID.emplace().ID = file_id;
    create.Extractor.emplace().ID = "ex_abc";
    auto run = Api().ExtractRuns.Create(korvel::Context::Background(), create);
    EXPECT_TRUE(run) << (run ? "" : run.error().Message());
    if (run && *final_status != '\0') {
      Service().SetRun(run->ID, json{{"finalStatus", final_status}, {"failureMessage", "unreadable"}}.dump());
    }
    return run;
  };
  struct Case {
    const char* final_status;
    std::string out_after_id;
  } cases[] = {{"", " PROCESSED \n"}, {"FAILED", " FAILED unreadable\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.final_status);
    auto run = start(c.final_status);
    ASSERT_TRUE(run);
    const std::string id = run->ID;
    Service().ClearRequestLog();
    std::chrono::milliseconds waited{0};
    Printed printed = Capture([&] { return WaitForRun(Api(), korvel::Context::Background(), std::move(run), waited); });
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(printed.out, id + c.out_after_id);
    EXPECT_EQ(Targets(), std::vector<std::string>{"GET /extract_runs/" + id});
    // One wait of a second, and the next one a quarter longer.
    EXPECT_EQ(waited, std::chrono::milliseconds(1250));
  }

  // A context that ends stops the wait at once, and nothing more is fetched.
  auto run = start("");
  ASSERT_TRUE(run);
  Service().ClearRequestLog();
  auto [ended, cancel] = korvel::Context::WithCancel(korvel::Context::Background());
  cancel();
  std::chrono::milliseconds waited{0};
  // A structured binding named in its own init-capture: clang 14 captures none by [&].
  Printed cancelled = Capture([&, &ended = ended] { return WaitForRun(Api(), ended, std::move(run), waited); });
  EXPECT_EQ(cancelled.status, 1);
  EXPECT_EQ(cancelled.err, "context canceled\n");
  EXPECT_EQ(Targets(), std::vector<std::string>{});
}

TEST_F(ReadmeCode, FailuresArePassedOnWithOrWithoutAPrefix) {
  const std::string kept = AddFile("kept.txt", "Total: 12");
  // The error of the same call made alone; each answer has a request ID of its own.
  auto direct_error = [](auto result) {
    return result ? std::string("(no error)") : WithoutRequestID(result.error().Message());
  };
  const std::string missing_delete = direct_error(Api().Files.Delete(korvel::Context::Background(), "file_gone"));
  const std::string missing_get = direct_error(Api().Files.Retrieve(korvel::Context::Background(), "file_gone"));
  ASSERT_TRUE(missing_delete.starts_with("404: ")) << missing_delete;

  struct Case {
    std::string name;
    bool old_exists;
    std::string id;
    bool script_refusal;
    std::string error;  // empty: a run starts
  } cases[] = {
      {"the first step fails", false, kept, false, missing_delete},
      {"the second step fails", true, "file_gone", false, missing_get},
      {"the run is refused", true, kept, true, "create run: 400: {\"code\":\"BAD_REQUEST\"}"},
      {"every step succeeds", true, kept, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string old_id = c.old_exists ? AddFile("old.txt", "x") : "file_gone";
    if (c.script_refusal) {
      Service().Script("POST", "/extract_runs", R"([{"status": 400, "bodyText": "{\"code\":\"BAD_REQUEST\"}"}])");
    }
    auto run = ReplaceAndExtract(Api(), korvel::Context::Background(), old_id, c.id);
    if (c.error.empty()) {
      ASSERT_TRUE(run) << run.error().Message();
      EXPECT_TRUE(run->starts_with("exr_")) << *run;
    } else {
      ASSERT_FALSE(run);
      EXPECT_EQ(WithoutRequestID(run.error().Message()), c.error);
    }
  }
}

TEST_F(ReadmeCode, TheTopReadmesCallListsOnePage) {
  Service().AddRunSet("extract", 15);
  auto page = FirstRuns(Service().ApiKey(), Service().BaseUrl(), korvel::Context::Background());
  ASSERT_TRUE(page) << page.error().Message();
  ASSERT_TRUE(page->Data.has_value());
  EXPECT_EQ(page->Data->size(), 10u);
  EXPECT_FALSE(page->NextPageToken.value_or("").empty());
  EXPECT_EQ(Targets(), std::vector<std::string>{"GET /extract_runs?maxPageSize=10"});
}

}  // namespace
