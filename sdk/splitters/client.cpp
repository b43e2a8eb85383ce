/*
 * Carries out list, create, retrieve and update for splitters. The work is done in RawClient,
 * which pairs a request with its endpoint constant and passes both to internal::Send over base_;
 * Client calls it through WithRawResponse and keeps the decoded record alone. Published versions
 * have their own client in korvel::splitterversions, and what these calls return of a splitter's
 * configuration is its draft.
 */
#include "sdk/splitters/client.hpp"

#include "sdk/internal/endpoint.hpp"
#include "sdk/splitters.hpp"

namespace korvel::splitters {
namespace {

constexpr internal::Endpoint kList{"GET", "/splitters"};
constexpr internal::Endpoint kCreate{"POST", "/splitters"};
constexpr internal::Endpoint kRetrieve{"GET", "/splitters/%v"};
// An update is a POST, like a create, so only the splitter id in the path tells the two apart:
// POST /splitters/abc changes a splitter, POST /splitters makes one.
constexpr internal::Endpoint kUpdate{"POST", "/splitters/%v"};

}  // namespace

// The options sit behind a pointer to const, so this client cannot change settings that other
// clients may share.
RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<SplittersListResponse>> RawClient::List(const Context& context,
                                                              const SplittersListRequest& request,
                                                              const CallOptions& options) const {
  // Fetches one page. To go on, the caller copies NextPageToken from the response into the next
  // request. The entries are summaries, so reading a draft takes a Retrieve.
  return internal::Send<SplittersListResponse>(base_, context, kList, request, options);
}

Result<core::Response<Splitter>> RawClient::Create(const Context& context, const SplittersCreateRequest& request,
                                                   const CallOptions& options) const {
  // SplittersCreateRequest has no workspace member, unlike the other requests sent from here, so a
  // workspace cannot be named through it.
  return internal::Send<Splitter>(base_, context, kCreate, request, options);
}

Result<core::Response<Splitter>> RawClient::Retrieve(const Context& context, std::string_view splitter_id,
                                                     const SplittersRetrieveRequest& request,
                                                     const CallOptions& options) const {
  return internal::Send<Splitter>(base_, context, kRetrieve, request, options, splitter_id);
}

Result<core::Response<Splitter>> RawClient::Update(const Context& context, std::string_view splitter_id,
                                                   const SplittersUpdateRequest& request,
                                                   const CallOptions& options) const {
  // Path arguments come after options in Send; splitter_id fills the one %v of kUpdate.
  return internal::Send<Splitter>(base_, context, kUpdate, request, options, splitter_id);
}

Result<SplittersListResponse> Client::List(const Context& context, const SplittersListRequest& request,
                                           const CallOptions& options) const {
  // Body turns the Result<core::Response<SplittersListResponse>> into a
  // Result<SplittersListResponse>.
  return internal::Body(WithRawResponse.List(context, request, options));
}

Result<Splitter> Client::Create(const Context& context, const SplittersCreateRequest& request,
                                const CallOptions& options) const {
  return internal::Body(WithRawResponse.Create(context, request, options));
}

Result<Splitter> Client::Retrieve(const Context& context, std::string_view splitter_id,
                                  const SplittersRetrieveRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Retrieve(context, splitter_id, request, options));
}

Result<Splitter> Client::Update(const Context& context, std::string_view splitter_id,
                                const SplittersUpdateRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Update(context, splitter_id, request, options));
}

}  // namespace korvel::splitters
