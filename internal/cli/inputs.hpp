#pragma once
// What the command handlers share for inputs and destructive requests: the
// upload progress lines and the confirmation before a deletion.

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "internal/cli/app.hpp"
#include "internal/cmdtree/command.hpp"
#include "sdk/context.hpp"
#include "sdk/error.hpp"

namespace cli {

// One progress line of an upload ("Uploading a.pdf...\n"), written whole
// under one process-wide lock so that the lines of concurrent uploads never
// interleave. It holds a local file's name and the ID the service gave, so it
// is cleaned on a terminal as every status line is (printStatus).
void printUploadProgress(const App& app, std::string_view line);

// Reads one line of standard input (up to and including the line feed, or what
// came before the end of input). A cancelled context ends the wait with its error.
korvel::Result<std::string> readConfirmationLine(const korvel::Context& context, const App& app);

// Reads the descriptor to its end, waiting in short turns so that a cancelled
// context (Ctrl-C at a terminal) ends the read with its error.
korvel::Result<std::string> readToEnd(const korvel::Context& context, int fd);
// The App's standard input to its end: the process's own through readToEnd, a
// stream of the caller's (tests) read whole.
korvel::Result<std::string> readAllInput(const korvel::Context& context, const App& app);

// A file, a FIFO or standard input ("-") read a chunk at a time. Opening never
// waits for a FIFO's writer and every read waits in short turns, so that a
// cancelled context (Ctrl-C, SIGTERM) ends a wait for data that never comes.
class inputFile {
 public:
  // "-" reads `in` (the process's standard input when null or std::cin); any
  // other path is opened for reading ("open PATH: cause" when it cannot be).
  static korvel::Result<inputFile> open(const std::string& path, std::istream* in);
  inputFile(inputFile&& other) noexcept;
  inputFile& operator=(inputFile&&) = delete;
  ~inputFile();

  // Up to `size` bytes into `buffer`; 0 at the end of the input.
  korvel::Result<std::size_t> read(const korvel::Context& context, char* buffer, std::size_t size);

 private:
  inputFile() = default;
  int fd_ = -1;
  bool owned_ = false;
  std::istream* stream_ = nullptr;
  std::string name_;  // "standard input" or the path, for read errors
};

// The one confirmation prompt. Without `yes`: refuses with `refusal` when
// standard input is no terminal, else writes `prompt` to standard error and
// reads the answer; "y" or "yes" (case and surrounding white space ignored)
// give true, anything else writes the `declined` line and gives false.
korvel::Result<bool> confirmAction(const korvel::Context& context, const App& app, bool yes, const std::string& prompt,
                                   const std::string& refusal, const std::string& declined);
// confirmAction before a deletion: a declined answer writes "Aborted.".
korvel::Result<bool> confirmDeletion(const korvel::Context& context, const App& app, bool yes,
                                     const std::string& prompt, const std::string& refusal);

using DeleteFunc = std::function<korvel::Result<void>(const korvel::Context&, const std::string&)>;

// The confirmation, the deletion and the "✓ Deleted <noun> <id>" line.
korvel::Result<void> deleteWithConfirm(const korvel::Context& context, const App& app, const std::string& noun,
                                       const std::string& id, bool yes, const DeleteFunc& remove);

// What the help of a command that deletes through deleteWithConfirm says of
// the confirmation (the end of its details, one gotcha), and its --yes flag.
inline constexpr std::string_view deleteConfirmationDoc =
    "Prompts for confirmation when stdin is a TTY; pass --yes to skip the\n"
    "prompt (required in non-interactive scripts).";
inline constexpr std::string_view deleteConfirmationGotcha =
    "Without --yes in non-TTY contexts, the command refuses to delete.";
void addYesFlag(cmdtree::Command& command, bool& yes);

}  // namespace cli
