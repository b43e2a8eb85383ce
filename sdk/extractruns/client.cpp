/*
 * Maps the operations on extract runs to their HTTP endpoints. Each RawClient method gives
 * internal::Send an endpoint constant, the request and, for a call on a single run, the run's id
 * for the path. The Client methods repeat none of this: they call their RawClient counterpart and
 * strip the response down to its record with internal::Body. A new operation thus needs an
 * endpoint constant and a method in both classes.
 */
#include "sdk/extractruns/client.hpp"

#include "sdk/extract_runs.hpp"
#include "sdk/internal/endpoint.hpp"
#include "sdk/runs.hpp"

namespace korvel::extractruns {
namespace {

constexpr internal::Endpoint kList{"GET", "/extract_runs"};
constexpr internal::Endpoint kCreate{"POST", "/extract_runs"};
// An id of "run_1" gives "/extract_runs/run_1". kDelete uses the same path and differs only in its
// method.
constexpr internal::Endpoint kRetrieve{"GET", "/extract_runs/%v"};
constexpr internal::Endpoint kDelete{"DELETE", "/extract_runs/%v"};
// The action is a path segment after the id, so "run_1" gives "/extract_runs/run_1/cancel".
// Cancelling and deleting are separate calls.
constexpr internal::Endpoint kCancel{"POST", "/extract_runs/%v/cancel"};
// Here "batch" is a fixed segment and not an id, so CreateBatch passes no path argument.
constexpr internal::Endpoint kCreateBatch{"POST", "/extract_runs/batch"};

}  // namespace

// base_ is built once from the options, and every later call of this client goes through it.
RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

// Passes the options on to the RawClient, which is all the state a Client has.
Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<ExtractRunsListResponse>> RawClient::List(const Context& context,
                                                                const ExtractRunsListRequest& request,
                                                                const CallOptions& options) const {
  // The listing has no placeholder in its path, so whatever narrows it has to travel in the
  // request record.
  return internal::Send<ExtractRunsListResponse>(base_, context, kList, request, options);
}

Result<core::Response<ExtractRun>> RawClient::Create(const Context& context, const ExtractRunsCreateRequest& request,
                                                     const CallOptions& options) const {
  return internal::Send<ExtractRun>(base_, context, kCreate, request, options);
}

Result<core::Response<ExtractRun>> RawClient::Retrieve(const Context& context, std::string_view id,
                                                       const ExtractRunsRetrieveRequest& request,
                                                       const CallOptions& options) const {
  return internal::Send<ExtractRun>(base_, context, kRetrieve, request, options, id);
}

Result<core::Response<ExtractRunsDeleteResponse>> RawClient::Delete(const Context& context, std::string_view id,
                                                                    const ExtractRunsDeleteRequest& request,
                                                                    const CallOptions& options) const {
  // Decodes into a record of its own, unlike Retrieve and Cancel, which return an ExtractRun.
  return internal::Send<ExtractRunsDeleteResponse>(base_, context, kDelete, request, options, id);
}

Result<core::Response<ExtractRun>> RawClient::Cancel(const Context& context, std::string_view id,
                                                     const ExtractRunsCancelRequest& request,
                                                     const CallOptions& options) const {
  // Returns the run as the service reports it in reply to the cancel call, so the caller can read
  // it without a separate Retrieve.
  return internal::Send<ExtractRun>(base_, context, kCancel, request, options, id);
}

Result<core::Response<BatchRun>> RawClient::CreateBatch(const Context& context,
                                                        const ExtractRunsCreateBatchRequest& request,
                                                        const CallOptions& options) const {
  // The reply is one BatchRun for the whole batch, not a list of ExtractRun records.
  return internal::Send<BatchRun>(base_, context, kCreateBatch, request, options);
}

Result<ExtractRunsListResponse> Client::List(const Context& context, const ExtractRunsListRequest& request,
                                             const CallOptions& options) const {
  // The request and options are forwarded unchanged, so a call behaves the same here as through
  // WithRawResponse apart from what it returns.
  return internal::Body(WithRawResponse.List(context, request, options));
}

Result<ExtractRun> Client::Create(const Context& context, const ExtractRunsCreateRequest& request,
                                  const CallOptions& options) const {
  return internal::Body(WithRawResponse.Create(context, request, options));
}

Result<ExtractRun> Client::Retrieve(const Context& context, std::string_view id,
                                    const ExtractRunsRetrieveRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Retrieve(context, id, request, options));
}

Result<ExtractRunsDeleteResponse> Client::Delete(const Context& context, std::string_view id,
                                                 const ExtractRunsDeleteRequest& request,
                                                 const CallOptions& options) const {
  return internal::Body(WithRawResponse.Delete(context, id, request, options));
}

Result<ExtractRun> Client::Cancel(const Context& context, std::string_view id, const ExtractRunsCancelRequest& request,
                                  const CallOptions& options) const {
  return internal::Body(WithRawResponse.Cancel(context, id, request, options));
}

Result<BatchRun> Client::CreateBatch(const Context& context, const ExtractRunsCreateBatchRequest& request,
                                     const CallOptions& options) const {
  // Body works for any record type, so the BatchRun is unwrapped just as an ExtractRun is.
  return internal::Body(WithRawResponse.CreateBatch(context, request, options));
}

}  // namespace korvel::extractruns
