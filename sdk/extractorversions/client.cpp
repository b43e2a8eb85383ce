/*
 * Sends the calls that list, publish and read the versions of one extractor. Every path starts
 * with the extractor's id, so each method takes extractor_id and passes it to internal::Send as
 * the first path argument. RawClient returns the reply with its status and headers, and Client
 * forwards to it and keeps only the record through internal::Body.
 */
#include "sdk/extractorversions/client.hpp"

#include "sdk/extractors.hpp"
#include "sdk/internal/endpoint.hpp"

namespace korvel::extractorversions {
namespace {

constexpr internal::Endpoint kList{"GET", "/extractors/%v/versions"};
constexpr internal::Endpoint kCreate{"POST", "/extractors/%v/versions"};
// The two placeholders are filled from left to right: extractor_id "ex_1" and version "draft" give
// "/extractors/ex_1/versions/draft".
constexpr internal::Endpoint kRetrieve{"GET", "/extractors/%v/versions/%v"};

}  // namespace

// The pointer is taken by value and moved on, which hands over the caller's reference to the
// options without another reference count change.
RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<ExtractorVersionsListResponse>> RawClient::List(const Context& context,
                                                                      std::string_view extractor_id,
                                                                      const ExtractorVersionsListRequest& request,
                                                                      const CallOptions& options) const {
  // The template argument has to match the record in the return type; it selects the list record
  // here and a single version in the other two calls.
  return internal::Send<ExtractorVersionsListResponse>(base_, context, kList, request, options, extractor_id);
}

Result<core::Response<ExtractorVersion>> RawClient::Create(const Context& context, std::string_view extractor_id,
                                                           const ExtractorVersionsCreateRequest& request,
                                                           const CallOptions& options) const {
  // The reply is the new ExtractorVersion, not the Extractor it belongs to; its ExtractorID field
  // leads back to that extractor.
  return internal::Send<ExtractorVersion>(base_, context, kCreate, request, options, extractor_id);
}

Result<core::Response<ExtractorVersion>> RawClient::Retrieve(const Context& context, std::string_view extractor_id,
                                                             std::string_view version,
                                                             const ExtractorVersionsRetrieveRequest& request,
                                                             const CallOptions& options) const {
  // extractor_id must come before version, as in kRetrieve. Both are string views, so the compiler
  // accepts them swapped and the path would then name the wrong resource.
  return internal::Send<ExtractorVersion>(base_, context, kRetrieve, request, options, extractor_id, version);
}

Result<ExtractorVersionsListResponse> Client::List(const Context& context, std::string_view extractor_id,
                                                   const ExtractorVersionsListRequest& request,
                                                   const CallOptions& options) const {
  return internal::Body(WithRawResponse.List(context, extractor_id, request, options));
}

Result<ExtractorVersion> Client::Create(const Context& context, std::string_view extractor_id,
                                        const ExtractorVersionsCreateRequest& request,
                                        const CallOptions& options) const {
  return internal::Body(WithRawResponse.Create(context, extractor_id, request, options));
}

Result<ExtractorVersion> Client::Retrieve(const Context& context, std::string_view extractor_id,
                                          std::string_view version, const ExtractorVersionsRetrieveRequest& request,
                                          const CallOptions& options) const {
  // The same order of id and version holds here, for the same reason.
  return internal::Body(WithRawResponse.Retrieve(context, extractor_id, version, request, options));
}

}  // namespace korvel::extractorversions
