#pragma once
// A list command's result on standard output. The command fills in one
// ListCall (its request, the call, a row's table cells, the headers and the
// empty-list message) and hands it to PrintList, the one paging loop: the
// library's pager follows the pages and counts their rows, each page is read
// row by row as the output needs it (table rows, or the page's plain form for
// the JSON-like modes, never both), then the list is printed and, on a
// terminal, the next-page hint follows. Also the paging flags every list
// command shares and the relative ages of list cells.
//
//   return runList(context, app, options.List,
//                  output::ListCall(request,
//                                   [&](const korvel::FilesListRequest& page, const korvel::CallOptions& call) {
//                                     return client.Files.List(context, page, call);
//                                   },
//                                   fileCells,
//                                   {.Headers = {"id", "name", "type", "created"}, .EmptyMessage = "No files."}));

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal/cmdtree/command.hpp"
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

// The values an enumeration of the library takes, in its own order: what
// its parser accepts, and what shell completion offers for a flag of it.
template <class Enum>
std::vector<std::string> enumValues() {
  return {Enum::korvel_values.begin(), Enum::korvel_values.end()};
}

// The refusal of a flag's value that names what the flag takes: "--flag: "
// before the cause's text, then a line "valid values: a, b".
korvel::Error refuseFlagValue(std::string_view flag, const korvel::Error& cause, const std::vector<std::string>& valid);

// The text of an enumeration flag through the enumeration's parser: nothing
// when empty, the parser's error as "--flag: ..." with the valid values.
template <class Parse>
auto parseEnumFlag(std::string_view flag, const std::string& text, Parse parse)
    -> korvel::Result<std::optional<typename std::invoke_result_t<Parse, const std::string&>::value_type>> {
  using Enum = typename std::invoke_result_t<Parse, const std::string&>::value_type;
  if (text.empty()) return std::nullopt;
  auto parsed = parse(text);
  if (!parsed.has_value()) return korvel::Fail(refuseFlagValue(flag, parsed.error(), enumValues<Enum>()));
  return std::optional(*std::move(parsed));
}

// What a list prints besides its rows: its table's column headers and the
// line of an empty list.
struct ListText {
  std::vector<std::string> Headers;
  std::string EmptyMessage;
};

// One list call, as a command hands it to PrintList. The loop sets each page's
// MaxPageSize and NextPageToken on a copy of the request; `Call` sends it
// with the per-call options it is given (`(const Request&, const
// korvel::CallOptions&)`, returning the list response), and `Cells` makes the
// table cells of one row. Made by its constructor, in that order, so that
// every compiler of the project deduces its types.
template <class RequestRecord, class CallFunction, class CellsFunction>
struct ListCall {
  ListCall(RequestRecord request, CallFunction call, CellsFunction cells, ListText text)
      : Request(std::move(request)), Call(std::move(call)), Cells(std::move(cells)), Text(std::move(text)) {}

  RequestRecord Request;
  CallFunction Call;
  CellsFunction Cells;
  ListText Text;
};

// Whether the loop stops after a page: no further token; else with --max
// above 0 once the rows reach it; else unless --all.
bool paginationDone(std::string_view next_token, bool all, std::int64_t max, std::int64_t rows);

template <class T>
std::vector<T> capRowsToMax(std::vector<T> rows, std::int64_t max) {
  if (max > 0 && rows.size() > static_cast<std::size_t>(max)) rows.resize(static_cast<std::size_t>(max));
  return rows;
}

// What the loop fetched: the pages' plain forms where the output prints
// pages, or the pages in jq's value where a filter that is no path runs on
// them; the table rows where it prints rows (cut to --max); and the cursor of
// the page after the last one.
struct Listing {
  std::vector<korvel::Value> Pages;
  std::vector<TableRow> TableRows;
  std::string NextPageToken;
  std::shared_ptr<JQInput> Filtered;
};

// What a list's output shows of what the loop fetched: its table rows or its
// pages (both only for a format it will refuse), and whether the pages go
// through the --jq filter.
struct ListShows {
  bool TableRows = true;
  bool Pages = true;
  bool Filtered = false;
};
ListShows listShows(const Target& target, const std::vector<std::string>& headers);

// The list in the target's format: the table, markdown and ID modes print the
// rows, the others the one page or the array of pages; then the next-page hint.
korvel::Result<void> renderListForCmd(const cmdtree::Command& command, const Target& target, const Listing& listing,
                                      const std::vector<std::string>& headers, std::string_view empty_message);

