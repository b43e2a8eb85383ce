/*
 * Lists, creates, retrieves and updates classifiers over HTTP. Each RawClient method pairs one
 * endpoint constant with the record type to decode and gives both to internal::Send, along with
 * the request and the call options. The Client methods repeat none of this: they call the method
 * of the same name on WithRawResponse and pass the result through internal::Body. A change to a
 * path or a record type therefore belongs in the RawClient half, and Client follows it.
 */
#include "sdk/classifiers/client.hpp"

#include "sdk/classifiers.hpp"
#include "sdk/internal/endpoint.hpp"

namespace korvel::classifiers {
namespace {

constexpr internal::Endpoint kList{"GET", "/classifiers"};
constexpr internal::Endpoint kCreate{"POST", "/classifiers"};
// Retrieve and Update share this path and differ in the method, GET against POST, so the two
// constants must not be swapped. An ID of "c1" stands for /classifiers/c1 in both.
constexpr internal::Endpoint kRetrieve{"GET", "/classifiers/%v"};
constexpr internal::Endpoint kUpdate{"POST", "/classifiers/%v"};

}  // namespace

RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

// The options pointer is moved on into the RawClient member; Client keeps no copy of its own.
Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<ClassifiersListResponse>> RawClient::List(const Context& context,
                                                                const ClassifiersListRequest& request,
                                                                const CallOptions& options) const {
  // Nothing follows the options because kList has no %v to fill.
  return internal::Send<ClassifiersListResponse>(base_, context, kList, request, options);
}

Result<core::Response<Classifier>> RawClient::Create(const Context& context, const ClassifiersCreateRequest& request,
                                                     const CallOptions& options) const {
  return internal::Send<Classifier>(base_, context, kCreate, request, options);
}

Result<core::Response<Classifier>> RawClient::Retrieve(const Context& context, std::string_view classifier_id,
                                                       const ClassifiersRetrieveRequest& request,
                                                       const CallOptions& options) const {
  return internal::Send<Classifier>(base_, context, kRetrieve, request, options, classifier_id);
}

Result<core::Response<Classifier>> RawClient::Update(const Context& context, std::string_view classifier_id,
                                                     const ClassifiersUpdateRequest& request,
                                                     const CallOptions& options) const {
  // The ID goes after the options, since trailing arguments are the path values, one for each %v
  // of the endpoint.
  return internal::Send<Classifier>(base_, context, kUpdate, request, options, classifier_id);
}

Result<ClassifiersListResponse> Client::List(const Context& context, const ClassifiersListRequest& request,
                                             const CallOptions& options) const {
  return internal::Body(WithRawResponse.List(context, request, options));
}

Result<Classifier> Client::Create(const Context& context, const ClassifiersCreateRequest& request,
                                  const CallOptions& options) const {
  // The status and headers are dropped at this step, after the raw call has returned.
  return internal::Body(WithRawResponse.Create(context, request, options));
}

Result<Classifier> Client::Retrieve(const Context& context, std::string_view classifier_id,
                                    const ClassifiersRetrieveRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Retrieve(context, classifier_id, request, options));
}

Result<Classifier> Client::Update(const Context& context, std::string_view classifier_id,
                                  const ClassifiersUpdateRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Update(context, classifier_id, request, options));
}

}  // namespace korvel::classifiers
