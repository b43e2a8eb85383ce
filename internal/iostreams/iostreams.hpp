#pragma once
// The terminal streams: the three standard streams, which of them are
// terminals, and whether colour is on. Made once at start; read-only after.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace iostreams {

// Looks up an environment variable: nothing when it is not set at all.
using LookupEnv = std::function<std::optional<std::string>(const std::string& name)>;
// The process environment.
std::optional<std::string> ProcessEnv(const std::string& name);

// Its thread lives in internal/iostreams/spinner.hpp, which only the commands
// that show one include.
class Spinner;

struct IOStreams {
  std::istream* In = nullptr;
  std::ostream* Out = nullptr;
  std::ostream* ErrOut = nullptr;
  bool stdoutTTY = false;
  bool stderrTTY = false;
  bool stdinTTY = false;
  bool colorOn = false;
  // Columns of the terminal on standard output; 0 when it is none or says nothing.
  int stdoutColumns = 0;

  bool ColorEnabled() const { return colorOn; }
  bool IsStdoutTTY() const { return stdoutTTY; }
  bool IsStderrTTY() const { return stderrTTY; }
  bool IsStdinTTY() const { return stdinTTY; }

  // A progress spinner with the message on standard error: animated on a
  // terminal, else the message once as a plain line (spinner.hpp).
  std::unique_ptr<Spinner> StartSpinner(std::string message) const;
};

// The process's streams with their terminal flags and the colour decision.
IOStreams System();

// NO_COLOR present (any value) turns colour off; else CLICOLOR "0" turns it off;
// else CLICOLOR_FORCE present turns it on; else it is on on a terminal.
bool detectColor(bool stdout_is_terminal, const LookupEnv& env = ProcessEnv);

// The one sanitiser of text from outside (the service, a file) on its way to
// a terminal: control characters other than line feed and tab, DEL, the C1
// controls and bytes that are no UTF-8 become U+FFFD, so the text cannot move
// the cursor, set the title, write the clipboard or change the terminal's
// state; the bidirectional controls become U+FFFD too, so the text cannot
// reorder itself (or what follows it) on the screen. For one line of a table or a list (a cell, an ID, a hint) line feeds
// and tabs are replaced too. Output to a pipe or a file is never passed
// through it: there it stays byte for byte.
enum class Lines { Keep, One };
// U+202A to U+202E (embeddings, overrides) and U+2066 to U+2069 (isolates).
bool IsBidiControl(std::uint32_t code_point);
std::string SanitizeForTerminal(std::string_view text, Lines lines = Lines::Keep);

}  // namespace iostreams
