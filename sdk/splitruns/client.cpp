/*
 * Carries out the split-run operations over HTTP. A Client method passes its arguments unchanged
 * to the RawClient method of the same name on WithRawResponse. That method gives internal::Send
 * the shared endpoint client base_, an endpoint constant, the request, the options and, where the
 * path needs one, the run id. internal::Body then reduces the Result<core::Response<T>> to a
 * Result<T>. The record headers are included here because client.hpp only forward-declares the
 * records that these bodies return by value.
 */
#include "sdk/splitruns/client.hpp"

#include "sdk/internal/endpoint.hpp"
#include "sdk/runs.hpp"
#include "sdk/split_runs.hpp"

namespace korvel::splitruns {
namespace {

constexpr internal::Endpoint kList{"GET", "/split_runs"};
constexpr internal::Endpoint kCreate{"POST", "/split_runs"};
// The %v stands for the argument that follows options in internal::Send, so a path with one
// placeholder needs one id there. With id "abc" the path is /split_runs/abc.
constexpr internal::Endpoint kRetrieve{"GET", "/split_runs/%v"};
constexpr internal::Endpoint kDelete{"DELETE", "/split_runs/%v"};
// Cancelling posts to a path below the run, while deleting uses the path of the run itself: for
// "abc", POST /split_runs/abc/cancel against DELETE /split_runs/abc.
constexpr internal::Endpoint kCancel{"POST", "/split_runs/%v/cancel"};
// Here "batch" is literal text in the position where kRetrieve and kDelete hold a run id; the POST
// method tells this endpoint from those two.
constexpr internal::Endpoint kCreateBatch{"POST", "/split_runs/batch"};

}  // namespace

// The pointer is taken by value and moved on, so a caller that passes a temporary causes no
// further reference count change.
RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

// Client keeps no options of its own. Calls made on WithRawResponse directly and calls made
// through Client therefore share one endpoint client.
Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<SplitRunsListResponse>> RawClient::List(const Context& context,
                                                              const SplitRunsListRequest& request,
                                                              const CallOptions& options) const {
  return internal::Send<SplitRunsListResponse>(base_, context, kList, request, options);
}

Result<core::Response<SplitRun>> RawClient::Create(const Context& context, const SplitRunsCreateRequest& request,
                                                   const CallOptions& options) const {
  return internal::Send<SplitRun>(base_, context, kCreate, request, options);
}

Result<core::Response<SplitRun>> RawClient::Retrieve(const Context& context, std::string_view id,
                                                     const SplitRunsRetrieveRequest& request,
                                                     const CallOptions& options) const {
  return internal::Send<SplitRun>(base_, context, kRetrieve, request, options, id);
}

Result<core::Response<SplitRunsDeleteResponse>> RawClient::Delete(const Context& context, std::string_view id,
                                                                  const SplitRunsDeleteRequest& request,
                                                                  const CallOptions& options) const {
  // The template argument names the record to decode, and it differs from the other calls on one
  // run: a delete yields SplitRunsDeleteResponse, while Retrieve and Cancel yield a SplitRun.
  return internal::Send<SplitRunsDeleteResponse>(base_, context, kDelete, request, options, id);
}

Result<core::Response<SplitRun>> RawClient::Cancel(const Context& context, std::string_view id,
                                                   const SplitRunsCancelRequest& request,
                                                   const CallOptions& options) const {
  // The SplitRun is what the service reported in answer to the cancel. A later change of status
  // does not reach this record, so a caller must call Retrieve to see one.
  return internal::Send<SplitRun>(base_, context, kCancel, request, options, id);
}

Result<core::Response<BatchRun>> RawClient::CreateBatch(const Context& context,
                                                        const SplitRunsCreateBatchRequest& request,
                                                        const CallOptions& options) const {
  // BatchRun becomes a complete type here through sdk/runs.hpp, which includes sdk/batch_runs.hpp.
  return internal::Send<BatchRun>(base_, context, kCreateBatch, request, options);
}

Result<SplitRunsListResponse> Client::List(const Context& context, const SplitRunsListRequest& request,
                                           const CallOptions& options) const {
  // The status and headers are dropped at this point; a caller who needs them has to call
  // WithRawResponse.List instead.
  return internal::Body(WithRawResponse.List(context, request, options));
}

Result<SplitRun> Client::Create(const Context& context, const SplitRunsCreateRequest& request,
                                const CallOptions& options) const {
  return internal::Body(WithRawResponse.Create(context, request, options));
}

Result<SplitRun> Client::Retrieve(const Context& context, std::string_view id, const SplitRunsRetrieveRequest& request,
                                  const CallOptions& options) const {
  return internal::Body(WithRawResponse.Retrieve(context, id, request, options));
}

Result<SplitRunsDeleteResponse> Client::Delete(const Context& context, std::string_view id,
                                               const SplitRunsDeleteRequest& request,
                                               const CallOptions& options) const {
  return internal::Body(WithRawResponse.Delete(context, id, request, options));
}

Result<SplitRun> Client::Cancel(const Context& context, std::string_view id, const SplitRunsCancelRequest& request,
                                const CallOptions& options) const {
  return internal::Body(WithRawResponse.Cancel(context, id, request, options));
}

Result<BatchRun> Client::CreateBatch(const Context& context, const SplitRunsCreateBatchRequest& request,
                                     const CallOptions& options) const {
  return internal::Body(WithRawResponse.CreateBatch(context, request, options));
}

}  // namespace korvel::splitruns
