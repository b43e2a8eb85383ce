// List rendering in every mode, the next-page hint, the paging loop through a
// files client over fake pages, and the helpers of list cells.

#include "internal/output/list.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "internal/iostreams/iostreams.hpp"
#include "sdk/client/client.hpp"
#include "sdk/core/http.hpp"
#include "sdk/enums.hpp"
#include "sdk/file_requests.hpp"
#include "sdk/files.hpp"
#include "sdk/json.hpp"
#include "sdk/option/option.hpp"
#include "sdk/paging.hpp"
#include "sdk/webhook_endpoints.hpp"
#include "tests/support/endpoint_fixture.hpp"
#include "tests/support/local_service.hpp"

namespace output {
namespace {

using korvel::Value;
using output::TableRow;

// A text that does not parse is recorded as a failure, but the function still returns a value and
// the test runs on. EXPECT is needed here because gtest's ASSERT macros return without a value and
// so compile only in void functions.
Value ReadValue(std::string_view json) {
  Value value;
  EXPECT_TRUE(korvel::FromJSON(json, value).has_value()) << json;
  return value;
}

// Streams as a command sees them; standard output a pipe unless asked.
struct Streams {
  std::ostringstream out;
  std::ostringstream err;
  // Holds pointers to the out and err members beside it, so a Streams must stay where it was
  // built. A copy's io would still write into the first object's buffers.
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
  // Root owns the whole tree, and the flags registered in the constructor are given the addresses
  // of the fields below. A Tree therefore has to stay in place for as long as its commands are
  // used, and each test case builds a new one so that flags set by one case do not show up in the
  // next.
  std::unique_ptr<cmdtree::Command> root = std::make_unique<cmdtree::Command>();
  // A plain pointer to the "list" command, which root owns by way of "runs"; it is valid only
  // while root lives.
  cmdtree::Command* list = nullptr;
  std::string format;
  std::string jq;
  std::string type;
  std::vector<std::string> tags;
  // Starts as true like the flag's own default, so that --wait=false is a real change and a bare
  // --wait is a flag set to the value it already had. The next-page command has to show both.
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
    // The command itself does nothing. Executing the tree only parses the arguments into the
    // fields and marks which flags were set; the tests then call the output functions on the list
    // command themselves.
    command->RunE = [](cmdtree::Command&, const cmdtree::Args&) -> korvel::Result<void> { return {}; };
    // The pointer is taken before runs moves into root. Moving a unique_ptr hands over ownership
    // without relocating the command, so the pointer stays good.
    list = &runs->AddCommand(std::move(command));
    root->AddCommand(std::move(runs));
  }

  // Puts the command path in front of the arguments, so {"--limit", "5"} runs as "runs list
  // --limit 5". The ASSERT leaves only this function when parsing fails: the failure is recorded,
  // but the calling test goes on.
  void Parse(std::vector<std::string> args) {
    args.insert(args.begin(), {"runs", "list"});
    auto result = root->Execute(korvel::Context::Background(), args);
    ASSERT_TRUE(result.has_value()) << result.error().Message();
  }
};

// Lower case on purpose: table and markdown print the headers in capitals, and the id mode finds
// its column by this name whatever its case.
const std::vector<std::string> kHeaders = {"id", "name"};

// Builds a list page from raw JSON. The rows go in as they stand and the token goes between quotes
// without escaping, so it must not hold a quote or backslash. An empty token leaves the
// nextPageToken member out instead of writing an empty string. The doubled braces are fmt's way to
// write one literal brace.
Value Page(std::string_view ids_json, std::string_view token) {
  std::string text = fmt::format(R"({{"object":"list","data":{}{}}})", ids_json,
                                 token.empty() ? "" : fmt::format(R"(,"nextPageToken":"{}")", token));
  return ReadValue(text);
}

// Page and rows carry the same data in two forms, and the expected texts show which one a mode
// reads. Table and markdown print the rows and pay no heed to a jq filter; the other modes print
// the page, or what the filter makes of it.
TEST(RenderList, EveryModeOnOnePage) {
  Value page = Page(R"([{"id":"f_1","name":"a.pdf"},{"id":"f_2","name":"b 2"}])", "");
  std::vector<TableRow> rows = {{"f_1", "a.pdf"}, {"f_2", "b 2"}};
  struct Case {
    std::string format;
    std::string jq;
    std::string expected;
    std::string error;
  };
  // A format left empty means a table, or JSON once a filter is given. In the table a column is as
  // wide as its widest cell plus two spaces: "ID" is padded to the three characters of "f_1",
  // which gives "ID" and three spaces before NAME. An unknown format fails with nothing written.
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
    // The input holds pages and rows but no next-page token, so no hint can come into these cases.
    auto result = output::renderListForCmd(*tree.list, target, {{page}, rows}, kHeaders, "No runs.");
    EXPECT_EQ(streams.out.str(), c.expected) << c.format << " " << c.jq;
    EXPECT_EQ(result ? "" : result.error().Message(), c.error) << c.format << " " << c.jq;
  }
}

