/*
 * Folds a list of option values into one RequestOptions record and turns that record into request
 * headers. Each option overwrites one field of a record that starts out default, and ToHeader
 * layers the fixed library headers, HTTPHeader and Token, in that order.
 */
#include "sdk/core/request_options.hpp"

#include "sdk/internal/request.hpp"

namespace korvel::core {

void BaseURLOption::applyRequestOptions(RequestOptions& options) const { options.BaseURL = BaseURL; }
void HTTPClientOption::applyRequestOptions(RequestOptions& options) const { options.HTTPClient = HTTPClient; }
// Replaces the whole map: of two header options in one list, only the second one's headers remain.
void HTTPHeaderOption::applyRequestOptions(RequestOptions& options) const { options.HTTPHeader = HTTPHeader; }
void TokenOption::applyRequestOptions(RequestOptions& options) const { options.Token = Token; }
void PageRowsOption::applyRequestOptions(RequestOptions& options) const { options.PageRows = Rows; }

RequestOptions NewRequestOptions(std::span<const RequestOption> options) {
  RequestOptions result;
  for (const auto& option : options) {
    std::visit([&](const auto& o) { o.applyRequestOptions(result); }, option);
  }
  return result;
}

RequestOptions NewRequestOptions(std::initializer_list<RequestOption> options) {
  return NewRequestOptions(std::span<const RequestOption>(options.begin(), options.size()));
}

HeaderMap RequestOptions::cloneHeader() const {
  HeaderMap header;
  header.Set("X-Korvel-SDK-Language", std::string(SDKLanguage));
  header.Set("X-Korvel-SDK-Name", std::string(SDKName));
  header.Set("X-Korvel-SDK-Version", std::string(SDKVersion));
  header.Set("User-Agent", std::string(SDKUserAgent));
  header.Set("x-korvel-api-version", std::string(APIVersion));
  return header;
}

HeaderMap RequestOptions::ToHeader() const {
  // A caller's User-Agent or API version wins over the library's defaults, so
  // that the command line's own values reach the service.
  HeaderMap header = cloneHeader();
  internal::MergeHeaders(header, HTTPHeader);
  // Comes after the merge, so that a set Token has the last word over an Authorization in
  // HTTPHeader; with an empty Token the caller's own stays. A Token of "abc" gives "Bearer abc".
  if (!Token.empty()) header.Set("Authorization", "Bearer " + Token);
  return header;
}

}  // namespace korvel::core
