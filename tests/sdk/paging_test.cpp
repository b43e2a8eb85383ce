#include "sdk/paging.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "sdk/client/client.hpp"
#include "sdk/extract_runs.hpp"
#include "sdk/extractors.hpp"
#include "sdk/file_requests.hpp"
#include "sdk/files.hpp"
#include "sdk/runs.hpp"
#include "sdk/splitters.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel {
namespace {

using namespace testsupport;

class PagingTest : public EndpointTest {
 protected:
  // The IDs of the local service's fixed set of extract runs, newest first.
  static std::vector<std::string> RunSet(int count) {
    const json set = json::parse(Service().AddRunSet("extract", count));
    std::vector<std::string> ids;
    for (const auto& run : set["runs"]) ids.push_back(run["id"]);
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(count));
    return ids;
  }
  static std::vector<std::string> Targets() {
    std::vector<std::string> targets;
    for (const auto& wire : Requests()) targets.push_back(wire.target);
    return targets;
  }
  static std::string Token(std::string_view target) {
    auto at = target.find("nextPageToken=");
    if (at == std::string_view::npos) return "";
    auto token = target.substr(at + 14);
    return std::string(token.substr(0, token.find('&')));
  }
};

std::vector<std::string> Slice(const std::vector<std::string>& ids, std::size_t from, std::size_t to) {
  to = std::min(to, ids.size());
  from = std::min(from, to);
  return {ids.begin() + static_cast<std::ptrdiff_t>(from), ids.begin() + static_cast<std::ptrdiff_t>(to)};
}

// The rows of every page in order, each request asking for the page size,
// the last one under a limit only for the rows still wanted.
TEST_F(PagingTest, RowsOfEveryPageUpToTheLimit) {
  const auto ids = RunSet(45);
  struct Case {
    std::string name;
    std::optional<std::int64_t> page_size;
    std::int64_t limit;
    std::size_t rows;
    std::vector<std::string> page_sizes;  // the maxPageSize of each request; "" for none
    bool more;                            // whether a next-page token is left
    std::size_t resumes_at;               // the row the token left behind continues at
  } cases[] = {
      {"every row", 20, 0, 45, {"20", "20", "20"}, false, 45},
      {"a limit inside the second page", 20, 25, 25, {"20", "5"}, true, 25},
      {"a limit at a page's end", 20, 40, 40, {"20", "20"}, true, 40},
      {"a limit beyond the rows", 20, 100, 45, {"20", "20", "20"}, false, 45},
      // The service's own page size applies, and the page holds rows past the limit.
      {"a limit without a page size", std::nullopt, 5, 5, {""}, true, 20},
      {"a limit without a page size, past the service's largest page", std::nullopt, 150, 45, {"", "", ""}, false, 45},
      {"a limit below the page size", 20, 3, 3, {"3"}, true, 3},
      {"no page size, no limit: the service's pages", std::nullopt, 0, 45, {"", "", ""}, false, 45},
  };
  auto api = Api();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Service().ClearRequestLog();
    ExtractRunsListRequest request;
    request.SortBy = SortBy("createdAt");
    request.MaxPageSize = c.page_size;
    auto pager = Paginate(Ctx(), api.ExtractRuns, request, {.Limit = c.limit});
    std::vector<std::string> got;
    for (auto& run : pager) {
      ASSERT_TRUE(run.has_value()) << run.error().Message();
      got.push_back(run->ID);
    }
    EXPECT_EQ(got, Slice(ids, 0, c.rows));
    std::vector<std::string> sizes;
    for (const auto& target : Targets()) {
      auto at = target.find("maxPageSize=");
      sizes.push_back(at == std::string::npos ? "" : target.substr(at + 12, target.find('&', at) - at - 12));
    }
    EXPECT_EQ(sizes, c.page_sizes);
    EXPECT_EQ(pager.Pages(), c.page_sizes.size());
    EXPECT_FALSE(pager.HasNextPage());
    EXPECT_EQ(!pager.NextPageToken().empty(), c.more);
    if (!c.more) continue;
    // The token left behind continues after the last page's last row.
    request.NextPageToken = pager.NextPageToken();
    request.MaxPageSize = 50;
    auto rest = Paginate(Ctx(), api.ExtractRuns, request).Collect();
    ASSERT_TRUE(rest.has_value()) << rest.error().Message();
    std::vector<std::string> rest_ids;
    for (const auto& run : *rest) rest_ids.push_back(run.ID);
    EXPECT_EQ(rest_ids, Slice(ids, c.resumes_at, ids.size()));
  }
}

