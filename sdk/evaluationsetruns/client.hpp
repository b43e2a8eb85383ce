#pragma once
// The evaluation-set-run endpoint client. The set of a new run travels in the
// body; a run is fetched by its own ID alone. Its calls take the records of
// sdk/evaluation_set_runs.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
struct EvaluationSetRun;
struct EvaluationSetRunsCreateRequest;
struct EvaluationSetRunsRetrieveRequest;
}  // namespace korvel

namespace korvel::evaluationsetruns {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  Result<core::Response<EvaluationSetRun>> Create(const Context& context, const EvaluationSetRunsCreateRequest& request,
                                                  const CallOptions& options = {}) const;
  template <class Request = EvaluationSetRunsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view run_id) const {
    return Retrieve(context, run_id, Request{});
  }
  Result<core::Response<EvaluationSetRun>> Retrieve(const Context& context, std::string_view run_id,
                                                    const EvaluationSetRunsRetrieveRequest& request,
                                                    const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  Result<EvaluationSetRun> Create(const Context& context, const EvaluationSetRunsCreateRequest& request,
                                  const CallOptions& options = {}) const;
  template <class Request = EvaluationSetRunsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view run_id) const {
    return Retrieve(context, run_id, Request{});
  }
  Result<EvaluationSetRun> Retrieve(const Context& context, std::string_view run_id,
                                    const EvaluationSetRunsRetrieveRequest& request,
                                    const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::evaluationsetruns
