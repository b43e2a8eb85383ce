#pragma once
// A shell command in a detached tmux window of a given size, on a tmux server
// of its own: the test types keys, pastes text as a terminal's bracketed
// paste, reads the window's text and the pane's terminal modes, and waits for
// files the command writes. The destructor ends the server and its window.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class TmuxSession {
 public:
  TmuxSession(const std::string& shell_command, int width, int height);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // The window's text, one line per row (trailing blanks dropped).
  std::string Pane() const;
  // Waits until the window's text satisfies the test; the last text either way.
  std::string WaitForPane(const std::function<bool(const std::string&)>& ready,
                          std::chrono::milliseconds deadline = std::chrono::seconds(20)) const;
  // Waits until the window shows the text; false at the deadline.
  bool WaitForText(const std::string& text, std::chrono::milliseconds deadline = std::chrono::seconds(20)) const;
  // tmux key names ("Enter", "Down", "C-c") or single characters.
  void Keys(const std::vector<std::string>& keys) const;
  // Text typed character by character.
  void Type(const std::string& text) const;
  // Text sent as one bracketed paste.
  void Paste(const std::string& text) const;
  // A tmux format of the pane, e.g. "#{alternate_on}".
  std::string Format(const std::string& format) const;

 private:
  std::string tmux_;
};

// The text in single quotes for sh.
std::string ShellQuote(const std::string& text);
// Waits until the file exists and is not empty; its content, or "" at the deadline.
std::string WaitForFile(const std::string& path, std::chrono::milliseconds deadline = std::chrono::seconds(20));

}  // namespace testsupport