// Rows handed over one by one as they are read count as the page's rows:
// for the limit, the pages still due, and the check of empty pages.
TEST_F(PagingTest, RowsReadOneByOneCount) {
  const auto ids = RunSet(45);
  auto api = Api();
  struct Case {
    std::string name;
    std::optional<std::int64_t> page_size;
    std::int64_t limit;
    std::size_t rows;
    std::size_t pages;
  } cases[] = {
      {"every row", 10, 0, 45, 5},
      {"a limit inside a page", 10, 25, 25, 3},
      {"a limit past the last row", 20, 150, 45, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExtractRunsListRequest request;
    request.SortBy = SortBy("createdAt");
    request.MaxPageSize = c.page_size;
    auto pager = Paginate(Ctx(), api.ExtractRuns, request, {.Limit = c.limit});
    std::vector<std::string> got;
    while (pager.HasNextPage()) {
      PageRows<ExtractRunSummary> rows;
      rows.Each = [&got](const ExtractRunSummary* run) {
        if (run != nullptr) got.push_back(run->ID);
        return true;
      };
      auto page = pager.NextPage(std::move(rows));
      ASSERT_TRUE(page.has_value()) << page.error().Message();
      EXPECT_FALSE(page->Data && !page->Data->empty());
    }
    EXPECT_EQ(got, Slice(ids, 0, c.rows));
    EXPECT_EQ(pager.Rows(), static_cast<std::int64_t>(c.rows));
    EXPECT_EQ(pager.Pages(), c.pages);
  }

  // Pages whose rows are all null, each with a new token, are empty pages.
  json nulls = json::array();
  for (std::size_t i = 0; i < kMaxEmptyPagesInARow; ++i) {
    nulls.push_back({{"status", 200},
                     {"bodyText", fmt::format(R"({{"object":"list","data":[null,null],"nextPageToken":"n{}"}})", i)}});
  }
  Answer("GET", "/files", nulls);
  auto pager = Paginate(Ctx(), api.Files, FilesListRequest{});
  std::size_t handed = 0;
  Result<FilesListResponse> page = FilesListResponse{};
  while (pager.HasNextPage() && page) {
    PageRows<FileSummary> rows;
    rows.Each = [&handed](const FileSummary*) {
      ++handed;
      return true;
    };
    page = pager.NextPage(std::move(rows));
  }
  ASSERT_FALSE(page.has_value());
  EXPECT_EQ(page.error().Message(), "the service returned " + std::to_string(kMaxEmptyPagesInARow) +
                                        " empty pages in a row, each with a new page token; stopped after " +
                                        std::to_string(kMaxEmptyPagesInARow) + " pages to avoid an endless loop");
  EXPECT_EQ(handed, 2 * kMaxEmptyPagesInARow);
}

// A second loop, or Collect, after a loop that stopped early goes on with the
// row after the last one handed out, in the same page or the next.
TEST_F(PagingTest, ALaterLoopGoesOnWhereTheFirstStopped) {
  const auto ids = RunSet(7);
  auto api = Api();
  ExtractRunsListRequest request;
  request.SortBy = SortBy("createdAt");
  request.MaxPageSize = 3;
  for (std::size_t stop : {1u, 3u, 4u}) {
    SCOPED_TRACE(stop);
    for (bool collect : {false, true}) {
      auto pager = Paginate(Ctx(), api.ExtractRuns, request);
      std::vector<std::string> first;
      for (auto& run : pager) {
        ASSERT_TRUE(run.has_value()) << run.error().Message();
        first.push_back(run->ID);
        if (first.size() == stop) break;
      }
      std::vector<std::string> rest;
      if (collect) {
        auto all = pager.Collect();
        ASSERT_TRUE(all.has_value()) << all.error().Message();
        for (const auto& run : *all) rest.push_back(run.ID);
      } else {
        for (auto& run : pager) rest.push_back(run->ID);
      }
      EXPECT_EQ(first, Slice(ids, 0, stop));
      EXPECT_EQ(rest, Slice(ids, stop, ids.size()));
      EXPECT_EQ(pager.Pages(), 3u);
    }
  }
  // Under a limit the second loop gives only the rows the limit still allows.
  auto limited = Paginate(Ctx(), api.ExtractRuns, request, {.Limit = 5});
  for (auto& run : limited) {
    ASSERT_TRUE(run.has_value());
    break;
  }
  auto rest = limited.Collect();
  ASSERT_TRUE(rest.has_value()) << rest.error().Message();
  EXPECT_EQ(rest->size(), 4u);
}

// A pager holds the client it pages with: one made for the loop alone, gone
// before the first page is asked for, pages as a kept one does, and so does
// the parent ID of a list under one resource.
TEST_F(PagingTest, ATemporaryClientPagesAsAKeptOne) {
  const auto ids = RunSet(7);
  auto fresh_client = [] {
    return client::NewClient({option::WithToken(Service().ApiKey()), option::WithBaseURL(Service().BaseUrl())});
  };
  ExtractRunsListRequest request;
  request.SortBy = SortBy("createdAt");
  request.MaxPageSize = 3;
  std::vector<std::string> rows;
  for (auto& run : Paginate(Ctx(), fresh_client().ExtractRuns, request)) {
    ASSERT_TRUE(run.has_value()) << run.error().Message();
    rows.push_back(run->ID);
  }
  EXPECT_EQ(rows, ids);
  const auto targets = Targets();
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0], "/extract_runs?maxPageSize=3&sortBy=createdAt");
  for (std::size_t i = 1; i < targets.size(); ++i) {
    EXPECT_EQ(targets[i], "/extract_runs?maxPageSize=3&nextPageToken=" + Token(targets[i]) + "&sortBy=createdAt");
  }

  Service().ClearRequestLog();
  Answer(
      "GET", "/extractors/ex_1/versions",
      json::array({json{{"status", 200},
                        {"bodyText", R"({"object":"list","data":[{"object":"extractor_version","id":"exv_1"}],)"
                                     R"("nextPageToken":"t2"})"}},
                   json{{"status", 200},
                        {"bodyText", R"({"object":"list","data":[{"object":"extractor_version","id":"exv_2"}]})"}}}));
  std::vector<std::string> versions;
  for (auto& version :
       Paginate(Ctx(), fresh_client().ExtractorVersions, std::string("ex_1"), ExtractorVersionsListRequest{})) {
    ASSERT_TRUE(version.has_value()) << version.error().Message();
    versions.push_back(version->ID);
  }
  EXPECT_EQ(versions, (std::vector<std::string>{"exv_1", "exv_2"}));
  EXPECT_EQ(Targets(),
            (std::vector<std::string>{"/extractors/ex_1/versions", "/extractors/ex_1/versions?nextPageToken=t2"}));
}

