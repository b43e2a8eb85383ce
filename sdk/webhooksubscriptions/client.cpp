/*
 * Carries the list, create, retrieve, update and delete calls on webhook subscriptions to the
 * service. RawClient does the sending: it pairs a method-and-path constant with the request record
 * and gives both to internal::Send, whose template argument names the record expected back. Client
 * holds a RawClient and calls the method of the same name on it, then takes the record out of the
 * response with internal::Body. Both return a Result, so a caller has to check it before using the
 * record.
 */
#include "sdk/webhooksubscriptions/client.hpp"

#include "sdk/internal/endpoint.hpp"
#include "sdk/webhook_subscriptions.hpp"

namespace korvel::webhooksubscriptions {
namespace {

// The collection path serves both listing, as GET, and creation, as POST.
constexpr internal::Endpoint kList{"GET", "/webhook_subscriptions"};
constexpr internal::Endpoint kCreate{"POST", "/webhook_subscriptions"};
// One placeholder, filled by the subscription_id that Retrieve, Update and Delete pass last: sub_1
// gives /webhook_subscriptions/sub_1. A path with a second %v would need a second argument in the
// matching Send call.
constexpr internal::Endpoint kRetrieve{"GET", "/webhook_subscriptions/%v"};
constexpr internal::Endpoint kUpdate{"POST", "/webhook_subscriptions/%v"};
constexpr internal::Endpoint kDelete{"DELETE", "/webhook_subscriptions/%v"};

}  // namespace

// Moving hands the caller's share of the options on to base_ without another reference count
// change; the parameter is empty afterwards.
RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

// WithRawResponse is the sole user of the options, so they can be moved into it.
Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

// Sends a single request and returns a single page. If the answer holds the NextPageToken t2, the
// following page takes a request with NextPageToken set to t2 and the same filters. Data and its
// entries are optionals, so test them before use.
Result<core::Response<WebhookSubscriptionsListResponse>> RawClient::List(const Context& context,
                                                                         const WebhookSubscriptionsListRequest& request,
                                                                         const CallOptions& options) const {
  return internal::Send<WebhookSubscriptionsListResponse>(base_, context, kList, request, options);
}

// Unlike the creation of a webhook endpoint, this answers with the same record as Retrieve and
// Update, as a subscription has no secret of its own to hand out.
Result<core::Response<WebhookSubscription>> RawClient::Create(const Context& context,
                                                              const WebhookSubscriptionsCreateRequest& request,
                                                              const CallOptions& options) const {
  return internal::Send<WebhookSubscription>(base_, context, kCreate, request, options);
}

Result<core::Response<WebhookSubscription>> RawClient::Retrieve(const Context& context,
                                                                std::string_view subscription_id,
                                                                const WebhookSubscriptionsRetrieveRequest& request,
                                                                const CallOptions& options) const {
  return internal::Send<WebhookSubscription>(base_, context, kRetrieve, request, options, subscription_id);
}

// The event list in the request takes the place of the old one. To add C to a subscription with A
// and B, send A, B and C; sending C alone drops the other two. The endpoint and resource are not
// in the request, so moving a subscription means creating a new one.
Result<core::Response<WebhookSubscription>> RawClient::Update(const Context& context, std::string_view subscription_id,
                                                              const WebhookSubscriptionsUpdateRequest& request,
                                                              const CallOptions& options) const {
  return internal::Send<WebhookSubscription>(base_, context, kUpdate, request, options, subscription_id);
}

// The answer record declares just the ID, so read the subscription before deleting it if its other
// members are still needed.
Result<core::Response<WebhookSubscriptionsDeleteResponse>> RawClient::Delete(
    const Context& context, std::string_view subscription_id, const WebhookSubscriptionsDeleteRequest& request,
    const CallOptions& options) const {
  return internal::Send<WebhookSubscriptionsDeleteResponse>(base_, context, kDelete, request, options, subscription_id);
}

Result<WebhookSubscriptionsListResponse> Client::List(const Context& context,
                                                      const WebhookSubscriptionsListRequest& request,
                                                      const CallOptions& options) const {
  // The response is a temporary handed straight to Body, so its status and headers are gone when
  // this returns.
  return internal::Body(WithRawResponse.List(context, request, options));
}

Result<WebhookSubscription> Client::Create(const Context& context, const WebhookSubscriptionsCreateRequest& request,
                                           const CallOptions& options) const {
  return internal::Body(WithRawResponse.Create(context, request, options));
}

Result<WebhookSubscription> Client::Retrieve(const Context& context, std::string_view subscription_id,
                                             const WebhookSubscriptionsRetrieveRequest& request,
                                             const CallOptions& options) const {
  return internal::Body(WithRawResponse.Retrieve(context, subscription_id, request, options));
}

// Leaving EnabledEvents unset does not mean no change: it is a required member and travels as
// null.
Result<WebhookSubscription> Client::Update(const Context& context, std::string_view subscription_id,
                                           const WebhookSubscriptionsUpdateRequest& request,
                                           const CallOptions& options) const {
  return internal::Body(WithRawResponse.Update(context, subscription_id, request, options));
}

Result<WebhookSubscriptionsDeleteResponse> Client::Delete(const Context& context, std::string_view subscription_id,
                                                          const WebhookSubscriptionsDeleteRequest& request,
                                                          const CallOptions& options) const {
  return internal::Body(WithRawResponse.Delete(context, subscription_id, request, options));
}

}  // namespace korvel::webhooksubscriptions
