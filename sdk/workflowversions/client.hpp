/*
 * Gives access to the versions under one workflow, as raw responses through RawClient or as plain
 * records through Client. Each operation takes the workflow ID right after the context. The
 * records are only declared here, and the short forms are templates so that they need the complete
 * request type only when called.
 */
#pragma once
// The workflow-version endpoint client: the deployed versions of one workflow.
// The library follows no pages. Its calls take the records of
// sdk/workflows.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
struct WorkflowVersion;
struct WorkflowVersionsCreateRequest;
struct WorkflowVersionsListRequest;
struct WorkflowVersionsListResponse;
}  // namespace korvel

namespace korvel::workflowversions {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  // Explicit, so that an options pointer is not converted to a client by accident.
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  template <class Request = WorkflowVersionsListRequest>
  auto List(const Context& context, std::string_view workflow_id) const {
    return List(context, workflow_id, Request{});
  }
  Result<core::Response<WorkflowVersionsListResponse>> List(const Context& context, std::string_view workflow_id,
                                                            const WorkflowVersionsListRequest& request,
                                                            const CallOptions& options = {}) const;
  // The default request has no name and no steps, both being optional in
  // WorkflowVersionsCreateRequest.
  template <class Request = WorkflowVersionsCreateRequest>
  auto Create(const Context& context, std::string_view workflow_id) const {
    return Create(context, workflow_id, Request{});
  }
  Result<core::Response<WorkflowVersion>> Create(const Context& context, std::string_view workflow_id,
                                                 const WorkflowVersionsCreateRequest& request,
                                                 const CallOptions& options = {}) const;
  // Both strings are views with the same type, so mind the order: workflow ID first, then version.
  // There is no request record, and so no short form.
  Result<core::Response<WorkflowVersion>> Retrieve(const Context& context, std::string_view workflow_id,
                                                   std::string_view version, const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  template <class Request = WorkflowVersionsListRequest>
  auto List(const Context& context, std::string_view workflow_id) const {
    return List(context, workflow_id, Request{});
  }
  // Entries are WorkflowVersionSummary records, not full versions. To read on, copy nextPageToken
  // from the response into the next request.
  Result<WorkflowVersionsListResponse> List(const Context& context, std::string_view workflow_id,
                                            const WorkflowVersionsListRequest& request,
                                            const CallOptions& options = {}) const;
  // Deploys the draft, or the given graph, as a new immutable version.
  template <class Request = WorkflowVersionsCreateRequest>
  auto Create(const Context& context, std::string_view workflow_id) const {
    return Create(context, workflow_id, Request{});
  }
  Result<WorkflowVersion> Create(const Context& context, std::string_view workflow_id,
                                 const WorkflowVersionsCreateRequest& request, const CallOptions& options = {}) const;
  // Besides a deployed version's name, version may be "draft" or "latest", the names that runs use
  // too. The record returned holds the step graph.
  Result<WorkflowVersion> Retrieve(const Context& context, std::string_view workflow_id, std::string_view version,
                                   const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::workflowversions
