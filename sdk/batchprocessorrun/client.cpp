/*
 * Fetches one batch processor run by ID with a GET. Client::Get hands its arguments to the
 * RawClient it holds, which passes endpoint, request and ID to internal::Send. Client then reduces
 * the answer to its body, so the two forms differ in what they return and not in what they send.
 */
#include "sdk/batchprocessorrun/client.hpp"

#include "sdk/internal/endpoint.hpp"
#include "sdk/legacy_batch_runs.hpp"

namespace korvel::batchprocessorrun {
namespace {

// The path has one %v, so Get passes one path argument after the options: an ID of "r1" stands for
// /batch_processor_runs/r1.
constexpr internal::Endpoint kGet{"GET", "/batch_processor_runs/%v"};

}  // namespace

RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<BatchProcessorRunGetResponse>> RawClient::Get(const Context& context, std::string_view id,
                                                                    const BatchProcessorRunGetRequest& request,
                                                                    const CallOptions& options) const {
  return internal::Send<BatchProcessorRunGetResponse>(base_, context, kGet, request, options, id);
}

Result<BatchProcessorRunGetResponse> Client::Get(const Context& context, std::string_view id,
                                                 const BatchProcessorRunGetRequest& request,
                                                 const CallOptions& options) const {
  return internal::Body(WithRawResponse.Get(context, id, request, options));
}

}  // namespace korvel::batchprocessorrun
