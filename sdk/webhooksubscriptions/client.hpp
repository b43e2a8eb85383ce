/*
 * Declares list, create, retrieve, update and delete calls for webhook subscriptions in two layers
 * that take the same arguments. RawClient wraps each decoded record in a core::Response, while
 * Client returns the record alone. Client holds a RawClient as a public member, so both forms are
 * reached from one object. List, Retrieve and Delete also have a short form that fills in an empty
 * request and forwards to the full overload.
 */
#pragma once
// The webhook-subscription endpoint client. The library follows no pages. Its
// calls take the records of sdk/webhook_subscriptions.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
// Declarations are enough to name these records in references and return types. A file that calls
// an operation needs the full definitions, so it includes sdk/webhook_subscriptions.hpp itself.
struct WebhookSubscription;
struct WebhookSubscriptionsCreateRequest;
struct WebhookSubscriptionsDeleteRequest;
struct WebhookSubscriptionsDeleteResponse;
struct WebhookSubscriptionsListRequest;
struct WebhookSubscriptionsListResponse;
struct WebhookSubscriptionsRetrieveRequest;
struct WebhookSubscriptionsUpdateRequest;
}  // namespace korvel

namespace korvel::webhooksubscriptions {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  // A template only so that Request{} is compiled at the call, not here, where the record is still
  // incomplete. As a plain member function this body would not compile. List(context) becomes
  // List(context, WebhookSubscriptionsListRequest{}) with default call options; to set options,
  // use the full overload.
  template <class Request = WebhookSubscriptionsListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<core::Response<WebhookSubscriptionsListResponse>> List(const Context& context,
                                                                const WebhookSubscriptionsListRequest& request,
                                                                const CallOptions& options = {}) const;
  Result<core::Response<WebhookSubscription>> Create(const Context& context,
                                                     const WebhookSubscriptionsCreateRequest& request,
                                                     const CallOptions& options = {}) const;
  // Does not call itself: the forwarded call has three arguments and this template accepts two, so
  // the overload below is chosen.
  template <class Request = WebhookSubscriptionsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view subscription_id) const {
    return Retrieve(context, subscription_id, Request{});
  }
  // The string_view owns nothing, so the text behind subscription_id must stay alive until the
  // call returns.
  Result<core::Response<WebhookSubscription>> Retrieve(const Context& context, std::string_view subscription_id,
                                                       const WebhookSubscriptionsRetrieveRequest& request,
                                                       const CallOptions& options = {}) const;
  // Has no short form, as with Create: the caller must supply the request.
  Result<core::Response<WebhookSubscription>> Update(const Context& context, std::string_view subscription_id,
                                                     const WebhookSubscriptionsUpdateRequest& request,
                                                     const CallOptions& options = {}) const;
  template <class Request = WebhookSubscriptionsDeleteRequest>
  auto Delete(const Context& context, std::string_view subscription_id) const {
    return Delete(context, subscription_id, Request{});
  }
  Result<core::Response<WebhookSubscriptionsDeleteResponse>> Delete(const Context& context,
                                                                    std::string_view subscription_id,
                                                                    const WebhookSubscriptionsDeleteRequest& request,
                                                                    const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  // A data member, not a method, despite its name: write client.WithRawResponse.List(context),
  // without parentheses after WithRawResponse.
  RawClient WithRawResponse;

  template <class Request = WebhookSubscriptionsListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<WebhookSubscriptionsListResponse> List(const Context& context, const WebhookSubscriptionsListRequest& request,
                                                const CallOptions& options = {}) const;
  Result<WebhookSubscription> Create(const Context& context, const WebhookSubscriptionsCreateRequest& request,
                                     const CallOptions& options = {}) const;
  template <class Request = WebhookSubscriptionsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view subscription_id) const {
    return Retrieve(context, subscription_id, Request{});
  }
  Result<WebhookSubscription> Retrieve(const Context& context, std::string_view subscription_id,
                                       const WebhookSubscriptionsRetrieveRequest& request,
                                       const CallOptions& options = {}) const;
  // Replaces the whole event list.
  Result<WebhookSubscription> Update(const Context& context, std::string_view subscription_id,
                                     const WebhookSubscriptionsUpdateRequest& request,
                                     const CallOptions& options = {}) const;
  template <class Request = WebhookSubscriptionsDeleteRequest>
  auto Delete(const Context& context, std::string_view subscription_id) const {
    return Delete(context, subscription_id, Request{});
  }
  // The result is a separate delete response, not the WebhookSubscription that Retrieve returns.
  Result<WebhookSubscriptionsDeleteResponse> Delete(const Context& context, std::string_view subscription_id,
                                                    const WebhookSubscriptionsDeleteRequest& request,
                                                    const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::webhooksubscriptions
