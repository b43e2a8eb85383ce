#pragma once
// The extract-run endpoint client.

#include <memory>
#include <string_view>

#include "sdk/extract_runs.hpp"
#include "sdk/internal/endpoint.hpp"

namespace korvel::extractruns {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  Result<core::Response<ExtractRunsListResponse>> List(const Context& context,
                                                       const ExtractRunsListRequest& request = {},
                                                       const CallOptions& options = {}) const;
  Result<core::Response<ExtractRun>> Create(const Context& context, const ExtractRunsCreateRequest& request,
                                            const CallOptions& options = {}) const;
  Result<core::Response<ExtractRun>> Retrieve(const Context& context, std::string_view id,
                                              const ExtractRunsRetrieveRequest& request = {},
                                              const CallOptions& options = {}) const;
  Result<core::Response<ExtractRunsDeleteResponse>> Delete(const Context& context, std::string_view id,
                                                           const ExtractRunsDeleteRequest& request = {},
                                                           const CallOptions& options = {}) const;
  Result<core::Response<ExtractRun>> Cancel(const Context& context, std::string_view id,
                                            const ExtractRunsCancelRequest& request = {},
                                            const CallOptions& options = {}) const;
  Result<core::Response<BatchRun>> CreateBatch(const Context& context, const ExtractRunsCreateBatchRequest& request,
                                               const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  Result<ExtractRunsListResponse> List(const Context& context, const ExtractRunsListRequest& request = {},
                                       const CallOptions& options = {}) const;
  Result<ExtractRun> Create(const Context& context, const ExtractRunsCreateRequest& request,
                            const CallOptions& options = {}) const;
  Result<ExtractRun> Retrieve(const Context& context, std::string_view id,
                              const ExtractRunsRetrieveRequest& request = {}, const CallOptions& options = {}) const;
  Result<ExtractRunsDeleteResponse> Delete(const Context& context, std::string_view id,
                                           const ExtractRunsDeleteRequest& request = {},
                                           const CallOptions& options = {}) const;
  Result<ExtractRun> Cancel(const Context& context, std::string_view id, const ExtractRunsCancelRequest& request = {},
                            const CallOptions& options = {}) const;
  Result<BatchRun> CreateBatch(const Context& context, const ExtractRunsCreateBatchRequest& request,
                               const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::extractruns
