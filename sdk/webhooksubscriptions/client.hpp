#pragma once
// The webhook-subscription endpoint client. The library follows no pages.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint.hpp"
#include "sdk/webhook_subscriptions.hpp"

namespace korvel::webhooksubscriptions {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  Result<core::Response<WebhookSubscriptionsListResponse>> List(const Context& context,
                                                                const WebhookSubscriptionsListRequest& request = {},
                                                                const CallOptions& options = {}) const;
  Result<core::Response<WebhookSubscription>> Create(const Context& context,
                                                     const WebhookSubscriptionsCreateRequest& request,
                                                     const CallOptions& options = {}) const;
  Result<core::Response<WebhookSubscription>> Retrieve(const Context& context, std::string_view subscription_id,
                                                       const WebhookSubscriptionsRetrieveRequest& request = {},
                                                       const CallOptions& options = {}) const;
  Result<core::Response<WebhookSubscription>> Update(const Context& context, std::string_view subscription_id,
                                                     const WebhookSubscriptionsUpdateRequest& request,
                                                     const CallOptions& options = {}) const;
  Result<core::Response<WebhookSubscriptionsDeleteResponse>> Delete(
      const Context& context, std::string_view subscription_id, const WebhookSubscriptionsDeleteRequest& request = {},
      const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  Result<WebhookSubscriptionsListResponse> List(const Context& context,
                                                const WebhookSubscriptionsListRequest& request = {},
                                                const CallOptions& options = {}) const;
  Result<WebhookSubscription> Create(const Context& context, const WebhookSubscriptionsCreateRequest& request,
                                     const CallOptions& options = {}) const;
  Result<WebhookSubscription> Retrieve(const Context& context, std::string_view subscription_id,
                                       const WebhookSubscriptionsRetrieveRequest& request = {},
                                       const CallOptions& options = {}) const;
  // Replaces the whole event list.
  Result<WebhookSubscription> Update(const Context& context, std::string_view subscription_id,
                                     const WebhookSubscriptionsUpdateRequest& request,
                                     const CallOptions& options = {}) const;
  Result<WebhookSubscriptionsDeleteResponse> Delete(const Context& context, std::string_view subscription_id,
                                                    const WebhookSubscriptionsDeleteRequest& request = {},
                                                    const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::webhooksubscriptions
