/*
 * Declares two views of the same webhook endpoint calls: RawClient sends them and returns whole
 * responses, while Client owns a RawClient and returns only the records. A caller gets a Client
 * from NewClient with shared, read-only options and either calls it directly or goes through its
 * WithRawResponse member. Calls whose request can be left out have a short template form that
 * fills in a default request and then calls the full form.
 */
#pragma once
// The webhook-endpoint endpoint client. The library follows no pages. Its calls
// take the records of sdk/webhook_endpoints.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
// Declarations are enough here because the records appear only in return types, references and
// template defaults. Code that makes a call needs the full types and so includes
// sdk/webhook_endpoints.hpp itself.
struct WebhookEndpoint;
struct WebhookEndpointCreate;
struct WebhookEndpointsCreateRequest;
struct WebhookEndpointsDeleteRequest;
struct WebhookEndpointsDeleteResponse;
struct WebhookEndpointsListRequest;
struct WebhookEndpointsListResponse;
struct WebhookEndpointsRetrieveRequest;
struct WebhookEndpointsUpdateRequest;
}  // namespace korvel

namespace korvel::webhookendpoints {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  // A template so that Request{} is compiled only when a caller uses this form; in a plain member
  // function it would need the complete record in this header. The two-argument call inside picks
  // the full overload, since this form takes only a context, and so it does not call itself.
  template <class Request = WebhookEndpointsListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<core::Response<WebhookEndpointsListResponse>> List(const Context& context,
                                                            const WebhookEndpointsListRequest& request,
                                                            const CallOptions& options = {}) const;
  // There is no short form, because a creation has required members such as URL, Name and
  // APIVersion that a default request would leave empty.
  Result<core::Response<WebhookEndpointCreate>> Create(const Context& context,
                                                       const WebhookEndpointsCreateRequest& request,
                                                       const CallOptions& options = {}) const;
  // The ID is a view, not a copy, so the text behind it must stay alive until the call returns.
  template <class Request = WebhookEndpointsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view endpoint_id) const {
    return Retrieve(context, endpoint_id, Request{});
  }
  Result<core::Response<WebhookEndpoint>> Retrieve(const Context& context, std::string_view endpoint_id,
                                                   const WebhookEndpointsRetrieveRequest& request,
                                                   const CallOptions& options = {}) const;
  // Without a request this sends an update in which no member is set. To change something, pass a
  // request to the overload below.
  template <class Request = WebhookEndpointsUpdateRequest>
  auto Update(const Context& context, std::string_view endpoint_id) const {
    return Update(context, endpoint_id, Request{});
  }
  Result<core::Response<WebhookEndpoint>> Update(const Context& context, std::string_view endpoint_id,
                                                 const WebhookEndpointsUpdateRequest& request,
                                                 const CallOptions& options = {}) const;
  template <class Request = WebhookEndpointsDeleteRequest>
  auto Delete(const Context& context, std::string_view endpoint_id) const {
    return Delete(context, endpoint_id, Request{});
  }
  Result<core::Response<WebhookEndpointsDeleteResponse>> Delete(const Context& context, std::string_view endpoint_id,
                                                                const WebhookEndpointsDeleteRequest& request,
                                                                const CallOptions& options = {}) const;

 private:
  // The one data member; the calls are const and all send through it.
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  // Public so that callers can reach the status and headers. It lives inside the Client, so a
  // reference to it must not outlive that Client. The methods below go through it as well, so both
  // views use the same options.
  RawClient WithRawResponse;

  // Same deferral as in RawClient: the record must be complete where this is called. One call
  // returns one page; for the next, copy NextPageToken from the answer into a new request, which
  // means using the overload below.
  template <class Request = WebhookEndpointsListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<WebhookEndpointsListResponse> List(const Context& context, const WebhookEndpointsListRequest& request,
                                            const CallOptions& options = {}) const;
  // The answer carries the signing secret, which no other answer does.
  Result<WebhookEndpointCreate> Create(const Context& context, const WebhookEndpointsCreateRequest& request,
                                       const CallOptions& options = {}) const;
  template <class Request = WebhookEndpointsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view endpoint_id) const {
    return Retrieve(context, endpoint_id, Request{});
  }
  Result<WebhookEndpoint> Retrieve(const Context& context, std::string_view endpoint_id,
                                   const WebhookEndpointsRetrieveRequest& request,
                                   const CallOptions& options = {}) const;
  // Request{} has nothing set here too, so this form carries no change of its own.
  template <class Request = WebhookEndpointsUpdateRequest>
  auto Update(const Context& context, std::string_view endpoint_id) const {
    return Update(context, endpoint_id, Request{});
  }
  Result<WebhookEndpoint> Update(const Context& context, std::string_view endpoint_id,
                                 const WebhookEndpointsUpdateRequest& request, const CallOptions& options = {}) const;
  template <class Request = WebhookEndpointsDeleteRequest>
  auto Delete(const Context& context, std::string_view endpoint_id) const {
    return Delete(context, endpoint_id, Request{});
  }
  Result<WebhookEndpointsDeleteResponse> Delete(const Context& context, std::string_view endpoint_id,
                                                const WebhookEndpointsDeleteRequest& request,
                                                const CallOptions& options = {}) const;
};

// Does the same as the explicit constructor; the options pointer is shared, not copied in depth.
Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::webhookendpoints
