// Every list command through the real binary against the local service, in
// every output mode and at sizes past each guard of the paging loop. A case is
// a (command, size, mode) of the three tables below; each compares the rows
// printed, in order, with the rows the service holds and with the pages it
// answered to the requests the command sent.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/command_fixture.hpp"

// Named, so that the unit this file is compiled in with its neighbours keeps
// their names and these apart.
namespace lists_test {
namespace {

using nlohmann::json;
using testsupport::LocalService;
using testsupport::QueryOf;
using testsupport::RunResult;
using testsupport::SplitLines;

// A null row where rows are compared; no ID is spelled so.
const std::string kNullRow = "null";
// The service's page size when a request names none.
constexpr std::int64_t kServicePageSize = 20;
// Rows of every list but the files: --limit 1 then pages more than 40 times.
constexpr int kRows = 45;
// Stored files: past 16 pages of the service's page size.
constexpr int kFiles = 330;

json ApiOk(const LocalService& service, const std::string& method, const std::string& target,
           const json& body = nullptr) {
  auto answer = service.Api(method, target, body.is_null() ? "" : body.dump());
  EXPECT_EQ(answer.status, 200) << method << " " << target << ": " << answer.body;
  json parsed = json::parse(answer.body, nullptr, false);
  return parsed.is_discarded() ? json::object() : parsed;
}

std::string EscapeQuery(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

// ---- Seeds: each makes at least kRows rows and returns the ID of the record
// the list is under ("" for a top-level list).

std::string SeedFiles(const LocalService& service) {
  for (int i = 0; i < kFiles; ++i) {
    service.AddFile(json{{"name", fmt::format("scan-{:03}.txt", i)}, {"content", "x"}}.dump());
  }
  return "";
}

std::function<std::string(const LocalService&)> SeedRuns(std::string kind) {
  return [kind](const LocalService& service) {
    service.AddRunSet(kind, kRows);
    return std::string();
  };
}

std::function<std::string(const LocalService&)> SeedResources(std::string plural) {
  return [plural](const LocalService& service) {
    for (int i = 0; i < kRows; ++i) ApiOk(service, "POST", "/" + plural, {{"name", fmt::format("r-{:02}", i)}});
    return std::string();
  };
}

std::function<std::string(const LocalService&)> SeedVersions(std::string plural) {
  return [plural](const LocalService& service) {
    std::string id = ApiOk(service, "POST", "/" + plural, {{"name", "versioned"}})["id"];
    for (int i = 0; i < kRows; ++i) {
      json release =
          plural == "workflows" ? json{{"name", fmt::format("deploy-{:02}", i)}} : json{{"releaseType", "minor"}};
      ApiOk(service, "POST", "/" + plural + "/" + id + "/versions", release);
    }
    return id;
  };
}

std::string SeedEvaluationSets(const LocalService& service) {
  std::string extractor = ApiOk(service, "POST", "/extractors", {{"name", "scored"}})["id"];
  for (int i = 0; i < kRows; ++i) {
    ApiOk(service, "POST", "/evaluation_sets", {{"name", fmt::format("set-{:02}", i)}, {"entityId", extractor}});
  }
  return "";
}

std::string SeedEvaluationItems(const LocalService& service) {
  std::string extractor = ApiOk(service, "POST", "/extractors", {{"name", "scored"}})["id"];
  std::string set = ApiOk(service, "POST", "/evaluation_sets", {{"name", "items"}, {"entityId", extractor}})["id"];
  json items = json::array();
  for (int i = 0; i < kRows; ++i) {
    json file = json::parse(service.AddFile(json{{"name", fmt::format("item-{:02}.txt", i)}, {"content", "x"}}.dump()));
    items.push_back({{"fileId", file["id"]}, {"expectedOutput", {{"value", {{"total", i}}}}}});
  }
  ApiOk(service, "POST", "/evaluation_sets/" + set + "/items", {{"items", items}});
  return set;
}

json NewEndpoint(const LocalService& service, int i) {
  return ApiOk(service, "POST", "/webhook_endpoints",
               {{"url", fmt::format("https://hooks.example.com/{:02}", i)},
                {"name", fmt::format("hook-{:02}", i)},
                {"enabledEvents", {"extract_run.processed"}},
                {"apiVersion", "2026-02-09"}});
}

std::string SeedWebhookEndpoints(const LocalService& service) {
  for (int i = 0; i < kRows; ++i) NewEndpoint(service, i);
  return "";
}

std::string SeedWebhookSubscriptions(const LocalService& service) {
  std::string endpoint = NewEndpoint(service, 99)["id"];
  std::string workflow = ApiOk(service, "POST", "/workflows", {{"name", "subscribed"}})["id"];
  for (int i = 0; i < kRows; ++i) {
    ApiOk(service, "POST", "/webhook_subscriptions",
          {{"webhookEndpointId", endpoint},
           {"resourceType", "workflow"},
           {"resourceId", workflow},
           {"enabledEvents", {"workflow_run.completed"}}});
  }
  return "";
}

// ---- The commands -----------------------------------------------------------------

struct ListCommand {
  std::string name;
  // The command line; a list under one record takes that record's ID after these words.
  std::vector<std::string> words;
  // The list route; {parent} stands for the ID of the record the list is under.
  std::string path;
  // The query the command sends besides the page size and token: the order of the rows.
  std::string order;
  // The table's columns; the "id" column holds what -o id prints.
  std::vector<std::string> headers;
  std::function<std::string(const LocalService&)> seed;
  bool under_parent = false;
};

// The case's name in GoogleTest's messages, not the record's bytes.
void PrintTo(const ListCommand& command, std::ostream* out) { *out << command.name; }

const std::vector<std::string> kRunColumns = {"id", "status", "processor", "created"};
const std::vector<std::string> kResourceColumns = {"id", "name", "created"};
const std::vector<std::string> kVersionColumns = {"version", "id", "created"};

const ListCommand kCommands[] = {
    {"files", {"files", "list"}, "/files", "sortDir=desc", {"id", "name", "type", "created"}, SeedFiles},
    {"extract_runs",
     {"runs", "list", "--type", "extract"},
     "/extract_runs",
     "sortDir=desc",
     kRunColumns,
     SeedRuns("extract")},
    {"parse_runs", {"runs", "list", "--type", "parse"}, "/parse_runs", "", kRunColumns, SeedRuns("parse")},
    {"classify_runs",
     {"runs", "list", "--type", "classify"},
     "/classify_runs",
     "sortDir=desc",
     kRunColumns,
     SeedRuns("classify")},
    {"split_runs", {"runs", "list", "--type", "split"}, "/split_runs", "sortDir=desc", kRunColumns, SeedRuns("split")},
    {"workflow_runs",
     {"runs", "list", "--type", "workflow"},
     "/workflow_runs",
     "sortDir=desc",
     kRunColumns,
     SeedRuns("workflow")},
    {"extractors",
     {"extractors", "list"},
     "/extractors",
     "sortDir=desc",
     kResourceColumns,
     SeedResources("extractors")},
    {"classifiers",
     {"classifiers", "list"},
     "/classifiers",
     "sortDir=desc",
     kResourceColumns,
     SeedResources("classifiers")},
    {"splitters", {"splitters", "list"}, "/splitters", "sortDir=desc", kResourceColumns, SeedResources("splitters")},
    {"workflows", {"workflows", "list"}, "/workflows", "sortDir=desc", kResourceColumns, SeedResources("workflows")},
    {"extractor_versions",
     {"extractors", "versions", "list"},
     "/extractors/{parent}/versions",
     "sortDir=desc",
     kVersionColumns,
     SeedVersions("extractors"),
     true},
    {"classifier_versions",
     {"classifiers", "versions", "list"},
     "/classifiers/{parent}/versions",
     "sortDir=desc",
     kVersionColumns,
     SeedVersions("classifiers"),
     true},
    {"splitter_versions",
     {"splitters", "versions", "list"},
     "/splitters/{parent}/versions",
     "sortDir=desc",
     kVersionColumns,
     SeedVersions("splitters"),
     true},
    {"workflow_versions",
     {"workflows", "versions", "list"},
     "/workflows/{parent}/versions",
     "sortDir=desc",
     kVersionColumns,
     SeedVersions("workflows"),
     true},
    {"evaluation_sets",
     {"evaluations", "list"},
     "/evaluation_sets",
     "sortDir=desc",
     kResourceColumns,
     SeedEvaluationSets},
    {"evaluation_items",
     {"evaluations", "items", "list"},
     "/evaluation_sets/{parent}/items",
     "sortDir=desc",
     {"id", "file"},
     SeedEvaluationItems,
     true},
    {"webhook_endpoints",
     {"webhooks", "endpoints", "list"},
     "/webhook_endpoints",
     "sortDir=desc",
     {"id", "name", "url", "created"},
     SeedWebhookEndpoints},
    {"webhook_subscriptions",
     {"webhooks", "subscriptions", "list"},
     "/webhook_subscriptions",
     "sortDir=desc",
     {"id", "endpoint", "type", "resource", "events", "created"},
     SeedWebhookSubscriptions},
};

// ---- The sizes --------------------------------------------------------------------

enum class Served {
  // The rows the service holds.
  Stored,
  // Two scripted pages of the first two stored rows among null rows.
  NullRows,
  // Twenty scripted pages of one null row each, every one with a new token.
  EmptyPages,
};

// Rows a case wants: the first page only, every row, or a count (--max).
constexpr std::int64_t kFirstPage = 0;
constexpr std::int64_t kEveryRow = -1;

struct Size {
  std::string name;
  std::vector<std::string> flags;
  // The page size every request may ask for at most; 0: none, so the first
  // request names no page size and no later one asks for more than the service's.
  std::int64_t page_size;
  std::int64_t wanted;
  Served served = Served::Stored;
};

const Size kSizes[] = {
    {"one page", {}, 20, kFirstPage},
    {"--max across pages", {"--limit", "2", "--max", "25"}, 2, 25},
    {"--all, a row a page", {"--all", "--limit", "1"}, 1, kEveryRow},
    {"--all, default pages", {"--all"}, 20, kEveryRow},
    {"--limit 0", {"--limit", "0"}, 0, kFirstPage},
    {"--max above the largest page", {"--max", "150", "--limit", "0"}, 0, 150},
    {"null rows", {"--all"}, 20, kEveryRow, Served::NullRows},
    {"empty pages", {"--all"}, 20, kEveryRow, Served::EmptyPages},
};

constexpr int kEmptyPagesScripted = 20;
const std::string kEmptyPagesError =
    "Error: list: the service returned 16 empty pages in a row, each with a new page token; stopped after 16 pages "
    "to avoid an endless loop\n";

// ---- The modes --------------------------------------------------------------------

enum class Shows { Table, IDs, Pages, PagesAsYAML, FilteredRows, PathRows };

struct Mode {
  std::string name;
  std::vector<std::string> flags;
  Shows shows;
};

// Every row's ID, or null for a null row, of one page or of an array of pages.
const std::string kRowsFilter = "[.] | flatten(1) | .[].data[]? | .id";

const Mode kModes[] = {
    {"table", {}, Shows::Table},
    {"-o json", {"-o", "json"}, Shows::Pages},
    {"-o yaml", {"-o", "yaml"}, Shows::PagesAsYAML},
    {"-o id", {"-o", "id"}, Shows::IDs},
    {"-o raw", {"-o", "raw"}, Shows::Pages},
    {"--jq", {"--jq", kRowsFilter}, Shows::FilteredRows},
    // A filter that only reads a path is answered from the pages as read, and
    // one that is more goes to jq with the pages made as jq's value: either
    // way the same pages as -o json.
    {"--jq a path", {"--jq", ".data[].id"}, Shows::PathRows},
    {"--jq .", {"--jq", "."}, Shows::Pages},
    {"--jq the pages through jq", {"--jq", "[.][0]"}, Shows::Pages},
};

// Several pages are an array of them, which a path into one page cannot index.
const std::string kPathOfPagesError = "Error: jq runtime: Cannot index array with string \"data\"\n";

// ---- Pages and rows as compared ---------------------------------------------------

struct Page {
  std::vector<std::string> rows;  // IDs, kNullRow for a null row
  std::string next_page_token;    // "" when none
  bool operator==(const Page&) const = default;
};

Page PageOf(const json& page) {
  Page read;
  if (page.contains("data") && page["data"].is_array()) {
    for (const json& row : page["data"]) {
      if (row.is_null()) {
        read.rows.push_back(kNullRow);
      } else {
        read.rows.push_back(row.contains("id") && row["id"].is_string() ? row["id"].get<std::string>() : "<no id>");
      }
    }
  }
  if (page.contains("nextPageToken") && page["nextPageToken"].is_string()) read.next_page_token = page["nextPageToken"];
  return read;
}

std::vector<std::string> RowsOf(const std::vector<Page>& pages) {
  std::vector<std::string> rows;
  for (const Page& page : pages) rows.insert(rows.end(), page.rows.begin(), page.rows.end());
  return rows;
}

std::vector<std::string> WithoutNulls(std::vector<std::string> rows) {
  std::erase(rows, kNullRow);
  return rows;
}

// Where two row lists part, for a failure message that stays short.
std::string Differ(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  std::size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  return fmt::format("want {} rows, got {}; first difference at row {}: want {}, got {}", want.size(), got.size(), at,
                     at < want.size() ? want[at] : "(end)", at < got.size() ? "\"" + got[at] + "\"" : "(end)");
}

std::string Describe(const std::vector<Page>& pages) {
  std::string text;
  for (const Page& page : pages) {
    text +=
        fmt::format("[{} rows: \"{}\"{} | token \"{}\"] ", page.rows.size(), page.rows.empty() ? "" : page.rows.front(),
                    page.rows.size() > 1 ? " ... \"" + page.rows.back() + "\"" : "", page.next_page_token);
  }
  return text;
}

// The ID column of a table as the column writer lays it out: each cell
// starts where its header starts.
std::vector<std::string> TableIDs(const std::string& out, const std::vector<std::string>& headers) {
  std::vector<std::string> lines = SplitLines(out);
  std::vector<std::string> ids;
  if (lines.empty()) {
    ADD_FAILURE() << "no table";
    return ids;
  }
  std::vector<std::size_t> starts;
  std::string want_header;
  for (std::size_t i = 0, at = 0; i < headers.size(); ++i) {
    std::string upper = headers[i];
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    want_header += (i > 0 ? " " : "") + upper;
    at = lines[0].find(upper, at);
    starts.push_back(at);
    if (at != std::string::npos) at += upper.size();
  }
  std::string squeezed;
  for (char c : lines[0]) {
    if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
  }
  EXPECT_EQ(squeezed, want_header) << "header line: " << lines[0];
  auto column = std::find(headers.begin(), headers.end(), "id") - headers.begin();
  const std::size_t from = starts[static_cast<std::size_t>(column)];
  const std::size_t to = static_cast<std::size_t>(column) + 1 < starts.size()
                             ? starts[static_cast<std::size_t>(column) + 1]
                             : std::string::npos;
  if (from == std::string::npos) return ids;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string cell = lines[i].size() > from ? lines[i].substr(from, to == std::string::npos ? to : to - from) : "";
    while (!cell.empty() && cell.back() == ' ') cell.pop_back();
    ids.push_back(cell);
  }
  return ids;
}

// The pages of -o json or -o raw: one page object, or an array of the pages.
std::vector<Page> PrintedPages(const std::string& out, std::size_t requests) {
  json printed = json::parse(out, nullptr, false);
  std::vector<Page> pages;
  if (printed.is_discarded()) {
    ADD_FAILURE() << "not one JSON value: " << out.substr(0, 300);
    return pages;
  }
  if (requests == 1) {
    EXPECT_TRUE(printed.is_object()) << "one page fetched prints that page: " << out.substr(0, 300);
    pages.push_back(PageOf(printed));
    return pages;
  }
  EXPECT_TRUE(printed.is_array()) << "several pages print an array of them: " << out.substr(0, 300);
  for (const json& page : printed) pages.push_back(PageOf(page));
  return pages;
}

std::string YAMLToJSON(const std::string& yaml) {
  RunResult read = testsupport::RunShell(
      "python3 -c 'import sys, yaml, json; print(json.dumps(yaml.safe_load(sys.stdin.read()), default=str))'", yaml);
  EXPECT_EQ(read.status, 0) << read.err << yaml.substr(0, 300);
  return read.out;
}

std::vector<std::string> FilteredRows(const std::string& out) {
  std::vector<std::string> rows;
  for (const std::string& line : SplitLines(out)) {
    json value = json::parse(line, nullptr, false);
    if (value.is_string()) {
      rows.push_back(value);
    } else if (value.is_null()) {
      rows.push_back(kNullRow);
    } else {
      ADD_FAILURE() << "not an ID or null: " << line;
    }
  }
  return rows;
}

// ---- The test ---------------------------------------------------------------------

class ListScenarioTest : public testsupport::CommandTest, public testing::WithParamInterface<ListCommand> {
 protected:
  static void SetUpTestSuite() {
    CommandTest::SetUpTestSuite();
    parents_.clear();
    stored_.clear();
  }
  // The rows are made once per suite and kept from case to case; each case
  // starts with no scripts and an empty request log.
  void SetUp() override {}