// The rows as a table, or the empty-list message and a line break.
korvel::Result<void> renderTableOrEmpty(const Target& target, const std::vector<std::string>& headers,
                                        const std::vector<TableRow>& rows, std::string_view empty_message);

// On a terminal standard error, when a next page is left: the command line
// that fetches it, dimmed when colour is on.
void maybePrintPaginationHint(const cmdtree::Command& command, const Target& target, std::string_view next_token);
// "korvel runs list --limit 5 --output json --page-token TOKEN": the flags the
// user set, in name order, without --all and --page-token.
std::string nextPageCommand(const cmdtree::Command& command, std::string_view token);
std::string formatFlagForShell(const cmdtree::Flag& flag);
// The text unchanged when it holds only letters, digits and +,-./:@_; else in
// single quotes with each quote written '\''.
std::string shellQuote(std::string_view text);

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

// One step of the loop: the next page of the list call. The loop asks for
// the table rows of the page's rows, at most RowLimit of them, appended to
// TableRows (null rows make none); or for its plain form, the rows written
// into Text (or into the filter's input, JQ) and the rest of the page into
// Head. After the step, read or failed, the pager's count of the rows read
// that are not null, its cursor and whether a page is still due (a failed
// request leaves it due).
struct PageStep {
  std::vector<TableRow>* TableRows = nullptr;
  std::optional<std::size_t> RowLimit;
  PageRowsText* Text = nullptr;
  JQInput* JQ = nullptr;
  korvel::Value Head;

  std::int64_t Rows = 0;
  std::string NextPageToken;
  bool Due = false;
};

// The loop over the pages, each read by `next_page`, then renderListForCmd.
// An error of a page ends it before anything is printed. Made by PrintList;
// the step is a function so that the loop is not a template.
korvel::Result<void> runListLoop(const cmdtree::Command& command, const Target& target, const PagingFlags& flags,
                                 const ListText& text, const std::function<korvel::Result<void>(PageStep&)>& next_page);

// A list command's whole work after building its request: --limit as the
// page size (none at 0), --page-token as the first page, --max as the
// pager's limit, the loop, then the list and the hint.
template <class RequestRecord, class CallFunction, class CellsFunction>
korvel::Result<void> PrintList(const cmdtree::Command& command, const Target& target, const PagingFlags& flags,
                               const ListCall<RequestRecord, CallFunction, CellsFunction>& call) {
  RequestRecord first = call.Request;
  first.MaxPageSize = flags.Limit > 0 ? std::optional<std::int64_t>(flags.Limit) : std::nullopt;
  first.NextPageToken = flags.PageToken.empty() ? std::nullopt : std::optional<std::string>(flags.PageToken);
  auto pager = korvel::Paginate(target.Context,
                                [&call](const korvel::Context&, const RequestRecord& page,
                                        const korvel::CallOptions& options) { return call.Call(page, options); },
                                std::move(first), {.Limit = std::max<std::int64_t>(flags.Max, 0)});
  // The pager's rows are the call's records; a table row is made of one.
  using Record = typename decltype(pager)::Row;
  auto next_page = [&pager, &call](PageStep& step) -> korvel::Result<void> {
    const std::size_t first_row = step.TableRows != nullptr ? step.TableRows->size() : 0;
    korvel::PageRows<Record> rows;
    rows.Begin = [&](std::size_t body_bytes) {
      if (step.TableRows != nullptr) step.TableRows->resize(first_row);
      if (step.Text != nullptr) step.Text->Begin(body_bytes);
      if (step.JQ != nullptr) step.JQ->BeginRows();
    };
    rows.Each = [&](const Record* record) {
      auto write = [record](korvel::JSONWriter& writer) {
        return record != nullptr ? korvel::EncodeJSON(writer, *record) : writer.Null();
      };
      if (step.Text != nullptr && !step.Text->Add(write)) return false;
      if (step.JQ != nullptr && !step.JQ->AddRow(write)) return false;
      if (record != nullptr && step.TableRows != nullptr) step.TableRows->push_back(call.Cells(*record));
      return true;
    };
    rows.Limit = step.RowLimit;
    auto page = pager.NextPage(std::move(rows));
    step.Rows = pager.Rows();
    step.NextPageToken = pager.NextPageToken();
    step.Due = pager.HasNextPage();
    if (!page) return korvel::Fail(page.error());
    // The page record, and the body it refers to, are gone before the rows' text is read.
    if (step.Text != nullptr || step.JQ != nullptr) {
      KORVEL_TRY(step.Head, normalize(Payload(*page)));
    }
    return {};
  };
  return runListLoop(command, target, flags, call.Text, next_page);
}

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