// Whole pages: each request starts from the token of the page before it, the
// first from the request's own; an empty list is one page without rows.
TEST_F(PagingTest, PageByPage) {
  const auto ids = RunSet(7);
  auto api = Api();
  ExtractRunsListRequest request;
  request.SortBy = SortBy("createdAt");
  request.MaxPageSize = 3;
  auto pager = Paginate(Ctx(), api.ExtractRuns, request);
  std::vector<std::size_t> sizes;
  std::vector<std::string> tokens;
  while (pager.HasNextPage()) {
    auto page = pager.NextPage();
    ASSERT_TRUE(page.has_value()) << page.error().Message();
    sizes.push_back(page->Data->size());
    tokens.push_back(page->NextPageToken.value_or(""));
    EXPECT_EQ(pager.NextPageToken(), tokens.back());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 3, 1}));
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_NE(tokens[0], "");
  EXPECT_NE(tokens[1], tokens[0]);
  EXPECT_EQ(tokens[2], "");
  auto targets = Targets();
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(Token(targets[0]), "");
  EXPECT_NE(Token(targets[1]), "");
  auto after = pager.NextPage();
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error().Message(), "no further page to fetch");
  EXPECT_EQ(Requests().size(), 3u);

  // Starting from a token: the pages after it.
  request.NextPageToken = tokens[1];
  auto rest = Paginate(Ctx(), api.ExtractRuns, request).Collect();
  ASSERT_TRUE(rest.has_value()) << rest.error().Message();
  ASSERT_EQ(rest->size(), 1u);
  EXPECT_EQ((*rest)[0].ID, ids[6]);

  // Lists whose rows are never null, in a Data that may be absent or not.
  Service().ClearRequestLog();
  auto extractors = Paginate(Ctx(), api.Extractors, ExtractorsListRequest{}).Collect();
  ASSERT_TRUE(extractors.has_value()) << extractors.error().Message();
  EXPECT_TRUE(extractors->empty());
  auto splitters = Paginate(Ctx(), api.Splitters, SplittersListRequest{}).Collect();
  ASSERT_TRUE(splitters.has_value()) << splitters.error().Message();
  EXPECT_TRUE(splitters->empty());
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/extractors", "/splitters"}));
}

