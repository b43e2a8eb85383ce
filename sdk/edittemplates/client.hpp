#pragma once
// The edit-template endpoint client.

#include <memory>
#include <string_view>

#include "sdk/edit_runs.hpp"
#include "sdk/internal/endpoint.hpp"

namespace korvel::edittemplates {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  Result<core::Response<EditTemplate>> Retrieve(const Context& context, std::string_view id,
                                                const EditTemplatesRetrieveRequest& request = {},
                                                const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  Result<EditTemplate> Retrieve(const Context& context, std::string_view id,
                                const EditTemplatesRetrieveRequest& request = {},
                                const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::edittemplates
