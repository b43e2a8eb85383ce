/*
 * Implements the processor client as a thin layer over the shared endpoint helpers. A call on
 * Client goes to the RawClient method of the same name, which pairs an endpoint constant with the
 * caller's request and hands both to internal::Send; internal::Body then reduces the result to the
 * decoded record. The record header is included here because these functions return by value types
 * that the client header only forward-declares.
 */
#include "sdk/processor/client.hpp"

#include "sdk/internal/endpoint.hpp"
#include "sdk/legacy_processors.hpp"

namespace korvel::processor {
namespace {

// Listing and creating share one path and differ only in the HTTP method.
constexpr internal::Endpoint kList{"GET", "/processors"};
constexpr internal::Endpoint kCreate{"POST", "/processors"};
// An update is also a POST; the added path segment is what sets it apart from a create. With
// processor_id "p1" the path is /processors/p1.
constexpr internal::Endpoint kUpdate{"POST", "/processors/%v"};

}  // namespace

RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

// The options go straight to the raw client, since Client keeps no other state.
Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<LegacyListProcessorsResponse>> RawClient::List(const Context& context,
                                                                     const ProcessorListRequest& request,
                                                                     const CallOptions& options) const {
  return internal::Send<LegacyListProcessorsResponse>(base_, context, kList, request, options);
}

Result<core::Response<ProcessorCreateResponse>> RawClient::Create(const Context& context,
                                                                  const ProcessorCreateRequest& request,
                                                                  const CallOptions& options) const {
  return internal::Send<ProcessorCreateResponse>(base_, context, kCreate, request, options);
}

Result<core::Response<ProcessorUpdateResponse>> RawClient::Update(const Context& context, std::string_view processor_id,
                                                                  const ProcessorUpdateRequest& request,
                                                                  const CallOptions& options) const {
  // The trailing processor_id fills the single %v of kUpdate, so the number of trailing arguments
  // has to match the placeholders.
  return internal::Send<ProcessorUpdateResponse>(base_, context, kUpdate, request, options, processor_id);
}

Result<LegacyListProcessorsResponse> Client::List(const Context& context, const ProcessorListRequest& request,
                                                  const CallOptions& options) const {
  // Body turns a Result of Response into a Result of the record, so status and headers are gone
  // after this point.
  return internal::Body(WithRawResponse.List(context, request, options));
}

Result<ProcessorCreateResponse> Client::Create(const Context& context, const ProcessorCreateRequest& request,
                                               const CallOptions& options) const {
  return internal::Body(WithRawResponse.Create(context, request, options));
}

Result<ProcessorUpdateResponse> Client::Update(const Context& context, std::string_view processor_id,
                                               const ProcessorUpdateRequest& request,
                                               const CallOptions& options) const {
  return internal::Body(WithRawResponse.Update(context, processor_id, request, options));
}

}  // namespace korvel::processor
