/*
 * Reads and writes the two kinds of error body, and maps each documented status to a function that
 * wraps a core::APIError in its typed error.
 */
#include "sdk/status_errors.hpp"

#include "sdk/internal/codec.hpp"

namespace korvel {

namespace internal {
Result<void> UnmarshalErrorBody(std::string_view json, Value& body) { return UnmarshalJSON(json, body); }
Result<void> UnmarshalErrorBody(std::string_view json, APIError& body) { return UnmarshalJSON(json, body); }
Result<std::string> MarshalErrorBody(const Value& body) { return MarshalJSON(body); }
Result<std::string> MarshalErrorBody(const APIError& body) { return MarshalJSON(body); }
}  // namespace internal

namespace {

// The key is the class's own kStatus, so Entry<NotFoundError>() gives 404 and a maker of
// NotFoundError. The maker leaves Body at its default; UnmarshalJSON fills it.
template <class E>
std::pair<const int, internal::ErrorCodes::mapped_type> Entry() {
  return {E::kStatus, [](std::shared_ptr<const core::APIError> api_error) -> std::shared_ptr<internal::TypedAPIError> {
            return std::make_shared<E>(std::move(api_error));
          }};
}

}  // namespace

const internal::ErrorCodes& ErrorCodes() {
  // Built on the first call; C++ makes concurrent first calls wait until it is complete.
  static const internal::ErrorCodes table = {
      Entry<BadRequestError>(),      Entry<UnauthorizedError>(),   Entry<PaymentRequiredError>(),
      Entry<ForbiddenError>(),       Entry<NotFoundError>(),       Entry<UnprocessableEntityError>(),
      Entry<TooManyRequestsError>(), Entry<InternalServerError>(),
  };
  return table;
}

}  // namespace korvel
