#pragma once
// Reading a multipart/form-data body in place: parts are views into the body,
// so a large upload is held once.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace localservice {

struct FormPart {
  std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
  std::string name;                                          // from Content-Disposition, unquoted
  std::optional<std::string> filename;                       // unquoted; absent when the part has none
  std::optional<std::string> content_type;
  size_t offset = 0;  // of the content within the body
  size_t size = 0;
};

// The boundary of a "multipart/form-data; boundary=..." content type, or
// nothing when the type is another or names no boundary.
std::optional<std::string> MultipartBoundary(std::string_view content_type);

// Splits the body into its parts; a malformed body gives an error text.
bool ParseMultipart(std::string_view body, std::string_view boundary, std::vector<FormPart>& parts, std::string& error);

}  // namespace localservice
