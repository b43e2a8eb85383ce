/*
 * Sends the operations on one workflow's versions. Client methods delegate to RawClient, whose
 * methods give internal::Send an endpoint, a response type and the path arguments, and
 * internal::Body takes the record out of what comes back. The records come from sdk/workflows.hpp,
 * which versions share with workflows.
 */
#include "sdk/workflowversions/client.hpp"

#include "sdk/internal/endpoint.hpp"
#include "sdk/workflows.hpp"

namespace korvel::workflowversions {
namespace {

constexpr internal::Endpoint kList{"GET", "/workflows/%v/versions"};
constexpr internal::Endpoint kCreate{"POST", "/workflows/%v/versions"};
// Two placeholders, the workflow first and the version second. The list and create paths above
// stop before the version.
constexpr internal::Endpoint kRetrieve{"GET", "/workflows/%v/versions/%v"};

}  // namespace

RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

// Moves the by-value pointer into the constructor, which moves it on again, so no extra reference
// is counted on the way.
Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<WorkflowVersionsListResponse>> RawClient::List(const Context& context,
                                                                     std::string_view workflow_id,
                                                                     const WorkflowVersionsListRequest& request,
                                                                     const CallOptions& options) const {
  return internal::Send<WorkflowVersionsListResponse>(base_, context, kList, request, options, workflow_id);
}

Result<core::Response<WorkflowVersion>> RawClient::Create(const Context& context, std::string_view workflow_id,
                                                          const WorkflowVersionsCreateRequest& request,
                                                          const CallOptions& options) const {
  // Only the workflow is named in the path; the answer is the full WorkflowVersion record.
  return internal::Send<WorkflowVersion>(base_, context, kCreate, request, options, workflow_id);
}

Result<core::Response<WorkflowVersion>> RawClient::Retrieve(const Context& context, std::string_view workflow_id,
                                                            std::string_view version,
                                                            const CallOptions& options) const {
  // The order must follow the path of kRetrieve. Both arguments are string views, so swapping them
  // would still compile and would ask for the wrong resource.
  return internal::Send<WorkflowVersion>(base_, context, kRetrieve, nullptr, options, workflow_id, version);
}

Result<WorkflowVersionsListResponse> Client::List(const Context& context, std::string_view workflow_id,
                                                  const WorkflowVersionsListRequest& request,
                                                  const CallOptions& options) const {
  return internal::Body(WithRawResponse.List(context, workflow_id, request, options));
}

Result<WorkflowVersion> Client::Create(const Context& context, std::string_view workflow_id,
                                       const WorkflowVersionsCreateRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Create(context, workflow_id, request, options));
}

Result<WorkflowVersion> Client::Retrieve(const Context& context, std::string_view workflow_id, std::string_view version,
                                         const CallOptions& options) const {
  // The same order of arguments as the raw call, kept for the same reason.
  return internal::Body(WithRawResponse.Retrieve(context, workflow_id, version, options));
}

}  // namespace korvel::workflowversions
