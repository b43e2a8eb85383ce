/*
 * Turns a command's input argument into a file reference, and reads local bytes in a way that a
 * cancelled context can stop. resolveLocally refuses what it can without a client, then
 * uploadResolved uploads a local path or passes the reference through; uploadOrResolveWith and
 * resolveInputOrText chain the two in that order, so a refused input causes no upload. Separately,
 * readToEnd and InputFile::read check the context before each 100 ms poll, which bounds how long a
 * cancellation goes unnoticed on a descriptor.
 */
#include "internal/cli/inputs.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>
#include <mutex>

#include <fmt/format.h>

#include "internal/cli/render.hpp"

namespace cli {

using korvel::Result;

Result<korvelx::ResolvedInput> resolveLocally(const std::string& input, const std::string& password) {
  KORVEL_TRY(korvelx::ResolvedInput resolved, korvelx::ResolveInput(input));
  if (resolved.LocalPath == "-") {
    return korvel::Fail(
        "stdin (-) is not supported; save the input to a file first (the service infers the content type from "
        "the file name's suffix)");
  }
  // An empty Ref.URL covers both local paths and file IDs, so the password is refused for either
  // before anything is sent.
  if (!password.empty() && resolved.Ref.URL.empty()) {
    return korvel::Fail(
        "--password is only honored for URL inputs; the API has no way to attach a password to uploaded files or "
        "file IDs (decrypt the PDF locally first if you need to upload)");
  }
  return resolved;
}

Result<korvelx::FileRef> uploadResolved(const korvel::Context& context, const App& app,
                                        const korvel::client::Client& client, const korvelx::ResolvedInput& resolved,
                                        const std::string& password,
                                        std::shared_ptr<korvel::core::HTTPClient> upload_http) {
  korvelx::FileRef ref = resolved.Ref;
  if (!resolved.LocalPath.empty()) {
    printUploadProgress(app, fmt::format("Uploading {}...\n", resolved.LocalPath));
    auto file = korvelx::UploadFile(context, client, resolved.LocalPath, std::move(upload_http));
    if (!file) return korvel::Fail(createFailed("upload", "the file", "korvel files list", file.error()));
    printUploadProgress(app, fmt::format("Uploaded as {}\n", file->GetID()));
    ref = korvelx::FileRef::FromID(file->GetID());
  }
  // Applied last because an upload replaces the whole reference, and settings put on it earlier
  // would be lost.
  if (!password.empty()) ref.Settings = korvelx::FileSettings{password};
  return ref;
}

Result<korvelx::FileRef> uploadOrResolveWith(const korvel::Context& context, const App& app,
                                             const korvel::client::Client& client, const std::string& input,
                                             const std::string& password) {
  KORVEL_TRY(korvelx::ResolvedInput resolved, resolveLocally(input, password));
  return uploadResolved(context, app, client, resolved, password, nullptr);
}

Result<korvelx::FileRef> resolveInputOrText(const korvel::Context& context, const App& app,
                                            const korvel::client::Client& client, const std::string& input,
                                            const std::string& text, const std::string& name,
                                            const std::string& password) {
  // An empty text counts as not given, so an empty --text falls through to the check for a missing
  // input.
  if (!text.empty()) {
    if (!input.empty()) return korvel::Fail("provide either an input argument or --text, not both");
    if (!password.empty()) return korvel::Fail("--password does not apply to --text inputs");
    return korvelx::FileRef::FromText(text, name);
  }
  if (input.empty()) return korvel::Fail("provide an input (a file path, file_xxx ID, or https:// URL) or use --text");
  KORVEL_TRY(korvelx::ResolvedInput resolved, resolveLocally(input, password));
  // Refused before the upload, so a misplaced --name leaves no file behind.
  if (!name.empty() && resolved.Ref.URL.empty()) return korvel::Fail("--name applies only to URL or --text inputs");
  KORVEL_TRY(korvelx::FileRef ref, uploadResolved(context, app, client, resolved, password, nullptr));
  if (!name.empty()) ref.Name = name;
  return ref;
}

void printUploadProgress(const App& app, std::string_view line) {
  // Process-wide: the upload workers of a batch share standard error.
  static std::mutex process_upload_progress_lock;
  std::lock_guard<std::mutex> hold(process_upload_progress_lock);
  printStatus(app, line);
  // Flushed while the lock is still held, so the line is handed on before another worker can write
  // its own.
  app.IO.ErrOut->flush();
}

korvel::Result<std::string> readToEnd(const korvel::Context& context, int fd) {
  std::string data;
  char buffer[65536];
  for (;;) {
    if (auto err = context.Err()) return korvel::Fail(*err);
    pollfd watch{fd, POLLIN, 0};
    // The 100 ms limit brings the loop back to the context check even when no data arrives. A
    // timeout gives 0 and is no error.
    int ready = poll(&watch, 1, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return korvel::Fail(fmt::format("read standard input: {}", std::strerror(errno)));
    if (ready == 0) continue;
    // poll also reports a hang-up or a bad descriptor without being asked, so the outcome is
    // settled here: 0 bytes is the end, and a failure carries its errno.
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count < 0) return korvel::Fail(fmt::format("read standard input: {}", std::strerror(errno)));
    if (count == 0) return data;
    data.append(buffer, static_cast<std::size_t>(count));
  }
}

korvel::Result<std::string> readAllInput(const korvel::Context& context, const App& app) {
  // Going to the descriptor skips whatever std::cin has already buffered, so nothing should read
  // from std::cin before this call.
  if (app.IO.In == &std::cin) return readToEnd(context, STDIN_FILENO);
  if (app.IO.In == nullptr) return std::string();
  std::string data(std::istreambuf_iterator<char>(*app.IO.In), {});
  if (app.IO.In->bad()) return korvel::Fail("read standard input: stream failed");
  return data;
}

korvel::Result<InputFile> InputFile::open(const std::string& path, std::istream* in) {
  InputFile file;
  if (path == "-") {
    file.name_ = "standard input";
    if (in != nullptr && in != &std::cin) {
      file.stream_ = in;
    } else {
      // owned_ stays false, so the destructor leaves the process's standard input open.
      file.fd_ = STDIN_FILENO;
    }
    return file;
  }
  file.name_ = path;
  // Without O_NONBLOCK, opening a FIFO would wait for a writer beyond the
  // reach of the context; read() then waits in poll() instead.
  file.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file.fd_ < 0) return korvel::Fail(fmt::format("open {}: {}", path, std::strerror(errno)));
  // From here on the destructor closes the descriptor; a failed open has returned already with
  // nothing to close.
  file.owned_ = true;
  return file;
}

