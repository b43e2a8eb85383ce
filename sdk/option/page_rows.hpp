#pragma once
// The option that reads the rows of a list call one at a time, or only the
// first few, so that a page of many rows is never held whole.
//
// How a row travels: the call's body is parsed once; the record reader
// (sdk/internal/codec.cpp) meets the page's "data" array and, instead of
// filling the page's Data, hands each element to the call's PageRowReader
// (the RowTaker below), which reads it into a Row on the stack and passes it
// to Each; the caller keeps what it wants of the row before the next one is
// read. Rows past Limit, or after Each returned false, are skipped unread.
//
//   std::size_t shown = 0;
//   korvel::PageRows<korvel::FileSummary> rows;
//   rows.Each = [&](const korvel::FileSummary* file) {
//     if (file != nullptr) show(*file);
//     return ++shown < 100;  // no further row wanted after the hundredth
//   };
//   KORVEL_TRY(auto page, api.Files.List(ctx, request, {korvel::option::WithRows(std::move(rows))}));
//
// The page's other members (its nextPageToken) are read as always.

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include "sdk/core/request_options.hpp"
#include "sdk/internal/codec.hpp"
#include "sdk/internal/std_function.hpp"

namespace korvel {

// How a list call reads the rows of its page, the elements of its "data".
template <class Row>
struct PageRows {
  // Takes each row as it is read (null for a null row) in place of the page's
  // data, which then holds no rows; returns whether it wants further rows.
  // Unset: the rows read are kept in the page's data.
  std::function<bool(const Row*)> Each;
  // The page's rows begin, read from a body of the given size in bytes. A
  // body that repeats its "data" begins again, and only the rows after the
  // last beginning are the page's.
  std::function<void(std::size_t body_bytes)> Begin;
  // At most this many rows that are not null are read; the rows after them
  // are passed over unread. Unset: every row.
  std::optional<std::size_t> Limit;
};

namespace internal {

template <class Row>
class RowTaker final : public core::PageRowReader {
 public:
  explicit RowTaker(PageRows<Row> rows) : rows_(std::move(rows)) {}

  std::optional<std::size_t> Limit() const override { return rows_.Limit; }
  bool TakesRows() const override { return static_cast<bool>(rows_.Each); }
  void Begin(std::size_t body_bytes) override {
    if (rows_.Begin) rows_.Begin(body_bytes);
  }
  bool Take(Reader& element, const void* element_type, bool& more) override {
    if (element_type == &kTypeTag<Row>) {
      Row row{};
      if (!DecodeAny(element, row)) return false;
      more = rows_.Each(&row);
      return true;
    }
    if (element_type == &kTypeTag<std::optional<Row>>) {
      std::optional<Row> row;
      if (!DecodeAny(element, row)) return false;
      more = rows_.Each(row ? &*row : nullptr);
      return true;
    }
    return element.Fail("json: the rows of the page are not of the type that the call's row reader takes");
  }

 private:
  PageRows<Row> rows_;
};

}  // namespace internal

namespace option {

// A list call that reads its rows as `rows` says. Other calls ignore it.
template <class Row>
core::RequestOption WithRows(PageRows<Row> rows) {
  return core::PageRowsOption{std::make_shared<internal::RowTaker<Row>>(std::move(rows))};
}

}  // namespace option

}  // namespace korvel
