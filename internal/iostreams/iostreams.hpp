#pragma once
// The terminal streams: the three standard streams, which of them are
// terminals, and whether colour is on. Made once at start; read-only after.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace iostreams {

// Looks up an environment variable: nothing when it is not set at all.
using LookupEnv = std::function<std::optional<std::string>(const std::string& name)>;
// The process environment.
std::optional<std::string> ProcessEnv(const std::string& name);

struct IOStreams {
  std::istream* In = nullptr;
  std::ostream* Out = nullptr;
  std::ostream* ErrOut = nullptr;
  bool stdoutTTY = false;
  bool stderrTTY = false;
  bool stdinTTY = false;
  bool colorOn = false;

  bool ColorEnabled() const { return colorOn; }
  bool IsStdoutTTY() const { return stdoutTTY; }
  bool IsStderrTTY() const { return stderrTTY; }
  bool IsStdinTTY() const { return stdinTTY; }
};

// The process's streams with their terminal flags and the colour decision.
IOStreams System();

// NO_COLOR present (any value) turns colour off; else CLICOLOR "0" turns it off;
// else CLICOLOR_FORCE present turns it on; else it is on on a terminal.
bool detectColor(bool stdout_is_terminal, const LookupEnv& env = ProcessEnv);

// Text from outside (the service, a file) made safe for a terminal: control
// characters other than line feed and tab, DEL, the C1 controls and bytes that
// are no UTF-8 become U+FFFD, so the text cannot move the cursor or change the
// terminal's state.
std::string SanitizeForTerminal(std::string_view text);

}  // namespace iostreams
