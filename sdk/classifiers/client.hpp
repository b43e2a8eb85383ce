/*
 * Declares two views of the same classifier operations. Client owns a RawClient as its public
 * member WithRawResponse and calls through it, so both use the same request options. List,
 * Retrieve and Update also come in a shorter form without a request, which builds a default one
 * and forwards to the full form. The request and response records are only declared here, so code
 * that makes a call must also include the header that defines them.
 */
#pragma once
// The classifier endpoint client. The library follows no pages. Its calls take
// the records of sdk/classifiers.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
// Forward declarations are enough for references and for the return types of methods that are
// declared but not defined here. They spare users of this header the full record definitions.
struct Classifier;
struct ClassifiersCreateRequest;
struct ClassifiersListRequest;
struct ClassifiersListResponse;
struct ClassifiersRetrieveRequest;
struct ClassifiersUpdateRequest;
}  // namespace korvel

namespace korvel::classifiers {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  // The request type is a template parameter so that Request{} is not compiled until someone calls
  // this form; as plain code it would fail here, where the record is still incomplete. The inner
  // call has two arguments, so it picks the full overload below and cannot come back to this one.
  template <class Request = ClassifiersListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<core::Response<ClassifiersListResponse>> List(const Context& context, const ClassifiersListRequest& request,
                                                       const CallOptions& options = {}) const;
  // Create has no form without a request, because a new classifier's name is a required field and
  // a default request would carry no useful one.
  Result<core::Response<Classifier>> Create(const Context& context, const ClassifiersCreateRequest& request,
                                            const CallOptions& options = {}) const;
  template <class Request = ClassifiersRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view classifier_id) const {
    return Retrieve(context, classifier_id, Request{});
  }
  Result<core::Response<Classifier>> Retrieve(const Context& context, std::string_view classifier_id,
                                              const ClassifiersRetrieveRequest& request,
                                              const CallOptions& options = {}) const;
  // The default request leaves both name and config unset. To pass call options, use the full
  // form, as this one takes none.
  template <class Request = ClassifiersUpdateRequest>
  auto Update(const Context& context, std::string_view classifier_id) const {
    return Update(context, classifier_id, Request{});
  }
  Result<core::Response<Classifier>> Update(const Context& context, std::string_view classifier_id,
                                            const ClassifiersUpdateRequest& request,
                                            const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  // The only state of Client. It is public so that a caller can reach the status and headers of a
  // response without building a second client.
  RawClient WithRawResponse;

  template <class Request = ClassifiersListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<ClassifiersListResponse> List(const Context& context, const ClassifiersListRequest& request,
                                       const CallOptions& options = {}) const;
  // A new classifier holds a draft and no published version.
  Result<Classifier> Create(const Context& context, const ClassifiersCreateRequest& request,
                            const CallOptions& options = {}) const;
  template <class Request = ClassifiersRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view classifier_id) const {
    return Retrieve(context, classifier_id, Request{});
  }
  Result<Classifier> Retrieve(const Context& context, std::string_view classifier_id,
                              const ClassifiersRetrieveRequest& request, const CallOptions& options = {}) const;
  // Changes the draft only.
  template <class Request = ClassifiersUpdateRequest>
  auto Update(const Context& context, std::string_view classifier_id) const {
    return Update(context, classifier_id, Request{});
  }
  Result<Classifier> Update(const Context& context, std::string_view classifier_id,
                            const ClassifiersUpdateRequest& request, const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::classifiers
