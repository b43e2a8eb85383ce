/*
 * Lists, publishes and retrieves the versions of one splitter. Each operation needs the splitter's
 * id, since versions live below it in the path. RawClient puts the ids after the options in
 * internal::Send, and Client forwards to RawClient and strips the response down to its record with
 * internal::Body. The records come from sdk/splitters.hpp, which versions share with the splitters
 * themselves.
 */
#include "sdk/splitterversions/client.hpp"

#include "sdk/internal/endpoint.hpp"
#include "sdk/splitters.hpp"

namespace korvel::splitterversions {
namespace {

constexpr internal::Endpoint kList{"GET", "/splitters/%v/versions"};
constexpr internal::Endpoint kCreate{"POST", "/splitters/%v/versions"};
// The two placeholders are filled in the order of the arguments to Send. Splitter "abc" and
// version "2" give /splitters/abc/versions/2.
constexpr internal::Endpoint kRetrieve{"GET", "/splitters/%v/versions/%v"};

}  // namespace

RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

// The options pass through to the raw client, which alone holds the endpoint client.
Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<SplitterVersionsListResponse>> RawClient::List(const Context& context,
                                                                     std::string_view splitter_id,
                                                                     const SplitterVersionsListRequest& request,
                                                                     const CallOptions& options) const {
  // The page holds version summaries, with a NextPageToken when the service sends one. For the
  // full record with its Config, call Retrieve.
  return internal::Send<SplitterVersionsListResponse>(base_, context, kList, request, options, splitter_id);
}

Result<core::Response<SplitterVersion>> RawClient::Create(const Context& context, std::string_view splitter_id,
                                                          const SplitterVersionsCreateRequest& request,
                                                          const CallOptions& options) const {
  // The id names the splitter whose draft is published, not the new version. The version label is
  // in the Version member of the record returned.
  return internal::Send<SplitterVersion>(base_, context, kCreate, request, options, splitter_id);
}

Result<core::Response<SplitterVersion>> RawClient::Retrieve(const Context& context, std::string_view splitter_id,
                                                            std::string_view version,
                                                            const SplitterVersionsRetrieveRequest& request,
                                                            const CallOptions& options) const {
  // Both ids are string views, so swapping them compiles without a warning and asks for the wrong
  // path. Keep splitter_id first, as in kRetrieve.
  return internal::Send<SplitterVersion>(base_, context, kRetrieve, request, options, splitter_id, version);
}

Result<SplitterVersionsListResponse> Client::List(const Context& context, std::string_view splitter_id,
                                                  const SplitterVersionsListRequest& request,
                                                  const CallOptions& options) const {
  return internal::Body(WithRawResponse.List(context, splitter_id, request, options));
}

Result<SplitterVersion> Client::Create(const Context& context, std::string_view splitter_id,
                                       const SplitterVersionsCreateRequest& request, const CallOptions& options) const {
  // The request must be given in full here, because ReleaseType is a required member.
  return internal::Body(WithRawResponse.Create(context, splitter_id, request, options));
}

Result<SplitterVersion> Client::Retrieve(const Context& context, std::string_view splitter_id, std::string_view version,
                                         const SplitterVersionsRetrieveRequest& request,
                                         const CallOptions& options) const {
  // The ids keep the same order through both layers, down to the path.
  return internal::Body(WithRawResponse.Retrieve(context, splitter_id, version, request, options));
}

}  // namespace korvel::splitterversions
