/*
 * Carries out the create, retrieve and delete calls on edit runs. A Client call goes to the
 * RawClient call of the same name, which passes its endpoint, request and options to
 * internal::Send along with base_. The result comes back with status and headers, and Client
 * reduces it to the record through internal::Body. The client header only forward-declares the
 * records, so their own headers are included here, where the full types are needed.
 */
#include "sdk/editruns/client.hpp"

#include "sdk/edit_runs.hpp"
#include "sdk/internal/endpoint.hpp"
#include "sdk/runs.hpp"

namespace korvel::editruns {
namespace {

constexpr internal::Endpoint kCreate{"POST", "/edit_runs"};
// The %v stands for the run's id, which Retrieve and Delete hand to Send as its last argument;
// Create's path has none, so it passes no id.
constexpr internal::Endpoint kRetrieve{"GET", "/edit_runs/%v"};
constexpr internal::Endpoint kDelete{"DELETE", "/edit_runs/%v"};

}  // namespace

RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<EditRun>> RawClient::Create(const Context& context, const EditRunsCreateRequest& request,
                                                  const CallOptions& options) const {
  return internal::Send<EditRun>(base_, context, kCreate, request, options);
}

Result<core::Response<EditRun>> RawClient::Retrieve(const Context& context, std::string_view id,
                                                    const EditRunsRetrieveRequest& request,
                                                    const CallOptions& options) const {
  return internal::Send<EditRun>(base_, context, kRetrieve, request, options, id);
}

Result<core::Response<EditRunsDeleteResponse>> RawClient::Delete(const Context& context, std::string_view id,
                                                                 const EditRunsDeleteRequest& request,
                                                                 const CallOptions& options) const {
  return internal::Send<EditRunsDeleteResponse>(base_, context, kDelete, request, options, id);
}

Result<EditRun> Client::Create(const Context& context, const EditRunsCreateRequest& request,
                               const CallOptions& options) const {
  // Only the body is kept here: a caller that needs StatusCode or Header must call
  // WithRawResponse.Create instead.
  return internal::Body(WithRawResponse.Create(context, request, options));
}

Result<EditRun> Client::Retrieve(const Context& context, std::string_view id, const EditRunsRetrieveRequest& request,
                                 const CallOptions& options) const {
  return internal::Body(WithRawResponse.Retrieve(context, id, request, options));
}

Result<EditRunsDeleteResponse> Client::Delete(const Context& context, std::string_view id,
                                              const EditRunsDeleteRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Delete(context, id, request, options));
}

}  // namespace korvel::editruns
