#pragma once
// The inputs of the commands: the input document of an action with its upload
// and progress lines, and files, FIFOs and standard input read so that a
// cancelled context ends every wait.

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "internal/cli/app.hpp"
#include "internal/korvelx/files.hpp"
#include "internal/korvelx/inputs.hpp"
#include "sdk/client/client.hpp"
#include "sdk/context.hpp"
#include "sdk/error.hpp"

namespace cli {

// The input as ResolveInput reads it, with the refusals that need no request
// ("-", --password beside anything but a URL).
korvel::Result<korvelx::ResolvedInput> resolveLocally(const std::string& input, const std::string& password);
// Uploads a local path with its progress lines through `upload_http` (a fresh
// client when null); any other input is already a reference.
korvel::Result<korvelx::FileRef> uploadResolved(const korvel::Context& context, const App& app,
                                                const korvel::client::Client& client,
                                                const korvelx::ResolvedInput& resolved, const std::string& password,
                                                std::shared_ptr<korvel::core::HTTPClient> upload_http);
// ResolveInput, then the upload of a local path with its progress lines.
korvel::Result<korvelx::FileRef> uploadOrResolveWith(const korvel::Context& context, const App& app,
                                                     const korvel::client::Client& client, const std::string& input,
                                                     const std::string& password);
// The input of a single-document action: the positional argument or --text,
// with --name and --password applied.
korvel::Result<korvelx::FileRef> resolveInputOrText(const korvel::Context& context, const App& app,
                                                    const korvel::client::Client& client, const std::string& input,
                                                    const std::string& text, const std::string& name,
                                                    const std::string& password);

// One progress line of an upload ("Uploading a.pdf...\n"), written whole
// under one process-wide lock so that the lines of concurrent uploads never
// interleave. It holds a local file's name and the ID the service gave, so it
// is cleaned on a terminal as every status line is (printStatus).
void printUploadProgress(const App& app, std::string_view line);

// Reads the descriptor to its end, waiting in short turns so that a cancelled
// context (Ctrl-C at a terminal) ends the read with its error.
korvel::Result<std::string> readToEnd(const korvel::Context& context, int fd);
// The App's standard input to its end: the process's own through readToEnd, a
// stream of the caller's (tests) read whole.
korvel::Result<std::string> readAllInput(const korvel::Context& context, const App& app);

// A file, a FIFO or standard input ("-") read a chunk at a time. Opening never
// waits for a FIFO's writer and every read waits in short turns, so that a
// cancelled context (Ctrl-C, SIGTERM) ends a wait for data that never comes.
class InputFile {
 public:
  // "-" reads `in` (the process's standard input when null or std::cin); any
  // other path is opened for reading ("open PATH: cause" when it cannot be).
  static korvel::Result<InputFile> open(const std::string& path, std::istream* in);
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  ~InputFile();

  // Up to `size` bytes into `buffer`; 0 at the end of the input.
  korvel::Result<std::size_t> read(const korvel::Context& context, char* buffer, std::size_t size);

 private:
  InputFile() = default;
  int fd_ = -1;
  bool owned_ = false;
  std::istream* stream_ = nullptr;
  std::string name_;  // "standard input" or the path, for read errors
};

}  // namespace cli
