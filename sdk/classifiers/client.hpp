#pragma once
// The classifier endpoint client. The library follows no pages.

#include <memory>
#include <string_view>

#include "sdk/classifiers.hpp"
#include "sdk/internal/endpoint.hpp"

namespace korvel::classifiers {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  Result<core::Response<ClassifiersListResponse>> List(const Context& context,
                                                       const ClassifiersListRequest& request = {},
                                                       const CallOptions& options = {}) const;
  Result<core::Response<Classifier>> Create(const Context& context, const ClassifiersCreateRequest& request,
                                            const CallOptions& options = {}) const;
  Result<core::Response<Classifier>> Retrieve(const Context& context, std::string_view classifier_id,
                                              const ClassifiersRetrieveRequest& request = {},
                                              const CallOptions& options = {}) const;
  Result<core::Response<Classifier>> Update(const Context& context, std::string_view classifier_id,
                                            const ClassifiersUpdateRequest& request = {},
                                            const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  Result<ClassifiersListResponse> List(const Context& context, const ClassifiersListRequest& request = {},
                                       const CallOptions& options = {}) const;
  // A new classifier holds a draft and no published version.
  Result<Classifier> Create(const Context& context, const ClassifiersCreateRequest& request,
                            const CallOptions& options = {}) const;
  Result<Classifier> Retrieve(const Context& context, std::string_view classifier_id,
                              const ClassifiersRetrieveRequest& request = {}, const CallOptions& options = {}) const;
  // Changes the draft only.
  Result<Classifier> Update(const Context& context, std::string_view classifier_id,
                            const ClassifiersUpdateRequest& request = {}, const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::classifiers
