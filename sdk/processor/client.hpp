#pragma once
// The processor endpoint client of the older processor API: listing, creating
// and updating processors. The library follows no pages. Its calls take the
// records of sdk/legacy_processors.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
struct LegacyListProcessorsResponse;
struct ProcessorCreateRequest;
struct ProcessorCreateResponse;
struct ProcessorListRequest;
struct ProcessorUpdateRequest;
struct ProcessorUpdateResponse;
}  // namespace korvel

namespace korvel::processor {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  template <class Request = ProcessorListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<core::Response<LegacyListProcessorsResponse>> List(const Context& context, const ProcessorListRequest& request,
                                                            const CallOptions& options = {}) const;
  Result<core::Response<ProcessorCreateResponse>> Create(const Context& context, const ProcessorCreateRequest& request,
                                                         const CallOptions& options = {}) const;
  template <class Request = ProcessorUpdateRequest>
  auto Update(const Context& context, std::string_view processor_id) const {
    return Update(context, processor_id, Request{});
  }
  Result<core::Response<ProcessorUpdateResponse>> Update(const Context& context, std::string_view processor_id,
                                                         const ProcessorUpdateRequest& request,
                                                         const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  template <class Request = ProcessorListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<LegacyListProcessorsResponse> List(const Context& context, const ProcessorListRequest& request,
                                            const CallOptions& options = {}) const;
  Result<ProcessorCreateResponse> Create(const Context& context, const ProcessorCreateRequest& request,
                                         const CallOptions& options = {}) const;
  // Changes the processor's name or draft configuration.
  template <class Request = ProcessorUpdateRequest>
  auto Update(const Context& context, std::string_view processor_id) const {
    return Update(context, processor_id, Request{});
  }
  Result<ProcessorUpdateResponse> Update(const Context& context, std::string_view processor_id,
                                         const ProcessorUpdateRequest& request, const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::processor
