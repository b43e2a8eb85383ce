#pragma once
// The edit-run endpoint client.

#include <memory>
#include <string_view>

#include "sdk/edit_runs.hpp"
#include "sdk/internal/endpoint.hpp"

namespace korvel::editruns {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  Result<core::Response<EditRun>> Create(const Context& context, const EditRunsCreateRequest& request,
                                         const CallOptions& options = {}) const;
  Result<core::Response<EditRun>> Retrieve(const Context& context, std::string_view id,
                                           const EditRunsRetrieveRequest& request = {},
                                           const CallOptions& options = {}) const;
  Result<core::Response<EditRunsDeleteResponse>> Delete(const Context& context, std::string_view id,
                                                        const EditRunsDeleteRequest& request = {},
                                                        const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  Result<EditRun> Create(const Context& context, const EditRunsCreateRequest& request,
                         const CallOptions& options = {}) const;
  Result<EditRun> Retrieve(const Context& context, std::string_view id, const EditRunsRetrieveRequest& request = {},
                           const CallOptions& options = {}) const;
  Result<EditRunsDeleteResponse> Delete(const Context& context, std::string_view id,
                                        const EditRunsDeleteRequest& request = {},
                                        const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::editruns
