/*
 * Sends the workflow-run requests and hands back their decoded answers. A Client method calls the
 * RawClient method of the same name through WithRawResponse, and that method passes its endpoint,
 * request and options to internal::Send. The answer returns as a core::Response, which
 * internal::Body reduces to the record for Client. A new operation therefore needs an endpoint
 * constant, a RawClient method that sends it and a Client method that unwraps it.
 */
#include "sdk/workflowruns/client.hpp"

#include "sdk/internal/endpoint.hpp"
#include "sdk/workflow_runs.hpp"

namespace korvel::workflowruns {
namespace {

constexpr internal::Endpoint kList{"GET", "/workflow_runs"};
constexpr internal::Endpoint kCreate{"POST", "/workflow_runs"};
// The %v is filled by the id that the method passes to Send after the options, so constants with
// %v need that extra argument and the others must not get one. Under kCancel, the id
// workflow_run_7 gives /workflow_runs/workflow_run_7/cancel.
constexpr internal::Endpoint kRetrieve{"GET", "/workflow_runs/%v"};
// Shares its path with kRetrieve and kDelete, so only the HTTP method tells the three apart.
// Updating is a POST here, not a PATCH or PUT.
constexpr internal::Endpoint kUpdate{"POST", "/workflow_runs/%v"};
constexpr internal::Endpoint kDelete{"DELETE", "/workflow_runs/%v"};
constexpr internal::Endpoint kCancel{"POST", "/workflow_runs/%v/cancel"};
// Has the same method and shape as kUpdate with "batch" in place of the id. Run IDs begin with
// "workflow_run_", so no run's update lands on this path.
constexpr internal::Endpoint kCreateBatch{"POST", "/workflow_runs/batch"};

}  // namespace

RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

// The options are moved on into the RawClient, through which the Client methods make their calls.
Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<WorkflowRunsListResponse>> RawClient::List(const Context& context,
                                                                 const WorkflowRunsListRequest& request,
                                                                 const CallOptions& options) const {
  // The template argument names the record to decode. Nothing in the endpoint constant ties it to
  // the path, so the two must be kept matching by hand.
  return internal::Send<WorkflowRunsListResponse>(base_, context, kList, request, options);
}

Result<core::Response<WorkflowRun>> RawClient::Create(const Context& context, const WorkflowRunsCreateRequest& request,
                                                      const CallOptions& options) const {
  // A workflow or file left unset is still a required field, so it is written as null, not left
  // out.
  return internal::Send<WorkflowRun>(base_, context, kCreate, request, options);
}

Result<core::Response<WorkflowRun>> RawClient::Retrieve(const Context& context, std::string_view id,
                                                        const WorkflowRunsRetrieveRequest& request,
                                                        const CallOptions& options) const {
  return internal::Send<WorkflowRun>(base_, context, kRetrieve, request, options, id);
}

Result<core::Response<WorkflowRun>> RawClient::Update(const Context& context, std::string_view id,
                                                      const WorkflowRunsUpdateRequest& request,
                                                      const CallOptions& options) const {
  // An empty metadata map is left out of this request, so passing one does not tell the service to
  // clear the metadata.
  return internal::Send<WorkflowRun>(base_, context, kUpdate, request, options, id);
}

Result<core::Response<WorkflowRunsDeleteResponse>> RawClient::Delete(const Context& context, std::string_view id,
                                                                     const WorkflowRunsDeleteRequest& request,
                                                                     const CallOptions& options) const {
  // The answer holds only the ID; a caller that still wants the run's data must retrieve it before
  // deleting.
  return internal::Send<WorkflowRunsDeleteResponse>(base_, context, kDelete, request, options, id);
}

Result<core::Response<WorkflowRun>> RawClient::Cancel(const Context& context, std::string_view id,
                                                      const WorkflowRunsCancelRequest& request,
                                                      const CallOptions& options) const {
  // The known statuses include both CANCELLING and CANCELLED, so read Status in the returned run
  // before treating it as stopped.
  return internal::Send<WorkflowRun>(base_, context, kCancel, request, options, id);
}

Result<core::Response<WorkflowRunsCreateBatchResponse>> RawClient::CreateBatch(
    const Context& context, const WorkflowRunsCreateBatchRequest& request, const CallOptions& options) const {
  return internal::Send<WorkflowRunsCreateBatchResponse>(base_, context, kCreateBatch, request, options);
}

Result<WorkflowRunsListResponse> Client::List(const Context& context, const WorkflowRunsListRequest& request,
                                              const CallOptions& options) const {
  // Gives one page. To continue, copy NextPageToken from the response into the next request.
  return internal::Body(WithRawResponse.List(context, request, options));
}

Result<WorkflowRun> Client::Create(const Context& context, const WorkflowRunsCreateRequest& request,
                                   const CallOptions& options) const {
  return internal::Body(WithRawResponse.Create(context, request, options));
}

Result<WorkflowRun> Client::Retrieve(const Context& context, std::string_view id,
                                     const WorkflowRunsRetrieveRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Retrieve(context, id, request, options));
}

Result<WorkflowRun> Client::Update(const Context& context, std::string_view id,
                                   const WorkflowRunsUpdateRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Update(context, id, request, options));
}

Result<WorkflowRunsDeleteResponse> Client::Delete(const Context& context, std::string_view id,
                                                  const WorkflowRunsDeleteRequest& request,
                                                  const CallOptions& options) const {
  return internal::Body(WithRawResponse.Delete(context, id, request, options));
}

Result<WorkflowRun> Client::Cancel(const Context& context, std::string_view id,
                                   const WorkflowRunsCancelRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Cancel(context, id, request, options));
}

Result<WorkflowRunsCreateBatchResponse> Client::CreateBatch(const Context& context,
                                                            const WorkflowRunsCreateBatchRequest& request,
                                                            const CallOptions& options) const {
  // Yields only a batch ID; to reach the runs, call List with BatchID set to it.
  return internal::Body(WithRawResponse.CreateBatch(context, request, options));
}

}  // namespace korvel::workflowruns
