/*
 * Sends edit-schema generation requests and returns the generated schema record. Client::Generate
 * calls RawClient::Generate, which posts the request through internal::Send and base_, then strips
 * the status and headers from what comes back.
 */
#include "sdk/editschemas/client.hpp"

#include "sdk/edit_runs.hpp"
#include "sdk/internal/endpoint.hpp"

namespace korvel::editschemas {
namespace {

// The path has no %v, so Generate gives Send no argument after the options.
constexpr internal::Endpoint kGenerate{"POST", "/edit_schemas/generate"};

}  // namespace

RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

// The options pointer is moved on into the RawClient, which builds its base_ from it; Client keeps
// no copy of its own.
Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<EditSchemaGenerationResponse>> RawClient::Generate(const Context& context,
                                                                         const EditSchemasGenerateRequest& request,
                                                                         const CallOptions& options) const {
  return internal::Send<EditSchemaGenerationResponse>(base_, context, kGenerate, request, options);
}

Result<EditSchemaGenerationResponse> Client::Generate(const Context& context, const EditSchemasGenerateRequest& request,
                                                      const CallOptions& options) const {
  return internal::Body(WithRawResponse.Generate(context, request, options));
}

}  // namespace korvel::editschemas
