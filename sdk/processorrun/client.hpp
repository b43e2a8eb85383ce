#pragma once
// The processor-run endpoint client of the older processor API. The library
// follows no pages.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint.hpp"
#include "sdk/legacy_runs.hpp"

namespace korvel::processorrun {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  Result<core::Response<ProcessorRunListResponse>> List(const Context& context,
                                                        const ProcessorRunListRequest& request = {},
                                                        const CallOptions& options = {}) const;
  Result<core::Response<ProcessorRunCreateResponse>> Create(const Context& context,
                                                            const ProcessorRunCreateRequest& request,
                                                            const CallOptions& options = {}) const;
  Result<core::Response<ProcessorRunGetResponse>> Get(const Context& context, std::string_view id,
                                                      const ProcessorRunGetRequest& request = {},
                                                      const CallOptions& options = {}) const;
  Result<core::Response<ProcessorRunDeleteResponse>> Delete(const Context& context, std::string_view id,
                                                            const ProcessorRunDeleteRequest& request = {},
                                                            const CallOptions& options = {}) const;
  Result<core::Response<ProcessorRunCancelResponse>> Cancel(const Context& context, std::string_view id,
                                                            const ProcessorRunCancelRequest& request = {},
                                                            const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  Result<ProcessorRunListResponse> List(const Context& context, const ProcessorRunListRequest& request = {},
                                        const CallOptions& options = {}) const;
  Result<ProcessorRunCreateResponse> Create(const Context& context, const ProcessorRunCreateRequest& request,
                                            const CallOptions& options = {}) const;
  Result<ProcessorRunGetResponse> Get(const Context& context, std::string_view id,
                                      const ProcessorRunGetRequest& request = {},
                                      const CallOptions& options = {}) const;
  Result<ProcessorRunDeleteResponse> Delete(const Context& context, std::string_view id,
                                            const ProcessorRunDeleteRequest& request = {},
                                            const CallOptions& options = {}) const;
  Result<ProcessorRunCancelResponse> Cancel(const Context& context, std::string_view id,
                                            const ProcessorRunCancelRequest& request = {},
                                            const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::processorrun
