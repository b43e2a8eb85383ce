#pragma once
// The splitter endpoint client. The library follows no pages.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint.hpp"
#include "sdk/splitters.hpp"

namespace korvel::splitters {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  Result<core::Response<SplittersListResponse>> List(const Context& context, const SplittersListRequest& request = {},
                                                     const CallOptions& options = {}) const;
  Result<core::Response<Splitter>> Create(const Context& context, const SplittersCreateRequest& request,
                                          const CallOptions& options = {}) const;
  Result<core::Response<Splitter>> Retrieve(const Context& context, std::string_view splitter_id,
                                            const SplittersRetrieveRequest& request = {},
                                            const CallOptions& options = {}) const;
  Result<core::Response<Splitter>> Update(const Context& context, std::string_view splitter_id,
                                          const SplittersUpdateRequest& request = {},
                                          const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  Result<SplittersListResponse> List(const Context& context, const SplittersListRequest& request = {},
                                     const CallOptions& options = {}) const;
  // A new splitter holds a draft and no published version.
  Result<Splitter> Create(const Context& context, const SplittersCreateRequest& request,
                          const CallOptions& options = {}) const;
  Result<Splitter> Retrieve(const Context& context, std::string_view splitter_id,
                            const SplittersRetrieveRequest& request = {}, const CallOptions& options = {}) const;
  // Changes the draft only.
  Result<Splitter> Update(const Context& context, std::string_view splitter_id,
                          const SplittersUpdateRequest& request = {}, const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::splitters
