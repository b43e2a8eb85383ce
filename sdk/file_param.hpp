#pragma once
// The data of an upload, and the file part's name and content type.

#include <concepts>
#include <string>
#include <utility>

#include "sdk/internal/cxx23.hpp"

namespace korvel {

// The bytes of an upload: a file on disk, read when the request is sent (and
// read again from its start for a retry), or bytes held in memory.
class UploadData {
 public:
  // The file at the path: a std::filesystem::path, or its text. The path is
  // kept as its native text, so that this header, which every program of the
  // SDK includes, does without <filesystem>, one of the heaviest of the
  // standard headers.
  template <class Path>
    requires std::constructible_from<std::string, const Path&>
  static UploadData FromPath(const Path& path) { return UploadData(std::string(path), true); }
  static UploadData FromBytes(std::string bytes) { return UploadData(std::move(bytes), false); }

  // Exactly one of these is set. They point into the data, so a temporary's
  // are not handed out.
  const std::string* path() const& { return from_path_ ? &source_ : nullptr; }
  const std::string* path() const&& = delete;
  const std::string* bytes() const& { return from_path_ ? nullptr : &source_; }
  const std::string* bytes() const&& = delete;

 private:
  UploadData(std::string source, bool from_path) : source_(std::move(source)), from_path_(from_path) {}
  // The path's text or the bytes.
  std::string source_;
  bool from_path_;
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
