/*
 * Takes over a terminal for a full-screen program and gives it back. Enter saves the settings,
 * switches to raw mode and then writes the enable sequence; Restore writes the matching disable
 * sequence and puts the settings back. The guard's destructor calls Restore, so the terminal stays
 * taken only as long as the guard lives.
 */
#include "internal/tui/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace tui {

std::string EnableSequence(const TerminalOptions& options) {
  std::string out;
  if (options.alt_screen) out += "\x1b[?1049h\x1b[H\x1b[2J";
  if (options.hide_cursor) out += "\x1b[?25l";
  if (options.mouse == MouseMode::CellMotion) out += "\x1b[?1002h\x1b[?1006h";
  if (options.bracketed_paste) out += "\x1b[?2004h";
  return out;
}

// Undoes the modes in the reverse order of EnableSequence, leaving the alternate screen last.
std::string DisableSequence(const TerminalOptions& options) {
  std::string out;
  if (options.bracketed_paste) out += "\x1b[?2004l";
  if (options.mouse == MouseMode::CellMotion) out += "\x1b[?1006l\x1b[?1002l";
  // Whatever styles the last frame left open end here.
  out += "\x1b[0m";
  if (options.hide_cursor) out += "\x1b[?25h";
  if (options.alt_screen) out += "\x1b[?1049l";
  return out;
}

korvel::Result<void> WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t count = write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return korvel::Fail(fmt::format("write output: {}", std::strerror(errno)));
    }
    // A write may take only part of the bytes: after 3 of 10, the loop goes on with the other 7.
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return {};
}

korvel::Result<std::unique_ptr<TerminalGuard>> TerminalGuard::Enter(int input_fd, int output_fd,
                                                                    const TerminalOptions& options) {
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<TerminalGuard> guard(new TerminalGuard(input_fd, output_fd, options));
  if (isatty(input_fd) == 1) {
    if (tcgetattr(input_fd, &guard->saved_) != 0) {
      return korvel::Fail(fmt::format("read terminal settings: {}", std::strerror(errno)));
    }
    termios raw = guard->saved_;
    cfmakeraw(&raw);
    // A read blocks until at least one byte is there, with no timeout.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(input_fd, TCSANOW, &raw) != 0) {
      return korvel::Fail(fmt::format("set raw mode: {}", std::strerror(errno)));
    }
    // Set only after the switch succeeded, so Restore never applies settings that were not
    // replaced.
    guard->raw_ = true;
  }
  // On a failed write the guard goes out of scope and gives the settings back.
  KORVEL_TRY(WriteAll(output_fd, EnableSequence(options)));
  return guard;
}

void TerminalGuard::Restore() {
  if (restored_) return;
  // Marked first, so the destructor does nothing after an explicit call.
  restored_ = true;
  // Best effort: on the way out there is nobody left to tell.
  [[maybe_unused]] auto written = WriteAll(output_fd_, DisableSequence(options_));
  if (raw_) tcsetattr(input_fd_, TCSANOW, &saved_);
}

std::optional<std::pair<int, int>> TerminalSize(int fd) {
  winsize size{};
  // Zero columns count as an unknown size, even though the call succeeded.
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return std::make_pair(static_cast<int>(size.ws_col), static_cast<int>(size.ws_row));
}

}  // namespace tui
