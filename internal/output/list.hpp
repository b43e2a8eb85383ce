#pragma once
// A command's result on standard output: one record through renderWithDefault,
// a list through the one paging loop (RunList) and renderListForCmd, with the
// next-page hint on a terminal; the paging flags every list command shares;
// the relative ages of list cells.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "internal/cmdtree/command.hpp"
#include "internal/iostreams/iostreams.hpp"
#include "internal/output/output.hpp"
#include "sdk/context.hpp"
#include "sdk/core/request_options.hpp"
#include "sdk/error.hpp"
#include "sdk/json.hpp"
#include "sdk/option/page_rows.hpp"
#include "sdk/paging.hpp"
#include "sdk/time.hpp"
#include "sdk/value.hpp"

namespace output {

// Where a command's result goes: the streams with their terminal flags, the
// --output text (empty: the command's default) and the --jq expression.
struct Target {
  const iostreams::IOStreams& IO;
  std::string_view Format;
  std::string_view JQ;
  korvel::Context Context = korvel::Context::Background();
  // The --jq expression compiled before the command sent anything; null: JQ is compiled when printing.
  std::shared_ptr<const JQFilter> Filter;
};

// One record or other value on standard output, in the --output mode or else
// the default format; JSON is indented only on a terminal.
korvel::Result<void> renderWithDefault(const Target& target, const Payload& payload, std::string_view default_format);

// The rows as a table, or the empty-list message and a line break.
korvel::Result<void> renderTableOrEmpty(const Target& target, const std::vector<std::string>& headers,
                                        const std::vector<Row>& rows, std::string_view empty_message);

// A list command's result: `pages` are all pages fetched, as their JSON form
// writes them; `rows` are already cut to --max. Then the next-page hint.
korvel::Result<void> renderListForCmd(const cmdtree::Command& command, const Target& target,
                                      const std::vector<korvel::Value>& pages, const std::vector<std::string>& headers,
                                      const std::vector<Row>& rows, std::string_view empty_message);

// On a terminal standard error, when the last page has a next-page token: the
// command line that fetches the next page, dimmed when colour is on.
void maybePrintPaginationHint(const cmdtree::Command& command, const Target& target,
                              const std::vector<korvel::Value>& pages);
// "korvel runs list --limit 5 --output json --page-token TOKEN": the flags the
// user set, in name order, without --all and --page-token.
std::string nextPageCommand(const cmdtree::Command& command, std::string_view token);
std::string formatFlagForShell(const cmdtree::Flag& flag);
// The text unchanged when it holds only letters, digits and +,-./:@_; else in
// single quotes with each quote written '\''.
std::string shellQuote(std::string_view text);
// The page's "nextPageToken" when it is a text, else empty.
std::string nextPageTokenOf(const korvel::Value& page);

// Whether the list loop stops after a page: no further token; else with --max
// above 0 once the rows reach it; else unless --all.
bool paginationDone(std::string_view next_token, bool all, std::int64_t max, std::size_t rows_collected);

template <class T>
std::vector<T> capRowsToMax(std::vector<T> rows, std::int64_t max) {
  if (max > 0 && rows.size() > static_cast<std::size_t>(max)) rows.resize(static_cast<std::size_t>(max));
  return rows;
}

// The paging flags of a list command.
struct PagingFlags {
  std::int64_t Limit = 20;
  std::int64_t Max = 0;
  bool All = false;
  std::string PageToken;
  std::string Sort = "desc";
  // Only where the service sorts by a choice of fields.
  std::string SortBy;
};

// The help texts that differ between list commands.
struct PagingHelp {
  std::string Max = "Stop after at most N total results, auto-paginating internally (0 = single page)";
  std::string Sort = "Sort direction: asc|desc";
  // With a value, the command also gets --sort-by (default empty).
  std::optional<std::string> SortBy;
};

// Registers --limit, --max, --page-token, --all, --sort and, when asked, --sort-by.
void AddPagingFlags(cmdtree::FlagSet& flags, PagingFlags& values, const PagingHelp& help = {});

// The text of an enumeration flag through the enumeration's parser: nothing
// when empty, the parser's error as "--flag: ...".
template <class Parse>
auto parseEnumFlag(std::string_view flag, const std::string& text, Parse parse)
    -> korvel::Result<std::optional<typename std::invoke_result_t<Parse, const std::string&>::value_type>> {
  if (text.empty()) return std::nullopt;
  auto parsed = parse(text);
  if (!parsed) return korvel::Fail(korvel::Error::Prefix(flag, parsed.error()));
  return std::optional(*std::move(parsed));
}

// What the loop asks of one page.
struct PageQuery {
  // --limit when above 0, or the rows --max still wants when fewer: the
  // request's maxPageSize.
  std::optional<std::int64_t> MaxPageSize;
  // Empty for the first page without --page-token.
  std::string PageToken;
  // The rows of this page the output can show: the table rows at most this
  // many (those --max still wants; none where the output shows only the
  // pages), every row when unset. A row past them is never made.
  std::optional<std::int64_t> RowsWanted;
  // Whether the output shows the pages; when not, a page keeps only its
  // next-page token.
  bool KeepPage = true;
};

// One page fetched: the page as its JSON form writes it (its "nextPageToken"
// drives the loop) and its table rows.
struct FetchedPage {
  korvel::Value Page;
  std::vector<Row> Rows;
};
using PageFetcher = std::function<korvel::Result<FetchedPage>(const PageQuery& query)>;

// The page's plain form holding only its next-page token, where the output
// shows none of the page.
korvel::Value tokenOnlyPage(const std::optional<std::string>& next_page_token);

// The rows of a page in their plain JSON form, written one by one as the call
// reads them, so that no more of a page is held than its text.
class PageRowsText {
 public:
  // A "data" array begins in a body of `body_bytes`: the rows written so far
  // are not the page's.
  void Begin(std::size_t body_bytes);
  // Writes one row (null for a null row); false once a row cannot be written.
  bool Add(korvel::JSONWriteFunction write_row);
  // The page's plain form: `head`, the page as read without its rows, with
  // these rows as its "data".
  korvel::Result<korvel::Value> Page(korvel::Value head);