// An empty list prints the message only in the modes made for reading, table and markdown ("md" is
// accepted for the latter). JSON must stay parseable, so it prints the empty page itself, and an
// empty array when there is no page at all.
TEST(RenderList, EmptyListsAndSeveralPages) {
  Value empty = Page("[]", "");
  Streams table;
  Tree tree;
  ASSERT_TRUE(output::renderListForCmd(*tree.list, {table.io, "", ""}, {{empty}}, kHeaders, "No runs."));
  EXPECT_EQ(table.out.str(), "No runs.\n");
  Streams markdown;
  ASSERT_TRUE(output::renderListForCmd(*tree.list, {markdown.io, "md", ""}, {{empty}}, kHeaders, "No runs."));
  EXPECT_EQ(markdown.out.str(), "No runs.\n");
  Streams json;
  ASSERT_TRUE(output::renderListForCmd(*tree.list, {json.io, "json", ""}, {{empty}}, kHeaders, "No runs."));
  EXPECT_EQ(json.out.str(), "{\"data\":[],\"object\":\"list\"}\n");
  Streams none;
  ASSERT_TRUE(output::renderListForCmd(*tree.list, {none.io, "json", ""}, {}, kHeaders, "No runs."));
  EXPECT_EQ(none.out.str(), "[]\n");

  // Two pages print as an array of whole pages, even where the rows were cut.
  Streams two;
  // Four rows were fetched but only three are passed as rows, as after a --max of 3. JSON still
  // shows "d", because it prints pages; the id mode below stops at "c", because it prints rows.
  Value first = Page(R"([{"id":"a"},{"id":"b"}])", "t2");
  Value second = Page(R"([{"id":"c"},{"id":"d"}])", "");
  ASSERT_TRUE(output::renderListForCmd(*tree.list, {two.io, "json", ""}, {{first, second}, {{"a"}, {"b"}, {"c"}}},
                                       {"id"}, "No runs."));
  EXPECT_EQ(two.out.str(), R"([{"data":[{"id":"a"},{"id":"b"}],"nextPageToken":"t2","object":"list"},)"
                           R"({"data":[{"id":"c"},{"id":"d"}],"object":"list"}])"
                           "\n");
  Streams ids;
  // The header is "ID" in capitals here and the column is still found.
  ASSERT_TRUE(output::renderListForCmd(*tree.list, {ids.io, "id", ""}, {{first, second}, {{"a"}, {"b"}, {"c"}}}, {"ID"},
                                       "No runs."));
  EXPECT_EQ(ids.out.str(), "a\nb\nc\n");
}

// Without an id column the first cell, "x", must not pass for an ID. The mode falls back to the
// page, and as neither the page object nor its row has an id, it fails instead of printing a name.
TEST(RenderList, IDWithoutAnIDColumnPrintsThePage) {
  Tree tree;
  Streams streams;
  Value page = Page(R"([{"name":"x"}])", "");
  auto result = output::renderListForCmd(*tree.list, {streams.io, "id", ""}, {{page}, {{"x"}}}, {"name"}, "None.");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().Message(), "--output id requires payload with an 'id' field; got object");
}

// The page's own JSON holds "tok=1" in every case, yet the last case prints no hint: what counts
// is the token passed beside the rows, not the one inside the page.
TEST(PaginationHint, OnATerminalWhenAPageIsLeft) {
  Value last = Page(R"([{"id":"a"}])", "tok=1");
  struct Case {
    bool stderr_tty;
    bool color;
    std::string token;
    std::string expected;
  };
  // The command in the hint repeats the flags that were set, by their long names, so -o json comes
  // back as --output json. With color each line is dimmed and reset on its own, with the line
  // break outside the escape codes.
  const Case cases[] = {
      {true, false, "tok=1",
       "more results available; same filters, next page:\n  korvel runs list --limit 5 --output json --page-token "
       "'tok=1'\n"},
      {true, true, "tok=1",
       "\x1b[2mmore results available; same filters, next page:\x1b[0m\n\x1b[2m  korvel runs list --limit 5 "
       "--output json --page-token 'tok=1'\x1b[0m\n"},
      {false, false, "tok=1", ""},
      {true, false, "", ""},
  };
  for (const Case& c : cases) {
    Tree tree;
    tree.Parse({"--limit", "5", "-o", "json"});
    // Only standard error is varied. Standard output stays a pipe throughout, so a hint has to
    // appear even when the listing itself is piped elsewhere.
    Streams streams(c.stderr_tty, c.color);
    ASSERT_TRUE(
        output::renderListForCmd(*tree.list, {streams.io, "json", ""}, {{last}, {{"a"}}, c.token}, {"id"}, "None."));
    EXPECT_EQ(streams.err.str(), c.expected);
  }
}

// Standard error is a terminal and a token is left, so the hint would be due; the failed render is
// the only thing that holds it back.
TEST(PaginationHint, NoHintAfterAFailedRender) {
  Tree tree;
  Streams streams(true);
  Value page = Page(R"([{"id":"a"}])", "next");
  EXPECT_FALSE(
      output::renderListForCmd(*tree.list, {streams.io, "bogus", ""}, {{page}, {{"a"}}, "next"}, {"id"}, "None."));
  EXPECT_EQ(streams.err.str(), "");
}

// The command is built from the flags that were set, not from the values they hold: without
// arguments neither the default --limit of 20 nor --sort appears. The new --page-token always
// comes last, outside the name order.
TEST(NextPageCommand, SetFlagsInNameOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string token;
    std::string expected;
  };
  // Each kind of flag has its own form. A list repeats the flag for each element, a duration is
  // written out in full (30m becomes 30m0s), a true switch stands bare and a false one needs
  // =false. An empty token still gives '' so that the flag keeps its argument.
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

