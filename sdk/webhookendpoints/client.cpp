/*
 * Turns the list, create, retrieve, update and delete calls on webhook endpoints into HTTP
 * requests. A Client method passes its arguments unchanged to the RawClient method of the same
 * name, which hands internal::Send the shared base_, a constant with the HTTP method and path, the
 * request record and, where one endpoint is meant, its ID. The answer comes back as a Result
 * around a core::Response, and Client reduces that with internal::Body to a Result around the
 * record alone.
 */
#include "sdk/webhookendpoints/client.hpp"

#include "sdk/internal/endpoint.hpp"
#include "sdk/webhook_endpoints.hpp"

namespace korvel::webhookendpoints {
namespace {

// Listing and creating share this path, so only the HTTP method tells them apart.
constexpr internal::Endpoint kList{"GET", "/webhook_endpoints"};
constexpr internal::Endpoint kCreate{"POST", "/webhook_endpoints"};
// The %v marks the place of the endpoint ID, so Send needs one trailing argument with this path:
// the ID we_1 gives /webhook_endpoints/we_1. List and Create have no placeholder and pass no such
// argument.
constexpr internal::Endpoint kRetrieve{"GET", "/webhook_endpoints/%v"};
// An update is a POST like a creation; the ID in the path is what makes it an update.
constexpr internal::Endpoint kUpdate{"POST", "/webhook_endpoints/%v"};
constexpr internal::Endpoint kDelete{"DELETE", "/webhook_endpoints/%v"};

}  // namespace

// The pointer is taken by value and moved on, so the parameter is empty once base_ is built; a
// constructor body added here must not read it.
RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<WebhookEndpointsListResponse>> RawClient::List(const Context& context,
                                                                     const WebhookEndpointsListRequest& request,
                                                                     const CallOptions& options) const {
  return internal::Send<WebhookEndpointsListResponse>(base_, context, kList, request, options);
}

// The answer is read as WebhookEndpointCreate, not WebhookEndpoint, because only the former
// declares SigningSecret. With the other type the caller would have no member to take the secret
// from.
Result<core::Response<WebhookEndpointCreate>> RawClient::Create(const Context& context,
                                                                const WebhookEndpointsCreateRequest& request,
                                                                const CallOptions& options) const {
  return internal::Send<WebhookEndpointCreate>(base_, context, kCreate, request, options);
}

Result<core::Response<WebhookEndpoint>> RawClient::Retrieve(const Context& context, std::string_view endpoint_id,
                                                            const WebhookEndpointsRetrieveRequest& request,
                                                            const CallOptions& options) const {
  return internal::Send<WebhookEndpoint>(base_, context, kRetrieve, request, options, endpoint_id);
}

// The request has no member for the API version, so a change of version needs a new endpoint. A
// Headers map in AdvancedOptions must hold the old headers too if they are to stay.
Result<core::Response<WebhookEndpoint>> RawClient::Update(const Context& context, std::string_view endpoint_id,
                                                          const WebhookEndpointsUpdateRequest& request,
                                                          const CallOptions& options) const {
  return internal::Send<WebhookEndpoint>(base_, context, kUpdate, request, options, endpoint_id);
}

Result<core::Response<WebhookEndpointsDeleteResponse>> RawClient::Delete(const Context& context,
                                                                         std::string_view endpoint_id,
                                                                         const WebhookEndpointsDeleteRequest& request,
                                                                         const CallOptions& options) const {
  return internal::Send<WebhookEndpointsDeleteResponse>(base_, context, kDelete, request, options, endpoint_id);
}

Result<WebhookEndpointsListResponse> Client::List(const Context& context, const WebhookEndpointsListRequest& request,
                                                  const CallOptions& options) const {
  // Body keeps only the record, so a caller who needs the status or headers has to call
  // WithRawResponse.List instead.
  return internal::Body(WithRawResponse.List(context, request, options));
}

Result<WebhookEndpointCreate> Client::Create(const Context& context, const WebhookEndpointsCreateRequest& request,
                                             const CallOptions& options) const {
  return internal::Body(WithRawResponse.Create(context, request, options));
}

Result<WebhookEndpoint> Client::Retrieve(const Context& context, std::string_view endpoint_id,
                                         const WebhookEndpointsRetrieveRequest& request,
                                         const CallOptions& options) const {
  return internal::Body(WithRawResponse.Retrieve(context, endpoint_id, request, options));
}

Result<WebhookEndpoint> Client::Update(const Context& context, std::string_view endpoint_id,
                                       const WebhookEndpointsUpdateRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Update(context, endpoint_id, request, options));
}

Result<WebhookEndpointsDeleteResponse> Client::Delete(const Context& context, std::string_view endpoint_id,
                                                      const WebhookEndpointsDeleteRequest& request,
                                                      const CallOptions& options) const {
  return internal::Body(WithRawResponse.Delete(context, endpoint_id, request, options));
}

}  // namespace korvel::webhookendpoints
