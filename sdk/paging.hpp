#pragma once
// Every row of a list operation, page after page: each page's nextPageToken
// becomes the next request's NextPageToken, until a page comes without one or
// the rows reach a limit.
//
//   auto runs = korvel::Paginate(ctx, api.ExtractRuns, korvel::ExtractRunsListRequest{}, {.Limit = 100});
//   for (auto& run : runs) {          // each a Result<korvel::ExtractRunSummary>
//     if (!run) return report(run.error());  // a failed page ends the rows with its error
//     use(*run);
//   }
//
// All rows at once: `KORVEL_TRY(auto rows, runs.Collect());`. Whole pages,
// one request each:
//
//   while (pager.HasNextPage()) {
//     KORVEL_TRY(korvel::FilesListResponse page, pager.NextPage());
//   }
//
// or with the rows of each page handed over one by one as they are read
// (korvel::PageRows, sdk/option/page_rows.hpp), so that no page is held whole:
// `pager.NextPage(rows)`.
//
// The request's own MaxPageSize is the page size and its NextPageToken the
// page to start from. Null rows (a list may hold them) are skipped and not
// counted. A Pager reads its pages on the calling thread; it is not to be
// shared between threads.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "sdk/context.hpp"
#include "sdk/core/request_options.hpp"
#include "sdk/error.hpp"
#include "sdk/internal/std_function.hpp"
#include "sdk/option/page_rows.hpp"
#include "sdk/text.hpp"

namespace korvel {

// Empty pages in a row, each with a new token, after which paging stops with
// an error: a service that keeps answering so would never let it end, and no
// token repeats for the check of seen tokens to notice.
inline constexpr std::size_t kMaxEmptyPagesInARow = 16;

struct PageOptions {
  // The rows to stop after, over all pages; 0 means every row. A limit only
  // lowers the page size of the request's MaxPageSize for the rows still
  // wanted, so that the NextPageToken left after the last page continues
  // right after the last row; without a page size the service's own applies
  // and a page may hold rows past the limit.
  std::int64_t Limit = 0;
};

namespace internal {

template <class T>
struct Unoptional {
  using type = T;
};
template <class T>
struct Unoptional<std::optional<T>> {
  using type = T;
};

// The list of a page's Data, which may be absent, and one row of it, which may be null.
template <class Response>
using PageData = typename Unoptional<std::remove_cvref_t<decltype(std::declval<const Response&>().Data)>>::type;
template <class Response>
using PageRow = typename Unoptional<typename PageData<Response>::value_type>::type;

}  // namespace internal

// The type of a list response's rows.
template <class Response>
using PageRowOf = internal::PageRow<Response>;

// A list request: the page to start from and the page size.
template <class Request>
concept PageRequest = std::copyable<Request> && requires(Request request) {
  request.NextPageToken = std::optional<std::string>();
  request.MaxPageSize = std::optional<std::int64_t>();
};

// A list response: its rows in Data and the cursor of the page after it.
template <class Response>
concept ListPage = requires(const Response& page) {
  typename internal::PageRow<Response>;
  { page.NextPageToken } -> std::convertible_to<const std::optional<std::string>&>;
};

template <PageRequest Request, ListPage Response>
class Pager {
 public:
  using Row = internal::PageRow<Response>;
  // One page: the list operation with its context, request and per-call options.
  using ListFunction = std::function<Result<Response>(const Context&, const Request&, const CallOptions&)>;

  Pager(Context context, ListFunction list, Request request, PageOptions options = {})
      : context_(std::move(context)), list_(std::move(list)), request_(std::move(request)), options_(options) {
    page_size_ = request_.MaxPageSize;
    if (request_.NextPageToken && !request_.NextPageToken->empty()) tokens_seen_.insert(*request_.NextPageToken);
  }

  // Whether another page is due: before the first page, and after a page
  // with a next-page token while the rows have not reached the limit.
  bool HasNextPage() const { return !finished_; }

  // Fetches the next page. The context is checked first. A failed request
  // changes nothing, so calling again asks for the same page again. A page
  // token that the service returns a second time ends the paging with an
  // error, since following it would never end.
  Result<Response> NextPage() { return Fetch({}, 0); }