// Takes over the duty to close. Unless the source gives up ownership, both destructors would close
// the same number, and the second could hit a descriptor opened in the meantime.
InputFile::InputFile(InputFile&& other) noexcept
    : fd_(other.fd_), owned_(other.owned_), stream_(other.stream_), name_(std::move(other.name_)) {
  other.owned_ = false;
}

InputFile::~InputFile() {
  if (owned_) close(fd_);
}

korvel::Result<std::size_t> InputFile::read(const korvel::Context& context, char* buffer, std::size_t size) {
  if (stream_ != nullptr) {
    // A stream of the caller's (tests): nothing to wait for.
    stream_->read(buffer, static_cast<std::streamsize>(size));
    // Reaching the end sets the stream's eof and fail bits but not bad, so a short last chunk
    // still counts as success and gcount() gives its length. The next call then yields 0.
    if (stream_->bad()) return korvel::Fail(fmt::format("read {}: stream failed", name_));
    return static_cast<std::size_t>(stream_->gcount());
  }
  for (;;) {
    if (auto err = context.Err()) return korvel::Fail(*err);
    // A FIFO whose writer has not come yet reads as its end: poll first, which
    // waits for the writer's data or its going away.
    pollfd watch{fd_, POLLIN, 0};
    int ready = poll(&watch, 1, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return korvel::Fail(fmt::format("read {}: {}", name_, std::strerror(errno)));
    if (ready == 0) continue;
    ssize_t count = ::read(fd_, buffer, size);
    // The descriptor of an opened path is non-blocking, so data that is gone by the time of the
    // read shows up as EAGAIN; the loop polls again instead of failing.
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count < 0) return korvel::Fail(fmt::format("read {}: {}", name_, std::strerror(errno)));
    return static_cast<std::size_t>(count);
  }
}

}  // namespace cli
