/*
 * Creates, lists and fetches evaluation sets. Each call starts in a Client method, goes to the
 * RawClient method of the same name, and from there to internal::Send with one of the endpoint
 * constants; on the way back internal::Body drops the response details. Create and Retrieve both
 * decode into EvaluationSet, while List has a response record of its own.
 */
#include "sdk/evaluationsets/client.hpp"

#include "sdk/evaluation_sets.hpp"
#include "sdk/internal/endpoint.hpp"

namespace korvel::evaluationsets {
namespace {

// List and create share a path and differ only in the method, so the two constants should change
// together if the path does.
constexpr internal::Endpoint kList{"GET", "/evaluation_sets"};
constexpr internal::Endpoint kCreate{"POST", "/evaluation_sets"};
// The only endpoint here with a %v, and so the only one whose Send call passes a path value.
constexpr internal::Endpoint kRetrieve{"GET", "/evaluation_sets/%v"};

}  // namespace

RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

// The options go straight into WithRawResponse; the Client keeps no copy of the pointer itself.
Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<EvaluationSetsListResponse>> RawClient::List(const Context& context,
                                                                   const EvaluationSetsListRequest& request,
                                                                   const CallOptions& options) const {
  // The template argument fixes the type that the response is decoded into and has to agree with
  // the declared return type.
  return internal::Send<EvaluationSetsListResponse>(base_, context, kList, request, options);
}

Result<core::Response<EvaluationSet>> RawClient::Create(const Context& context,
                                                        const EvaluationSetsCreateRequest& request,
                                                        const CallOptions& options) const {
  return internal::Send<EvaluationSet>(base_, context, kCreate, request, options);
}

Result<core::Response<EvaluationSet>> RawClient::Retrieve(const Context& context, std::string_view set_id,
                                                          const EvaluationSetsRetrieveRequest& request,
                                                          const CallOptions& options) const {
  return internal::Send<EvaluationSet>(base_, context, kRetrieve, request, options, set_id);
}

Result<EvaluationSetsListResponse> Client::List(const Context& context, const EvaluationSetsListRequest& request,
                                                const CallOptions& options) const {
  // The Result of the raw call goes to Body unexamined, so this layer adds no failure handling of
  // its own.
  return internal::Body(WithRawResponse.List(context, request, options));
}

Result<EvaluationSet> Client::Create(const Context& context, const EvaluationSetsCreateRequest& request,
                                     const CallOptions& options) const {
  return internal::Body(WithRawResponse.Create(context, request, options));
}

Result<EvaluationSet> Client::Retrieve(const Context& context, std::string_view set_id,
                                       const EvaluationSetsRetrieveRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Retrieve(context, set_id, request, options));
}

}  // namespace korvel::evaluationsets
