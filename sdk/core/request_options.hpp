#pragma once
// The options of the API client library: one record for the whole client and
// one per call, filled from option values applied in order.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "sdk/core/header.hpp"
#include "sdk/core/http.hpp"

namespace korvel::internal {
class Reader;
}  // namespace korvel::internal

namespace korvel::core {

// Query parameters: names in ascending byte order, each with its values in the order added.
using QueryMap = std::map<std::string, std::vector<std::string>>;

// The library's own identity, sent on every request.
inline constexpr std::string_view SDKLanguage = "C++";
inline constexpr std::string_view SDKName = "korvel-cpp";
inline constexpr std::string_view SDKVersion = "v0.1.0";
inline constexpr std::string_view SDKUserAgent = "korvel-cpp/0.1.0";
inline constexpr std::string_view APIVersion = "2026-02-09";

struct RequestOptions;

struct BaseURLOption {
  std::string BaseURL;
  void applyRequestOptions(RequestOptions& options) const;
};
struct HTTPClientOption {
  std::shared_ptr<core::HTTPClient> HTTPClient;
  void applyRequestOptions(RequestOptions& options) const;
};
struct HTTPHeaderOption {
  HeaderMap HTTPHeader;
  void applyRequestOptions(RequestOptions& options) const;
};
struct TokenOption {
  std::string Token;
  void applyRequestOptions(RequestOptions& options) const;
};

// How a list call reads the rows of its page, the elements of the response's
// "data": option::WithRows (sdk/option/page_rows.hpp) makes one for a row type.
class PageRowReader {
 public:
  virtual ~PageRowReader() = default;
  // At most this many rows that are not null are read; the rows after them
  // are passed over unread. Unset: every row.
  virtual std::optional<std::size_t> Limit() const = 0;
  // Whether the rows go to Take instead of into the page's data.
  virtual bool TakesRows() const = 0;
  // A "data" array begins in a body of `body_bytes` bytes: a body that
  // repeats the member is read by its last one.
  virtual void Begin(std::size_t body_bytes) = 0;
  // Reads one row, held in the page as the C++ type that `element_type` tags
  // (internal::kTypeTag), and hands it on; `more` turns false once no further
  // row is wanted. False when the reading failed (the reader holds why).
  virtual bool Take(internal::Reader& element, const void* element_type, bool& more) = 0;
};
// Per call only: a client-level record's reader is not used.
struct PageRowsOption {
  std::shared_ptr<PageRowReader> Rows;
  void applyRequestOptions(RequestOptions& options) const;
};

// One option; the constructors are in sdk/option.
using RequestOption = std::variant<BaseURLOption, HTTPClientOption, HTTPHeaderOption, TokenOption, PageRowsOption>;

struct RequestOptions {
  std::string BaseURL;
  std::shared_ptr<core::HTTPClient> HTTPClient;
  HeaderMap HTTPHeader;
  QueryMap QueryParameters;
  unsigned MaxAttempts = 0;
  std::int64_t MaxBufSize = 0;
  std::string Token;
  std::shared_ptr<PageRowReader> PageRows;

  // The headers of a request made with this record alone: the library's
  // identity and API version, then the caller's HTTPHeader over them (a list of
  // several values, or one non-empty value, replaces the library's), then
  // Authorization from Token when it is set.
  HeaderMap ToHeader() const;

 private:
  HeaderMap cloneHeader() const;
};

}  // namespace korvel::core

namespace korvel {
// The per-call options of an operation; later options win.
using CallOptions = std::vector<core::RequestOption>;
}  // namespace korvel

namespace korvel::core {

// A new record with the options applied in order; a later option of a kind wins.
RequestOptions NewRequestOptions(std::span<const RequestOption> options);
RequestOptions NewRequestOptions(std::initializer_list<RequestOption> options);

// The result of a raw endpoint operation.
template <class T>
struct Response {
  int StatusCode = 0;
  core::HeaderMap Header;
  T Body;
};

}  // namespace korvel::core
