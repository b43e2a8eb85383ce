#include "sdk/status_errors.hpp"

namespace korvel {
namespace {

template <class E>
std::pair<const int, internal::ErrorCodes::mapped_type> Entry() {
  return {E::kStatus, [](std::shared_ptr<const core::APIError> api_error) -> std::shared_ptr<internal::TypedAPIError> {
            return std::make_shared<E>(std::move(api_error));
          }};
}

}  // namespace

const internal::ErrorCodes& ErrorCodes() {
  static const internal::ErrorCodes table = {
      Entry<BadRequestError>(),      Entry<UnauthorizedError>(),   Entry<PaymentRequiredError>(),
      Entry<ForbiddenError>(),       Entry<NotFoundError>(),       Entry<UnprocessableEntityError>(),
      Entry<TooManyRequestsError>(), Entry<InternalServerError>(),
  };
  return table;
}

}  // namespace korvel