// The lists under a resource take its ID; any other call comes as a function.
TEST_F(PagingTest, ParentIDsAndListFunctions) {
  auto page = [](std::string_view id, std::optional<std::string_view> token) {
    json answer = {{"object", "list"},
                   {"data", json::array({{{"object", "extractor_version"}, {"id", id}, {"version", "1.0"}}})}};
    if (token) answer["nextPageToken"] = *token;
    return json{{"status", 200}, {"bodyText", answer.dump()}};
  };
  Answer("GET", "/extractors/ex_1/versions", json::array({page("exv_1", "t2"), page("exv_2", std::nullopt)}));
  auto api = Api();
  auto versions = Paginate(Ctx(), api.ExtractorVersions, "ex_1", ExtractorVersionsListRequest{}).Collect();
  ASSERT_TRUE(versions.has_value()) << versions.error().Message();
  ASSERT_EQ(versions->size(), 2u);
  EXPECT_EQ((*versions)[1].ID, "exv_2");
  EXPECT_EQ(Targets(),
            (std::vector<std::string>{"/extractors/ex_1/versions", "/extractors/ex_1/versions?nextPageToken=t2"}));

  RunSet(4);
  Service().ClearRequestLog();
  auto list = [&api](const Context& context, const ExtractRunsListRequest& request) {
    ExtractRunsListRequest sorted = request;
    sorted.SortDir = SortDir("asc");
    return api.ExtractRuns.List(context, sorted);
  };
  ExtractRunsListRequest request;
  request.MaxPageSize = 2;
  auto runs = Paginate(Ctx(), list, request, {.Limit = 3}).Collect();
  ASSERT_TRUE(runs.has_value()) << runs.error().Message();
  EXPECT_EQ(runs->size(), 3u);
  auto targets = Targets();
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0], "/extract_runs?maxPageSize=2&sortDir=asc");
  EXPECT_EQ(targets[1], "/extract_runs?maxPageSize=1&nextPageToken=" + Token(targets[1]) + "&sortDir=asc");
}

