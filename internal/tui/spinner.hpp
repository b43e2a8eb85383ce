#pragma once
// A spinner: frames shown one after another, advanced by timed ticks. Each
// tick carries the spinner's identity and the number of its tick chain, so
// ticks of another spinner or of a chain already replaced are dropped.

#include <chrono>
#include <string>
#include <vector>

#include "internal/tui/program.hpp"
#include "internal/tui/style.hpp"

namespace tui {

struct SpinnerTickMsg {
  int id = 0;
  int tag = 0;
};

class Spinner {
 public:
  Spinner(std::vector<std::string> frames, std::chrono::milliseconds interval);

  Style style;

  void SetFrames(std::vector<std::string> frames, std::chrono::milliseconds interval);
  // The next tick of the current chain.
  Cmd Tick() const;
  // Advances on its own current tick and schedules the next one; other messages change nothing.
  Cmd Update(const Msg& msg);
  std::string View() const;
  int Frame() const { return frame_; }

 private:
  std::vector<std::string> frames_;
  std::chrono::milliseconds interval_;
  int id_;
  int tag_ = 0;
  int frame_ = 0;
};

// A number no other component of this process has.
int NextComponentID();

}  // namespace tui
