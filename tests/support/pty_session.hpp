#pragma once
// A program on a pseudo-terminal of its own, as in a terminal window: the
// terminal is its controlling terminal and its standard input and output;
// standard error goes to a pipe. The test writes keys, resizes the window,
// sends signals, waits for output with a deadline and reads the terminal's
// settings, also after the program has ended.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class PtySession {
 public:
  PtySession(const std::vector<std::string>& argv, int columns, int rows,
             const std::map<std::string, std::string>& env = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void Write(std::string_view bytes);
  // Reads until the terminal output holds the text (from `from` on); false at the deadline.
  bool WaitFor(std::string_view text, std::size_t from = 0,
               std::chrono::milliseconds deadline = std::chrono::seconds(20));
  void Resize(int columns, int rows);
  void Signal(int signal_number);
  // Closes the terminal, as closing its window does: the kernel hangs it up
  // and sends SIGHUP to the program. Its output ends there.
  void Hangup();
  // Waits for the end (killing the program after the deadline) and returns the
  // exit status, or 128 + the signal that ended it.
  int Wait(std::chrono::milliseconds deadline = std::chrono::seconds(20));

  // Everything the program wrote to the terminal so far.
  const std::string& Output() const { return output_; }
  // Its standard error, complete once Wait returned.
  const std::string& ErrorOutput() const { return error_; }
  // The terminal's current settings.
  termios Settings() const;
  // The settings the terminal had when the program started.
  const termios& InitialSettings() const { return initial_; }

 private:
  // Reads what is there, waiting up to `wait` for the first bytes.
  void Pump(std::chrono::milliseconds wait);

  int master_ = -1;
  int slave_ = -1;
  int error_pipe_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
  termios initial_{};
  std::string output_;
  std::string error_;
};

// Whether two sets of terminal settings agree on modes and control characters.
bool SameTerminalSettings(const termios& a, const termios& b);

}  // namespace testsupport
