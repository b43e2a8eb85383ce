#pragma once
// The processor-version endpoint client of the older processor API: the
// versions of one processor, listed whole, published from its draft and fetched
// one by one. Its calls take the records of sdk/legacy_processors.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
struct ProcessorVersionCreateRequest;
struct ProcessorVersionCreateResponse;
struct ProcessorVersionGetRequest;
struct ProcessorVersionGetResponse;
struct ProcessorVersionListRequest;
struct ProcessorVersionListResponse;
}  // namespace korvel

namespace korvel::processorversion {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  template <class Request = ProcessorVersionListRequest>
  auto List(const Context& context, std::string_view processor_id) const {
    return List(context, processor_id, Request{});
  }
  Result<core::Response<ProcessorVersionListResponse>> List(const Context& context, std::string_view processor_id,
                                                            const ProcessorVersionListRequest& request,
                                                            const CallOptions& options = {}) const;
  Result<core::Response<ProcessorVersionCreateResponse>> Create(const Context& context, std::string_view processor_id,
                                                                const ProcessorVersionCreateRequest& request,
                                                                const CallOptions& options = {}) const;
  template <class Request = ProcessorVersionGetRequest>
  auto Get(const Context& context, std::string_view processor_id, std::string_view version) const {
    return Get(context, processor_id, version, Request{});
  }
  Result<core::Response<ProcessorVersionGetResponse>> Get(const Context& context, std::string_view processor_id,
                                                          std::string_view version,
                                                          const ProcessorVersionGetRequest& request,
                                                          const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  template <class Request = ProcessorVersionListRequest>
  auto List(const Context& context, std::string_view processor_id) const {
    return List(context, processor_id, Request{});
  }
  Result<ProcessorVersionListResponse> List(const Context& context, std::string_view processor_id,
                                            const ProcessorVersionListRequest& request,
                                            const CallOptions& options = {}) const;
  // Publishes the processor's draft as a new version.
  Result<ProcessorVersionCreateResponse> Create(const Context& context, std::string_view processor_id,
                                                const ProcessorVersionCreateRequest& request,
                                                const CallOptions& options = {}) const;
  // The version is passed as given, by its ID or its version text.
  template <class Request = ProcessorVersionGetRequest>
  auto Get(const Context& context, std::string_view processor_id, std::string_view version) const {
    return Get(context, processor_id, version, Request{});
  }
  Result<ProcessorVersionGetResponse> Get(const Context& context, std::string_view processor_id,
                                          std::string_view version, const ProcessorVersionGetRequest& request,
                                          const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::processorversion
