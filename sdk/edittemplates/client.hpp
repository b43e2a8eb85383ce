#pragma once
// The edit-template endpoint client. Its calls take the records of
// sdk/edit_runs.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
struct EditTemplate;
struct EditTemplatesRetrieveRequest;
}  // namespace korvel

namespace korvel::edittemplates {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  template <class Request = EditTemplatesRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view id) const {
    return Retrieve(context, id, Request{});
  }
  Result<core::Response<EditTemplate>> Retrieve(const Context& context, std::string_view id,
                                                const EditTemplatesRetrieveRequest& request,
                                                const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  template <class Request = EditTemplatesRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view id) const {
    return Retrieve(context, id, Request{});
  }
  Result<EditTemplate> Retrieve(const Context& context, std::string_view id,
                                const EditTemplatesRetrieveRequest& request, const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::edittemplates