  // The next page as NextPage fetches it, its rows handed to `rows.Each` as
  // they are read instead of kept in its Data (a list function that takes no
  // call options keeps them there). The rows handed over count as the page's
  // rows, for the limit and for the check of empty pages.
  Result<Response> NextPage(PageRows<Row> rows) {
    std::size_t handed = 0;
    if (rows.Each) {
      rows.Each = [&handed, each = std::move(rows.Each)](const Row* row) {
        if (row != nullptr) ++handed;
        return each(row);
      };
      // A body that repeats its "data" hands over the rows of the last one.
      rows.Begin = [&handed, begin = std::move(rows.Begin)](std::size_t body_bytes) {
        handed = 0;
        if (begin) begin(body_bytes);
      };
    }
    return Fetch({option::WithRows(std::move(rows))}, handed);
  }

  // The cursor of the page after the last one fetched (the request's
  // starting token before the first); empty when the pages ran out.
  std::string NextPageToken() const { return request_.NextPageToken.value_or(std::string()); }
  // The pages fetched so far.
  std::size_t Pages() const { return pages_; }
  // The rows of the pages fetched so far that are not null.
  std::int64_t Rows() const { return rows_counted_; }

  // The rows, page after page, each a Result<Row>: a failed page is the last
  // element, holding its error. A second begin() goes on from the row after
  // the last one handed out. Iterate or take whole pages, not both.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Result<Row>;
    using difference_type = std::ptrdiff_t;
    using reference = value_type&;
    using pointer = value_type*;

    Iterator() = default;
    explicit Iterator(Pager* pager) : pager_(pager) { Advance(); }

    reference operator*() const { return *current_; }
    pointer operator->() const { return &*current_; }
    Iterator& operator++() {
      Advance();
      return *this;
    }
    void operator++(int) { Advance(); }
    friend bool operator==(const Iterator& it, std::default_sentinel_t) { return !it.current_.has_value(); }

   private:
    void Advance() {
      if (pager_ == nullptr || (current_ && !current_->has_value())) {
        current_.reset();
        return;
      }
      current_.reset();
      pager_->NextRow(current_);
    }

    Pager* pager_ = nullptr;
    mutable std::optional<Result<Row>> current_;
  };

  // The iterators point into the pager: a loop over a temporary pager holds
  // it for the loop (`for (auto& row : Paginate(...))`), while an iterator
  // taken from one would outlive it.
  Iterator begin() & { return Iterator(this); }
  Iterator begin() && = delete;
  std::default_sentinel_t end() const { return {}; }

  // Every row in one vector (at most Limit), or the error of the first page
  // that failed; after a loop that stopped early, the rows it left.
  Result<std::vector<Row>> Collect() {
    std::vector<Row> rows;
    for (Result<Row>& row : *this) {
      if (!row) return Fail(row.error());
      rows.push_back(*std::move(row));
    }
    return rows;
  }

 private:
  Result<Response> Fetch(const CallOptions& call, const std::size_t& handed) {
    if (finished_) return Fail("no further page to fetch");
    if (auto ended = context_.Err()) return Fail(*ended);
    Request request = request_;
    if (options_.Limit > 0 && page_size_) {
      const std::int64_t wanted = options_.Limit - rows_counted_;
      request.MaxPageSize = *page_size_ < wanted ? *page_size_ : wanted;
    }
    KORVEL_TRY(Response page, list_(context_, request, call));
    ++pages_;
    const std::size_t rows = handed + CountRows(page);
    rows_counted_ += static_cast<std::int64_t>(rows);
    empty_in_a_row_ = rows == 0 ? empty_in_a_row_ + 1 : 0;
    std::string token = page.NextPageToken.value_or(std::string());
    request_.NextPageToken = token.empty() ? std::nullopt : std::optional<std::string>(token);
    if (token.empty() || (options_.Limit > 0 && rows_counted_ >= options_.Limit)) {
      finished_ = true;
    } else if (!tokens_seen_.insert(token).second) {
      finished_ = true;
      return Fail("the service returned the page token " + Quote(token) + " a second time; stopped after " +
                  std::to_string(pages_) + " pages to avoid an endless loop");
    } else if (empty_in_a_row_ >= kMaxEmptyPagesInARow) {
      finished_ = true;
      return Fail("the service returned " + std::to_string(empty_in_a_row_) +
                  " empty pages in a row, each with a new page token; stopped after " + std::to_string(pages_) +
                  " pages to avoid an endless loop");
    }
    return page;
  }

  // The row after the last one handed out into `row`, fetching pages as
  // needed; nothing once the rows or the limit are reached.
  void NextRow(std::optional<Result<Row>>& row) {
    if (options_.Limit > 0 && rows_yielded_ >= options_.Limit) return;
    while (next_row_ == rows_.size()) {
      if (!HasNextPage()) return;
      auto page = NextPage();
      if (!page) {
        row.emplace(Fail(page.error()));
        return;
      }
      rows_ = TakeRows(*std::move(page));
      next_row_ = 0;
    }
    ++rows_yielded_;
    row.emplace(std::move(rows_[next_row_++]));
  }

