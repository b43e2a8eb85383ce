#pragma once
// The evaluation-set endpoint client. Sets are neither updated nor deleted; the
// library follows no pages. Its calls take the records of
// sdk/evaluation_sets.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
struct EvaluationSet;
struct EvaluationSetsCreateRequest;
struct EvaluationSetsListRequest;
struct EvaluationSetsListResponse;
struct EvaluationSetsRetrieveRequest;
}  // namespace korvel

namespace korvel::evaluationsets {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  template <class Request = EvaluationSetsListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<core::Response<EvaluationSetsListResponse>> List(const Context& context,
                                                          const EvaluationSetsListRequest& request,
                                                          const CallOptions& options = {}) const;
  Result<core::Response<EvaluationSet>> Create(const Context& context, const EvaluationSetsCreateRequest& request,
                                               const CallOptions& options = {}) const;
  template <class Request = EvaluationSetsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view set_id) const {
    return Retrieve(context, set_id, Request{});
  }
  Result<core::Response<EvaluationSet>> Retrieve(const Context& context, std::string_view set_id,
                                                 const EvaluationSetsRetrieveRequest& request,
                                                 const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  template <class Request = EvaluationSetsListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<EvaluationSetsListResponse> List(const Context& context, const EvaluationSetsListRequest& request,
                                          const CallOptions& options = {}) const;
  // A new set is empty; its items are created in bulk.
  Result<EvaluationSet> Create(const Context& context, const EvaluationSetsCreateRequest& request,
                               const CallOptions& options = {}) const;
  template <class Request = EvaluationSetsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view set_id) const {
    return Retrieve(context, set_id, Request{});
  }
  Result<EvaluationSet> Retrieve(const Context& context, std::string_view set_id,
                                 const EvaluationSetsRetrieveRequest& request, const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::evaluationsets
