#pragma once
// The program loop: a model with three operations (Init, Update on a message,
// View), messages from the terminal, one timer thread for timed commands and
// worker threads for background commands, all stopped and joined when the
// loop ends; the terminal is restored on every way out.

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/tui/input.hpp"
#include "internal/tui/terminal.hpp"
#include "sdk/context.hpp"
#include "sdk/error.hpp"

namespace tui {

// Any value; models tell messages apart by their type (std::any_cast).
using Msg = std::any;

// The size of the terminal: sent at start and after every change.
struct WindowSizeMsg {
  int width = 0;
  int height = 0;
};

// Work that the loop does for a model and that may send back a message.
class Cmd {
 public:
  using Clock = std::chrono::steady_clock;
  // Runs on a worker thread; the context ends when the loop ends.
  using Work = std::function<Msg(const korvel::Context&)>;
  // Runs on the timer thread when the delay has passed; must return at once.
  using Fire = std::function<Msg()>;
  enum class Kind { None, Background, Timer, Quit, Batch };

  Cmd() = default;
  static Cmd Background(Work work);
  static Cmd After(Clock::duration delay, Fire fire);
  // Ends the loop once the messages already queued are handled.
  static Cmd Quit();
  // The commands together; empty ones are left out, and a batch of one is that command.
  static Cmd Batch(std::vector<Cmd> commands);

  explicit operator bool() const { return node_ != nullptr; }
  Kind kind() const { return node_ ? node_->kind : Kind::None; }
  Clock::duration delay() const { return node_ ? node_->delay : Clock::duration{}; }
  const std::vector<Cmd>& children() const;
  // Runs a background or timed command here and now (the timer's delay not
  // waited for): for tests of models, which look at what a command sends.
  Msg RunNow(const korvel::Context& context) const;

 private:
  struct Node {
    Kind kind = Kind::None;
    Work work;
    Fire fire;
    Clock::duration delay{};
    std::vector<Cmd> children;
  };
  explicit Cmd(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

class Model {
 public:
  virtual ~Model() = default;
  virtual Cmd Init() = 0;
  virtual Cmd Update(const Msg& msg) = 0;
  virtual std::string View() = 0;
};

struct ProgramOptions {
  int input_fd = 0;
  int output_fd = 1;
  TerminalOptions terminal;
  // How long an ESC waits for the rest of a sequence before it is the escape key.
  std::chrono::milliseconds escape_timeout{50};
};

// Runs the model until it quits, the context ends or the terminal fails. The
// model is updated and viewed on the calling thread only.
korvel::Result<void> RunProgram(const korvel::Context& context, Model& model, const ProgramOptions& options = {});

// The error of a loop stopped because its context ended: "program was killed".
bool IsKilled(const korvel::Error& error);

}  // namespace tui
