#pragma once
// Turning a response outside 200 to 299 into an error: the general APIError of
// core, or the typed error that the status table names for its status.

#include <map>
#include <memory>
#include <string_view>

#include "sdk/core/api_error.hpp"
#include "sdk/core/header.hpp"
#include "sdk/error.hpp"
#include "sdk/internal/std_function.hpp"

namespace korvel::internal {

using ErrorDecoder = std::function<Error(int status, const core::HeaderMap& header, std::string_view body)>;

// A typed error of one status; it holds the general error and decodes the body.
class TypedAPIError : public ErrorDetail {
 public:
  virtual Result<void> UnmarshalJSON(std::string_view json) = 0;
};

using ErrorCodes = std::map<int, std::function<std::shared_ptr<TypedAPIError>(std::shared_ptr<const core::APIError>)>>;

// A decoder over its own copy of the table. A status in the table whose body
// decodes gives the typed error (wrapping the APIError of core); any other
// response gives the APIError of core with the raw body.
ErrorDecoder NewErrorDecoder(ErrorCodes codes);

// The first JSON value of a text, without looking at what follows it; empty
// when the text holds only white space.
std::string_view FirstJSONValue(std::string_view text);

}  // namespace korvel::internal
