/*
 * Declares the raw and the plain client for the versions of a classifier. Neither client remembers
 * a classifier: its ID is an argument of each call, so one client serves any number of them.
 * Client forwards to the RawClient it holds and returns the record alone. List and Retrieve can be
 * called without a request, in which case a default one is built at the call.
 */
#pragma once
// The classifier-version endpoint client: the published versions of one
// classifier and its draft. The library follows no pages. Its calls take the
// records of sdk/classifiers.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
// Declared but not defined here, so this header stays light; the caller needs the full definitions
// by the time it makes a call.
struct ClassifierVersion;
struct ClassifierVersionsCreateRequest;
struct ClassifierVersionsListRequest;
struct ClassifierVersionsListResponse;
struct ClassifierVersionsRetrieveRequest;
}  // namespace korvel

namespace korvel::classifierversions {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  // Because Request is a template parameter, the default request is built only when this form is
  // used, by which time the record must be complete. The return type is deduced from the full
  // overload, so the two cannot drift apart. The temporary request lives until that call returns.
  template <class Request = ClassifierVersionsListRequest>
  auto List(const Context& context, std::string_view classifier_id) const {
    return List(context, classifier_id, Request{});
  }
  Result<core::Response<ClassifierVersionsListResponse>> List(const Context& context, std::string_view classifier_id,
                                                              const ClassifierVersionsListRequest& request,
                                                              const CallOptions& options = {}) const;
  // There is no form without a request, since the release type is a required field that the caller
  // has to choose.
  Result<core::Response<ClassifierVersion>> Create(const Context& context, std::string_view classifier_id,
                                                   const ClassifierVersionsCreateRequest& request,
                                                   const CallOptions& options = {}) const;
  // Three arguments select this form and a fourth, the request, selects the one below, so the
  // forwarding call does not recurse.
  template <class Request = ClassifierVersionsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view classifier_id, std::string_view version) const {
    return Retrieve(context, classifier_id, version, Request{});
  }
  Result<core::Response<ClassifierVersion>> Retrieve(const Context& context, std::string_view classifier_id,
                                                     std::string_view version,
                                                     const ClassifierVersionsRetrieveRequest& request,
                                                     const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  // Holds all the state of Client; the methods below go through it, so a call made on it directly
  // uses the same options.
  RawClient WithRawResponse;

  template <class Request = ClassifierVersionsListRequest>
  auto List(const Context& context, std::string_view classifier_id) const {
    return List(context, classifier_id, Request{});
  }
  Result<ClassifierVersionsListResponse> List(const Context& context, std::string_view classifier_id,
                                              const ClassifierVersionsListRequest& request,
                                              const CallOptions& options = {}) const;
  // Publishes the draft as a new immutable version.
  Result<ClassifierVersion> Create(const Context& context, std::string_view classifier_id,
                                   const ClassifierVersionsCreateRequest& request,
                                   const CallOptions& options = {}) const;
  // The version is a published label or "draft".
  template <class Request = ClassifierVersionsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view classifier_id, std::string_view version) const {
    return Retrieve(context, classifier_id, version, Request{});
  }
  Result<ClassifierVersion> Retrieve(const Context& context, std::string_view classifier_id, std::string_view version,
                                     const ClassifierVersionsRetrieveRequest& request,
                                     const CallOptions& options = {}) const;
};

// Does the same as the explicit constructor, as a free function that returns the client by value.
Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::classifierversions
