/*
 * Starts evaluation set runs and fetches them again, each by one HTTP call. The RawClient sends
 * the request through its EndpointClient and keeps the response details; the Client calls the
 * RawClient and passes on only the decoded run. Both operations yield the same EvaluationSetRun
 * record, so the result of a create and of a later retrieve can be handled by the same code.
 */
#include "sdk/evaluationsetruns/client.hpp"

#include "sdk/evaluation_set_runs.hpp"
#include "sdk/internal/endpoint.hpp"

namespace korvel::evaluationsetruns {
namespace {

constexpr internal::Endpoint kCreate{"POST", "/evaluation_set_runs"};
// The single %v takes the run ID that Retrieve passes as the last argument of Send.
constexpr internal::Endpoint kRetrieve{"GET", "/evaluation_set_runs/%v"};

}  // namespace

RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<EvaluationSetRun>> RawClient::Create(const Context& context,
                                                           const EvaluationSetRunsCreateRequest& request,
                                                           const CallOptions& options) const {
  // No path value follows the options, because kCreate has no mark to fill.
  return internal::Send<EvaluationSetRun>(base_, context, kCreate, request, options);
}

Result<core::Response<EvaluationSetRun>> RawClient::Retrieve(const Context& context, std::string_view run_id,
                                                             const EvaluationSetRunsRetrieveRequest& request,
                                                             const CallOptions& options) const {
  return internal::Send<EvaluationSetRun>(base_, context, kRetrieve, request, options, run_id);
}

Result<EvaluationSetRun> Client::Create(const Context& context, const EvaluationSetRunsCreateRequest& request,
                                        const CallOptions& options) const {
  return internal::Body(WithRawResponse.Create(context, request, options));
}

Result<EvaluationSetRun> Client::Retrieve(const Context& context, std::string_view run_id,
                                          const EvaluationSetRunsRetrieveRequest& request,
                                          const CallOptions& options) const {
  // The run ID only passes through this layer; it enters the path in the raw call.
  return internal::Body(WithRawResponse.Retrieve(context, run_id, request, options));
}

}  // namespace korvel::evaluationsetruns