// Letters, digits and the marks / : @ _ , + - . pass unquoted. Anything else, also "=" and
// non-ASCII letters, puts the whole text in single quotes, and an empty text becomes ''. A quote
// inside is written by closing the quotes, adding an escaped quote and opening them again, so it's
// becomes 'it'\''s'.
TEST(ShellQuote, SafeTextsStayAsTheyAre) {
  const std::pair<std::string, std::string> cases[] = {
      {"it's", "'it'\\''s'"}, {"", "''"},           {"a/b:c@d_e,f+g-h.i", "a/b:c@d_e,f+g-h.i"}, {"a b", "'a b'"},
      {"tok=", "'tok='"},     {"naïve", "'naïve'"}, {"$(rm -rf x)", "'$(rm -rf x)'"},           {"A9z", "A9z"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(output::shellQuote(text), expected) << text;
}

// Tree registers the flags with its own texts for max, sort and sort-by; the second half registers
// them with none. A default that is empty, zero or false gives an empty default text, and a string
// default is shown in quotes.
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
    // A fatal check, since the next lines read through the pointer.
    ASSERT_NE(flag, nullptr) << c.name;
    EXPECT_EQ(flag->Usage(), c.usage);
    EXPECT_EQ(flag->DefaultText(), c.default_text) << c.name;
  }
  // Without texts of the caller's own, --max and --sort fall back to shorter standard ones, while
  // --sort-by is not registered at all. A command that cannot choose the sort field therefore
  // rejects the flag.
  output::PagingFlags plain;
  cmdtree::FlagSet flags;
  output::AddPagingFlags(flags, plain);
  EXPECT_EQ(flags.Lookup("sort-by"), nullptr);
  EXPECT_EQ(flags.Lookup("max")->Usage(),
            "Stop after at most N total results, auto-paginating internally (0 = single page)");
  EXPECT_EQ(flags.Lookup("sort")->Usage(), "Sort direction: asc|desc");
}

// The listing is done when there is no next token, when a positive max has been reached, or when
// neither --all nor a positive max asks for more than one page. With token "t" and max 5, four
// rows go on and five stop; --all does not override a max, so 3 of 3 stops as well.
TEST(PaginationDone, StopRules) {
  struct Case {
    std::string token;
    bool all;
    std::int64_t max;
    std::int64_t rows;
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
  // A max of zero or less means no limit here, not an empty result, and a max above the row count
  // changes nothing.
  EXPECT_EQ(output::capRowsToMax(std::vector<int>{1, 2, 3}, 2), (std::vector<int>{1, 2}));
  EXPECT_EQ(output::capRowsToMax(std::vector<int>{1, 2, 3}, 0), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(output::capRowsToMax(std::vector<int>{1, 2, 3}, -4), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(output::capRowsToMax(std::vector<int>{1}, 5), (std::vector<int>{1}));
}

// One row of a list answer as JSON text. The ID and name are placed between the quotes without
// escaping, so they must already be fit for a JSON string.
std::string FileRow(std::string_view id, std::string_view name = "n") {
  return R"({"object":"file","id":")" + std::string(id) + R"(","name":")" + std::string(name) +
         R"(","metadata":null,"createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T10:00:00Z"})";
}

// What a list request asked for.
struct Asked {
  // Empty when the request carried no page size, which is what --limit 0 leads to. The size tests
  // depend on telling that apart from a number.
  std::optional<std::int64_t> size;
  // Empty on a request for the first page.
  std::string token;
  bool operator==(const Asked&) const = default;
};

// The transport of a files client whose answers a test makes from what each
// request asks; every request is kept.
class FakeFiles final : public korvel::core::HTTPClient {
 public:
  // The body of the answer, or none for a 404.
  using Answer = std::function<std::optional<std::string>(const Asked&)>;
  explicit FakeFiles(Answer answer) : answer_(std::move(answer)) {}

  // Stands in for the network: reads the size and token out of the URL, keeps them, and turns the
  // test's answer into a response. Values are taken as they stand in the URL without
  // percent-decoding, so tokens served through this class should be plain letters and digits.
  korvel::Result<korvel::core::HTTPResponse> Do(korvel::core::HTTPRequest& request) override {
    Asked asked;
    const std::size_t query = request.url.find('?');
    std::string_view rest = query == std::string::npos ? "" : std::string_view(request.url).substr(query + 1);
    // Takes one key=value pair off the front per round. From "maxPageSize=2&nextPageToken=p2" the
    // first round cuts "maxPageSize=2" and its "&". The std::min calls cover a last pair with no
    // "&" after it and a pair with no "=", where stepping over the separator would run past the
    // end.
    while (!rest.empty()) {
      std::string_view pair = rest.substr(0, rest.find('&'));
      rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
      std::string_view key = pair.substr(0, pair.find('='));
      std::string value(pair.substr(std::min(pair.size(), key.size() + 1)));
      if (key == "maxPageSize") asked.size = std::stoll(value);
      if (key == "nextPageToken") asked.token = value;
    }
    // The local variable hides the member, hence this->. The request is kept before it is
    // answered, so one that ends in a 404 is counted too.
    this->asked.push_back(asked);
    korvel::core::HTTPResponse response;
    std::optional<std::string> body = answer_(asked);
    response.status_code = body ? 200 : 404;
    response.body = body.value_or(R"({"code":"NOT_FOUND","message":"no such page )" + asked.token + "\"}");
    // Adds spare capacity of kBodyPadding bytes behind the text. Only the capacity grows; the
    // body's size and content stay what the answer was.
    response.body.reserve(response.body.size() + korvel::core::kBodyPadding);
    return response;
  }

  // Read by the tests after a listing to see how many requests were made and what size each asked
  // for. It grows for as long as the object lives, so tests that count take a new service for each
  // listing.
  std::vector<Asked> asked;

 private:
  Answer answer_;
};

// Joins ready row texts into one answer, so a row given as "null" becomes a JSON null. As in Page,
// an empty token leaves out the member, which marks the last page.
std::string ListBody(const std::vector<std::string>& rows, std::string_view token) {
  std::string data;
  for (const std::string& row : rows) data += (data.empty() ? "" : ",") + row;
  return fmt::format(R"({{"object":"list","data":[{}]{}}})", data,
                     token.empty() ? "" : fmt::format(R"(,"nextPageToken":"{}")", token));
}

