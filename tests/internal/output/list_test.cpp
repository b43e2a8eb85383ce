// List rendering in every mode, the next-page hint, the paging loop against
// fake pages, and the helpers of list cells.

#include "internal/output/list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "sdk/client/client.hpp"
#include "sdk/file_requests.hpp"
#include "sdk/files.hpp"
#include "sdk/json.hpp"
#include "sdk/option/option.hpp"
#include "sdk/paging.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace output {
namespace {

using korvel::Value;
using output::Row;

Value Parse(std::string_view json) {
  Value value;
  EXPECT_TRUE(korvel::FromJSON(json, value).has_value()) << json;
  return value;
}

// Streams as a command sees them; standard output a pipe unless asked.
struct Streams {
  std::ostringstream out;
  std::ostringstream err;
  iostreams::IOStreams io;
  explicit Streams(bool stderr_tty = false, bool color = false, bool stdout_tty = false) {
    io.Out = &out;
    io.ErrOut = &err;
    io.stderrTTY = stderr_tty;
    io.stdoutTTY = stdout_tty;
    io.colorOn = color;
  }
};

// "korvel runs list" with the global --output and the paging flags, plus
// flags of every kind, parsed from the arguments.
struct Tree {
  std::unique_ptr<cmdtree::Command> root = std::make_unique<cmdtree::Command>();
  cmdtree::Command* list = nullptr;
  std::string format;
  std::string jq;
  std::string type;
  std::vector<std::string> tags;
  bool wait = true;
  cmdtree::Duration timeout{};
  output::PagingFlags paging;

  Tree() {
    root->Use = "korvel";
    root->PersistentFlags().String(&format, "output", 'o', "", "Output format");
    root->PersistentFlags().String(&jq, "jq", 0, "", "Filter");
    auto runs = std::make_unique<cmdtree::Command>();
    runs->Use = "runs";
    auto command = std::make_unique<cmdtree::Command>();
    command->Use = "list";
    command->Flags().String(&type, "type", 0, "", "Run type");
    command->Flags().StringArray(&tags, "tag", 0, {}, "Tags");
    command->Flags().Bool(&wait, "wait", 0, true, "Wait");
    command->Flags().Duration(&timeout, "timeout", 0, cmdtree::Duration::zero(), "Timeout");
    output::AddPagingFlags(command->Flags(), paging,
                           {.Max = "Stop after at most N total results, auto-paginating internally (0 = single page, "
                                   "the default)",
                            .Sort = "Sort direction: asc|desc (ignored for parse)",
                            .SortBy = "Sort by: updatedAt|createdAt (server default: updatedAt; ignored for parse)"});
    command->RunE = [](cmdtree::Command&, const cmdtree::Args&) -> korvel::Result<void> { return {}; };
    list = &runs->AddCommand(std::move(command));
    root->AddCommand(std::move(runs));
  }

