#pragma once
// The multipart/form-data body of an upload. A file on disk is not copied into
// the body: it is read from disk as the request is sent, so an upload costs
// little memory whatever its size, and every attempt sends the same bytes.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/http.hpp"
#include "sdk/error.hpp"
#include "sdk/file_param.hpp"

namespace korvel::internal {

// A file whose size reads as 0 is read into memory to learn what it holds,
// up to this many bytes.
inline constexpr std::size_t kMaxUnsizedFileBytes = std::size_t{64} << 20;

struct writeMultipartOptions {
  // The part's Content-Type when the file gives none.
  std::string defaultContentType;
};

class MultipartWriter {
 public:
  // With a boundary of the caller's choice; NewMultipartWriter draws one.
  explicit MultipartWriter(std::string boundary);

  // A file part. Its file name is the param's name, else the field name; its
  // Content-Type the param's, else the options' default, else none. A path
  // that names a pipe, or a regular file whose size reads as 0, is read into
  // memory now; one that is neither a regular file nor a pipe (a directory, a
  // device) is refused.
  Result<void> WriteFile(std::string_view field, const FileParam& file, const writeMultipartOptions& options = {});
  Result<void> WriteFile(std::string_view field, const UploadData& data, const writeMultipartOptions& options = {});
  // A plain field part.
  Result<void> WriteField(std::string_view field, std::string_view value, const writeMultipartOptions& options = {});
  // Ends the body with the closing boundary; nothing can be added afterwards.
  Result<void> Close();

  // "multipart/form-data; boundary=" and the boundary.
  std::string ContentType() const;
  const std::string& Boundary() const { return boundary_; }
  // The finished body, after Close.
  std::shared_ptr<const core::RequestBody> Buffer() const { return body_; }

 private:
  struct Segment;
  Result<void> writeFile(std::string_view field, const UploadData& data, std::string_view filename,
                         std::string_view content_type);
  Result<void> newFormPart(std::string_view field, std::string_view filename, std::string_view content_type);

  std::string boundary_;
  std::vector<std::shared_ptr<const Segment>> segments_;
  std::string pending_;  // text not yet moved into a segment
  bool has_parts_ = false;
  bool closed_ = false;
  std::shared_ptr<const core::RequestBody> body_;
};

// A writer with a fresh boundary of 30 random bytes as 60 hexadecimal digits.
Result<MultipartWriter> NewMultipartWriter();

// `form-data; name="field"` and, with a file name, `; filename="name"`, both
// quoted once: quotes and backslashes escaped, control characters (CR, LF)
// written as escapes, so the name cannot leave its header line.
std::string getContentDispositionHeaderValue(std::string_view field, std::string_view filename);

}  // namespace korvel::internal
