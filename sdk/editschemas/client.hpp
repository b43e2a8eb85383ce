#pragma once
// The edit-schema generation endpoint client. Its calls take the records of
// sdk/edit_runs.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
struct EditSchemaGenerationResponse;
struct EditSchemasGenerateRequest;
}  // namespace korvel

namespace korvel::editschemas {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  Result<core::Response<EditSchemaGenerationResponse>> Generate(const Context& context,
                                                                const EditSchemasGenerateRequest& request,
                                                                const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  Result<EditSchemaGenerationResponse> Generate(const Context& context, const EditSchemasGenerateRequest& request,
                                                const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::editschemas
