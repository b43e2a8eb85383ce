/*
 * Declares the two-layer client for the versions below an extractor. Client forwards its calls to
 * the public RawClient it holds, and RawClient owns the connection to the endpoint code in base_.
 * Neither class remembers an extractor, so one client serves many of them and every call names its
 * extractor again. The short forms build a default request and call the full overload of the same
 * name.
 */
#pragma once
// The extractor-version endpoint client: the published versions of one
// extractor and its draft. The library follows no pages. Its calls take the
// records of sdk/extractors.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
// Forward declarations are enough to declare the methods, but a caller needs sdk/extractors.hpp,
// because calls return these records by value inside a Result.
struct ExtractorVersion;
struct ExtractorVersionsCreateRequest;
struct ExtractorVersionsListRequest;
struct ExtractorVersionsListResponse;
struct ExtractorVersionsRetrieveRequest;
}  // namespace korvel

namespace korvel::extractorversions {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  // The template delays the use of Request until a call is compiled, when the caller has included
  // the complete record. The auto return type is deduced at the same moment from the full
  // overload.
  template <class Request = ExtractorVersionsListRequest>
  auto List(const Context& context, std::string_view extractor_id) const {
    return List(context, extractor_id, Request{});
  }
  Result<core::Response<ExtractorVersionsListResponse>> List(const Context& context, std::string_view extractor_id,
                                                             const ExtractorVersionsListRequest& request,
                                                             const CallOptions& options = {}) const;
  // The caller always passes a request here, because its ReleaseType is required and decides the
  // label of the new version.
  Result<core::Response<ExtractorVersion>> Create(const Context& context, std::string_view extractor_id,
                                                  const ExtractorVersionsCreateRequest& request,
                                                  const CallOptions& options = {}) const;
  // Takes no CallOptions; a caller who has some to pass uses the full form and gives a request as
  // well.
  template <class Request = ExtractorVersionsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view extractor_id, std::string_view version) const {
    // The fourth argument selects the full overload, since the short form accepts three.
    return Retrieve(context, extractor_id, version, Request{});
  }
  Result<core::Response<ExtractorVersion>> Retrieve(const Context& context, std::string_view extractor_id,
                                                    std::string_view version,
                                                    const ExtractorVersionsRetrieveRequest& request,
                                                    const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  // Explicit, so a pointer to options never turns into a client unnoticed, for example as a
  // function argument.
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  template <class Request = ExtractorVersionsListRequest>
  auto List(const Context& context, std::string_view extractor_id) const {
    return List(context, extractor_id, Request{});
  }
  Result<ExtractorVersionsListResponse> List(const Context& context, std::string_view extractor_id,
                                             const ExtractorVersionsListRequest& request,
                                             const CallOptions& options = {}) const;
  // Publishes the draft as a new immutable version.
  Result<ExtractorVersion> Create(const Context& context, std::string_view extractor_id,
                                  const ExtractorVersionsCreateRequest& request, const CallOptions& options = {}) const;
  // The version is a published label or "draft".
  template <class Request = ExtractorVersionsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view extractor_id, std::string_view version) const {
    return Retrieve(context, extractor_id, version, Request{});
  }
  Result<ExtractorVersion> Retrieve(const Context& context, std::string_view extractor_id, std::string_view version,
                                    const ExtractorVersionsRetrieveRequest& request,
                                    const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::extractorversions
