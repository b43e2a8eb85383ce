#include "internal/cli/inputs.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>
#include <mutex>

#include <fmt/format.h>

#include "internal/cli/palette.hpp"
#include "internal/cli/render.hpp"
#include "sdk/text.hpp"

namespace cli {

void printUploadProgress(const App& app, std::string_view line) {
  // Process-wide: the upload workers of a batch share standard error.
  static std::mutex process_upload_progress_lock;
  std::lock_guard<std::mutex> hold(process_upload_progress_lock);
  printStatus(app, line);
  app.IO.ErrOut->flush();
}

korvel::Result<std::string> readConfirmationLine(const korvel::Context& context, const App& app) {
  std::string line;
  if (app.IO.In != &std::cin) {
    // A stream of the caller's: nothing to wait for.
    if (app.IO.In != nullptr) {
      std::getline(*app.IO.In, line);
      if (!app.IO.In->eof()) line += '\n';
    }
    return line;
  }
  // The process's own standard input, read byte by byte so that nothing past
  // the answer is consumed, and waited on in short turns so that Ctrl-C ends
  // the prompt instead of leaving it hanging.
  for (;;) {
    if (auto err = context.Err()) return korvel::Fail(*err);
    pollfd watch{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&watch, 1, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return line;
    if (ready == 0) continue;
    char byte = 0;
    ssize_t count = read(STDIN_FILENO, &byte, 1);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) return line;
    line += byte;
    if (byte == '\n') return line;
  }
}

korvel::Result<std::string> readToEnd(const korvel::Context& context, int fd) {
  std::string data;
  char buffer[65536];
  for (;;) {
    if (auto err = context.Err()) return korvel::Fail(*err);
    pollfd watch{fd, POLLIN, 0};
    int ready = poll(&watch, 1, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return korvel::Fail(fmt::format("read standard input: {}", std::strerror(errno)));
    if (ready == 0) continue;
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count < 0) return korvel::Fail(fmt::format("read standard input: {}", std::strerror(errno)));
    if (count == 0) return data;
    data.append(buffer, static_cast<std::size_t>(count));
  }
}

korvel::Result<std::string> readAllInput(const korvel::Context& context, const App& app) {
  if (app.IO.In == &std::cin) return readToEnd(context, STDIN_FILENO);
  if (app.IO.In == nullptr) return std::string();
  std::string data(std::istreambuf_iterator<char>(*app.IO.In), {});
  if (app.IO.In->bad()) return korvel::Fail("read standard input: stream failed");
  return data;
}

korvel::Result<inputFile> inputFile::open(const std::string& path, std::istream* in) {
  inputFile file;
  if (path == "-") {
    file.name_ = "standard input";
    if (in != nullptr && in != &std::cin) {
      file.stream_ = in;
    } else {
      file.fd_ = STDIN_FILENO;
    }
    return file;
  }
  file.name_ = path;
  // Without O_NONBLOCK, opening a FIFO would wait for a writer beyond the
  // reach of the context; read() then waits in poll() instead.
  file.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file.fd_ < 0) return korvel::Fail(fmt::format("open {}: {}", path, std::strerror(errno)));
  file.owned_ = true;
  return file;
}

inputFile::inputFile(inputFile&& other) noexcept
    : fd_(other.fd_), owned_(other.owned_), stream_(other.stream_), name_(std::move(other.name_)) {
  other.owned_ = false;
}

inputFile::~inputFile() {
  if (owned_) close(fd_);
}

korvel::Result<std::size_t> inputFile::read(const korvel::Context& context, char* buffer, std::size_t size) {
  if (stream_ != nullptr) {
    // A stream of the caller's (tests): nothing to wait for.
    stream_->read(buffer, static_cast<std::streamsize>(size));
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
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count < 0) return korvel::Fail(fmt::format("read {}: {}", name_, std::strerror(errno)));
    return static_cast<std::size_t>(count);
  }
}

korvel::Result<bool> confirmAction(const korvel::Context& context, const App& app, bool yes, const std::string& prompt,
                                   const std::string& refusal, const std::string& declined) {
  if (yes) return true;
  if (!app.IO.IsStdinTTY()) return korvel::Fail(refusal);
  *app.IO.ErrOut << prompt << std::flush;
  auto line = readConfirmationLine(context, app);
  if (!line) {
    *app.IO.ErrOut << "\n";
    return korvel::Fail(line.error());
  }
  std::string answer = korvel::ToLower(korvel::TrimSpace(*line));
  if (answer == "y" || answer == "yes") return true;
  *app.IO.ErrOut << declined << "\n";
  return false;
}

korvel::Result<bool> confirmDeletion(const korvel::Context& context, const App& app, bool yes,
                                     const std::string& prompt, const std::string& refusal) {
  return confirmAction(context, app, yes, prompt, refusal, "Aborted.");
}

korvel::Result<void> deleteWithConfirm(const korvel::Context& context, const App& app, const std::string& noun,
                                       const std::string& id, bool yes, const DeleteFunc& remove) {
  KORVEL_TRY(bool confirmed,
             confirmDeletion(context, app, yes, fmt::format("Delete {} {}? [y/N]: ", noun, id),
                             fmt::format("refusing to delete {} without confirmation; pass --yes", noun)));
  if (!confirmed) return {};
  KORVEL_TRY(remove(context, id));
  *app.IO.ErrOut << fmt::format("{} Deleted {} {}\n", paletteFor(app.IO).Green("✓"), noun, id);
  return {};
}

void addYesFlag(cmdtree::Command& command, bool& yes) {
  command.Flags().Bool(&yes, "yes", 'y', false, "Skip confirmation prompt");
}

}  // namespace cli
