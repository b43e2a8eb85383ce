#pragma once
// The data of an upload, and the file part's name and content type.

#include <filesystem>
#include <string>
#include <variant>

#include "sdk/internal/cxx23.hpp"

namespace korvel {

// The bytes of an upload: a file on disk, read when the request is sent (and
// read again from its start for a retry), or bytes held in memory.
class UploadData {
 public:
  static UploadData FromPath(std::filesystem::path path) { return UploadData(std::move(path)); }
  static UploadData FromBytes(std::string bytes) { return UploadData(std::move(bytes)); }

  // Exactly one of these is set. They point into the data, so a temporary's
  // are not handed out.
  const std::filesystem::path* path() const& { return std::get_if<std::filesystem::path>(&source_); }
  const std::filesystem::path* path() const&& = delete;
  const std::string* bytes() const& { return std::get_if<std::string>(&source_); }
  const std::string* bytes() const&& = delete;

 private:
  explicit UploadData(std::filesystem::path path) : source_(std::move(path)) {}
  explicit UploadData(std::string bytes) : source_(std::move(bytes)) {}
  std::variant<std::filesystem::path, std::string> source_;
};

class FileParam {
 public:
  FileParam(UploadData reader, std::string filename, std::string content_type)
      : Reader(std::move(reader)), filename_(std::move(filename)), content_type_(std::move(content_type)) {}

  UploadData Reader;

  // Empty: the part is named after its form field.
  const std::string& Name() const { return filename_; }
  // Empty: the part carries no Content-Type.
  const std::string& ContentType() const { return content_type_; }

 private:
  std::string filename_;
  std::string content_type_;
};

inline FileParam NewFileParam(UploadData reader, std::string filename, std::string content_type) {
  return FileParam(std::move(reader), std::move(filename), std::move(content_type));
}

}  // namespace korvel
