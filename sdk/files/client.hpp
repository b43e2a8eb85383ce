#pragma once
// The stored-file endpoint client. Its calls take the records of sdk/files.hpp
// and sdk/file_requests.hpp and the upload of sdk/file_param.hpp; a program
// that calls nothing else may include those it uses with
// sdk/client/client.hpp and sdk/option/option.hpp rather than sdk/korvel.hpp.

#include <memory>
#include <string_view>

#include "sdk/internal/endpoint_client.hpp"

namespace korvel {
class FileParam;
struct File;
struct FilesDeleteRequest;
struct FilesDeleteResponse;
struct FilesListRequest;
struct FilesListResponse;
struct FilesRetrieveRequest;
struct FilesUploadRequest;
}  // namespace korvel

namespace korvel::files {

// Each operation also returns the status and headers of the response.
class RawClient {
 public:
  explicit RawClient(std::shared_ptr<const core::RequestOptions> options);

  template <class Request = FilesListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<core::Response<FilesListResponse>> List(const Context& context, const FilesListRequest& request,
                                                 const CallOptions& options = {}) const;
  template <class Request = FilesRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view id) const {
    return Retrieve(context, id, Request{});
  }
  Result<core::Response<File>> Retrieve(const Context& context, std::string_view id,
                                        const FilesRetrieveRequest& request, const CallOptions& options = {}) const;
  template <class Request = FilesDeleteRequest>
  auto Delete(const Context& context, std::string_view id) const {
    return Delete(context, id, Request{});
  }
  Result<core::Response<FilesDeleteResponse>> Delete(const Context& context, std::string_view id,
                                                     const FilesDeleteRequest& request,
                                                     const CallOptions& options = {}) const;
  // A multipart form of the part "file" and, when Password is set, the part
  // "password". A file on disk is read as the request goes out, not before.
  template <class Request = FilesUploadRequest>
  auto Upload(const Context& context, const FileParam& file) const {
    return Upload(context, file, Request{});
  }
  Result<core::Response<File>> Upload(const Context& context, const FileParam& file, const FilesUploadRequest& request,
                                      const CallOptions& options = {}) const;

 private:
  internal::EndpointClient base_;
};

// Each operation returns the decoded response record.
class Client {
 public:
  explicit Client(std::shared_ptr<const core::RequestOptions> options);

  RawClient WithRawResponse;

  template <class Request = FilesListRequest>
  auto List(const Context& context) const {
    return List(context, Request{});
  }
  Result<FilesListResponse> List(const Context& context, const FilesListRequest& request,
                                 const CallOptions& options = {}) const;
  template <class Request = FilesRetrieveRequest>
  auto Retrieve(const Context& context, std::string_view id) const {
    return Retrieve(context, id, Request{});
  }
  Result<File> Retrieve(const Context& context, std::string_view id, const FilesRetrieveRequest& request,
                        const CallOptions& options = {}) const;
  template <class Request = FilesDeleteRequest>
  auto Delete(const Context& context, std::string_view id) const {
    return Delete(context, id, Request{});
  }
  Result<FilesDeleteResponse> Delete(const Context& context, std::string_view id, const FilesDeleteRequest& request,
                                     const CallOptions& options = {}) const;
  template <class Request = FilesUploadRequest>
  auto Upload(const Context& context, const FileParam& file) const {
    return Upload(context, file, Request{});
  }
  Result<File> Upload(const Context& context, const FileParam& file, const FilesUploadRequest& request,
                      const CallOptions& options = {}) const;
};

Client NewClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::files