  template <class Rows>
  static const auto& DataOf(const Rows& data) {
    if constexpr (requires { data.has_value(); }) {
      static const internal::PageData<Response> none;
      return data ? *data : none;
    } else {
      return data;
    }
  }

  static std::size_t CountRows(const Response& page) {
    std::size_t count = 0;
    for (const auto& row : DataOf(page.Data)) {
      if constexpr (requires { row.has_value(); }) {
        count += row.has_value() ? 1 : 0;
      } else {
        ++count;
      }
    }
    return count;
  }

  static std::vector<Row> TakeRows(Response page) {
    std::vector<Row> rows;
    auto take = [&rows](auto& data) {
      rows.reserve(data.size());
      for (auto& row : data) {
        if constexpr (requires { row.has_value(); }) {
          if (row) rows.push_back(*std::move(row));
        } else {
          rows.push_back(std::move(row));
        }
      }
    };
    if constexpr (requires { page.Data.has_value(); }) {
      if (page.Data) take(*page.Data);
    } else {
      take(page.Data);
    }
    return rows;
  }

  Context context_;
  ListFunction list_;
  // The request of the next page.
  Request request_;
  PageOptions options_;
  // The request's own page size.
  std::optional<std::int64_t> page_size_;
  bool finished_ = false;
  std::size_t pages_ = 0;
  // Rows of the pages fetched, and rows handed out by the iterator.
  std::int64_t rows_counted_ = 0;
  std::int64_t rows_yielded_ = 0;
  // The rows of the page the iterator is in, and the next of them to hand out.
  std::vector<Row> rows_;
  std::size_t next_row_ = 0;
  std::set<std::string> tokens_seen_;
  std::size_t empty_in_a_row_ = 0;
};

// The rows of client.List(context, request), for the list operations
// without path parameters (api.Files, api.ExtractRuns, api.Workflows, ...).
// The pager holds a copy of the endpoint client, which holds only the shared
// options, so a temporary client serves as well as a kept one.
template <std::copy_constructible Client, PageRequest Request>
  requires requires(const Client& client, const Context& context, const Request& request) {
    { client.List(context, request).value() } -> ListPage;
  }
auto Paginate(const Context& context, const Client& client, Request request, PageOptions options = {}) {
  using Response = std::remove_cvref_t<decltype(client.List(context, request).value())>;
  return Pager<Request, Response>(
      context,
      [client](const Context& call, const Request& page, const CallOptions& call_options) {
        return client.List(call, page, call_options);
      },
      std::move(request), options);
}

// The rows of client.List(context, parent_id, request), for the lists under
// one resource (api.ExtractorVersions of an extractor, api.EvaluationSetItems
// of a set, ...). The pager holds copies of the client and the ID.
template <std::copy_constructible Client, PageRequest Request>
  requires requires(const Client& client, const Context& context, std::string_view id, const Request& request) {
    { client.List(context, id, request).value() } -> ListPage;
  }
auto Paginate(const Context& context, const Client& client, std::string_view parent_id, Request request,
              PageOptions options = {}) {
  using Response = std::remove_cvref_t<decltype(client.List(context, parent_id, request).value())>;
  return Pager<Request, Response>(
      context,
      [client, id = std::string(parent_id)](const Context& call, const Request& page, const CallOptions& call_options) {
        return client.List(call, id, page, call_options);
      },
      std::move(request), options);
}

// The rows of any list call: `list(context, request, call_options)` or
// `list(context, request)` returns a Result of a list response (a call with
// options of its own, a RawClient's body).
template <class List, PageRequest Request>
  requires(std::invocable<const List&, const Context&, const Request&, const CallOptions&> ||
           std::invocable<const List&, const Context&, const Request&>)
auto Paginate(const Context& context, List list, Request request, PageOptions options = {}) {
  if constexpr (std::invocable<const List&, const Context&, const Request&, const CallOptions&>) {
    using Response =
        typename std::invoke_result_t<const List&, const Context&, const Request&, const CallOptions&>::value_type;
    return Pager<Request, Response>(context, std::move(list), std::move(request), options);
  } else {
    using Response = typename std::invoke_result_t<const List&, const Context&, const Request&>::value_type;
    return Pager<Request, Response>(
        context,
        [list = std::move(list)](const Context& call, const Request& page, const CallOptions&) {
          return list(call, page);
        },
        std::move(request), options);
  }
}

}  // namespace korvel
