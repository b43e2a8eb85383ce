#pragma once
// The batch-processor-run endpoint client of the older processor API. Its calls
// take the records of sdk/legacy_batch_runs.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
struct BatchProcessorRunGetRequest;
struct BatchProcessorRunGetResponse;
}  // namespace korvel

namespace korvel::batchprocessorrun {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  template <class Request = BatchProcessorRunGetRequest>
  auto Get(const Context& context, std::string_view id) const {
    return Get(context, id, Request{});
  }
  Result<core::Response<BatchProcessorRunGetResponse>> Get(const Context& context, std::string_view id,
                                                           const BatchProcessorRunGetRequest& request,
                                                           const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  template <class Request = BatchProcessorRunGetRequest>
  auto Get(const Context& context, std::string_view id) const {
    return Get(context, id, Request{});
  }
  Result<BatchProcessorRunGetResponse> Get(const Context& context, std::string_view id,
                                           const BatchProcessorRunGetRequest& request,
                                           const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::batchprocessorrun