// Pages named by their token, whatever size is asked: each a list of row
// texts and the next token.
std::shared_ptr<FakeFiles> NamedPages(std::map<std::string, std::pair<std::vector<std::string>, std::string>> pages) {
  // The empty token is the key of the first page. A token with no entry gives no body, which
  // FakeFiles turns into a 404.
  return std::make_shared<FakeFiles>([pages = std::move(pages)](const Asked& asked) -> std::optional<std::string> {
    auto page = pages.find(asked.token);
    if (page == pages.end()) return std::nullopt;
    return ListBody(page->second.first, page->second.second);
  });
}

// Six rows, two to a page. Since these pages ignore the size asked, a listing may receive more
// rows than it wanted, and cutting them to --max is left to the code under test.
std::shared_ptr<FakeFiles> ThreePages() {
  return NamedPages({{"", {{FileRow("r1"), FileRow("r2")}, "p2"}},
                     {"p2", {{FileRow("r3"), FileRow("r4")}, "p3"}},
                     {"p3", {{FileRow("r5"), FileRow("r6")}, ""}}});
}

// Pages cut from `count` rows by the size asked (4 when none is); a token is
// the index of the page's first row.
std::shared_ptr<FakeFiles> CutPages(std::size_t count) {
  // For example, with 6 rows a first request of size 2 returns r1 and r2 with token "2"; asking
  // for 1 row from "2" returns r3 with token "3". The token is left out once the page reaches the
  // last row.
  return std::make_shared<FakeFiles>([count](const Asked& asked) -> std::optional<std::string> {
    const std::size_t from = asked.token.empty() ? 0 : std::stoul(asked.token);
    const std::size_t to = std::min(count, from + static_cast<std::size_t>(asked.size.value_or(4)));
    std::vector<std::string> rows;
    for (std::size_t i = from; i < to; ++i) rows.push_back(FileRow("r" + std::to_string(i + 1)));
    return ListBody(rows, to < count ? std::to_string(to) : "");
  });
}

struct Listed {
  std::string out;
  std::string err;
  korvel::Result<void> result;
};

// `korvel runs list ARGS` over the files of a files client: its table has
// the one column id.
Listed ListWith(const korvel::client::Client& api, std::vector<std::string> args, bool stderr_tty = false,
                const korvel::Context& context = korvel::Context::Background()) {
  Tree tree;
  // Parsing comes first, because tree.format, tree.jq and tree.paging get their values there and
  // the lines below use them.
  tree.Parse(std::move(args));
  Streams streams(stderr_tty);
  output::Target target{streams.io, tree.format, tree.jq, context};
  // The call is given in parts: the first request, how to fetch a page, how to turn a file into a
  // table row, and the texts. PrintList makes each page's request and options itself, and the
  // fetch function only passes them on to the client.
  auto result = output::PrintList(*tree.list, target, tree.paging,
                                  output::ListCall(
                                      korvel::FilesListRequest{},
                                      [&](const korvel::FilesListRequest& page, const korvel::CallOptions& call) {
                                        return api.Files.List(context, page, call);
                                      },
                                      [](const korvel::FileSummary& file) -> TableRow { return {file.GetID()}; },
                                      {.Headers = {"id"}, .EmptyMessage = "No files."}));
  // The texts are copied out here because the streams end with this function.
  return {streams.out.str(), streams.err.str(), std::move(result)};
}

