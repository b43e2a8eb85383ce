/*
 * Builds the body as a list of segments, each either text in memory or an open file, and serves it
 * by byte offset. Part headers, field values and in-memory uploads gather in pending_; a regular
 * file with a known size first moves that text into a segment, then follows as a segment of its
 * own, which keeps the parts in order. Close adds the closing boundary and hands the segments to a
 * MultipartBody, so Buffer returns null before that. Reads name their offset and change no state
 * in the body, so another attempt simply starts again at 0.
 */
#include "sdk/internal/multipart.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sdk/core/header.hpp"
#include "sdk/text.hpp"

namespace korvel::internal {
namespace {

// Owns the descriptor, which closes on an early return from writeFile or when the last segment
// holding it goes. Share it by pointer: a copy would close the same descriptor twice.
struct FileHandle {
  int fd = -1;
  std::string path;
  ~FileHandle() {
    if (fd >= 0) ::close(fd);
  }
};

Error SystemError(std::string_view op, const std::string& path, int error_number) {
  return Error(fmt::format("{} {}: {}", op, path, std::strerror(error_number)));
}

}  // namespace

// A run of the body: text held in memory, or a byte range of an open file.
struct MultipartWriter::Segment {
  std::string bytes;
  // Null for a segment of text; otherwise bytes is unused.
  std::shared_ptr<const FileHandle> file;
  std::uint64_t file_size = 0;

  std::uint64_t Size() const { return file ? file_size : bytes.size(); }

  // The offset must not exceed Size(), since the subtraction is unsigned. May return fewer bytes
  // than asked for; MultipartBody::ReadAt loops to fill the rest.
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) const {
    std::size_t n = std::min<std::uint64_t>(buffer.size(), Size() - offset);
    if (!file) {
      std::memcpy(buffer.data(), bytes.data() + offset, n);
      return n;
    }
    for (;;) {
      // pread leaves the descriptor's own position alone, so repeated reads of one file do not
      // disturb each other.
      ssize_t got = ::pread(file->fd, buffer.data(), n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Fail(SystemError("read", file->path, errno));
      // The Content-Length is already on its way: a file that shrank cannot be sent.
      if (got == 0 && n > 0)
        return Fail(fmt::format("read {}: the file got shorter while it was uploaded", file->path));
      return static_cast<std::size_t>(got);
    }
  }
};

namespace {

class MultipartBody final : public core::RequestBody {
 public:
  // A template because Segment is private to MultipartWriter and cannot be named here; S is
  // deduced from the argument.
  template <class S>
  explicit MultipartBody(std::vector<std::shared_ptr<const S>> segments) {
    std::uint64_t offset = 0;
    for (auto& segment : segments) {
      // Segments of 100, 5000 and 66 bytes give starts 0, 100 and 5100, and a size of 5166.
      starts_.push_back(offset);
      offset += segment->Size();
      // The captured pointer keeps the segment, and so its open file, alive as long as the body.
      read_.push_back([segment](std::uint64_t at, std::span<char> buffer) { return segment->ReadAt(at, buffer); });
    }
    size_ = offset;
  }

  std::uint64_t Size() const override { return size_; }

  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) const override {
    std::size_t filled = 0;
    // Finds the first start beyond the offset; the segment before it holds the offset. With starts
    // 0, 100 and 5100, offset 100 gives 2, and so segment 1 after the decrement.
    auto index = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
    if (index == 0) return 0;
    --index;
    // A short read stays in the same segment and asks again from the new offset. At or past the
    // end of the body the loop does not run, and the result is 0.
    while (filled < buffer.size() && offset < size_ && index < starts_.size()) {
      auto end = index + 1 < starts_.size() ? starts_[index + 1] : size_;
      if (offset >= end) {
        ++index;
        continue;
      }
      // A failure here fails the whole call, even when earlier segments have already filled part
      // of the buffer.
      KORVEL_TRY(std::size_t got, read_[index](offset - starts_[index], buffer.subspan(filled)));
      filled += got;
      offset += got;
    }
    return filled;
  }

 private:
  // Parallel to read_: entry i is the body offset at which segment i begins.
  std::vector<std::uint64_t> starts_;
  std::vector<std::function<Result<std::size_t>(std::uint64_t, std::span<char>)>> read_;
  std::uint64_t size_ = 0;
};

}  // namespace

MultipartWriter::MultipartWriter(std::string boundary) : boundary_(std::move(boundary)) {}

Result<MultipartWriter> NewMultipartWriter() {
  // Nothing searches the parts for the boundary; 240 random bits make a chance match negligible.
  unsigned char random[30];
  if (RAND_bytes(random, sizeof random) != 1) return Fail("multipart: cannot draw a random boundary");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string boundary;
  for (unsigned char byte : random) {
    // High half first: byte 0xa7 becomes "a7".
    boundary.push_back(kHex[byte >> 4]);
    boundary.push_back(kHex[byte & 15]);
  }
  return MultipartWriter(std::move(boundary));
}

std::string MultipartWriter::ContentType() const { return "multipart/form-data; boundary=" + boundary_; }

