// A small program on the terminal-UI runtime for the terminal tests: it shows
// the last message it received, answers "b" with a background command, quits
// on "q" or ctrl+c, and after the terminal is restored writes every message
// it saw to standard error, one per line. The shutdown signals end it through
// the program's signal context (exit status 130).

#include <unistd.h>

#include <iostream>

#include "internal/cli/execute.hpp"
#include "internal/tui/program.hpp"

namespace {

struct Done {
  std::string text;
};

class Probe : public tui::Model {
 public:
  std::vector<std::string> seen;

  tui::Cmd Init() override {
    return tui::Cmd::Background([](const korvel::Context&) { return tui::Msg(Done{"started"}); });
  }
  tui::Cmd Update(const tui::Msg& msg) override {
    std::string entry;
    tui::Cmd next;
    if (const auto* done = std::any_cast<Done>(&msg)) {
      entry = "done:" + done->text;
    } else if (const auto* size = std::any_cast<tui::WindowSizeMsg>(&msg)) {
      entry = "size:" + std::to_string(size->width) + "x" + std::to_string(size->height);
    } else if (const auto* key = std::any_cast<tui::KeyMsg>(&msg)) {
      entry = "key:" + key->String();
      if (key->String() == "q" || key->String() == "ctrl+c") next = tui::Cmd::Quit();
      if (key->String() == "b") {
        next = tui::Cmd::Background([](const korvel::Context&) { return tui::Msg(Done{"background"}); });
      }
    } else if (const auto* paste = std::any_cast<tui::PasteMsg>(&msg)) {
      entry = "paste:" + paste->text;
    } else if (const auto* mouse = std::any_cast<tui::MouseMsg>(&msg)) {
      entry = "mouse:" + std::to_string(mouse->x) + "," + std::to_string(mouse->y);
    } else {
      return {};
    }
    seen.push_back(entry);
    return next;
  }
  std::string View() override {
    return "last " + (seen.empty() ? std::string("none") : seen.back()) + " #" + std::to_string(seen.size());
  }
};

}  // namespace

int main() {
  auto [context, stop] = cli::notifyShutdownSignals();
  Probe probe;
  auto result = tui::RunProgram(context, probe);
  stop();
  for (const auto& entry : probe.seen) std::cerr << entry << "\n";
  if (!result) {
    std::cerr << "error: " << result.error().Message() << "\n";
    return tui::IsKilled(result.error()) ? 130 : 1;
  }
  return 0;
}
