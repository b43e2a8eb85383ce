/*
 * Lists, publishes and retrieves the versions of one classifier. Every path starts with the
 * classifier's ID, so each method takes it right after the context and passes it to internal::Send
 * as the first path value. RawClient methods choose the endpoint and the record to decode, and the
 * Client methods call them and keep the body. Create and Retrieve both decode a ClassifierVersion,
 * while List decodes a page record with its own type.
 */
#include "sdk/classifierversions/client.hpp"

#include "sdk/classifiers.hpp"
#include "sdk/internal/endpoint.hpp"

namespace korvel::classifierversions {
namespace {

constexpr internal::Endpoint kList{"GET", "/classifiers/%v/versions"};
constexpr internal::Endpoint kCreate{"POST", "/classifiers/%v/versions"};
// The two %v are filled in order, classifier first and version second: "c1" and "draft" stand for
// /classifiers/c1/versions/draft.
constexpr internal::Endpoint kRetrieve{"GET", "/classifiers/%v/versions/%v"};

}  // namespace

RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

// Client passes the options straight to its RawClient, which builds the endpoint client from them.
Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<ClassifierVersionsListResponse>> RawClient::List(const Context& context,
                                                                       std::string_view classifier_id,
                                                                       const ClassifierVersionsListRequest& request,
                                                                       const CallOptions& options) const {
  return internal::Send<ClassifierVersionsListResponse>(base_, context, kList, request, options, classifier_id);
}

Result<core::Response<ClassifierVersion>> RawClient::Create(const Context& context, std::string_view classifier_id,
                                                            const ClassifierVersionsCreateRequest& request,
                                                            const CallOptions& options) const {
  // The classifier ID is the sole path value here; the release type, description and config travel
  // in the request record.
  return internal::Send<ClassifierVersion>(base_, context, kCreate, request, options, classifier_id);
}

Result<core::Response<ClassifierVersion>> RawClient::Retrieve(const Context& context, std::string_view classifier_id,
                                                              std::string_view version,
                                                              const ClassifierVersionsRetrieveRequest& request,
                                                              const CallOptions& options) const {
  // Both path values are string views, so the compiler does not notice if they are swapped. Keep
  // the classifier ID before the version, to match kRetrieve.
  return internal::Send<ClassifierVersion>(base_, context, kRetrieve, request, options, classifier_id, version);
}

Result<ClassifierVersionsListResponse> Client::List(const Context& context, std::string_view classifier_id,
                                                    const ClassifierVersionsListRequest& request,
                                                    const CallOptions& options) const {
  return internal::Body(WithRawResponse.List(context, classifier_id, request, options));
}

Result<ClassifierVersion> Client::Create(const Context& context, std::string_view classifier_id,
                                         const ClassifierVersionsCreateRequest& request,
                                         const CallOptions& options) const {
  return internal::Body(WithRawResponse.Create(context, classifier_id, request, options));
}

Result<ClassifierVersion> Client::Retrieve(const Context& context, std::string_view classifier_id,
                                           std::string_view version, const ClassifierVersionsRetrieveRequest& request,
                                           const CallOptions& options) const {
  // The argument order matches RawClient::Retrieve, with the IDs before the request, although Send
  // takes them after the options.
  return internal::Body(WithRawResponse.Retrieve(context, classifier_id, version, request, options));
}

}  // namespace korvel::classifierversions
