/*
 * Turns the six classify-run operations into HTTP requests through one shared send path. A
 * RawClient method picks an Endpoint constant and passes it with the caller's request to
 * internal::Send, whose template argument is the record expected back. The Client method of the
 * same name calls its WithRawResponse member and passes the result through internal::Body. The
 * record headers are included here because sdk/classifyruns/client.hpp only declares those
 * structs, while sending and returning them needs their definitions.
 */
#include "sdk/classifyruns/client.hpp"

#include "sdk/classify_runs.hpp"
#include "sdk/internal/endpoint.hpp"
#include "sdk/runs.hpp"

namespace korvel::classifyruns {
namespace {

// The same path as kCreate; only the HTTP method separates listing from creating.
constexpr internal::Endpoint kList{"GET", "/classify_runs"};
constexpr internal::Endpoint kCreate{"POST", "/classify_runs"};
// The id argument of Retrieve takes the place of %v: "run_1" gives /classify_runs/run_1. kDelete
// and kCancel work alike.
constexpr internal::Endpoint kRetrieve{"GET", "/classify_runs/%v"};
constexpr internal::Endpoint kDelete{"DELETE", "/classify_runs/%v"};
constexpr internal::Endpoint kCancel{"POST", "/classify_runs/%v/cancel"};
// Has no %v, so CreateBatch passes no id to Send; batch is a fixed word of the path.
constexpr internal::Endpoint kCreateBatch{"POST", "/classify_runs/batch"};

}  // namespace

// Hands the shared pointer on without another copy; base_ is the one object that the operations
// below send through.
RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

// Client keeps no pointer of its own: the options go into WithRawResponse, its one data member.
Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<ClassifyRunsListResponse>> RawClient::List(const Context& context,
                                                                 const ClassifyRunsListRequest& request,
                                                                 const CallOptions& options) const {
  // The filters and the page token travel inside request, so nothing follows options here.
  return internal::Send<ClassifyRunsListResponse>(base_, context, kList, request, options);
}

Result<core::Response<ClassifyRun>> RawClient::Create(const Context& context, const ClassifyRunsCreateRequest& request,
                                                      const CallOptions& options) const {
  return internal::Send<ClassifyRun>(base_, context, kCreate, request, options);
}

Result<core::Response<ClassifyRun>> RawClient::Retrieve(const Context& context, std::string_view id,
                                                        const ClassifyRunsRetrieveRequest& request,
                                                        const CallOptions& options) const {
  // The id comes after options, as the extra argument that fills the %v of kRetrieve; an endpoint
  // with a placeholder needs one.
  return internal::Send<ClassifyRun>(base_, context, kRetrieve, request, options, id);
}

Result<core::Response<ClassifyRunsDeleteResponse>> RawClient::Delete(const Context& context, std::string_view id,
                                                                     const ClassifyRunsDeleteRequest& request,
                                                                     const CallOptions& options) const {
  // Decodes to ClassifyRunsDeleteResponse, which holds just the id; the other two calls by id
  // decode a ClassifyRun.
  return internal::Send<ClassifyRunsDeleteResponse>(base_, context, kDelete, request, options, id);
}

Result<core::Response<ClassifyRun>> RawClient::Cancel(const Context& context, std::string_view id,
                                                      const ClassifyRunsCancelRequest& request,
                                                      const CallOptions& options) const {
  return internal::Send<ClassifyRun>(base_, context, kCancel, request, options, id);
}

Result<core::Response<BatchRun>> RawClient::CreateBatch(const Context& context,
                                                        const ClassifyRunsCreateBatchRequest& request,
                                                        const CallOptions& options) const {
  // One BatchRun comes back for the whole request, however many Inputs it has, not a ClassifyRun
  // for each.
  return internal::Send<BatchRun>(base_, context, kCreateBatch, request, options);
}

Result<ClassifyRunsListResponse> Client::List(const Context& context, const ClassifyRunsListRequest& request,
                                              const CallOptions& options) const {
  // Body reduces the response to its decoded record, so a caller who needs the status or headers
  // must use WithRawResponse.List instead. The methods below follow the same pattern.
  return internal::Body(WithRawResponse.List(context, request, options));
}

Result<ClassifyRun> Client::Create(const Context& context, const ClassifyRunsCreateRequest& request,
                                   const CallOptions& options) const {
  return internal::Body(WithRawResponse.Create(context, request, options));
}

Result<ClassifyRun> Client::Retrieve(const Context& context, std::string_view id,
                                     const ClassifyRunsRetrieveRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Retrieve(context, id, request, options));
}

Result<ClassifyRunsDeleteResponse> Client::Delete(const Context& context, std::string_view id,
                                                  const ClassifyRunsDeleteRequest& request,
                                                  const CallOptions& options) const {
  return internal::Body(WithRawResponse.Delete(context, id, request, options));
}

Result<ClassifyRun> Client::Cancel(const Context& context, std::string_view id,
                                   const ClassifyRunsCancelRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Cancel(context, id, request, options));
}

Result<BatchRun> Client::CreateBatch(const Context& context, const ClassifyRunsCreateBatchRequest& request,
                                     const CallOptions& options) const {
  return internal::Body(WithRawResponse.CreateBatch(context, request, options));
}

}  // namespace korvel::classifyruns
