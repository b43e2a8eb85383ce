/*
 * Drives a terminal program by running tmux commands through RunShell. A session's only state is
 * tmux_, the command prefix that names its server; the methods append a subcommand to it, quoting
 * caller text with ShellQuote. Waiting is done by polling, with the pane or file read afresh on
 * each pass.
 */
#include "tests/support/tmux_session.hpp"

#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "tests/support/run_korvel.hpp"

namespace testsupport {
namespace {

// Together with the process id, gives each session its own server name.
std::atomic<int> session_count{0};

RunResult Tmux(const std::string& tmux, const std::string& rest) { return RunShell(tmux + rest, ""); }

// Polls until `done` holds or the deadline passes; the tmux server offers no event to wait on.
bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  // The condition is tested before the clock, so even a zero deadline gets one check.
  auto until = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// The empty config file keeps the user's tmux settings out of the test.
TmuxSession::TmuxSession(const std::string& shell_command, int width, int height)
    : tmux_("tmux -L korvel-test-" + std::to_string(getpid()) + "-" + std::to_string(session_count++) +
            " -f /dev/null ") {
  RunResult started = Tmux(tmux_, "new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) + " " +
                                      ShellQuote(shell_command));
  if (started.status != 0) throw std::runtime_error("tmux new-session: " + started.err);
}

TmuxSession::~TmuxSession() { Tmux(tmux_, "kill-server"); }

std::string TmuxSession::Pane() const { return Tmux(tmux_, "capture-pane -p").out; }

std::string TmuxSession::WaitForPane(const std::function<bool(const std::string&)>& ready,
                                     std::chrono::milliseconds deadline) const {
  std::string pane;
  // The assignment keeps the latest text, so the caller gets it even after a timeout.
  PollUntil([&] { return ready(pane = Pane()); }, deadline);
  return pane;
}

// WaitForPane returns text, not success, so the search is repeated on its result.
bool TmuxSession::WaitForText(const std::string& text, std::chrono::milliseconds deadline) const {
  return WaitForPane([&](const std::string& pane) { return pane.find(text) != std::string::npos; }, deadline)
             .find(text) != std::string::npos;
}

void TmuxSession::Keys(const std::vector<std::string>& keys) const {
  std::string args;
  for (const std::string& key : keys) args += " " + ShellQuote(key);
  Tmux(tmux_, "send-keys" + args);
}

// With -l, "Enter" is typed as five letters, not pressed as a key.
void TmuxSession::Type(const std::string& text) const { Tmux(tmux_, "send-keys -l " + ShellQuote(text)); }

void TmuxSession::Paste(const std::string& text) const {
  // The -- lets text begin with a dash. Below, -p adds the paste brackets if the program asked for
  // them, and -d deletes the buffer.
  Tmux(tmux_, "set-buffer -- " + ShellQuote(text));
  Tmux(tmux_, "paste-buffer -p -d");
}

std::string TmuxSession::Format(const std::string& format) const {
  std::string out = Tmux(tmux_, "display-message -p " + ShellQuote(format)).out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string WaitForFile(const std::string& path, std::chrono::milliseconds deadline) {
  std::string content;
  PollUntil([&] { return !(content = ReadFile(path)).empty(); }, deadline);
  return content;
}

}  // namespace testsupport
