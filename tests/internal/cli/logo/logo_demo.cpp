// Shows the animated logo full screen, centred as it stands above the setup
// card: it flies in, shimmers at rest, and a click on it or "!" and "@" start
// the effects. "q", esc or ctrl+c end it; so do the shutdown signals.
//
//   logo_demo [--ascii]

#include <unistd.h>

#include <cstring>
#include <iostream>

#include "internal/cli/execute.hpp"
#include "internal/cli/logo/anim.hpp"
#include "internal/iostreams/iostreams.hpp"
#include "internal/tui/canvas.hpp"
#include "internal/tui/text.hpp"

namespace {

class logoDemo : public tui::Model {
 public:
  explicit logoDemo(bool ascii, bool color) {
    logo.ascii = ascii;
    logo.colorOn = color;
    if (color) logo.styles = cli::buildLogoStyles();
  }

  tui::Cmd Init() override { return logo.ascii ? tui::Cmd() : cli::logoTickCmd(std::chrono::milliseconds(16)); }

  tui::Cmd Update(const tui::Msg& msg) override {
    if (const auto* size = std::any_cast<tui::WindowSizeMsg>(&msg)) {
      logo.height = size->height;
      logo.setWidth(size->width);
    } else if (std::any_cast<cli::logoTickMsg>(&msg)) {
      return logo.onTick();
    } else if (const auto* mouse = std::any_cast<tui::MouseMsg>(&msg)) {
      if (mouse->action == tui::MouseAction::Press) logo.onClick(mouse->y, 0);
    } else if (const auto* key = std::any_cast<tui::KeyMsg>(&msg)) {
      std::string name = key->String();
      if (name == "q" || name == "esc" || name == "ctrl+c") return tui::Cmd::Quit();
      logo.onEffectKey(name);
    }
    return {};
  }

  std::string View() override {
    if (logo.width < 1 || logo.height < 1) return logo.renderLogo();
    int rows = logo.grid.empty() ? tui::MeasureText(logo.renderLogo()).height : static_cast<int>(logo.grid.size());
    // No card below: the logo sits centred, as above a card of no rows.
    return tui::Compose(logo.width, logo.height, logo.screenLayers(cli::stackLayout(logo.height, rows, 0)));
  }

  cli::LogoModel logo;
};

}  // namespace

int main(int argc, char** argv) {
  bool ascii = argc > 1 && std::strcmp(argv[1], "--ascii") == 0;
  auto [context, stop] = cli::notifyShutdownSignals();
  logoDemo demo(ascii, iostreams::detectColor(isatty(STDOUT_FILENO) == 1));
  auto result = tui::RunProgram(context, demo);
  stop();
  if (!result) {
    if (tui::IsKilled(result.error())) return 130;
    std::cerr << "logo_demo: " << result.error().Message() << "\n";
    return 1;
  }
  return 0;
}