  void Parse(std::vector<std::string> args) {
    args.insert(args.begin(), {"runs", "list"});
    auto result = root->Execute(korvel::Context::Background(), args);
    ASSERT_TRUE(result.has_value()) << result.error().Message();
  }
};

const std::vector<std::string> kHeaders = {"id", "name"};

Value Page(std::string_view ids_json, std::string_view token) {
  std::string text = fmt::format(R"({{"object":"list","data":{}{}}})", ids_json,
                                 token.empty() ? "" : fmt::format(R"(,"nextPageToken":"{}")", token));
  return Parse(text);
}

TEST(RenderList, EveryModeOnOnePage) {
  Value page = Page(R"([{"id":"f_1","name":"a.pdf"},{"id":"f_2","name":"b 2"}])", "");
  std::vector<Row> rows = {{"f_1", "a.pdf"}, {"f_2", "b 2"}};
  struct Case {
    std::string format;
    std::string jq;
    std::string expected;
    std::string error;
  };
  const Case cases[] = {
      {"", "", "ID   NAME\nf_1  a.pdf\nf_2  b 2\n", ""},
      {"table", ".data[0]", "ID   NAME\nf_1  a.pdf\nf_2  b 2\n", ""},
      {"TABLE", "", "ID   NAME\nf_1  a.pdf\nf_2  b 2\n", ""},
      {"markdown", ".ignored", "| ID | NAME |\n| --- | --- |\n| f_1 | a.pdf |\n| f_2 | b 2 |\n", ""},
      {"json", "",
       R"({"data":[{"id":"f_1","name":"a.pdf"},{"id":"f_2","name":"b 2"}],"object":"list"})"
       "\n",
       ""},
      {"", ".data[].name", "\"a.pdf\"\n\"b 2\"\n", ""},
      {"id", "", "f_1\nf_2\n", ""},
      {"id", ".data[].name", "a.pdf\nb 2\n", ""},
      {"raw", ".data[1].name", "b 2\n", ""},
      {"yaml", ".data[0]", "id: f_1\nname: a.pdf\n", ""},
      {"xml", "", "", "unknown output format \"xml\" (want one of: json, yaml, raw, id, table, markdown)"},
  };
  for (const Case& c : cases) {
    Tree tree;
    Streams streams;
    output::Target target{streams.io, c.format, c.jq};
    auto result = output::renderListForCmd(*tree.list, target, {page}, kHeaders, rows, "No runs.");
    EXPECT_EQ(streams.out.str(), c.expected) << c.format << " " << c.jq;
    EXPECT_EQ(result ? "" : result.error().Message(), c.error) << c.format << " " << c.jq;
  }
}

TEST(RenderList, EmptyListsAndSeveralPages) {
  Value empty = Page("[]", "");
  Streams table;
  Tree tree;
  ASSERT_TRUE(output::renderListForCmd(*tree.list, {table.io, "", ""}, {empty}, kHeaders, {}, "No runs."));
  EXPECT_EQ(table.out.str(), "No runs.\n");
  Streams markdown;
  ASSERT_TRUE(output::renderListForCmd(*tree.list, {markdown.io, "md", ""}, {empty}, kHeaders, {}, "No runs."));
  EXPECT_EQ(markdown.out.str(), "No runs.\n");
  Streams json;
  ASSERT_TRUE(output::renderListForCmd(*tree.list, {json.io, "json", ""}, {empty}, kHeaders, {}, "No runs."));
  EXPECT_EQ(json.out.str(), "{\"data\":[],\"object\":\"list\"}\n");
  Streams none;
  ASSERT_TRUE(output::renderListForCmd(*tree.list, {none.io, "json", ""}, {}, kHeaders, {}, "No runs."));
  EXPECT_EQ(none.out.str(), "[]\n");

  // Two pages print as an array of whole pages, even where the rows were cut.
  Streams two;
  Value first = Page(R"([{"id":"a"},{"id":"b"}])", "t2");
  Value second = Page(R"([{"id":"c"},{"id":"d"}])", "");
  ASSERT_TRUE(output::renderListForCmd(*tree.list, {two.io, "json", ""}, {first, second}, {"id"}, {{"a"}, {"b"}, {"c"}},
                                       "No runs."));
  EXPECT_EQ(two.out.str(), R"([{"data":[{"id":"a"},{"id":"b"}],"nextPageToken":"t2","object":"list"},)"
                           R"({"data":[{"id":"c"},{"id":"d"}],"object":"list"}])"
                           "\n");
  Streams ids;
  ASSERT_TRUE(output::renderListForCmd(*tree.list, {ids.io, "id", ""}, {first, second}, {"ID"}, {{"a"}, {"b"}, {"c"}},
                                       "No runs."));
  EXPECT_EQ(ids.out.str(), "a\nb\nc\n");
}

TEST(RenderList, IDWithoutAnIDColumnPrintsThePage) {
  Tree tree;
  Streams streams;
  Value page = Page(R"([{"name":"x"}])", "");
  auto result = output::renderListForCmd(*tree.list, {streams.io, "id", ""}, {page}, {"name"}, {{"x"}}, "None.");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().Message(), "--output id requires payload with an 'id' field; got object");
}

TEST(RenderWithDefault, RecordsInEveryMode) {
  Value record = Parse(R"({"id":"exr_1","note":"<b>&"})");
  struct Case {
    std::string format;
    bool stdout_tty;
    std::string expected;
    std::string error;
  };
  const Case cases[] = {
      {"", false, "{\"id\":\"exr_1\",\"note\":\"<b>&\"}\n", ""},
      {"", true, "{\n  \"id\": \"exr_1\",\n  \"note\": \"<b>&\"\n}\n", ""},
      {"Yml", false, "id: exr_1\nnote: <b>&\n", ""},
      {"id", false, "exr_1\n", ""},
      {"table", false, "", "table format requires RenderTable, not Render"},
      {"markdown", false, "", "unsupported format \"markdown\""},
  };
  for (const Case& c : cases) {
    Streams streams(false, false, c.stdout_tty);
    auto result = output::renderWithDefault({streams.io, c.format, ""}, record, "json");
    EXPECT_EQ(streams.out.str(), c.expected) << c.format;
    EXPECT_EQ(result ? "" : result.error().Message(), c.error) << c.format;
  }
}