// Only the client's transport is replaced, so requests are still built and answers still read by
// the real client. The caller keeps its own pointer to the service and can look at the requests
// afterwards.
Listed ListFiles(const std::shared_ptr<FakeFiles>& service, std::vector<std::string> args, bool stderr_tty = false,
                 const korvel::Context& context = korvel::Context::Background()) {
  return ListWith(korvel::client::NewClient({korvel::option::WithHTTPClient(service)}), std::move(args), stderr_tty,
                  context);
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The IDs of the rows of every page printed as JSON (one page, or an array of
// pages), null rows as "null", and how many pages there were.
std::pair<std::vector<std::string>, std::size_t> PrintedPages(const std::string& out) {
  Value printed = ReadValue(out);
  std::vector<Value> pages;
  // A single page is printed as an object and several as an array; both are brought to one list
  // first. A page without a data array adds no IDs but is still counted as a page.
  if (printed.IsArray()) {
    for (const Value& page : printed.Elements()) pages.push_back(page);
  } else {
    pages.push_back(printed);
  }
  std::vector<std::string> ids;
  for (const Value& page : pages) {
    auto data = page.Find("data");
    if (!data || !data->IsArray()) continue;
    for (const Value& row : data->Elements()) {
      // A row that is an object without a text id also counts as "null", so a row that lost its ID
      // shows up as a mismatch and does not vanish from the list.
      auto id = row.IsObject() ? row.Find("id") : std::nullopt;
      ids.push_back(id && id->IsString() ? std::string(id->AsString()) : "null");
    }
  }
  return {ids, pages.size()};
}

// Each mode prints every row the flags ask for: the row modes the rows cut to
// --max, the page modes the whole pages fetched.
TEST(PrintList, FollowsTokensByTheFlagsInEveryMode) {
  // The field pages is the number of requests expected, and rows is what the row modes print. What
  // the page modes print is worked out from the two.
  struct Case {
    std::string name;
    std::vector<std::string> flags;
    std::size_t pages;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"one page by default", {}, 1, {"r1", "r2"}},
      {"max across pages", {"--limit", "2", "--max", "5"}, 3, {"r1", "r2", "r3", "r4", "r5"}},
      {"max within a page", {"--max", "1"}, 1, {"r1"}},
      {"all pages", {"--all"}, 3, {"r1", "r2", "r3", "r4", "r5", "r6"}},
      {"all stops at max", {"--max", "3", "--all"}, 2, {"r1", "r2", "r3"}},
      {"from a token", {"--page-token", "p2"}, 1, {"r3", "r4"}},
      {"negative max is one page", {"--max", "-3"}, 1, {"r1", "r2"}},
  };
  const std::vector<std::string> all = {"r1", "r2", "r3", "r4", "r5", "r6"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row modes: table, id and markdown. All three print the same rows and differ only in the
    // lines put around them.
    for (const std::vector<std::string>& mode : {std::vector<std::string>{}, {"-o", "id"}, {"-o", "markdown"}}) {
      auto service = ThreePages();
      std::vector<std::string> args = c.flags;
      args.insert(args.end(), mode.begin(), mode.end());
      Listed listed = ListFiles(service, args);
      ASSERT_TRUE(listed.result.has_value()) << listed.result.error().Message();
      EXPECT_EQ(service->asked.size(), c.pages);
      std::vector<std::string> lines = c.rows;
      if (mode.empty()) lines.insert(lines.begin(), "ID");
      if (mode.size() == 2 && mode[1] == "markdown") {
        for (std::string& line : lines) line = "| " + line + " |";
        lines.insert(lines.begin(), {"| ID |", "| --- |"});
      }
      EXPECT_EQ(listed.out, Lines(lines));
    }
    // The page modes, where the filter "." prints pages just as JSON does.
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"-o", "json"}, {"--jq", "."}}) {
      auto service = ThreePages();
      std::vector<std::string> args = c.flags;
      args.insert(args.end(), mode.begin(), mode.end());
      Listed listed = ListFiles(service, args);
      ASSERT_TRUE(listed.result.has_value()) << listed.result.error().Message();
      auto [ids, pages] = PrintedPages(listed.out);
      EXPECT_EQ(pages, c.pages);
      // The digit in the first row's name gives its place in the full list: "r3" gives '3' - '1' =
      // 2. Two rows per page then follow, so one page from token p2 is r3 and r4, and --max 5 over
      // three pages is all six rows, though the table shows five. This holds only for one-digit
      // names and pages of two.
      const std::size_t first = c.rows.empty() ? 0 : static_cast<std::size_t>(c.rows[0][1] - '1');
      EXPECT_EQ(ids, std::vector<std::string>(all.begin() + first, all.begin() + first + 2 * c.pages));
    }
    {
      // For YAML only the number of requests is checked, not the text.
      auto service = ThreePages();
      std::vector<std::string> args = c.flags;
      args.insert(args.end(), {"-o", "yaml"});
      Listed listed = ListFiles(service, args);
      ASSERT_TRUE(listed.result.has_value()) << listed.result.error().Message();
      EXPECT_EQ(service->asked.size(), c.pages);
    }
  }
}

// The first page asks for --limit (none at 0) or the rows --max wants when
// fewer, each later page for no more than are still wanted, so that the next
// page after a --max listing starts at the first row not shown; --max never
// raises a page size, in the row and the page modes alike.
TEST(PrintList, PageSizesAndTheTokenLeft) {
  using Sizes = std::vector<std::optional<std::int64_t>>;
  struct Case {
    std::string name;
    std::vector<std::string> flags;
    Sizes sizes;
    std::string next_token;
  };
  // With limit 2 and max 3 the first request asks for 2 and the second for the 1 still wanted, so
  // the token left is "3", the first row not shown. With --limit 0 no size is sent even under
  // --max 1; the service then sends its 4 rows and the token left is "4".
  const Case cases[] = {
      {"max past a page", {"--limit", "2", "--max", "3"}, {2, 1}, "3"},
      {"max below the limit", {"--limit", "5", "--max", "3"}, {3}, "3"},
      {"max on a page boundary", {"--limit", "2", "--max", "4"}, {2, 2}, "4"},
      {"max without a limit", {"--limit", "0", "--max", "1"}, {std::nullopt}, "4"},
      {"max above the largest page, without a limit",
       {"--limit", "0", "--max", "150"},
       {std::nullopt, std::nullopt},
       ""},
      {"max beyond every row", {"--limit", "4", "--max", "9"}, {4, 4}, ""},
      {"all without max", {"--limit", "2", "--all"}, {2, 2, 2}, ""},
      {"all without a limit", {"--limit", "0", "--all"}, {std::nullopt, std::nullopt}, ""},
      {"one page", {"--limit", "2"}, {2}, "2"},
      {"from a token", {"--limit", "2", "--max", "1", "--page-token", "4"}, {1}, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* mode : {"table", "json"}) {
      SCOPED_TRACE(mode);
      auto service = CutPages(6);
      std::vector<std::string> args = c.flags;
      args.insert(args.end(), {"-o", mode});
      // Standard error is a terminal here, because the hint is where the token left can be read.
      Listed listed = ListFiles(service, args, true);
      ASSERT_TRUE(listed.result.has_value()) << listed.result.error().Message();
      Sizes sizes;
      for (const Asked& asked : service->asked) sizes.push_back(asked.size);
      EXPECT_EQ(sizes, c.sizes);
      // The text "--page-token " has 13 characters, so this takes the token and the line break
      // after it, which is why the expected text below ends in one too.
      const std::string hint = listed.err.empty() ? "" : listed.err.substr(listed.err.rfind("--page-token ") + 13);
      EXPECT_EQ(hint, c.next_token.empty() ? "" : c.next_token + "\n");
    }
  }
}

