/*
 * Sends the workflow operations in two layers. A Client method calls the RawClient method of the
 * same name, which hands an endpoint constant, the request and the expected response type to
 * internal::Send; internal::Body then reduces the result to the record. The include of
 * sdk/workflows.hpp completes the record types that the client header only declares.
 */
#include "sdk/workflows/client.hpp"

#include "sdk/internal/endpoint.hpp"
#include "sdk/workflows.hpp"

namespace korvel::workflows {
namespace {

constexpr internal::Endpoint kList{"GET", "/workflows"};
constexpr internal::Endpoint kCreate{"POST", "/workflows"};
// The trailing id argument of Send belongs to the %v, so the number of trailing arguments must
// match the number of placeholders.
constexpr internal::Endpoint kRetrieve{"GET", "/workflows/%v"};
// The same path as kRetrieve; only the method tells an update from a read.
constexpr internal::Endpoint kUpdate{"POST", "/workflows/%v"};

}  // namespace

RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

// WithRawResponse is the only state of a Client, so the pointer is moved straight on instead of
// being copied.
Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<WorkflowsListResponse>> RawClient::List(const Context& context,
                                                              const WorkflowsListRequest& request,
                                                              const CallOptions& options) const {
  return internal::Send<WorkflowsListResponse>(base_, context, kList, request, options);
}

Result<core::Response<Workflow>> RawClient::Create(const Context& context, const WorkflowsCreateRequest& request,
                                                   const CallOptions& options) const {
  return internal::Send<Workflow>(base_, context, kCreate, request, options);
}

Result<core::Response<Workflow>> RawClient::Retrieve(const Context& context, std::string_view id,
                                                     const CallOptions& options) const {
  // A retrieval has no request record, so nullptr takes its place in the argument list.
  return internal::Send<Workflow>(base_, context, kRetrieve, nullptr, options, id);
}

Result<core::Response<Workflow>> RawClient::Update(const Context& context, std::string_view id,
                                                   const WorkflowsUpdateRequest& request,
                                                   const CallOptions& options) const {
  return internal::Send<Workflow>(base_, context, kUpdate, request, options, id);
}

Result<WorkflowsListResponse> Client::List(const Context& context, const WorkflowsListRequest& request,
                                           const CallOptions& options) const {
  // The status and headers are dropped at this step; a caller who needs them goes through
  // WithRawResponse.
  return internal::Body(WithRawResponse.List(context, request, options));
}

Result<Workflow> Client::Create(const Context& context, const WorkflowsCreateRequest& request,
                                const CallOptions& options) const {
  return internal::Body(WithRawResponse.Create(context, request, options));
}

Result<Workflow> Client::Retrieve(const Context& context, std::string_view id, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Retrieve(context, id, options));
}

Result<Workflow> Client::Update(const Context& context, std::string_view id, const WorkflowsUpdateRequest& request,
                                const CallOptions& options) const {
  return internal::Body(WithRawResponse.Update(context, id, request, options));
}

}  // namespace korvel::workflows