TEST(PaginationHint, OnATerminalWhenTheLastPageHasAToken) {
  Value last = Page(R"([{"id":"a"}])", "tok=1");
  struct Case {
    bool stderr_tty;
    bool color;
    std::vector<Value> pages;
    std::string expected;
  };
  const Case cases[] = {
      {true,
       false,
       {last},
       "more results available; same filters, next page:\n  korvel runs list --limit 5 --output json --page-token "
       "'tok=1'\n"},
      {true,
       true,
       {last},
       "\x1b[2mmore results available; same filters, next page:\x1b[0m\n\x1b[2m  korvel runs list --limit 5 "
       "--output json --page-token 'tok=1'\x1b[0m\n"},
      {false, false, {last}, ""},
      {true, false, {last, Page("[]", "")}, ""},
      {true, false, {}, ""},
  };
  for (const Case& c : cases) {
    Tree tree;
    tree.Parse({"--limit", "5", "-o", "json"});
    Streams streams(c.stderr_tty, c.color);
    ASSERT_TRUE(output::renderListForCmd(*tree.list, {streams.io, "json", ""}, c.pages, {"id"}, {{"a"}}, "None."));
    EXPECT_EQ(streams.err.str(), c.expected);
  }
}

TEST(PaginationHint, NoHintAfterAFailedRender) {
  Tree tree;
  Streams streams(true);
  Value page = Page(R"([{"id":"a"}])", "next");
  EXPECT_FALSE(output::renderListForCmd(*tree.list, {streams.io, "bogus", ""}, {page}, {"id"}, {{"a"}}, "None."));
  EXPECT_EQ(streams.err.str(), "");
}

TEST(NextPageCommand, SetFlagsInNameOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string token;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "abc", "korvel runs list --page-token abc"},
      {{"--limit", "5", "-o", "json"}, "t", "korvel runs list --limit 5 --output json --page-token t"},
      // --all and the old --page-token are left out; the token is quoted.
      {{"--all", "--page-token", "old", "--max", "30"}, "a=b", "korvel runs list --max 30 --page-token 'a=b'"},
      {{"--tag", "x y", "--tag", "it's", "--wait=false", "--timeout", "30m", "--type", "extract"},
       "",
       "korvel runs list --tag 'x y' --tag 'it'\\''s' --timeout 30m0s --type extract --wait=false --page-token ''"},
      {{"--wait", "--sort-by", "createdAt", "--sort", "asc"},
       "t",
       "korvel runs list --sort asc --sort-by createdAt --wait --page-token t"},
  };
  for (const Case& c : cases) {
    Tree tree;
    tree.Parse(c.args);
    EXPECT_EQ(output::nextPageCommand(*tree.list, c.token), c.expected);
  }
}