// Null rows are skipped and not counted; a failed page ends the rows with its
// error, and asking again asks for the same page; a token seen before, or a
// cancelled context, ends the paging.
TEST_F(PagingTest, NullRowsAndFailures) {
  auto page = [](std::string_view data, std::optional<std::string_view> token) {
    std::string body = fmt::format(R"({{"object":"list","data":{}{}}})", data,
                                   token ? fmt::format(R"(,"nextPageToken":"{}")", *token) : "");
    return json{{"status", 200}, {"bodyText", body}};
  };
  auto failed = json{{"status", 404}, {"bodyText", R"({"code":"NOT_FOUND","message":"gone"})"}};
  auto client = client::NewClient({option::WithToken(Service().ApiKey()), option::WithBaseURL(Service().BaseUrl())});
  auto api = files::NewClient(OneAttempt());
  auto ids = [](const std::vector<FileSummary>& rows) {
    std::vector<std::string> got;
    for (const auto& row : rows) got.push_back(row.ID);
    return got;
  };

  Answer("GET", "/files",
         json::array({page(R"([null,{"object":"file","id":"file_1"},null])", "t2"),
                      page(R"([{"object":"file","id":"file_2"}])", "t3")}));
  auto limited = Paginate(Ctx(), api, FilesListRequest{}, {.Limit = 2}).Collect();
  ASSERT_TRUE(limited.has_value()) << limited.error().Message();
  EXPECT_EQ(ids(*limited), (std::vector<std::string>{"file_1", "file_2"}));
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/files", "/files?nextPageToken=t2"}));

  Service().ClearRequestLog();
  Answer("GET", "/files", json::array({page(R"([{"object":"file","id":"file_1"}])", "t2"), failed}));
  {
    auto pager = Paginate(Ctx(), api, FilesListRequest{});
    std::vector<std::string> rows;
    std::vector<std::string> errors;
    for (auto& row : pager) {
      if (row) {
        rows.push_back(row->ID);
      } else {
        errors.push_back(row.error().Message());
      }
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"file_1"}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], R"(404: {"code":"NOT_FOUND","message":"gone"})");
    // The failed page is still the next one.
    EXPECT_TRUE(pager.HasNextPage());
    EXPECT_EQ(pager.NextPageToken(), "t2");
    Answer("GET", "/files", json::array({page(R"([{"object":"file","id":"file_2"}])", std::nullopt)}));
    auto again = pager.NextPage();
    ASSERT_TRUE(again.has_value()) << again.error().Message();
    EXPECT_FALSE(pager.HasNextPage());
    EXPECT_EQ(Targets(), (std::vector<std::string>{"/files", "/files?nextPageToken=t2", "/files?nextPageToken=t2"}));
  }

  // Exactly as many as are followed: a page more would be left for the next case.
  json empty_pages = json::array();
  for (std::size_t i = 0; i < kMaxEmptyPagesInARow; ++i) empty_pages.push_back(page("[]", "e" + std::to_string(i)));
  struct Case {
    std::string name;
    std::optional<std::string> start;
    json answers;
    std::vector<std::string> rows;
    std::string error;
  } cases[] = {
      {"a page token returned twice",
       std::nullopt,
       json::array({page(R"([{"object":"file","id":"file_1"}])", "same"),
                    page(R"([{"object":"file","id":"file_2"}])", "same")}),
       {"file_1"},
       R"(the service returned the page token "same" a second time; stopped after 2 pages to avoid an endless loop)"},
      {"the starting token returned",
       "t0",
       json::array({page(R"([{"object":"file","id":"file_1"}])", "t0")}),
       {},
       R"(the service returned the page token "t0" a second time; stopped after 1 pages to avoid an endless loop)"},
      {"empty pages in a row, each with a new token",
       std::nullopt,
       empty_pages,
       {},
       "the service returned " + std::to_string(kMaxEmptyPagesInARow) +
           " empty pages in a row, each with a new page token; stopped after " + std::to_string(kMaxEmptyPagesInARow) +
           " pages to avoid an endless loop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Answer("GET", "/files", c.answers);
    FilesListRequest request;
    request.NextPageToken = c.start;
    auto pager = Paginate(Ctx(), api, request);
    std::vector<std::string> rows;
    std::string error;
    for (auto& row : pager) {
      if (!row) {
        error = row.error().Message();
        continue;
      }
      rows.push_back(row->ID);
    }
    EXPECT_EQ(error, c.error);
    // The page that repeats a token is refused with its rows.
    EXPECT_EQ(rows, c.rows);
    EXPECT_FALSE(pager.HasNextPage());
  }

  Service().ClearRequestLog();
  auto [cancelled, cancel] = Context::WithCancel(Context::Background());
  cancel();
  auto stopped = Paginate(cancelled, client.Files, FilesListRequest{}).Collect();
  ASSERT_FALSE(stopped.has_value());
  EXPECT_TRUE(stopped.error().Is(ErrorKind::Canceled));
  EXPECT_TRUE(Requests().empty());
}

}  // namespace
}  // namespace korvel
