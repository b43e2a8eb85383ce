#pragma once
// Turns each frame of a full-screen view into the bytes that change the
// screen from the frame before: only lines that differ are written.

#include <string>
#include <string_view>
#include <vector>

namespace tui {

class Renderer {
 public:
  // The bytes for the next frame on a screen of the given size; lines are cut
  // to the width and to the height (0: no limit).
  std::string Frame(std::string_view view, int width, int height);
  // The screen no longer shows the last frame (after a resize): the next frame
  // clears it and writes every line.
  void Invalidate();

 private:
  std::vector<std::string> lines_;
  bool invalid_ = false;
};

}  // namespace tui
