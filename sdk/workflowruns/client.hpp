/*
 * Offers seven operations on workflow runs in two forms: RawClient wraps each result in
 * core::Response, while Client gives the record alone and holds a RawClient as its public
 * WithRawResponse member. The record types are only declared here, so a caller also includes
 * sdk/workflow_runs.hpp before building a request or reading a result. That is why the short forms
 * without a request are templates: their Request has to be complete only once one is called. Each
 * short form builds a default request and goes on to the full form, the one that also accepts call
 * options.
 */
#pragma once
// The workflow-run endpoint client. Create and batch create take a workspace
// only from the client-level or per-call headers; the other five also from
// their request record. Its calls take the records of sdk/workflow_runs.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
// Names are enough for the signatures below, as a function may be declared with incomplete
// parameter and return types. Calling one needs the full definitions.
struct WorkflowRun;
struct WorkflowRunsCancelRequest;
struct WorkflowRunsCreateBatchRequest;
struct WorkflowRunsCreateBatchResponse;
struct WorkflowRunsCreateRequest;
struct WorkflowRunsDeleteRequest;
struct WorkflowRunsDeleteResponse;
struct WorkflowRunsListRequest;
struct WorkflowRunsListResponse;
struct WorkflowRunsRetrieveRequest;
struct WorkflowRunsUpdateRequest;
}  // namespace korvel

namespace korvel::workflowruns {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  // Explicit, so a bare options pointer does not turn into a client unnoticed. The options are
  // shared and const, so several clients can hold the same ones.
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  // In a plain member function, Request{} would need the complete record as soon as this header is
  // read. As a template, the body needs it only when a call instantiates it, and by then the
  // caller must have included the definition.
  template <class Request = WorkflowRunsListRequest>
  auto List(const Context& context) const {
    // Two arguments fit the full overload and not this template, which takes the context alone, so
    // the call does not recurse. The temporary request lives until the full call has returned.
    return List(context, Request{});
  }
  Result<core::Response<WorkflowRunsListResponse>> List(const Context& context, const WorkflowRunsListRequest& request,
                                                        const CallOptions& options = {}) const;
  // Neither this operation nor CreateBatch has a short form: the caller has to supply a request
  // record.
  Result<core::Response<WorkflowRun>> Create(const Context& context, const WorkflowRunsCreateRequest& request,
                                             const CallOptions& options = {}) const;
  template <class Request = WorkflowRunsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view id) const {
    return Retrieve(context, id, Request{});
  }
  // The id is a view and owns nothing, so its text must stay alive until the call returns.
  Result<core::Response<WorkflowRun>> Retrieve(const Context& context, std::string_view id,
                                               const WorkflowRunsRetrieveRequest& request,
                                               const CallOptions& options = {}) const;
  template <class Request = WorkflowRunsUpdateRequest>
  auto Update(const Context& context, std::string_view id) const {
    return Update(context, id, Request{});
  }
  Result<core::Response<WorkflowRun>> Update(const Context& context, std::string_view id,
                                             const WorkflowRunsUpdateRequest& request,
                                             const CallOptions& options = {}) const;
  template <class Request = WorkflowRunsDeleteRequest>
  auto Delete(const Context& context, std::string_view id) const {
    return Delete(context, id, Request{});
  }
  // The other calls on a single run answer with a WorkflowRun; this one has a response record of
  // its own.
  Result<core::Response<WorkflowRunsDeleteResponse>> Delete(const Context& context, std::string_view id,
                                                            const WorkflowRunsDeleteRequest& request,
                                                            const CallOptions& options = {}) const;
  template <class Request = WorkflowRunsCancelRequest>
  auto Cancel(const Context& context, std::string_view id) const {
    return Cancel(context, id, Request{});
  }
  Result<core::Response<WorkflowRun>> Cancel(const Context& context, std::string_view id,
                                             const WorkflowRunsCancelRequest& request,
                                             const CallOptions& options = {}) const;
  Result<core::Response<WorkflowRunsCreateBatchResponse>> CreateBatch(const Context& context,
                                                                      const WorkflowRunsCreateBatchRequest& request,
                                                                      const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  // A data member despite its method-like name: write client.WithRawResponse.List(context), with
  // no parentheses after the member.
  RawClient WithRawResponse;

  // The return type is deduced from the full overload, here Result<WorkflowRunsListResponse>,
  // without the core::Response layer.
  template <class Request = WorkflowRunsListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<WorkflowRunsListResponse> List(const Context& context, const WorkflowRunsListRequest& request,
                                        const CallOptions& options = {}) const;
  Result<WorkflowRun> Create(const Context& context, const WorkflowRunsCreateRequest& request,
                             const CallOptions& options = {}) const;
  template <class Request = WorkflowRunsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view id) const {
    return Retrieve(context, id, Request{});
  }
  Result<WorkflowRun> Retrieve(const Context& context, std::string_view id, const WorkflowRunsRetrieveRequest& request,
                               const CallOptions& options = {}) const;
  // Sets the run's display name or metadata.
  template <class Request = WorkflowRunsUpdateRequest>
  auto Update(const Context& context, std::string_view id) const {
    return Update(context, id, Request{});
  }
  Result<WorkflowRun> Update(const Context& context, std::string_view id, const WorkflowRunsUpdateRequest& request,
                             const CallOptions& options = {}) const;
  template <class Request = WorkflowRunsDeleteRequest>
  auto Delete(const Context& context, std::string_view id) const {
    return Delete(context, id, Request{});
  }
  Result<WorkflowRunsDeleteResponse> Delete(const Context& context, std::string_view id,
                                            const WorkflowRunsDeleteRequest& request,
                                            const CallOptions& options = {}) const;
  template <class Request = WorkflowRunsCancelRequest>
  auto Cancel(const Context& context, std::string_view id) const {
    return Cancel(context, id, Request{});
  }
  Result<WorkflowRun> Cancel(const Context& context, std::string_view id, const WorkflowRunsCancelRequest& request,
                             const CallOptions& options = {}) const;
  // The answer names the batch only; its runs are listed by the batch ID.
  Result<WorkflowRunsCreateBatchResponse> CreateBatch(const Context& context,
                                                      const WorkflowRunsCreateBatchRequest& request,
                                                      const CallOptions& options = {}) const;
};

// The namespace alone tells this factory from those in korvel::workflows and
// korvel::workflowversions, which have the same name and parameter, so keep calls qualified.
Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::workflowruns
