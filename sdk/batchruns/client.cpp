/*
 * Looks up one batch run by ID: Client::Get calls the RawClient it holds, which sends the GET, and
 * keeps just the body of the answer.
 */
#include "sdk/batchruns/client.hpp"

#include "sdk/internal/endpoint.hpp"
#include "sdk/runs.hpp"

namespace korvel::batchruns {
namespace {

constexpr internal::Endpoint kGet{"GET", "/batch_runs/%v"};

}  // namespace

RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<BatchRun>> RawClient::Get(const Context& context, std::string_view id,
                                                const CallOptions& options) const {
  // This operation takes no request record, so nullptr fills that place; the ID still comes last,
  // as the value for the %v in kGet.
  return internal::Send<BatchRun>(base_, context, kGet, nullptr, options, id);
}

Result<BatchRun> Client::Get(const Context& context, std::string_view id, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Get(context, id, options));
}

}  // namespace korvel::batchruns
