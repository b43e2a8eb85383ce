#pragma once
// The workflow-version endpoint client: the deployed versions of one workflow.
// The library follows no pages.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint.hpp"
#include "sdk/workflows.hpp"

namespace korvel::workflowversions {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  Result<core::Response<WorkflowVersionsListResponse>> List(const Context& context, std::string_view workflow_id,
                                                            const WorkflowVersionsListRequest& request = {},
                                                            const CallOptions& options = {}) const;
  Result<core::Response<WorkflowVersion>> Create(const Context& context, std::string_view workflow_id,
                                                 const WorkflowVersionsCreateRequest& request = {},
                                                 const CallOptions& options = {}) const;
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

  Result<WorkflowVersionsListResponse> List(const Context& context, std::string_view workflow_id,
                                            const WorkflowVersionsListRequest& request = {},
                                            const CallOptions& options = {}) const;
  // Deploys the draft, or the given graph, as a new immutable version.
  Result<WorkflowVersion> Create(const Context& context, std::string_view workflow_id,
                                 const WorkflowVersionsCreateRequest& request = {},
                                 const CallOptions& options = {}) const;
  Result<WorkflowVersion> Retrieve(const Context& context, std::string_view workflow_id, std::string_view version,
                                   const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::workflowversions
