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
// The request's own MaxPageSize is the page size and its NextPageToken the
// page to start from. Null rows (a list may hold them) are skipped and not
// counted. A Pager reads its pages on the calling thread; it is not to be
// shared between threads.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "sdk/context.hpp"
#include "sdk/error.hpp"
#include "sdk/text.hpp"

namespace korvel {

// Empty pages in a row, each with a new token, after which paging stops with
// an error: a service that keeps answering so would never let it end, and no
// token repeats for the check of seen tokens to notice.
inline constexpr std::size_t kMaxEmptyPagesInARow = 16;

struct PageOptions {
  // The rows to stop after, over all pages; 0 means every row. Under a limit
  // no request asks for more rows than are still wanted, so the
  // NextPageToken left after the last page continues right after the last
  // row.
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
  // One page: the list operation with its context and request.
  using ListFunction = std::function<Result<Response>(const Context&, const Request&)>;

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
  Result<Response> NextPage() {
    if (finished_) return Fail("no further page to fetch");
    if (auto ended = context_.Err()) return Fail(*ended);
    Request request = request_;
    if (options_.Limit > 0) {
      const std::int64_t left = options_.Limit - rows_counted_;
      request.MaxPageSize = std::min(page_size_.value_or(left), left);
    }
    KORVEL_TRY(Response page, list_(context_, request));
    ++pages_;
    const std::size_t rows = CountRows(page);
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

  // The cursor of the page after the last one fetched (the request's
  // starting token before the first); empty when the pages ran out.
  std::string NextPageToken() const { return request_.NextPageToken.value_or(std::string()); }
  // The pages fetched so far.
  std::size_t Pages() const { return pages_; }

  // The rows, page after page, each a Result<Row>: a failed page is the last
  // element, holding its error. One pass: a second begin() goes on from where
  // the first stopped.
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
      current_.reset();
      if (pager_ == nullptr || failed_ || pager_->LimitReached()) return;
      while (next_ == rows_.size()) {
        if (!pager_->HasNextPage()) return;
        auto page = pager_->NextPage();
        if (!page) {
          failed_ = true;
          current_.emplace(std::unexpected(page.error()));
          return;
        }
        rows_ = TakeRows(*std::move(page));
        next_ = 0;
      }
      ++pager_->rows_yielded_;
      current_.emplace(std::move(rows_[next_++]));
    }

    Pager* pager_ = nullptr;
    std::vector<Row> rows_;
    std::size_t next_ = 0;
    bool failed_ = false;
    mutable std::optional<Result<Row>> current_;
  };

  Iterator begin() { return Iterator(this); }
  std::default_sentinel_t end() const { return {}; }

  // Every row in one vector (at most Limit), or the error of the first page that failed.
  Result<std::vector<Row>> Collect() {
    std::vector<Row> rows;
    for (Result<Row>& row : *this) {
      if (!row) return Fail(row.error());
      rows.push_back(*std::move(row));
    }
    return rows;
  }

 private:
  bool LimitReached() const { return options_.Limit > 0 && rows_yielded_ >= options_.Limit; }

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
  std::set<std::string> tokens_seen_;
  std::size_t empty_in_a_row_ = 0;
};

// The rows of client.List(context, request), for the list operations
// without path parameters (api.Files, api.ExtractRuns, api.Workflows, ...).
// The client must outlive the Pager.
template <class Client, PageRequest Request>
  requires requires(const Client& client, const Context& context, const Request& request) {
    { client.List(context, request).value() } -> ListPage;
  }
auto Paginate(const Context& context, const Client& client, Request request, PageOptions options = {}) {
  using Response = std::remove_cvref_t<decltype(client.List(context, request).value())>;
  return Pager<Request, Response>(
      context, [&client](const Context& call, const Request& page) { return client.List(call, page); },
      std::move(request), options);
}

// The rows of client.List(context, parent_id, request), for the lists under
// one resource (api.ExtractorVersions of an extractor, api.EvaluationSetItems
// of a set, ...).
template <class Client, PageRequest Request>
  requires requires(const Client& client, const Context& context, std::string_view id, const Request& request) {
    { client.List(context, id, request).value() } -> ListPage;
  }
auto Paginate(const Context& context, const Client& client, std::string_view parent_id, Request request,
              PageOptions options = {}) {
  using Response = std::remove_cvref_t<decltype(client.List(context, parent_id, request).value())>;
  return Pager<Request, Response>(
      context,
      [&client, id = std::string(parent_id)](const Context& call, const Request& page) {
        return client.List(call, id, page);
      },
      std::move(request), options);
}

// The rows of any list call: `list(context, request)` returns a Result of a
// list response (a call with per-call options, a RawClient's body).
template <class List, PageRequest Request>
  requires std::invocable<const List&, const Context&, const Request&> &&
      ListPage<typename std::invoke_result_t<const List&, const Context&, const Request&>::value_type>
auto Paginate(const Context& context, List list, Request request, PageOptions options = {}) {
  using Response = typename std::invoke_result_t<const List&, const Context&, const Request&>::value_type;
  return Pager<Request, Response>(context, std::move(list), std::move(request), options);
}

}  // namespace korvel
