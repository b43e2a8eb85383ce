/*
 * Advances a frame index whenever a timed tick comes back with the current id and tag. Tick stamps
 * both into its message; Update checks them, moves on and returns the next tick, so the animation
 * runs only while the caller hands each returned command to the loop.
 */
#include "internal/tui/spinner.hpp"

#include <atomic>

namespace tui {

int NextComponentID() {
  // Process-wide so that components of different models never share one.
  static std::atomic<int> process_component_ids{1};
  return process_component_ids.fetch_add(1);
}

Spinner::Spinner(std::vector<std::string> frames, std::chrono::milliseconds interval)
    : frames_(std::move(frames)), interval_(interval), id_(NextComponentID()) {}

void Spinner::SetFrames(std::vector<std::string> frames, std::chrono::milliseconds interval) {
  frames_ = std::move(frames);
  interval_ = interval;
  // The old index could lie past the end of a shorter list.
  frame_ = 0;
}

Cmd Spinner::Tick() const {
  SpinnerTickMsg msg{id_, tag_};
  return Cmd::After(interval_, [msg] { return Msg(msg); });
}

Cmd Spinner::Update(const Msg& msg) {
  const auto* tick = std::any_cast<SpinnerTickMsg>(&msg);
  if (tick == nullptr || tick->id != id_ || tick->tag != tag_) return {};
  if (!frames_.empty()) frame_ = (frame_ + 1) % static_cast<int>(frames_.size());
  // Raised before Tick, so a second copy of the tick just handled no longer matches.
  ++tag_;
  return Tick();
}

std::string Spinner::View() const {
  if (frames_.empty()) return {};
  return style.Render(frames_[static_cast<std::size_t>(frame_)]);
}

}  // namespace tui
