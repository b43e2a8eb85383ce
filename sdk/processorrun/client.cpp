/*
 * Implements the processor-run client, from listing and creating runs to fetching, deleting and
 * cancelling one by ID. Each RawClient method picks an endpoint constant, names the response
 * record and passes the request and options through internal::Send. Each Client method calls its
 * raw counterpart and keeps only the body. A change to a path or verb therefore belongs in the
 * constants, and a change to how a call is sent belongs in the raw methods, where both clients
 * pick it up.
 */
#include "sdk/processorrun/client.hpp"

#include "sdk/internal/endpoint.hpp"
#include "sdk/legacy_runs.hpp"

namespace korvel::processorrun {
namespace {

// The unnamed namespace keeps these constants local to this source file, so other client sources
// can reuse names such as kList without a clash.
constexpr internal::Endpoint kList{"GET", "/processor_runs"};
constexpr internal::Endpoint kCreate{"POST", "/processor_runs"};
// Get and Delete address the same path, so the verb alone decides whether a run is read or
// removed.
constexpr internal::Endpoint kGet{"GET", "/processor_runs/%v"};
constexpr internal::Endpoint kDelete{"DELETE", "/processor_runs/%v"};
// Cancelling is a POST to a sub-path of the run, separate from deleting it: id "r1" gives
// /processor_runs/r1/cancel.
constexpr internal::Endpoint kCancel{"POST", "/processor_runs/%v/cancel"};

}  // namespace

// Moving the by-value shared pointer passes on its ownership without another change to the
// reference count.
RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

// The one RawClient built here serves every call of this Client.
Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<ProcessorRunListResponse>> RawClient::List(const Context& context,
                                                                 const ProcessorRunListRequest& request,
                                                                 const CallOptions& options) const {
  // The response record is given explicitly because none of the arguments carries it. No path
  // argument follows the options, as kList has no placeholder.
  return internal::Send<ProcessorRunListResponse>(base_, context, kList, request, options);
}

Result<core::Response<ProcessorRunCreateResponse>> RawClient::Create(const Context& context,
                                                                     const ProcessorRunCreateRequest& request,
                                                                     const CallOptions& options) const {
  return internal::Send<ProcessorRunCreateResponse>(base_, context, kCreate, request, options);
}

Result<core::Response<ProcessorRunGetResponse>> RawClient::Get(const Context& context, std::string_view id,
                                                               const ProcessorRunGetRequest& request,
                                                               const CallOptions& options) const {
  // The id comes after the options because the trailing arguments fill the path; the request stays
  // a separate argument.
  return internal::Send<ProcessorRunGetResponse>(base_, context, kGet, request, options, id);
}

Result<core::Response<ProcessorRunDeleteResponse>> RawClient::Delete(const Context& context, std::string_view id,
                                                                     const ProcessorRunDeleteRequest& request,
                                                                     const CallOptions& options) const {
  return internal::Send<ProcessorRunDeleteResponse>(base_, context, kDelete, request, options, id);
}

Result<core::Response<ProcessorRunCancelResponse>> RawClient::Cancel(const Context& context, std::string_view id,
                                                                     const ProcessorRunCancelRequest& request,
                                                                     const CallOptions& options) const {
  // The request is sent through the same helper as for the other calls, even though the path
  // already names both the run and the action.
  return internal::Send<ProcessorRunCancelResponse>(base_, context, kCancel, request, options, id);
}

Result<ProcessorRunListResponse> Client::List(const Context& context, const ProcessorRunListRequest& request,
                                              const CallOptions& options) const {
  // The raw call finishes first and its whole result is handed to Body, so this layer adds no
  // request of its own.
  return internal::Body(WithRawResponse.List(context, request, options));
}

Result<ProcessorRunCreateResponse> Client::Create(const Context& context, const ProcessorRunCreateRequest& request,
                                                  const CallOptions& options) const {
  return internal::Body(WithRawResponse.Create(context, request, options));
}

Result<ProcessorRunGetResponse> Client::Get(const Context& context, std::string_view id,
                                            const ProcessorRunGetRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Get(context, id, request, options));
}

Result<ProcessorRunDeleteResponse> Client::Delete(const Context& context, std::string_view id,
                                                  const ProcessorRunDeleteRequest& request,
                                                  const CallOptions& options) const {
  return internal::Body(WithRawResponse.Delete(context, id, request, options));
}

Result<ProcessorRunCancelResponse> Client::Cancel(const Context& context, std::string_view id,
                                                  const ProcessorRunCancelRequest& request,
                                                  const CallOptions& options) const {
  // Arguments keep the raw method's order: id before request, although Send takes the id last.
  return internal::Body(WithRawResponse.Cancel(context, id, request, options));
}

}  // namespace korvel::processorrun
