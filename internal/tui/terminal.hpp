#pragma once
// The terminal guard: raw mode, the alternate screen, a hidden cursor, mouse
// reporting and bracketed paste while a program runs, all undone on the way out.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <termios.h>

#include "sdk/error.hpp"

namespace tui {

enum class MouseMode {
  None,
  // Clicks, and motion only while a button is held; SGR coordinates.
  CellMotion,
};

struct TerminalOptions {
  bool alt_screen = true;
  bool hide_cursor = true;
  MouseMode mouse = MouseMode::CellMotion;
  bool bracketed_paste = true;
};

// What the guard writes when it takes the terminal, and when it gives it back.
std::string EnableSequence(const TerminalOptions& options);
std::string DisableSequence(const TerminalOptions& options);

// Writes all bytes, retrying after interruptions.
korvel::Result<void> WriteAll(int fd, std::string_view bytes);

class TerminalGuard {
 public:
  // Raw mode on `input_fd` when it is a terminal, then the enable sequence on `output_fd`.
  static korvel::Result<std::unique_ptr<TerminalGuard>> Enter(int input_fd, int output_fd,
                                                              const TerminalOptions& options);
  ~TerminalGuard() { Restore(); }
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  // The disable sequence and the saved terminal settings; later calls do nothing.
  void Restore();

 private:
  TerminalGuard(int input_fd, int output_fd, const TerminalOptions& options)
      : input_fd_(input_fd), output_fd_(output_fd), options_(options) {}

  int input_fd_;
  int output_fd_;
  TerminalOptions options_;
  bool raw_ = false;
  termios saved_{};
  bool restored_ = false;
};

// Columns and rows of the terminal behind the descriptor; nothing when it is none.
std::optional<std::pair<int, int>> TerminalSize(int fd);

}  // namespace tui
