#pragma once
// The stored-file endpoint client.

#include <memory>
#include <string_view>

#include "sdk/file_param.hpp"
#include "sdk/file_requests.hpp"
#include "sdk/internal/endpoint.hpp"

namespace korvel::files {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  Result<core::Response<FilesListResponse>> List(const Context& context, const FilesListRequest& request = {},
                                                 const CallOptions& options = {}) const;
  Result<core::Response<File>> Retrieve(const Context& context, std::string_view id,
                                        const FilesRetrieveRequest& request = {},
                                        const CallOptions& options = {}) const;
  Result<core::Response<FilesDeleteResponse>> Delete(const Context& context, std::string_view id,
                                                     const FilesDeleteRequest& request = {},
                                                     const CallOptions& options = {}) const;
  // A multipart form of the part "file" and, when Password is set, the part
  // "password". A file on disk is read as the request goes out, not before.
  Result<core::Response<File>> Upload(const Context& context, const FileParam& file,
                                      const FilesUploadRequest& request = {}, const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  Result<FilesListResponse> List(const Context& context, const FilesListRequest& request = {},
                                 const CallOptions& options = {}) const;
  Result<File> Retrieve(const Context& context, std::string_view id, const FilesRetrieveRequest& request = {},
                        const CallOptions& options = {}) const;
  Result<FilesDeleteResponse> Delete(const Context& context, std::string_view id,
                                     const FilesDeleteRequest& request = {}, const CallOptions& options = {}) const;
  Result<File> Upload(const Context& context, const FileParam& file, const FilesUploadRequest& request = {},
                      const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::files
