#include "sdk/core/api_error.hpp"

#include <fmt/format.h>

namespace korvel::core {

Error NewAPIError(int status, HeaderMap header, std::optional<Error> cause) {
  auto detail = std::make_shared<APIError>();
  detail->StatusCode = status;
  detail->Header = std::move(header);
  if (cause) detail->body = cause->Message();
  if (!cause) return Error::WithDetail(status == 0 ? std::string() : std::to_string(status), std::move(detail));
  auto text = status == 0 ? cause->Message() : fmt::format("{}: {}", status, cause->Message());
  return Error::WithDetail(std::move(text), std::move(detail), std::move(*cause));
}

}  // namespace korvel::core
