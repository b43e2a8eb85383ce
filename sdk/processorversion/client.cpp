/*
 * Implements the client for the versions of a processor. Every operation is scoped to a processor,
 * so each takes a processor_id that goes into the path, and fetching one version adds a second
 * path value. The raw methods pass these values to internal::Send after the request and options,
 * and the Client methods strip the result down to the record with internal::Body. The order of the
 * path values must follow the order of the placeholders in the endpoint constants.
 */
#include "sdk/processorversion/client.hpp"

#include "sdk/internal/endpoint.hpp"
#include "sdk/legacy_processors.hpp"

namespace korvel::processorversion {
namespace {

constexpr internal::Endpoint kList{"GET", "/processors/%v/versions"};
// Creating a version posts to the processor's publish path, not to the versions path that List and
// Get read from.
constexpr internal::Endpoint kCreate{"POST", "/processors/%v/publish"};
// Two placeholders, filled left to right: processor_id "p1" and version "1.0" give
// /processors/p1/versions/1.0.
constexpr internal::Endpoint kGet{"GET", "/processors/%v/versions/%v"};

}  // namespace

// base_ is the only state of the raw client, and all three operations send through it.
RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<ProcessorVersionListResponse>> RawClient::List(const Context& context,
                                                                     std::string_view processor_id,
                                                                     const ProcessorVersionListRequest& request,
                                                                     const CallOptions& options) const {
  // The processor is named by the path argument, separately from the request record.
  return internal::Send<ProcessorVersionListResponse>(base_, context, kList, request, options, processor_id);
}

Result<core::Response<ProcessorVersionCreateResponse>> RawClient::Create(const Context& context,
                                                                         std::string_view processor_id,
                                                                         const ProcessorVersionCreateRequest& request,
                                                                         const CallOptions& options) const {
  // Only the processor is identified here; the version that results is described by the response
  // record.
  return internal::Send<ProcessorVersionCreateResponse>(base_, context, kCreate, request, options, processor_id);
}

Result<core::Response<ProcessorVersionGetResponse>> RawClient::Get(const Context& context,
                                                                   std::string_view processor_id,
                                                                   std::string_view version,
                                                                   const ProcessorVersionGetRequest& request,
                                                                   const CallOptions& options) const {
  // Both path values are string views, so swapping them would still compile but would address the
  // wrong resource. Keep processor_id first, here and in the callers.
  return internal::Send<ProcessorVersionGetResponse>(base_, context, kGet, request, options, processor_id, version);
}

Result<ProcessorVersionListResponse> Client::List(const Context& context, std::string_view processor_id,
                                                  const ProcessorVersionListRequest& request,
                                                  const CallOptions& options) const {
  // Callers that need the status or headers of a listing have to use WithRawResponse.List instead.
  return internal::Body(WithRawResponse.List(context, processor_id, request, options));
}

Result<ProcessorVersionCreateResponse> Client::Create(const Context& context, std::string_view processor_id,
                                                      const ProcessorVersionCreateRequest& request,
                                                      const CallOptions& options) const {
  return internal::Body(WithRawResponse.Create(context, processor_id, request, options));
}

Result<ProcessorVersionGetResponse> Client::Get(const Context& context, std::string_view processor_id,
                                                std::string_view version, const ProcessorVersionGetRequest& request,
                                                const CallOptions& options) const {
  // The version text is forwarded unchanged; this layer neither parses it nor checks its form.
  return internal::Body(WithRawResponse.Get(context, processor_id, version, request, options));
}

}  // namespace korvel::processorversion
