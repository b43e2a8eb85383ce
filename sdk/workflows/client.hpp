#pragma once
// The workflow endpoint client. No operation adds a workspace header of its
// own; the client-level headers carry one where the client has it. Its calls
// take the records of sdk/workflows.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
struct Workflow;
struct WorkflowsCreateRequest;
struct WorkflowsListRequest;
struct WorkflowsListResponse;
struct WorkflowsUpdateRequest;
}  // namespace korvel

namespace korvel::workflows {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  template <class Request = WorkflowsListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<core::Response<WorkflowsListResponse>> List(const Context& context, const WorkflowsListRequest& request,
                                                     const CallOptions& options = {}) const;
  Result<core::Response<Workflow>> Create(const Context& context, const WorkflowsCreateRequest& request,
                                          const CallOptions& options = {}) const;
  Result<core::Response<Workflow>> Retrieve(const Context& context, std::string_view id,
                                            const CallOptions& options = {}) const;
  template <class Request = WorkflowsUpdateRequest>
  auto Update(const Context& context, std::string_view id) const {
    return Update(context, id, Request{});
  }
  Result<core::Response<Workflow>> Update(const Context& context, std::string_view id,
                                          const WorkflowsUpdateRequest& request, const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  template <class Request = WorkflowsListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<WorkflowsListResponse> List(const Context& context, const WorkflowsListRequest& request,
                                     const CallOptions& options = {}) const;
  Result<Workflow> Create(const Context& context, const WorkflowsCreateRequest& request,
                          const CallOptions& options = {}) const;
  Result<Workflow> Retrieve(const Context& context, std::string_view id, const CallOptions& options = {}) const;
  // Changes the draft only.
  template <class Request = WorkflowsUpdateRequest>
  auto Update(const Context& context, std::string_view id) const {
    return Update(context, id, Request{});
  }
  Result<Workflow> Update(const Context& context, std::string_view id, const WorkflowsUpdateRequest& request,
                          const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::workflows
