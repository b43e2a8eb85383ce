#pragma once
// The processor endpoint client of the older processor API: listing,
// creating and updating processors. The library follows no pages.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint.hpp"
#include "sdk/legacy_processors.hpp"

namespace korvel::processor {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  Result<core::Response<LegacyListProcessorsResponse>> List(const Context& context,
                                                            const ProcessorListRequest& request = {},
                                                            const CallOptions& options = {}) const;
  Result<core::Response<ProcessorCreateResponse>> Create(const Context& context, const ProcessorCreateRequest& request,
                                                         const CallOptions& options = {}) const;
  Result<core::Response<ProcessorUpdateResponse>> Update(const Context& context, std::string_view processor_id,
                                                         const ProcessorUpdateRequest& request = {},
                                                         const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  Result<LegacyListProcessorsResponse> List(const Context& context, const ProcessorListRequest& request = {},
                                            const CallOptions& options = {}) const;
  Result<ProcessorCreateResponse> Create(const Context& context, const ProcessorCreateRequest& request,
                                         const CallOptions& options = {}) const;
  // Changes the processor's name or draft configuration.
  Result<ProcessorUpdateResponse> Update(const Context& context, std::string_view processor_id,
                                         const ProcessorUpdateRequest& request = {},
                                         const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::processor
