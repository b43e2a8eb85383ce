/*
 * Fetches one edit template by ID: Client::Retrieve calls the raw client it holds, whose GET gives
 * the record with its status and headers, and passes on the record alone.
 */
#include "sdk/edittemplates/client.hpp"

#include "sdk/edit_runs.hpp"
#include "sdk/internal/endpoint.hpp"

namespace korvel::edittemplates {
namespace {

// The %v stands for the id that RawClient::Retrieve passes to Send after the options.
constexpr internal::Endpoint kRetrieve{"GET", "/edit_templates/%v"};

}  // namespace

RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<EditTemplate>> RawClient::Retrieve(const Context& context, std::string_view id,
                                                         const EditTemplatesRetrieveRequest& request,
                                                         const CallOptions& options) const {
  return internal::Send<EditTemplate>(base_, context, kRetrieve, request, options, id);
}

Result<EditTemplate> Client::Retrieve(const Context& context, std::string_view id,
                                      const EditTemplatesRetrieveRequest& request, const CallOptions& options) const {
  // Going through the public WithRawResponse member keeps both forms on one request path; callers
  // who need the status or headers use that member directly.
  return internal::Body(WithRawResponse.Retrieve(context, id, request, options));
}

}  // namespace korvel::edittemplates
