/*
 * Two clients offer the same three calls and differ in what they return. Client gives the decoded
 * record, and its member WithRawResponse is a RawClient that gives the same record inside a
 * core::Response. A call takes the Context and the splitter's id first and reports success or
 * failure through Result. List and Retrieve have a short form without a request, which builds an
 * empty one and passes it to the full form; Create has none.
 */
#pragma once
// The splitter-version endpoint client: the published versions of one splitter
// and its draft. The library follows no pages. Its calls take the records of
// sdk/splitters.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
// Forward declarations are enough here, as the operations only name these types in references and
// return types. Code that calls an operation needs the complete records.
struct SplitterVersion;
struct SplitterVersionsCreateRequest;
struct SplitterVersionsListRequest;
struct SplitterVersionsListResponse;
struct SplitterVersionsRetrieveRequest;
}  // namespace korvel

namespace korvel::splitterversions {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  // Request is a template parameter so that Request{} is compiled when a caller uses this
  // overload. The record is still incomplete at this point, so a plain inline body would not
  // compile.
  template <class Request = SplitterVersionsListRequest>
  auto List(const Context& context, std::string_view splitter_id) const {
    return List(context, splitter_id, Request{});
  }
  Result<core::Response<SplitterVersionsListResponse>> List(const Context& context, std::string_view splitter_id,
                                                            const SplitterVersionsListRequest& request,
                                                            const CallOptions& options = {}) const;
  Result<core::Response<SplitterVersion>> Create(const Context& context, std::string_view splitter_id,
                                                 const SplitterVersionsCreateRequest& request,
                                                 const CallOptions& options = {}) const;
  // The splitter's id comes before the version. Both are string views, so swapped arguments still
  // compile.
  template <class Request = SplitterVersionsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view splitter_id, std::string_view version) const {
    return Retrieve(context, splitter_id, version, Request{});
  }
  Result<core::Response<SplitterVersion>> Retrieve(const Context& context, std::string_view splitter_id,
                                                   std::string_view version,
                                                   const SplitterVersionsRetrieveRequest& request,
                                                   const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  // A data member, not a function: client.WithRawResponse.List(...). It is Client's only data
  // member, so whatever state its own operations need is held here.
  RawClient WithRawResponse;

  // A template for the same reason as in RawClient: the request record is incomplete here.
  template <class Request = SplitterVersionsListRequest>
  auto List(const Context& context, std::string_view splitter_id) const {
    return List(context, splitter_id, Request{});
  }
  Result<SplitterVersionsListResponse> List(const Context& context, std::string_view splitter_id,
                                            const SplitterVersionsListRequest& request,
                                            const CallOptions& options = {}) const;
  // Publishes the draft as a new immutable version.
  Result<SplitterVersion> Create(const Context& context, std::string_view splitter_id,
                                 const SplitterVersionsCreateRequest& request, const CallOptions& options = {}) const;
  // The version is a published label or "draft".
  template <class Request = SplitterVersionsRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view splitter_id, std::string_view version) const {
    return Retrieve(context, splitter_id, version, Request{});
  }
  Result<SplitterVersion> Retrieve(const Context& context, std::string_view splitter_id, std::string_view version,
                                   const SplitterVersionsRetrieveRequest& request,
                                   const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::splitterversions