// A null row stays null in the pages printed, makes no table row or ID line,
// and does not count: a page of nulls alone is an empty page.
TEST(PrintList, NullRows) {
  // Makes a new service for each listing. The two pages hold five entries, of which only r1 and r2
  // are files.
  auto pages = [] {
    return NamedPages({{"", {{"null", FileRow("r1"), "null"}, "p2"}}, {"p2", {{FileRow("r2"), "null"}, ""}}});
  };
  Listed table = ListFiles(pages(), {"--all"});
  ASSERT_TRUE(table.result.has_value()) << table.result.error().Message();
  EXPECT_EQ(table.out, "ID\nr1\nr2\n");
  Listed ids = ListFiles(pages(), {"--all", "-o", "id"});
  EXPECT_EQ(ids.out, "r1\nr2\n");
  Listed json = ListFiles(pages(), {"--all", "-o", "json"});
  ASSERT_TRUE(json.result.has_value()) << json.result.error().Message();
  EXPECT_EQ(PrintedPages(json.out).first, (std::vector<std::string>{"null", "r1", "null", "r2", "null"}));
  // --max counts the rows that are not null.
  auto max = pages();
  // The first page has three entries but one file. Counting entries would stop there with a single
  // row, so the second request is the proof that nulls are not counted.
  Listed two = ListFiles(max, {"--max", "2", "-o", "id"});
  EXPECT_EQ(two.out, "r1\nr2\n");
  EXPECT_EQ(max->asked.size(), 2u);
}

// The service's own loops end the listing with an error, in every mode: a
// token seen before, or empty pages in a row (also pages of null rows alone),
// each with a new token.
TEST(PrintList, EndlessPagesEndWithAnError) {
  const std::size_t most = korvel::kMaxEmptyPagesInARow;
  // `empty` pages in a row, each holding `rows` (no row that is not null), then one with a row and no token.
  auto chain = [](std::size_t empty, std::vector<std::string> rows) {
    return std::make_shared<FakeFiles>([empty, rows](const Asked& asked) -> std::optional<std::string> {
      // A token is "t" and the index of the page it opens: "t7" is cut to "7" and opens the page
      // at index 7, which hands out "t8". The tokens never repeat, so only the guard on empty
      // pages can end the chain, not the check for a token seen before.
      const std::size_t at = asked.token.empty() ? 0 : std::stoul(asked.token.substr(1));
      if (at >= empty) return ListBody({FileRow("last")}, "");
      return ListBody(rows, "t" + std::to_string(at + 1));
    });
  };
  const std::string endless = "list: the service returned " + std::to_string(most) +
                              " empty pages in a row, each with a new page token; stopped after " +
                              std::to_string(most) + " pages to avoid an endless loop";
  struct Case {
    std::string name;
    std::function<std::shared_ptr<FakeFiles>()> service;
    std::vector<std::string> flags;
    std::string error;
    std::size_t fetched;
  };
  // The chains of 1000 must be at least as long as the guard, or they would end by themselves. One
  // page fewer than the guard is still allowed: most - 1 empty pages and the page with the row
  // make the same number of requests, but no error. Empty pages add nothing towards --max, so
  // --max alone cannot end such a listing.
  const Case cases[] = {
      {"empty pages under --all", [&] { return chain(1000, {}); }, {"--all"}, endless, most},
      {"empty pages under --max", [&] { return chain(1000, {}); }, {"--max", "5"}, endless, most},
      {"pages of null rows",
       [&] {
         return chain(1000, {"null", "null"});
       },
       {"--all"},
       endless,
       most},
      {"fewer empty pages than the guard", [&] { return chain(most - 1, {}); }, {"--all"}, "", most},
      {"a token returned twice",
       [] {
         // The tokens run a, b, then a again on the third page, where the listing stops without
         // fetching "a" a second time.
         return NamedPages(
             {{"", {{FileRow("r1")}, "a"}}, {"a", {{FileRow("r2")}, "b"}}, {"b", {{FileRow("r3")}, "a"}}});
       },
       {"--all"},
       "list: the service returned the page token \"a\" a second time; stopped after 3 pages to avoid an endless "
       "loop",
       3},
      {"the starting token returned",
       [] {
         // The token given on the command line counts as seen from the start, so its return on the
         // very first page is already a repeat.
         return NamedPages({{"s", {{FileRow("r1")}, "s"}}});
       },
       {"--all", "--page-token", "s"},
       "list: the service returned the page token \"s\" a second time; stopped after 1 pages to avoid an endless "
       "loop",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{}, {"-o", "id"}, {"-o", "json"}, {"-o", "yaml"}, {"--jq", "length"}}) {
      SCOPED_TRACE(mode.empty() ? "table" : mode[1]);
      auto service = c.service();
      std::vector<std::string> args = c.flags;
      args.insert(args.end(), mode.begin(), mode.end());
      Listed listed = ListFiles(service, args);
      EXPECT_EQ(listed.result ? "" : listed.result.error().Message(), c.error);
      EXPECT_EQ(service->asked.size(), c.fetched);
      // Rows fetched before the error are not printed either, in any mode: nobody should take a
      // part of the list for the whole.
      if (!c.error.empty()) {
        EXPECT_EQ(listed.out, "");
      }
    }
  }
}

TEST(PrintList, FetchErrorsAndCancellation) {
  // The first page is good but its token "gone" leads to no page, so the second request gets the
  // 404. The first page's row must not be printed.
  auto broken = NamedPages({{"", {{FileRow("r1")}, "gone"}}});
  Listed listed = ListFiles(broken, {"--all", "-o", "json"});
  ASSERT_FALSE(listed.result.has_value());
  EXPECT_EQ(listed.result.error().Message(), R"(404: {"code":"NOT_FOUND","message":"no such page gone"})");
  EXPECT_EQ(listed.out, "");

  auto [context, cancel] = korvel::Context::WithCancel(korvel::Context::Background());
  // Cancelled before the listing starts, which has to end it without a single request.
  cancel();
  auto service = ThreePages();
  Listed cancelled = ListFiles(service, {}, false, context);
  ASSERT_FALSE(cancelled.result.has_value());
  EXPECT_TRUE(cancelled.result.error().Is(korvel::ErrorKind::Canceled));
  EXPECT_TRUE(service->asked.empty());
}

