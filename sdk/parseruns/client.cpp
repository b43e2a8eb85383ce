/*
 * Sends the parse-run requests over HTTP through two layers. RawClient pairs each operation with
 * an endpoint constant and a response type, hands them to internal::Send along with its base_, and
 * returns the decoded record inside a core::Response. Client holds a RawClient as its member
 * WithRawResponse, forwards each call to the method of the same name, and uses internal::Body to
 * reduce the result to the record alone. A caller who needs the surrounding response can therefore
 * call through WithRawResponse directly.
 */
#include "sdk/parseruns/client.hpp"

#include "sdk/batch_runs.hpp"
#include "sdk/internal/endpoint.hpp"
#include "sdk/parse_runs.hpp"

namespace korvel::parseruns {
namespace {

// Listing and creating share a path and differ in the HTTP method alone.
constexpr internal::Endpoint kList{"GET", "/parse_runs"};
constexpr internal::Endpoint kCreate{"POST", "/parse_runs"};
// The %v stands for the run ID, which Send receives as its last argument. With the ID "abc" the
// path becomes /parse_runs/abc, so an endpoint with a placeholder needs that extra argument and
// one without it must not get it.
constexpr internal::Endpoint kRetrieve{"GET", "/parse_runs/%v"};
constexpr internal::Endpoint kDelete{"DELETE", "/parse_runs/%v"};
constexpr internal::Endpoint kCreateBatch{"POST", "/parse_runs/batch"};

}  // namespace

RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

// The options are moved straight into the raw client; Client keeps no copy of the pointer for
// itself.
Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<ParseRunsListResponse>> RawClient::List(const Context& context,
                                                              const ParseRunsListRequest& request,
                                                              const CallOptions& options) const {
  // Fetches a single page. To go on, the caller copies NextPageToken from the response into the
  // next request; nothing here loops.
  return internal::Send<ParseRunsListResponse>(base_, context, kList, request, options);
}

Result<core::Response<ParseRun>> RawClient::Create(const Context& context, const ParseRunsCreateRequest& request,
                                                   const CallOptions& options) const {
  return internal::Send<ParseRun>(base_, context, kCreate, request, options);
}

Result<core::Response<ParseRun>> RawClient::Retrieve(const Context& context, std::string_view id,
                                                     const ParseRunsRetrieveRequest& request,
                                                     const CallOptions& options) const {
  // The ID is a view, so the string behind it must stay alive until this call returns.
  return internal::Send<ParseRun>(base_, context, kRetrieve, request, options, id);
}

Result<core::Response<ParseRunsDeleteResponse>> RawClient::Delete(const Context& context, std::string_view id,
                                                                  const ParseRunsDeleteRequest& request,
                                                                  const CallOptions& options) const {
  return internal::Send<ParseRunsDeleteResponse>(base_, context, kDelete, request, options, id);
}

Result<core::Response<BatchRun>> RawClient::CreateBatch(const Context& context,
                                                        const ParseRunsCreateBatchRequest& request,
                                                        const CallOptions& options) const {
  // The answer is a BatchRun rather than a list of parse runs; List can narrow its results to one
  // batch through the batchId query field.
  return internal::Send<BatchRun>(base_, context, kCreateBatch, request, options);
}

Result<ParseRunsListResponse> Client::List(const Context& context, const ParseRunsListRequest& request,
                                           const CallOptions& options) const {
  // Body turns a Result of a Response into a Result of the record, so the caller still has to
  // check for failure before using the value.
  return internal::Body(WithRawResponse.List(context, request, options));
}

Result<ParseRun> Client::Create(const Context& context, const ParseRunsCreateRequest& request,
                                const CallOptions& options) const {
  return internal::Body(WithRawResponse.Create(context, request, options));
}

Result<ParseRun> Client::Retrieve(const Context& context, std::string_view id, const ParseRunsRetrieveRequest& request,
                                  const CallOptions& options) const {
  return internal::Body(WithRawResponse.Retrieve(context, id, request, options));
}

Result<ParseRunsDeleteResponse> Client::Delete(const Context& context, std::string_view id,
                                               const ParseRunsDeleteRequest& request,
                                               const CallOptions& options) const {
  return internal::Body(WithRawResponse.Delete(context, id, request, options));
}

Result<BatchRun> Client::CreateBatch(const Context& context, const ParseRunsCreateBatchRequest& request,
                                     const CallOptions& options) const {
  return internal::Body(WithRawResponse.CreateBatch(context, request, options));
}

}  // namespace korvel::parseruns
