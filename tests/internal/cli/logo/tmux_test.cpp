// The logo as a person sees it: the demo program in a tmux window of a few
// sizes, the window's text read back once the fly-in has settled.

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "internal/cli/logo/anim.hpp"
#include "tests/support/run_korvel.hpp"

namespace cli {
namespace {

class tmuxWindow {
 public:
  tmuxWindow(int width, int height, const std::string& args)
      : tmux_("tmux -L korvel-logo-" + std::to_string(getpid()) + "-" + std::to_string(width) + " -f /dev/null ") {
    std::string command = tmux_ + "new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) +
                          " '" + std::string(KORVEL_LOGO_DEMO) + args + "'";
    auto started = testsupport::RunShell(command, "");
    EXPECT_EQ(started.status, 0) << command << "\n" << started.err;
  }
  ~tmuxWindow() { testsupport::RunShell(tmux_ + "kill-server", ""); }

  std::string Pane() const { return testsupport::RunShell(tmux_ + "capture-pane -p", "").out; }
  // Waits until the window shows exactly the text; the last capture otherwise.
  std::string WaitFor(const std::string& expected) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string pane;
    while (std::chrono::steady_clock::now() < until) {
      pane = Pane();
      if (pane == expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return pane;
  }
  void Keys(const std::string& keys) const { testsupport::RunShell(tmux_ + "send-keys " + keys, ""); }

 private:
  std::string tmux_;
};

// The screen as tmux prints it: every row without trailing blanks, the row of
// the lockup's first line at `top`, each line starting at `left`.
std::string Screen(int height, int top, int left, const std::vector<std::string>& lines) {
  std::string out;
  for (int row = 0; row < height; ++row) {
    std::string text;
    int index = row - top;
    if (index >= 0 && index < static_cast<int>(lines.size())) {
      text = std::string(static_cast<std::size_t>(left), ' ') + lines[static_cast<std::size_t>(index)];
      while (!text.empty() && text.back() == ' ') text.pop_back();
    }
    out += text + "\n";
  }
  return out;
}

std::vector<std::string> lockupLines(int cols) {
  std::vector<std::string> lines;
  for (const auto& row : buildLogoLockup(cols).grid) {
    std::string line;
    for (const auto& cell : row) line += cell.glyph;
    lines.push_back(line);
  }
  return lines;
}

TEST(LogoInTmuxTest, LockupAtRestCentredAtEveryWidth) {
  struct Case {
    int width, height;
    int cols;  // the logo width for that screen
  };
  const Case cases[] = {{80, 24, 72}, {50, 16, 44}, {130, 30, 120}, {100, 12, 92}};
  for (const Case& c : cases) {
    auto lines = lockupLines(c.cols);
    int rows = static_cast<int>(lines.size());
    int top = stackLayout(c.height, rows, 0) - rows - 1;
    std::string expected = Screen(c.height, top, (c.width - c.cols) / 2, lines);
    tmuxWindow window(c.width, c.height, "");
    EXPECT_EQ(window.WaitFor(expected), expected) << c.width << "x" << c.height;
  }
}

TEST(LogoInTmuxTest, ASCIIModeShowsTheLetterSpacedWord) {
  tmuxWindow window(60, 10, " --ascii");
  std::string word = "K O R V E L";
  // In bold, centred on the screen.
  std::string expected = Screen(10, stackLayout(10, 1, 0) - 2, (60 - 11) / 2, {word});
  EXPECT_EQ(window.WaitFor(expected), expected);
}

TEST(LogoInTmuxTest, EffectRunsAndTheLogoComesBack) {
  tmuxWindow window(80, 24, "");
  auto lines = lockupLines(72);
  int rows = static_cast<int>(lines.size());
  std::string resting = Screen(24, stackLayout(24, rows, 0) - rows - 1, 4, lines);
  ASSERT_EQ(window.WaitFor(resting), resting);
  window.Keys("'@'");
  // The scan changes the picture, then the letters fly back to their places.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool changed = false;
  while (!changed && std::chrono::steady_clock::now() < until) {
    changed = window.Pane() != resting;
    if (!changed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(changed);
  EXPECT_EQ(window.WaitFor(resting), resting);
}

}  // namespace
}  // namespace cli
