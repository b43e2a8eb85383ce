/*
 * Implements the stored-file calls in two layers. The raw client pairs each call with a method and
 * path and hands it to the shared endpoint sender, which returns the decoded record with status
 * and headers. The plain client forwards to its raw client and keeps only the record. Upload alone
 * builds its body first, as a multipart form.
 */
#include "sdk/files/client.hpp"

#include "sdk/file_param.hpp"
#include "sdk/file_requests.hpp"
#include "sdk/internal/endpoint.hpp"

#include "sdk/internal/multipart.hpp"

namespace korvel::files {
namespace {

constexpr internal::Endpoint kList{"GET", "/files"};
// The call's ID takes the place of %v: "file_1" gives GET /files/file_1. Send receives it as its
// last argument.
constexpr internal::Endpoint kRetrieve{"GET", "/files/%v"};
constexpr internal::Endpoint kDelete{"DELETE", "/files/%v"};
constexpr internal::Endpoint kUpload{"POST", "/files/upload"};

// The form is complete before the first attempt, so a retry sends the same
// bytes; the file's own bytes stay on disk until they are sent.
Result<internal::MultipartWriter> UploadForm(const FileParam& file, const FilesUploadRequest& request) {
  // Each KORVEL_TRY returns the first error to the caller, so a form that could not be finished is
  // never sent.
  KORVEL_TRY(auto writer, internal::NewMultipartWriter());
  KORVEL_TRY(writer.WriteFile("file", file));
  // Tests whether a password is set, not whether it has text: an empty string still adds the part,
  // and only an unset one leaves it out.
  if (request.Password) KORVEL_TRY(writer.WriteField("password", *request.Password));
  // Writes the closing boundary, so it has to follow the last part; a new field belongs above it.
  KORVEL_TRY(writer.Close());
  return writer;
}

}  // namespace

RawClient::RawClient(std::shared_ptr<const core::RequestOptions> options)
    : base_(internal::NewEndpointClient(std::move(options))) {}

// The options go to the raw client, the only state held here.
Client::Client(std::shared_ptr<const core::RequestOptions> options) : WithRawResponse(std::move(options)) {}

Client NewClient(std::shared_ptr<const core::RequestOptions> options) { return Client(std::move(options)); }

Result<core::Response<FilesListResponse>> RawClient::List(const Context& context, const FilesListRequest& request,
                                                          const CallOptions& options) const {
  return internal::Send<FilesListResponse>(base_, context, kList, request, options);
}

Result<core::Response<File>> RawClient::Retrieve(const Context& context, std::string_view id,
                                                 const FilesRetrieveRequest& request,
                                                 const CallOptions& options) const {
  return internal::Send<File>(base_, context, kRetrieve, request, options, id);
}

Result<core::Response<FilesDeleteResponse>> RawClient::Delete(const Context& context, std::string_view id,
                                                              const FilesDeleteRequest& request,
                                                              const CallOptions& options) const {
  return internal::Send<FilesDeleteResponse>(base_, context, kDelete, request, options, id);
}

Result<core::Response<File>> RawClient::Upload(const Context& context, const FileParam& file,
                                               const FilesUploadRequest& request, const CallOptions& options) const {
  KORVEL_TRY(auto form, UploadForm(file, request));
  // The form supplies body and content type, boundary included, while the record and its value
  // supply what travels outside the form, such as convertToPdf in the query. The request is passed
  // by address, so it must live until the call returns.
  return internal::SendRequest<File>(base_, context, kUpload,
                                     internal::EndpointRequest{.record = &FilesUploadRequest::KorvelRecordInfo(),
                                                               .value = &request,
                                                               .raw_body = form.Buffer(),
                                                               .raw_content_type = form.ContentType()},
                                     options);
}

Result<FilesListResponse> Client::List(const Context& context, const FilesListRequest& request,
                                       const CallOptions& options) const {
  // Body drops status and headers and passes an error on; callers who need them use
  // WithRawResponse.
  return internal::Body(WithRawResponse.List(context, request, options));
}

Result<File> Client::Retrieve(const Context& context, std::string_view id, const FilesRetrieveRequest& request,
                              const CallOptions& options) const {
  return internal::Body(WithRawResponse.Retrieve(context, id, request, options));
}

Result<FilesDeleteResponse> Client::Delete(const Context& context, std::string_view id,
                                           const FilesDeleteRequest& request, const CallOptions& options) const {
  return internal::Body(WithRawResponse.Delete(context, id, request, options));
}

Result<File> Client::Upload(const Context& context, const FileParam& file, const FilesUploadRequest& request,
                            const CallOptions& options) const {
  // An error from building the form arrives here like one from the call itself, though nothing was
  // sent.
  return internal::Body(WithRawResponse.Upload(context, file, request, options));
}

}  // namespace korvel::files