  // The command's rows, made on first use; the ID of the record the list is under.
  std::string Seeded(const ListCommand& command) {
    auto found = parents_.find(command.name);
    if (found != parents_.end()) return found->second;
    // Rows made for one list may show in another (a run set's files).
    stored_.clear();
    return parents_.emplace(command.name, command.seed(*service_)).first->second;
  }

  // The rows the service holds, in the order the command asks for, read in its largest pages.
  static const std::vector<json>& StoredRows(const std::string& path, const std::string& order) {
    std::vector<json>& rows = stored_[path + "?" + order];
    if (!rows.empty()) return rows;
    std::string token;
    for (int pages = 0; pages < 100; ++pages) {
      std::string target = path + "?maxPageSize=100" + (order.empty() ? "" : "&" + order);
      if (!token.empty()) target += "&nextPageToken=" + EscapeQuery(token);
      json page = ApiOk(*service_, "GET", target);
      for (const json& row : page.value("data", json::array())) rows.push_back(row);
      token = page.value("nextPageToken", "");
      if (token.empty()) break;
    }
    return rows;
  }

  void RunCase(const ListCommand& command, const std::string& parent, const Size& size, const Mode& mode);

  static std::map<std::string, std::string> parents_;
  static std::map<std::string, std::vector<json>> stored_;
};

std::map<std::string, std::string> ListScenarioTest::parents_;
std::map<std::string, std::vector<json>> ListScenarioTest::stored_;

void ListScenarioTest::RunCase(const ListCommand& command, const std::string& parent, const Size& size,
                               const Mode& mode) {
  std::vector<std::string> args = command.words;
  if (command.under_parent) args.push_back(parent);
  args.insert(args.end(), size.flags.begin(), size.flags.end());
  args.insert(args.end(), mode.flags.begin(), mode.flags.end());
  SCOPED_TRACE(fmt::format("korvel {} | {} | {}", fmt::join(args, " "), size.name, mode.name));
  std::string path = command.path;
  testsupport::ReplaceAll(path, "{parent}", parent);
  const std::vector<json>& stored = StoredRows(path, command.order);
  std::vector<std::string> stored_ids;
  for (const json& row : stored) stored_ids.push_back(row.at("id"));
  ASSERT_GE(stored_ids.size(), static_cast<std::size_t>(kRows));

  std::vector<json> scripted;
  if (size.served == Served::NullRows) {
    scripted = {{{"object", "list"}, {"data", {nullptr, stored[0], nullptr}}, {"nextPageToken", "t1"}},
                {{"object", "list"}, {"data", {stored[1], nullptr}}}};
  } else if (size.served == Served::EmptyPages) {
    for (int i = 1; i <= kEmptyPagesScripted; ++i) {
      scripted.push_back({{"object", "list"}, {"data", {nullptr}}, {"nextPageToken", fmt::format("e{}", i)}});
    }
  }
  service_->ClearScripts();
  if (!scripted.empty()) {
    json responses = json::array();
    for (const json& page : scripted) responses.push_back({{"status", 200}, {"body", page}});
    service_->Script("GET", path, responses.dump());
  }
  service_->ClearRequestLog();

  RunResult result = Run({.args = args});

  std::vector<json> requests;
  for (const json& request : RequestsOf("GET")) {
    if (request["path"] == path) requests.push_back(request);
  }
  service_->ClearScripts();

  // What the service answered to each request, in order.
  std::vector<Page> served;
  for (std::size_t i = 0; i < requests.size() && requests[i]["status"] == 200; ++i) {
    if (size.served == Served::Stored) {
      served.push_back(PageOf(ApiOk(*service_, "GET", requests[i]["target"])));
    } else if (i < scripted.size()) {
      served.push_back(PageOf(scripted[i]));
    }
  }

  // The requests: the command's order, a page size never above the one
  // allowed, and each page's token the next request's.
  std::map<std::string, std::string> order = QueryOf(json{{"query", command.order}});
  for (std::size_t i = 0; i < requests.size(); ++i) {
    std::map<std::string, std::string> query = QueryOf(requests[i]);
    SCOPED_TRACE(fmt::format("request {}: {}", i + 1, requests[i]["target"].get<std::string>()));
    auto page_size = query.find("maxPageSize");
    if (size.page_size > 0) {
      ASSERT_TRUE(page_size != query.end()) << "no page size";
      EXPECT_GE(std::stoll(page_size->second), 1);
      EXPECT_LE(std::stoll(page_size->second), size.page_size);
    } else if (i == 0) {
      EXPECT_TRUE(page_size == query.end()) << "--limit 0 sends no page size";
    } else if (page_size != query.end()) {
      EXPECT_LE(std::stoll(page_size->second), kServicePageSize) << "a page size only ever lowered";
    }
    auto token = query.find("nextPageToken");
    if (i == 0) {
      EXPECT_TRUE(token == query.end()) << "the first page asks for no token";
    } else if (i - 1 < served.size()) {
      ASSERT_TRUE(token != query.end()) << "no token after a page with one";
      EXPECT_EQ(token->second, served[i - 1].next_page_token);
    }
    query.erase("maxPageSize");
    query.erase("nextPageToken");
    EXPECT_EQ(query, order);
  }

  if (size.served == Served::EmptyPages) {
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, kEmptyPagesError);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(requests.size(), 16u);
    return;
  }
  if (mode.shows == Shows::PathRows && requests.size() > 1) {
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, kPathOfPagesError);
    EXPECT_EQ(result.out, "");
    return;
  }
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");