// A table reads no row past --max: a malformed row after them does no harm.
// The page modes read every row of the pages they print.
TEST(PrintList, ReadsOnlyWhatTheOutputShows) {
  // The malformed row, whose id is a number, is the fourth entry and would be the third file. With
  // --max 2 reading ends at r2, the third entry, because the null before it does not count.
  auto page = [] {
    return NamedPages(
        {{"", {{FileRow("r1"), "null", FileRow("r2"), R"({"object":"file","id":7})", FileRow("r3")}, "p2"}}});
  };
  Listed table = ListFiles(page(), {"--max", "2"});
  ASSERT_TRUE(table.result.has_value()) << table.result.error().Message();
  EXPECT_EQ(table.out, "ID\nr1\nr2\n");
  Listed ids = ListFiles(page(), {"--max", "2", "-o", "id"});
  EXPECT_EQ(ids.out, "r1\nr2\n");
  // These modes print the page whole whatever --max says, so they meet the malformed row and fail
  // with nothing written.
  for (const char* mode : {"json", "yaml", "raw"}) {
    SCOPED_TRACE(mode);
    Listed whole = ListFiles(page(), {"--max", "2", "-o", mode});
    EXPECT_FALSE(whole.result.has_value());
    EXPECT_EQ(whole.out, "");
  }
}

// The plain form of the whole page, read at once, as compact JSON.
std::string WholePage(const std::string& answer) {
  korvel::FilesListResponse page;
  EXPECT_TRUE(korvel::FromJSON(answer, page).has_value()) << answer;
  auto plain = output::normalize(page);
  EXPECT_TRUE(plain.has_value());
  std::ostringstream out;
  // If the page could not be brought to plain form, a null value is written in its place. The
  // failure is already recorded, and an empty result is not dereferenced.
  EXPECT_TRUE(output::writeJSON(out, {plain ? *plain : Value()}, false));
  return out.str();
}

// Read row by row, a printed page is the plain form of the whole page read at
// once, and the first row of a table the whole page's first.
TEST(PrintList, PrintsThePlainFormOfTheWholePage) {
  // The cases go after the places where reading row by row could differ from reading at once: data
  // that is empty, missing, null, given twice or spelled in capitals, and a member the type may
  // not know. No output is written down by hand; what the whole reading gives is the measure.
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
    // The answer, then a last empty page.
    auto canned = [&] {
      return std::make_shared<FakeFiles>([&answer](const Asked& asked) -> std::optional<std::string> {
        // The closing page without a token is needed because some answers carry the token "t" but
        // no file, and --max 1 then goes on to a second request.
        return asked.token.empty() ? answer : R"({"object":"list","data":[]})";
      });
    };
    Listed json = ListFiles(canned(), {"-o", "json"});
    ASSERT_TRUE(json.result.has_value()) << json.result.error().Message();
    EXPECT_EQ(json.out, WholePage(answer));
    korvel::FilesListResponse page;
    ASSERT_TRUE(korvel::FromJSON(answer, page).has_value());
    std::string first;
    // Finds the first row that is not null. Without one, first stays empty and the id listing must
    // print nothing.
    for (const auto& row : page.Data.value_or(std::vector<std::optional<korvel::FileSummary>>{})) {
      if (row) {
        first = row->ID + "\n";
        break;
      }
    }
    Listed one = ListFiles(canned(), {"--max", "1", "-o", "id"});
    ASSERT_TRUE(one.result.has_value()) << one.result.error().Message();
    EXPECT_EQ(one.out, first);
  }
}

