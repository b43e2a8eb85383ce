#pragma once
// The webhook-endpoint endpoint client. The library follows no pages.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint.hpp"
#include "sdk/webhook_endpoints.hpp"

namespace korvel::webhookendpoints {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  Result<core::Response<WebhookEndpointsListResponse>> List(const Context& context,
                                                            const WebhookEndpointsListRequest& request = {},
                                                            const CallOptions& options = {}) const;
  Result<core::Response<WebhookEndpointCreate>> Create(const Context& context,
                                                       const WebhookEndpointsCreateRequest& request,
                                                       const CallOptions& options = {}) const;
  Result<core::Response<WebhookEndpoint>> Retrieve(const Context& context, std::string_view endpoint_id,
                                                   const WebhookEndpointsRetrieveRequest& request = {},
                                                   const CallOptions& options = {}) const;
  Result<core::Response<WebhookEndpoint>> Update(const Context& context, std::string_view endpoint_id,
                                                 const WebhookEndpointsUpdateRequest& request = {},
                                                 const CallOptions& options = {}) const;
  Result<core::Response<WebhookEndpointsDeleteResponse>> Delete(const Context& context, std::string_view endpoint_id,
                                                                const WebhookEndpointsDeleteRequest& request = {},
                                                                const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  Result<WebhookEndpointsListResponse> List(const Context& context, const WebhookEndpointsListRequest& request = {},
                                            const CallOptions& options = {}) const;
  // The answer carries the signing secret, which no other answer does.
  Result<WebhookEndpointCreate> Create(const Context& context, const WebhookEndpointsCreateRequest& request,
                                       const CallOptions& options = {}) const;
  Result<WebhookEndpoint> Retrieve(const Context& context, std::string_view endpoint_id,
                                   const WebhookEndpointsRetrieveRequest& request = {},
                                   const CallOptions& options = {}) const;
  Result<WebhookEndpoint> Update(const Context& context, std::string_view endpoint_id,
                                 const WebhookEndpointsUpdateRequest& request = {},
                                 const CallOptions& options = {}) const;
  Result<WebhookEndpointsDeleteResponse> Delete(const Context& context, std::string_view endpoint_id,
                                                const WebhookEndpointsDeleteRequest& request = {},
                                                const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::webhookendpoints