  // The rows shown: the first page's, those --max wants, or every row; of the
  // scripted pages, the two stored rows among the nulls.
  const std::int64_t page = size.page_size > 0 ? size.page_size : kServicePageSize;
  const auto held = static_cast<std::int64_t>(stored_ids.size());
  std::int64_t shown = size.wanted == kFirstPage  ? std::min(page, held)
                       : size.wanted == kEveryRow ? held
                                                  : std::min(size.wanted, held);
  std::vector<std::string> want_rows(stored_ids.begin(), stored_ids.begin() + shown);
  std::size_t want_requests = static_cast<std::size_t>((shown + page - 1) / page);
  if (size.served == Served::NullRows) {
    want_rows = {stored_ids[0], stored_ids[1]};
    want_requests = 2;
  }
  EXPECT_EQ(requests.size(), want_requests);

  // What the service answered is the stored rows from the first on, every
  // one of them once every row is wanted.
  const std::vector<std::string> served_rows = RowsOf(served);
  if (size.served == Served::Stored) {
    std::vector<std::string> prefix(stored_ids.begin(),
                                    stored_ids.begin() + std::min(served_rows.size(), stored_ids.size()));
    EXPECT_EQ(served_rows, prefix) << Differ(prefix, served_rows);
    EXPECT_GE(served_rows.size(), static_cast<std::size_t>(shown));
  }