// The loop against the local service's files.
TEST(PrintList, FilesOfTheLocalService) {
  testsupport::LocalService service;
  for (int i = 0; i < 5; ++i) {
    service.AddFile(testsupport::json{{"name", "f" + std::to_string(i) + ".txt"}, {"content", "x"}}.dump());
  }
  auto api = korvel::client::NewClient(
      {korvel::option::WithToken(service.ApiKey()), korvel::option::WithBaseURL(service.BaseUrl())});
  struct Case {
    std::string name;
    std::vector<std::string> flags;
    std::size_t pages;
    std::size_t rows;
    bool next_token_left;
  };
  // With five files, --limit 2 --max 3 takes 2 and then 1 in two requests and leaves a token,
  // while --all takes 2, 2 and 1 in three and leaves none.
  const Case cases[] = {
      {"one page", {"--limit", "2"}, 1, 2, true},
      {"max across pages", {"--limit", "2", "--max", "3"}, 2, 3, true},
      {"all", {"--limit", "2", "--all"}, 3, 5, false},
      {"one page holds all", {"--limit", "20"}, 1, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The request log builds up across cases, so it is emptied before each listing to make the
    // count below that listing's alone.
    service.ClearRequestLog();
    std::vector<std::string> args = c.flags;
    args.insert(args.end(), {"-o", "id"});
    Listed listed = ListWith(api, args, true);
    ASSERT_TRUE(listed.result.has_value()) << listed.result.error().Message();
    EXPECT_EQ(static_cast<std::size_t>(std::count(listed.out.begin(), listed.out.end(), '\n')), c.rows);
    // The hint is printed only when a token is left, so any text on standard error stands for one.
    EXPECT_EQ(!listed.err.empty(), c.next_token_left);
    EXPECT_EQ(testsupport::json::parse(service.RequestLog())["requests"].size(), c.pages);
  }
}

TEST(PrintList, ARepeatedTokenFromTheLocalServiceStops) {
  testsupport::LocalService service;
  auto api = korvel::client::NewClient(
      {korvel::option::WithToken(service.ApiKey()), korvel::option::WithBaseURL(service.BaseUrl())});
  const std::string page = ListBody({FileRow("file_1")}, "again");
  // Two scripted answers are enough: the first gives the token "again", the request made with it
  // gets the same token back, and the listing stops there.
  service.Script(
      "GET", "/files",
      testsupport::json::array({{{"status", 200}, {"bodyText", page}}, {{"status", 200}, {"bodyText", page}}}).dump());
  Listed listed = ListWith(api, {"--all"});
  ASSERT_FALSE(listed.result.has_value());
  EXPECT_EQ(listed.result.error().Message(),
            "list: the service returned the page token \"again\" a second time; stopped after 2 pages to avoid an "
            "endless loop");
}

TEST(PrintList, LoopThenRenderThenHint) {
  // The pages ignore the size asked, so the second one brings r3 and r4 although one row was
  // wanted. The table is cut after r3, and the hint carries the token that page came with, p3.
  Listed listed = ListFiles(ThreePages(), {"--max", "3", "--limit", "2"}, true);
  ASSERT_TRUE(listed.result.has_value()) << listed.result.error().Message();
  EXPECT_EQ(listed.out, "ID\nr1\nr2\nr3\n");
  EXPECT_EQ(listed.err,
            "more results available; same filters, next page:\n  korvel runs list --limit 2 --max 3 --page-token p3\n");
}

TEST(ListShows, FollowsWhatRenderListForCmdPrints) {
  struct Case {
    std::string format;
    std::string jq;
    std::vector<std::string> headers;
    bool rows;
    bool pages;
  };
  // Exactly one of rows and pages is expected in each case. Table and markdown use rows even with
  // a filter. The id mode uses rows only when there is an id column and no filter; otherwise it
  // needs the pages, like the remaining modes. A wrong answer here would leave the listing without
  // the form that is printed.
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
    EXPECT_EQ(shows.TableRows, c.rows);
    EXPECT_EQ(shows.Pages, c.pages);
  }
}

// An enumeration flag: nothing when empty, the value its library parser
// takes, else the parser's text after the flag and a line of the values.
TEST(ParseEnumFlag, EmptyValidAndInvalid) {
  // There are two layers: the outer result says whether the text was acceptable, the inner
  // optional whether there was a value. An empty flag is a success without a value, not an error.
  EXPECT_EQ(*output::parseEnumFlag("--sort", "", korvel::NewSortDirFromString), std::nullopt);
  auto asc = output::parseEnumFlag("--sort", "asc", korvel::NewSortDirFromString);
  ASSERT_TRUE(asc.has_value() && asc->has_value());
  EXPECT_EQ((*asc)->String(), "asc");
  struct Case {
    std::string label;
    korvel::Result<void> parsed;
    std::string message;
  };
  // Drops the parsed value and keeps only success or error, so that results for different
  // enumeration types fit the one field of Case.
  auto checked = [](const auto& parsed) -> korvel::Result<void> {
    if (!parsed.has_value()) return korvel::Fail(parsed.error());
    return {};
  };
  // Texts are matched exactly, without trimming or folding case: "Asc" fails, and so does "
  // enabled", whose leading space shows in the message as a second space after the colon.
  const Case cases[] = {
      {"sort", checked(output::parseEnumFlag("--sort", "Asc", korvel::NewSortDirFromString)),
       "--sort: Asc is not a valid korvel.SortDir\nvalid values: asc, desc"},
      {"sort-by", checked(output::parseEnumFlag("--sort-by", "created", korvel::NewSortByFromString)),
       "--sort-by: created is not a valid korvel.SortBy\nvalid values: createdAt, updatedAt"},
      {"status", checked(output::parseEnumFlag("--status", " enabled", korvel::NewWebhookEndpointStatusFromString)),
       "--status:  enabled is not a valid korvel.WebhookEndpointStatus\nvalid values: enabled, disabled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_FALSE(c.parsed.has_value());
    EXPECT_EQ(c.parsed.error().Message(), c.message);
    // The library's own text stays reachable, after the flag.
    ASSERT_NE(c.parsed.error().Unwrap(), nullptr);
    // The wrapped error holds the first line only, the flag and the parser's text; the line of
    // valid values is added outside it.
    EXPECT_EQ(c.parsed.error().Unwrap()->Message(), c.message.substr(0, c.message.find('\n')));
  }
}

// A time from Unix seconds with an offset in seconds. The result is dereferenced unchecked, so it
// is meant only for seconds and offsets known to be valid.
korvel::Time At(std::int64_t unix, std::int32_t offset = 0) { return *korvel::Time::FromUnix(unix, 0, offset); }

TEST(RelTime, AgesAndDates) {
  const std::int64_t now_unix = 1780000000;  // 2026-05-28T20:26:40Z
  auto now = std::chrono::system_clock::time_point(std::chrono::seconds(now_unix));
  struct Case {
    korvel::Time timestamp;
    std::string expected;
  };
  // Ages are cut to whole units, not rounded: 3599 seconds is 59m, and 29 days 23 hours is 29d. At
  // exactly 30 days the date takes over. A time in the future counts as "just now". Only the unset
  // time gives an empty text; one second into year 1 is already printed as a date.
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
  // Only a full date and time with a zone becomes an age; every other text comes back unchanged,
  // so nothing the service sent is lost. The offset is applied, as 12:00+02:00 is 10:00Z and thus
  // 2m before now. A bare date, a missing zone, a dot without digits, month 13 and trailing text
  // all fail to qualify.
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
