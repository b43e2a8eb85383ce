/*
 * Turns each extractor operation into an HTTP call and its reply into a record. A RawClient method
 * pairs one endpoint constant with the caller's request and hands both to internal::Send, whose
 * template argument names the record that the reply is decoded into. The Client method of the same
 * name calls it through WithRawResponse and passes the result to internal::Body, which keeps the
 * record and leaves out the status and headers. Both layers therefore send the same request for
 * the same arguments.
 */
#include "sdk/extractors/client.hpp"

#include "sdk/extractors.hpp"
#include "sdk/internal/endpoint.hpp"

namespace korvel::extractors {
namespace {

constexpr internal::Endpoint kList{"GET", "/extractors"};
constexpr internal::Endpoint kCreate{"POST", "/extractors"};
// Send fills %v from the argument after options: extractor_id "ex_1" gives "/extractors/ex_1".
constexpr internal::Endpoint kRetrieve{"GET", "/extractors/%v"};
// Shares its path with kRetrieve, so the POST method alone makes the call an update.
constexpr internal::Endpoint kUpdate{"POST", "/extractors/%v"};

}  // namespace

RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

// The options go straight to the RawClient member, because Client keeps no copy for itself.
Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<ExtractorsListResponse>> RawClient::List(const Context& context,
                                                               const ExtractorsListRequest& request,
                                                               const CallOptions& options) const {
  // One call fetches one page. To read on, the caller puts the NextPageToken of the reply into the
  // next request.
  return internal::Send<ExtractorsListResponse>(base_, context, kList, request, options);
}

Result<core::Response<Extractor>> RawClient::Create(const Context& context, const ExtractorsCreateRequest& request,
                                                    const CallOptions& options) const {
  return internal::Send<Extractor>(base_, context, kCreate, request, options);
}

Result<core::Response<Extractor>> RawClient::Retrieve(const Context& context, std::string_view extractor_id,
                                                      const ExtractorsRetrieveRequest& request,
                                                      const CallOptions& options) const {
  return internal::Send<Extractor>(base_, context, kRetrieve, request, options, extractor_id);
}

Result<core::Response<Extractor>> RawClient::Update(const Context& context, std::string_view extractor_id,
                                                    const ExtractorsUpdateRequest& request,
                                                    const CallOptions& options) const {
  // The one trailing argument matches the one %v in kUpdate; a path with more placeholders needs
  // more arguments here, in path order.
  return internal::Send<Extractor>(base_, context, kUpdate, request, options, extractor_id);
}

Result<ExtractorsListResponse> Client::List(const Context& context, const ExtractorsListRequest& request,
                                            const CallOptions& options) const {
  // Body narrows Result<core::Response<T>> to Result<T>, so the caller still receives a Result and
  // not a bare record.
  return internal::Body(WithRawResponse.List(context, request, options));
}

Result<Extractor> Client::Create(const Context& context, const ExtractorsCreateRequest& request,
                                 const CallOptions& options) const {
  return internal::Body(WithRawResponse.Create(context, request, options));
}

Result<Extractor> Client::Retrieve(const Context& context, std::string_view extractor_id,
                                   const ExtractorsRetrieveRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Retrieve(context, extractor_id, request, options));
}

Result<Extractor> Client::Update(const Context& context, std::string_view extractor_id,
                                 const ExtractorsUpdateRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Update(context, extractor_id, request, options));
}

}  // namespace korvel::extractors