std::string getContentDispositionHeaderValue(std::string_view field, std::string_view filename) {
  std::string value = "form-data; name=" + Quote(field);
  if (!filename.empty()) value += "; filename=" + Quote(filename);
  return value;
}

// Both checks come before pending_ is touched, so a refused part leaves the body as it was.
Result<void> MultipartWriter::newFormPart(std::string_view field, std::string_view filename,
                                          std::string_view content_type) {
  if (closed_) return Fail("multipart: the body is already closed");
  if (!core::ValidHeaderValue(content_type))
    return Fail(fmt::format("multipart: invalid content type {}", Quote(content_type)));
  // The line break before a boundary belongs to the boundary, not to the content of the part
  // before it; the first part has none to end.
  pending_ += has_parts_ ? "\r\n--" : "--";
  pending_ += boundary_;
  pending_ += "\r\nContent-Disposition: ";
  pending_ += getContentDispositionHeaderValue(field, filename);
  pending_ += "\r\n";
  if (!content_type.empty()) {
    pending_ += "Content-Type: ";
    pending_ += content_type;
    pending_ += "\r\n";
  }
  pending_ += "\r\n";
  has_parts_ = true;
  return {};
}

Result<void> MultipartWriter::WriteFile(std::string_view field, const FileParam& file,
                                        const writeMultipartOptions& options) {
  return writeFile(field, file.Reader, file.Name().empty() ? field : std::string_view(file.Name()),
                   file.ContentType().empty() ? std::string_view(options.defaultContentType)
                                              : std::string_view(file.ContentType()));
}

Result<void> MultipartWriter::WriteFile(std::string_view field, const UploadData& data,
                                        const writeMultipartOptions& options) {
  return writeFile(field, data, field, options.defaultContentType);
}

Result<void> MultipartWriter::writeFile(std::string_view field, const UploadData& data, std::string_view filename,
                                        std::string_view content_type) {
  // newFormPart checks this too, but only after a pipe would have been drained.
  if (closed_) return Fail("multipart: the body is already closed");
  if (const std::string* bytes = data.bytes()) {
    KORVEL_TRY(newFormPart(field, filename, content_type));
    pending_ += *bytes;
    return {};
  }

  auto handle = std::make_shared<FileHandle>();
  handle->path = *data.path();
  do {
    // Opening a pipe waits here until something opens its writing end.
    handle->fd = ::open(handle->path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (handle->fd < 0 && errno == EINTR);
  if (handle->fd < 0) return Fail(SystemError("open", handle->path, errno));
  struct stat info {};
  // Asks the open descriptor, not the path, so the type and size are those of the file that will
  // be read even if the path is replaced.
  if (::fstat(handle->fd, &info) != 0) return Fail(SystemError("stat", handle->path, errno));

  const bool regular = S_ISREG(info.st_mode);
  if (regular && info.st_size > 0) {
    KORVEL_TRY(newFormPart(field, filename, content_type));
    segments_.push_back(std::make_shared<const Segment>(Segment{std::move(pending_), nullptr, 0}));
    // A moved-from string has no specified content, so it is emptied before the next part is
    // added.
    pending_.clear();
    // The size is fixed here: bytes appended to the file later are not sent.
    segments_.push_back(
        std::make_shared<const Segment>(Segment{{}, std::move(handle), static_cast<std::uint64_t>(info.st_size)}));
    return {};
  }
  if (!regular && !S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode)) {
    return Fail(fmt::format("{}: not a regular file", handle->path));
  }
  // A pipe can be read only once, and a file whose size reads as 0 may hold
  // data all the same (those under /proc are made as they are read): either
  // is read to its end now and held in memory, so that the length sent is
  // what it holds and a retry sends the same bytes.
  std::string contents;
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = ::read(handle->fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(SystemError("read", handle->path, errno));
    if (got == 0) break;
    contents.append(buffer, static_cast<std::size_t>(got));
    // Exactly the limit passes and one byte more fails. Pipes are not held to it.
    if (regular && contents.size() > kMaxUnsizedFileBytes) {
      return Fail(
          fmt::format("read {}: the file reports no size and holds more than {} bytes, the most read into memory",
                      handle->path, kMaxUnsizedFileBytes));
    }
  }
  // The header is written only once the contents are complete, so a failed read leaves no part
  // without its content.
  KORVEL_TRY(newFormPart(field, filename, content_type));
  pending_ += contents;
  return {};
}

Result<void> MultipartWriter::WriteField(std::string_view field, std::string_view value,
                                         const writeMultipartOptions& options) {
  KORVEL_TRY(newFormPart(field, {}, options.defaultContentType));
  pending_ += value;
  return {};
}

Result<void> MultipartWriter::Close() {
  if (closed_) return Fail("multipart: the body is already closed");
  // The two dashes after the boundary mark it as the last.
  pending_ += "\r\n--";
  pending_ += boundary_;
  pending_ += "--\r\n";
  segments_.push_back(std::make_shared<const Segment>(Segment{std::move(pending_), nullptr, 0}));
  pending_.clear();
  closed_ = true;
  body_ = std::make_shared<const MultipartBody>(std::move(segments_));
  segments_.clear();
  return {};
}

}  // namespace korvel::internal
