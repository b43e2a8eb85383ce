/*
 * Declares a client in two layers for listing, creating, reading and updating extractors. Client
 * wraps a public RawClient with the same operations, so a caller who needs the headers of one
 * reply goes through WithRawResponse and builds no second client. The record types are only
 * forward declared, which spares code that merely holds a client their definitions. A source that
 * makes a call has to include sdk/extractors.hpp too.
 */
#pragma once
// The extractor endpoint client. The library follows no pages. Its calls take
// the records of sdk/extractors.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
// These must stay in korvel, where the records are defined; declared inside korvel::extractors
// they would be different types.
struct Extractor;
struct ExtractorsCreateRequest;
struct ExtractorsListRequest;
struct ExtractorsListResponse;
struct ExtractorsRetrieveRequest;
struct ExtractorsUpdateRequest;
}  // namespace korvel

namespace korvel::extractors {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  // A template so that Request{} is compiled only where the short form is called. A plain inline
  // method would need ExtractorsListRequest to be complete in this header.
  template <class Request = ExtractorsListRequest>
  auto List(const Context& context) const {
    // Two arguments fit only the full overload below, so this call does not recurse.
    return List(context, Request{});
  }
  Result<core::Response<ExtractorsListResponse>> List(const Context& context, const ExtractorsListRequest& request,
                                                      const CallOptions& options = {}) const;
  // Has no short form, since the request has a required name that a default request could not
  // supply.
  Result<core::Response<Extractor>> Create(const Context& context, const ExtractorsCreateRequest& request,
                                           const CallOptions& options = {}) const;
  template <class Request = ExtractorsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view extractor_id) const {
    return Retrieve(context, extractor_id, Request{});
  }
  Result<core::Response<Extractor>> Retrieve(const Context& context, std::string_view extractor_id,
                                             const ExtractorsRetrieveRequest& request,
                                             const CallOptions& options = {}) const;
  // The default request sets neither Name nor Config, so it names no change to either.
  template <class Request = ExtractorsUpdateRequest>
  auto Update(const Context& context, std::string_view extractor_id) const {
    return Update(context, extractor_id, Request{});
  }
  Result<core::Response<Extractor>> Update(const Context& context, std::string_view extractor_id,
                                           const ExtractorsUpdateRequest& request,
                                           const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  // Public as the way to the status and headers. It is also the only member, so the calls of both
  // layers go through the same base_.
  RawClient WithRawResponse;

  template <class Request = ExtractorsListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<ExtractorsListResponse> List(const Context& context, const ExtractorsListRequest& request,
                                      const CallOptions& options = {}) const;
  // A new extractor holds a draft and no published version.
  Result<Extractor> Create(const Context& context, const ExtractorsCreateRequest& request,
                           const CallOptions& options = {}) const;
  template <class Request = ExtractorsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view extractor_id) const {
    return Retrieve(context, extractor_id, Request{});
  }
  Result<Extractor> Retrieve(const Context& context, std::string_view extractor_id,
                             const ExtractorsRetrieveRequest& request, const CallOptions& options = {}) const;
  // Changes the draft only.
  template <class Request = ExtractorsUpdateRequest>
  auto Update(const Context& context, std::string_view extractor_id) const {
    return Update(context, extractor_id, Request{});
  }
  Result<Extractor> Update(const Context& context, std::string_view extractor_id,
                           const ExtractorsUpdateRequest& request, const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::extractors