 private:
  korvel::JSONWriter writer_;
  bool begun_ = false;
  std::size_t rows_ = 0;
};

// One page of a list call, read row by row: a table row of each row of its
// `data` by `row_of`, as many as the query wants (a null row has nothing to
// show; the page's JSON keeps it), and the page's plain form only where the
// query keeps the page. A row is held only while it is shown; where the page
// is not kept, the rows past those wanted are never read. `call` makes the
// call with the options it is given.
template <class Call, class RowOf>
korvel::Result<FetchedPage> fetchPage(const PageQuery& query, Call call, RowOf row_of) {
  using Page = typename std::invoke_result_t<Call&, const korvel::CallOptions&>::value_type;
  using PageRow = korvel::PageRowOf<Page>;
  std::vector<Row> rows;
  PageRowsText text;
  auto wanted = [&] { return !query.RowsWanted || static_cast<std::int64_t>(rows.size()) < *query.RowsWanted; };
  korvel::PageRows<PageRow> reading;
  reading.Begin = [&](std::size_t body_bytes) {
    rows.clear();
    if (query.KeepPage) text.Begin(body_bytes);
  };
  reading.Each = [&](const PageRow* row) {
    if (query.KeepPage && !text.Add([row](korvel::JSONWriter& writer) {
          return row != nullptr ? korvel::EncodeJSON(writer, *row) : writer.Null();
        })) {
      return false;
    }
    if (row != nullptr && wanted()) rows.push_back(row_of(*row));
    return query.KeepPage || wanted();
  };
  if (!query.KeepPage && query.RowsWanted)
    reading.Limit = static_cast<std::size_t>(std::max<std::int64_t>(*query.RowsWanted, 0));
  korvel::Value head;
  {
    KORVEL_TRY(auto page, call(korvel::CallOptions{korvel::option::WithRows(std::move(reading))}));
    if (!query.KeepPage) return FetchedPage{tokenOnlyPage(page.GetNextPageToken()), std::move(rows)};
    KORVEL_TRY(head, normalize(Payload(page)));
  }
  // The page record, and the body it refers to, are gone before the rows' text is read.
  KORVEL_TRY(korvel::Value plain, text.Page(std::move(head)));
  return FetchedPage{std::move(plain), std::move(rows)};
}

struct Listing {
  std::vector<korvel::Value> Pages;
  // Cut to --max.
  std::vector<Row> Rows;
};

// The one paging loop: pages until paginationDone, rows cut to --max. A page
// token that the service returns a second time ends it with an error, since
// following it would never end. The context is checked before every page.
korvel::Result<Listing> collectPages(const PagingFlags& flags, const PageFetcher& fetch,
                                     const korvel::Context& context);

// What a list's output shows of what the loop fetched: its table rows, its
// pages, or both.
struct ListShows {
  bool Rows = true;
  bool Pages = true;
};
// What renderListForCmd prints in the target's format and --jq.
ListShows listShows(const Target& target, const std::vector<std::string>& headers);
// The loop asking only for what the output shows: rows past what it shows are
// never made, nor the pages when it shows none of them.
korvel::Result<Listing> collectPages(const PagingFlags& flags, const PageFetcher& fetch, const korvel::Context& context,
                                     ListShows shows);

struct ListSpec {
  std::vector<std::string> Headers;
  std::string EmptyMessage;
};

// A list command's whole work after building its request: the loop, then
// renderListForCmd. An error of a fetch ends it before anything is printed.
korvel::Result<void> RunList(const cmdtree::Command& command, const Target& target, const PagingFlags& flags,
                             const ListSpec& spec, const PageFetcher& fetch);

// The age of a list cell: "just now", "5m ago", "3h ago", "12d ago", then the
// date at the timestamp's own offset; empty for the zero timestamp.
std::string relTime(const korvel::Time& timestamp, std::chrono::system_clock::time_point now);
std::string relTime(const korvel::Time& timestamp);
// relTime of an RFC 3339 text; another text comes back unchanged.
std::string relTimeFromISO(std::string_view text, std::chrono::system_clock::time_point now);
std::string relTimeFromISO(std::string_view text);
// The strict RFC 3339 form ("2024-05-01T10:00:00.5+02:00"), fraction optional.
std::optional<korvel::Time> parseRFC3339(std::string_view text);

}  // namespace output