  switch (mode.shows) {
    case Shows::Table:
    case Shows::IDs: {
      std::vector<std::string> ids =
          mode.shows == Shows::Table ? TableIDs(result.out, command.headers) : SplitLines(result.out);
      EXPECT_EQ(ids, want_rows) << Differ(want_rows, ids);
      break;
    }
    case Shows::Pages:
    case Shows::PagesAsYAML: {
      std::string text = mode.shows == Shows::PagesAsYAML ? YAMLToJSON(result.out) : result.out;
      std::vector<Page> pages = PrintedPages(text, requests.size());
      EXPECT_TRUE(pages == served) << "printed: " << Describe(pages) << "\nserved: " << Describe(served);
      std::vector<std::string> rows = WithoutNulls(RowsOf(pages));
      rows.resize(std::min(rows.size(), want_rows.size()));
      EXPECT_EQ(rows, want_rows) << Differ(want_rows, rows);
      break;
    }
    case Shows::FilteredRows:
    case Shows::PathRows: {
      std::vector<std::string> rows = FilteredRows(result.out);
      EXPECT_EQ(rows, served_rows) << Differ(served_rows, rows);
      break;
    }
  }
}

TEST_P(ListScenarioTest, EveryModePrintsEveryRowAtEverySize) {
  const ListCommand& command = GetParam();
  const std::string parent = Seeded(command);
  for (const Size& size : kSizes) {
    for (const Mode& mode : kModes) RunCase(command, parent, size, mode);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryListCommand, ListScenarioTest, testing::ValuesIn(kCommands),
                         [](const testing::TestParamInfo<ListCommand>& info) { return info.param.name; });

}  // namespace
}  // namespace lists_test