TEST(ShellQuote, SafeTextsStayAsTheyAre) {
  const std::pair<std::string, std::string> cases[] = {
      {"it's", "'it'\\''s'"}, {"", "''"},           {"a/b:c@d_e,f+g-h.i", "a/b:c@d_e,f+g-h.i"}, {"a b", "'a b'"},
      {"tok=", "'tok='"},     {"naïve", "'naïve'"}, {"$(rm -rf x)", "'$(rm -rf x)'"},           {"A9z", "A9z"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(output::shellQuote(text), expected) << text;
}

TEST(PagingFlags, NamesDefaultsAndHelp) {
  Tree tree;
  struct Case {
    std::string name;
    std::string usage;
    std::string default_text;
  };
  const Case cases[] = {
      {"limit", "Page size used in each API request (advanced)", "20"},
      {"max", "Stop after at most N total results, auto-paginating internally (0 = single page, the default)", ""},
      {"page-token", "Resume from a specific page (cursor from a previous response; advanced — prefer --max)", ""},
      {"all", "Fetch every page (use --max for a bounded fetch)", ""},
      {"sort", "Sort direction: asc|desc (ignored for parse)", "\"desc\""},
      {"sort-by", "Sort by: updatedAt|createdAt (server default: updatedAt; ignored for parse)", ""},
  };
  for (const Case& c : cases) {
    cmdtree::Flag* flag = tree.list->Flags().Lookup(c.name);
    ASSERT_NE(flag, nullptr) << c.name;
    EXPECT_EQ(flag->Usage(), c.usage);
    EXPECT_EQ(flag->DefaultText(), c.default_text) << c.name;
  }
  output::PagingFlags plain;
  cmdtree::FlagSet flags;
  output::AddPagingFlags(flags, plain);
  EXPECT_EQ(flags.Lookup("sort-by"), nullptr);
  EXPECT_EQ(flags.Lookup("max")->Usage(),
            "Stop after at most N total results, auto-paginating internally (0 = single page)");
  EXPECT_EQ(flags.Lookup("sort")->Usage(), "Sort direction: asc|desc");
}

TEST(PaginationDone, StopRules) {
  struct Case {
    std::string token;
    bool all;
    std::int64_t max;
    std::size_t rows;
    bool done;
  };
  const Case cases[] = {
      {"", false, 0, 0, true},   {"", true, 0, 5, true},   {"t", false, 0, 5, true}, {"t", true, 0, 500, false},
      {"t", false, 5, 4, false}, {"t", false, 5, 5, true}, {"t", true, 3, 3, true},  {"t", true, 3, 2, false},
      {"t", false, -1, 0, true}, {"", false, 5, 1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(output::paginationDone(c.token, c.all, c.max, c.rows), c.done)
        << c.token << " all=" << c.all << " max=" << c.max << " rows=" << c.rows;
  }
  EXPECT_EQ(output::capRowsToMax(std::vector<int>{1, 2, 3}, 2), (std::vector<int>{1, 2}));
  EXPECT_EQ(output::capRowsToMax(std::vector<int>{1, 2, 3}, 0), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(output::capRowsToMax(std::vector<int>{1, 2, 3}, -4), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(output::capRowsToMax(std::vector<int>{1}, 5), (std::vector<int>{1}));
}

// A service of fake pages: each token names the page it fetches; the
// queries it was asked are kept.
struct FakePages {
  std::map<std::string, std::pair<std::vector<std::string>, std::string>> pages;
  std::vector<output::PageQuery> queries;

  output::PageFetcher Fetcher() {
    return [this](const output::PageQuery& query) -> korvel::Result<output::FetchedPage> {
      queries.push_back(query);
      auto page = pages.find(query.PageToken);
      if (page == pages.end()) return korvel::Fail("list runs: no such page " + query.PageToken);
      korvel::ValueList data;
      std::vector<Row> rows;
      for (const std::string& id : page->second.first) {
        data.push_back(korvel::ValueMap{{"id", id}});
        rows.push_back({id});
      }
      korvel::ValueMap object{{"object", "list"}, {"data", Value(std::move(data))}};
      if (!page->second.second.empty()) object["nextPageToken"] = page->second.second;
      return output::FetchedPage{Value(std::move(object)), std::move(rows)};
    };
  }
};

FakePages ThreePages() {
  FakePages fake;
  fake.pages[""] = {{"r1", "r2"}, "p2"};
  fake.pages["p2"] = {{"r3", "r4"}, "p3"};
  fake.pages["p3"] = {{"r5", "r6"}, ""};
  return fake;
}

TEST(CollectPages, FollowsTokensByTheFlags) {
  struct Case {
    std::string name;
    output::PagingFlags flags;
    std::size_t pages;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"one page by default", {}, 1, {"r1", "r2"}},
      {"max across pages", {.Limit = 2, .Max = 5}, 3, {"r1", "r2", "r3", "r4", "r5"}},
      {"max within a page", {.Max = 1}, 1, {"r1"}},
      {"all pages", {.All = true}, 3, {"r1", "r2", "r3", "r4", "r5", "r6"}},
      {"all stops at max", {.Max = 3, .All = true}, 2, {"r1", "r2", "r3"}},
      {"from a token", {.PageToken = "p2"}, 1, {"r3", "r4"}},
      {"negative max is one page", {.Max = -3}, 1, {"r1", "r2"}},
  };
  for (const Case& c : cases) {
    FakePages fake = ThreePages();
    auto listing = output::collectPages(c.flags, fake.Fetcher(), korvel::Context::Background());
    ASSERT_TRUE(listing.has_value()) << c.name << ": " << listing.error().Message();
    EXPECT_EQ(listing->Pages.size(), c.pages) << c.name;
    std::vector<std::string> ids;
    for (const Row& row : listing->Rows) ids.push_back(row[0]);
    EXPECT_EQ(ids, c.rows) << c.name;
  }
}

TEST(CollectPages, QueriesCarryTheLimitAndTheTokens) {
  FakePages fake = ThreePages();
  ASSERT_TRUE(output::collectPages({.Limit = 2, .All = true}, fake.Fetcher(), korvel::Context::Background()));
  ASSERT_EQ(fake.queries.size(), 3u);
  EXPECT_EQ(fake.queries[0].MaxPageSize, std::optional<std::int64_t>(2));
  EXPECT_EQ(fake.queries[0].PageToken, "");
  EXPECT_EQ(fake.queries[1].PageToken, "p2");
  EXPECT_EQ(fake.queries[2].PageToken, "p3");
  FakePages unlimited = ThreePages();
  ASSERT_TRUE(output::collectPages({.Limit = 0}, unlimited.Fetcher(), korvel::Context::Background()));
  EXPECT_EQ(unlimited.queries[0].MaxPageSize, std::nullopt);
}

// Pages cut from one run of rows by the size asked; a token is the index of
// the page's first row.
struct RowService {
  std::vector<std::string> ids{"r1", "r2", "r3", "r4", "r5", "r6"};
  std::vector<std::optional<std::int64_t>> sizes;
  std::string last_token;

  output::PageFetcher Fetcher() {
    return [this](const output::PageQuery& query) -> korvel::Result<output::FetchedPage> {
      sizes.push_back(query.MaxPageSize);
      const std::size_t from = query.PageToken.empty() ? 0 : std::stoul(query.PageToken);
      const std::size_t to = std::min(ids.size(), from + static_cast<std::size_t>(query.MaxPageSize.value_or(4)));
      std::vector<Row> rows;
      for (std::size_t i = from; i < to; ++i) rows.push_back({ids[i]});
      korvel::ValueMap object{{"object", "list"}};
      last_token = to < ids.size() ? std::to_string(to) : "";
      if (!last_token.empty()) object["nextPageToken"] = last_token;
      return output::FetchedPage{Value(std::move(object)), std::move(rows)};
    };
  }
};

// The next page after a --max listing starts at the first row not shown.
TEST(CollectPages, MaxAsksForOnlyTheRowsLeft) {
  struct Case {
    std::string name;
    output::PagingFlags flags;
    std::vector<std::optional<std::int64_t>> sizes;
    std::string next_token;
  };
  const Case cases[] = {
      {"max past a page", {.Limit = 2, .Max = 3}, {2, 1}, "3"},
      {"max below the limit", {.Limit = 5, .Max = 3}, {3}, "3"},
      {"max on a page boundary", {.Limit = 2, .Max = 4}, {2, 2}, "4"},
      {"max without a limit", {.Limit = 0, .Max = 1}, {1}, "1"},
      {"max beyond every row", {.Limit = 4, .Max = 9}, {4, 4}, ""},
      {"all without max", {.Limit = 2, .All = true}, {2, 2, 2}, ""},
      {"one page", {.Limit = 2}, {2}, "2"},
      {"from a token", {.Limit = 2, .Max = 1, .PageToken = "4"}, {1}, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowService service;
    auto listing = output::collectPages(c.flags, service.Fetcher(), korvel::Context::Background());
    ASSERT_TRUE(listing.has_value()) << listing.error().Message();
    EXPECT_EQ(service.sizes, c.sizes);
    EXPECT_EQ(output::nextPageTokenOf(listing->Pages.back()), c.next_token);
  }
}

TEST(CollectPages, ARepeatedTokenEndsTheLoop) {
  FakePages loop;
  loop.pages[""] = {{"r1"}, "a"};
  loop.pages["a"] = {{"r2"}, "b"};
  loop.pages["b"] = {{"r3"}, "a"};
  auto listing = output::collectPages({.All = true}, loop.Fetcher(), korvel::Context::Background());
  ASSERT_FALSE(listing.has_value());
  EXPECT_EQ(listing.error().Message(),
            "list: the service returned the page token \"a\" a second time; stopped after 3 pages to avoid an endless "
            "loop");
  // The token given with --page-token counts too.
  FakePages self;
  self.pages["s"] = {{"r1"}, "s"};
  auto again = output::collectPages({.All = true, .PageToken = "s"}, self.Fetcher(), korvel::Context::Background());
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(self.queries.size(), 1u);
}

TEST(CollectPages, EmptyPagesInARowEndTheLoop) {
  // Each page empty, each with a token not seen before: an A,B,A cycle
  // check never fires. `empty` pages in a row, then `tail`.
  auto chain = [](std::size_t empty, std::vector<std::pair<std::vector<std::string>, std::size_t>> tail) {
    FakePages fake;
    std::size_t n = 0;
    auto token = [&n] { return n == 0 ? std::string() : "t" + std::to_string(n); };
    for (std::size_t i = 0; i < empty; ++i, ++n) fake.pages[token()] = {{}, "t" + std::to_string(n + 1)};
    for (auto& [rows, more_empty] : tail) {
      fake.pages[token()] = {rows, "t" + std::to_string(n + 1)};
      ++n;
      for (std::size_t i = 0; i < more_empty; ++i, ++n) fake.pages[token()] = {{}, "t" + std::to_string(n + 1)};
    }
    fake.pages[token()] = {{"last"}, ""};
    return fake;
  };
  struct Case {
    std::string name;
    FakePages pages;
    output::PagingFlags flags;
    std::string error;
    std::size_t fetched;
  };
  const std::size_t most = korvel::kMaxEmptyPagesInARow;
  Case cases[] = {
      {"endless empty pages under --all",
       chain(1000, {}),
       {.All = true},
       "list: the service returned " + std::to_string(most) +
           " empty pages in a row, each with a new page token; "
           "stopped after " +
           std::to_string(most) + " pages to avoid an endless loop",
       most},
      {"endless empty pages under --max",
       chain(1000, {}),
       {.Max = 5},
       "list: the service returned " + std::to_string(most) +
           " empty pages in a row, each with a new page token; "
           "stopped after " +
           std::to_string(most) + " pages to avoid an endless loop",
       most},
      {"a row between runs of empty pages", chain(most - 1, {{{"r1"}, most - 1}}), {.All = true}, "", 2 * most},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto listing = output::collectPages(c.flags, c.pages.Fetcher(), korvel::Context::Background());
    if (c.error.empty()) {
      ASSERT_TRUE(listing.has_value()) << listing.error().Message();
    } else {
      ASSERT_FALSE(listing.has_value());
      EXPECT_EQ(listing.error().Message(), c.error);
    }
    EXPECT_EQ(c.pages.queries.size(), c.fetched);
  }
}

TEST(CollectPages, FetchErrorsAndCancellation) {
  FakePages broken;
  broken.pages[""] = {{"r1"}, "gone"};
  auto listing = output::collectPages({.All = true}, broken.Fetcher(), korvel::Context::Background());
  ASSERT_FALSE(listing.has_value());
  EXPECT_EQ(listing.error().Message(), "list runs: no such page gone");

  auto [context, cancel] = korvel::Context::WithCancel(korvel::Context::Background());
  cancel();
  FakePages fake = ThreePages();
  auto cancelled = output::collectPages({}, fake.Fetcher(), context);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_TRUE(cancelled.error().Is(korvel::ErrorKind::Canceled));
  EXPECT_TRUE(fake.queries.empty());
}

// The loop asks each page for what the output shows: the table rows --max
// still wants, none where only the pages show, and the page only where it
// shows; under --max the rows still stop the loop. (These pages make their
// rows whatever is asked.)
TEST(CollectPages, AsksForWhatTheOutputShows) {
  struct Case {
    std::string name;
    output::PagingFlags flags;
    output::ListShows shows;
    std::vector<std::optional<std::int64_t>> wanted;
    bool keep;
    std::size_t rows;
  };
  const Case cases[] = {
      {"a table of one page", {}, {true, false}, {std::nullopt}, false, 2},
      {"a table under max", {.Limit = 2, .Max = 3}, {true, false}, {3, 1}, false, 3},
      {"pages only", {.All = true}, {false, true}, {0, 0, 0}, true, 6},
      {"pages under max", {.Limit = 2, .Max = 3}, {false, true}, {3, 1}, true, 3},
      {"both", {.All = true}, {}, {std::nullopt, std::nullopt, std::nullopt}, true, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePages fake = ThreePages();
    auto listing = output::collectPages(c.flags, fake.Fetcher(), korvel::Context::Background(), c.shows);
    ASSERT_TRUE(listing.has_value()) << listing.error().Message();
    std::vector<std::optional<std::int64_t>> wanted;
    for (const output::PageQuery& query : fake.queries) {
      wanted.push_back(query.RowsWanted);
      EXPECT_EQ(query.KeepPage, c.keep);
    }
    EXPECT_EQ(wanted, c.wanted);
    EXPECT_EQ(listing->Pages.size(), c.wanted.size());
    EXPECT_EQ(listing->Rows.size(), c.rows);
  }
}

TEST(ListShows, FollowsWhatRenderListForCmdPrints) {
  struct Case {
    std::string format;
    std::string jq;
    std::vector<std::string> headers;
    bool rows;
    bool pages;
  };
  const Case cases[] = {
      {"", "", {"id", "name"}, true, false},     {"", ".data", {"id", "name"}, false, true},
      {"table", ".data", {"id"}, true, false},   {"markdown", "", {"id"}, true, false},
      {"id", "", {"ID", "name"}, true, false},   {"id", "", {"version", "name"}, false, true},
      {"id", ".data[].id", {"id"}, false, true}, {"json", "", {"id"}, false, true},
      {"yaml", "", {"id"}, false, true},         {"raw", "", {"id"}, false, true},
  };
  Streams streams;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format + " " + c.jq);
    output::Target target{streams.io, c.format, c.jq};
    const output::ListShows shows = output::listShows(target, c.headers);
    EXPECT_EQ(shows.Rows, c.rows);
    EXPECT_EQ(shows.Pages, c.pages);
  }
}

std::string FileRow(std::string_view id, std::string_view name = "n") {
  return R"({"object":"file","id":")" + std::string(id) + R"(","name":")" + std::string(name) +
         R"(","metadata":null,"createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T10:00:00Z"})";
}

// One page through a real files client over a canned answer.
korvel::Result<output::FetchedPage> FetchFiles(const std::string& answer, const output::PageQuery& query,
                                               std::function<Row(const korvel::FileSummary&)> row_of) {
  auto api = korvel::client::NewClient(
      {korvel::option::WithHTTPClient(std::make_shared<testsupport::RecordingClient>(answer))});
  return output::fetchPage(
      query, [&](const korvel::CallOptions& call) { return api.Files.List(korvel::Context::Background(), {}, call); },
      row_of);
}

// The plain form of the whole page, read at once, as compact JSON.
std::string WholePage(const std::string& answer) {
  korvel::FilesListResponse page;
  EXPECT_TRUE(korvel::FromJSON(answer, page).has_value()) << answer;
  auto plain = output::normalize(page);
  EXPECT_TRUE(plain.has_value());
  std::ostringstream out;
  EXPECT_TRUE(output::writeJSON(out, {plain ? *plain : Value()}, false));
  return out.str();
}

std::string Compact(const Value& value) {
  std::ostringstream out;
  EXPECT_TRUE(output::writeJSON(out, {value}, false));
  return out.str();
}

// Rows only as many as wanted (nulls skipped, and the rows after them never
// read where the page is not kept: a malformed one does no harm), and the
// page's plain form only when kept.
TEST(FetchPage, MakesOnlyWhatTheQueryWants) {
  const std::string answer = R"({"object":"list","data":[)" + FileRow("file_1") + ",null," + FileRow("file_2") + "," +
                             FileRow("file_3") + R"(],"nextPageToken":"t2"})";
  const std::string malformed_tail =
      R"({"object":"list","data":[)" + FileRow("file_1") + R"(,{"object":"file","id":7}],"nextPageToken":"t2"})";
  int made = 0;
  auto row_of = [&made](const korvel::FileSummary& file) -> Row {
    ++made;
    return {file.GetID()};
  };
  struct Case {
    std::string name;
    const std::string& answer;
    std::optional<std::int64_t> wanted;
    bool keep;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"every row, the page kept", answer, std::nullopt, true, {"file_1", "file_2", "file_3"}},
      {"two rows", answer, 2, false, {"file_1", "file_2"}},
      {"no row, the page kept", answer, 0, true, {}},
      {"more wanted than there are", answer, 9, false, {"file_1", "file_2", "file_3"}},
      {"the malformed row is never read", malformed_tail, 1, false, {"file_1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    made = 0;
    output::PageQuery query;
    query.RowsWanted = c.wanted;
    query.KeepPage = c.keep;
    auto fetched = FetchFiles(c.answer, query, row_of);
    ASSERT_TRUE(fetched.has_value()) << fetched.error().Message();
    std::vector<std::string> ids;
    for (const Row& row : fetched->Rows) ids.push_back(row[0]);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(made, static_cast<int>(c.ids.size()));
    EXPECT_EQ(output::nextPageTokenOf(fetched->Page), "t2");
    EXPECT_EQ(static_cast<bool>(fetched->Page.Find("data")), c.keep);
    if (c.keep) {
      EXPECT_EQ(Compact(fetched->Page), WholePage(c.answer));
    }
  }
  output::PageQuery keep;
  auto failed = FetchFiles(malformed_tail, keep, row_of);
  ASSERT_FALSE(failed.has_value());
}

// Read row by row, a kept page has the plain form of the whole page read at
// once, and its first row is the whole page's first.
TEST(FetchPage, KeepsThePlainFormOfTheWholePage) {
  const std::string cases[] = {
      R"({"object":"list","data":[)" + FileRow("f1", "a\u0000b") + "," + FileRow("f2", "\u00e9<&>") +
          R"(],"nextPageToken":"t"})",
      R"({"object":"list","data":[],"nextPageToken":"t"})",
      R"({"object":"list","nextPageToken":"t"})",
      R"({"object":"list","data":null})",
      R"({"object":"list","data":[null,null]})",
      R"({"object":"list","data":[)" + FileRow("f0") + R"(],"data":[)" + FileRow("f1") + "]}",
      R"({"object":"list","extra":{"b":[1,2.5,"x"],"a":null},"data":[)" + FileRow("f1") + "]}",
      R"({"object":"list","DATA":[)" + FileRow("f1") + "]}",
  };
  for (const std::string& answer : cases) {
    SCOPED_TRACE(answer);
    auto whole = [&] {
      korvel::FilesListResponse page;
      EXPECT_TRUE(korvel::FromJSON(answer, page).has_value());
      std::vector<std::string> ids;
      for (const auto& row : page.Data.value_or(std::vector<std::optional<korvel::FileSummary>>{})) {
        if (row) ids.push_back(row->ID);
      }
      return ids;
    }();
    auto kept =
        FetchFiles(answer, output::PageQuery{}, [](const korvel::FileSummary& file) -> Row { return {file.GetID()}; });
    ASSERT_TRUE(kept.has_value()) << kept.error().Message();
    EXPECT_EQ(Compact(kept->Page), WholePage(answer));
    output::PageQuery first;
    first.RowsWanted = 1;
    first.KeepPage = false;
    auto one = FetchFiles(answer, first, [](const korvel::FileSummary& file) -> Row { return {file.GetID()}; });
    ASSERT_TRUE(one.has_value()) << one.error().Message();
    std::vector<std::string> ids;
    for (const Row& row : one->Rows) ids.push_back(row[0]);
    EXPECT_EQ(ids, std::vector<std::string>(whole.begin(), whole.begin() + std::min<std::size_t>(1, whole.size())));
  }
}

TEST(RunList, LoopThenRenderThenHint) {
  Tree tree;
  tree.Parse({"--max", "3", "--limit", "2"});
  FakePages fake = ThreePages();
  Streams streams(true);
  output::Target target{streams.io, "", ""};
  ASSERT_TRUE(output::RunList(*tree.list, target, tree.paging, {{"id"}, "No runs."}, fake.Fetcher()));
  EXPECT_EQ(streams.out.str(), "ID\nr1\nr2\nr3\n");
  EXPECT_EQ(streams.err.str(),
            "more results available; same filters, next page:\n  korvel runs list --limit 2 --max 3 --page-token p3\n");
}

TEST(ParseEnumFlag, EmptyValidAndInvalid) {
  auto parse = [](const std::string& text) -> korvel::Result<std::string> {
    if (text == "asc" || text == "desc") return text;
    return korvel::Fail(text + " is not a valid korvel.SortDir");
  };
  EXPECT_EQ(*output::parseEnumFlag("--sort", "", parse), std::nullopt);
  EXPECT_EQ(*output::parseEnumFlag("--sort", "asc", parse), std::optional<std::string>("asc"));
  auto bad = output::parseEnumFlag("--sort", "Asc", parse);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "--sort: Asc is not a valid korvel.SortDir");
}

korvel::Time At(std::int64_t unix, std::int32_t offset = 0) { return *korvel::Time::FromUnix(unix, 0, offset); }

TEST(RelTime, AgesAndDates) {
  const std::int64_t now_unix = 1780000000;  // 2026-05-28T20:26:40Z
  auto now = std::chrono::system_clock::time_point(std::chrono::seconds(now_unix));
  struct Case {
    korvel::Time timestamp;
    std::string expected;
  };
  const Case cases[] = {
      {korvel::Time(), ""},
      {At(now_unix - 59), "just now"},
      {At(now_unix + 3600), "just now"},
      {At(now_unix - 60), "1m ago"},
      {At(now_unix - 3599), "59m ago"},
      {At(now_unix - 3600), "1h ago"},
      {At(now_unix - (23 * 3600 + 59 * 60)), "23h ago"},
      {At(now_unix - 86400), "1d ago"},
      {At(now_unix - (29 * 86400 + 23 * 3600)), "29d ago"},
      {At(now_unix - 30 * 86400), "2026-04-28"},
      // The date at the timestamp's own offset: 2026-01-01T23:00-05:00 is already the 2nd in UTC.
      {At(1767326400, -5 * 3600), "2026-01-01"},
      {*korvel::Time::FromCivil(1, 1, 1, 0, 0, 1), "0001-01-01"},
  };
  for (const Case& c : cases) EXPECT_EQ(output::relTime(c.timestamp, now), c.expected) << c.timestamp.Unix();
}

TEST(RelTimeFromISO, OnlyRFC3339TextsAreAges) {
  auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1714557600 + 120));  // 2024-05-01T10:02:00Z
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"not a time", "not a time"},
      {"2024-05-01", "2024-05-01"},
      {"2024-05-01T10:00:00", "2024-05-01T10:00:00"},
      {"2024-05-01T10:00:00Z", "2m ago"},
      {"2024-05-01T10:01:30.999999999Z", "just now"},
      {"2024-05-01T12:00:00+02:00", "2m ago"},
      {"2024-05-01T10:00:00.Z", "2024-05-01T10:00:00.Z"},
      {"2024-13-01T10:00:00Z", "2024-13-01T10:00:00Z"},
      {"2024-05-01T10:00:00Zjunk", "2024-05-01T10:00:00Zjunk"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(output::relTimeFromISO(text, now), expected) << text;
}

}  // namespace
}  // namespace output
