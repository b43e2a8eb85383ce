#pragma once
// The evaluation-set-item endpoint client: the items of one set. The library
// follows no pages.

#include <memory>
#include <string_view>

#include "sdk/evaluation_sets.hpp"
#include "sdk/internal/endpoint.hpp"

namespace korvel::evaluationsetitems {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  Result<core::Response<EvaluationSetItemsListResponse>> List(const Context& context, std::string_view set_id,
                                                              const EvaluationSetItemsListRequest& request = {},
                                                              const CallOptions& options = {}) const;
  Result<core::Response<EvaluationSetItemsCreateResponse>> Create(const Context& context, std::string_view set_id,
                                                                  const EvaluationSetItemsCreateRequest& request,
                                                                  const CallOptions& options = {}) const;
  Result<core::Response<EvaluationSetItem>> Retrieve(const Context& context, std::string_view set_id,
                                                     std::string_view item_id,
                                                     const EvaluationSetItemsRetrieveRequest& request = {},
                                                     const CallOptions& options = {}) const;
  Result<core::Response<EvaluationSetItem>> Update(const Context& context, std::string_view set_id,
                                                   std::string_view item_id,
                                                   const EvaluationSetItemsUpdateRequest& request,
                                                   const CallOptions& options = {}) const;
  Result<core::Response<EvaluationSetItemsDeleteResponse>> Delete(const Context& context, std::string_view set_id,
                                                                  std::string_view item_id,
                                                                  const EvaluationSetItemsDeleteRequest& request = {},
                                                                  const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  Result<EvaluationSetItemsListResponse> List(const Context& context, std::string_view set_id,
                                              const EvaluationSetItemsListRequest& request = {},
                                              const CallOptions& options = {}) const;
  // Creates every item of the request in one call.
  Result<EvaluationSetItemsCreateResponse> Create(const Context& context, std::string_view set_id,
                                                  const EvaluationSetItemsCreateRequest& request,
                                                  const CallOptions& options = {}) const;
  Result<EvaluationSetItem> Retrieve(const Context& context, std::string_view set_id, std::string_view item_id,
                                     const EvaluationSetItemsRetrieveRequest& request = {},
                                     const CallOptions& options = {}) const;
  Result<EvaluationSetItem> Update(const Context& context, std::string_view set_id, std::string_view item_id,
                                   const EvaluationSetItemsUpdateRequest& request,
                                   const CallOptions& options = {}) const;
  Result<EvaluationSetItemsDeleteResponse> Delete(const Context& context, std::string_view set_id,
                                                  std::string_view item_id,
                                                  const EvaluationSetItemsDeleteRequest& request = {},
                                                  const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::evaluationsetitems
