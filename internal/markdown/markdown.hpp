#pragma once
// Markdown for a colour terminal: the GitHub dialect (tables, strikethrough,
// autolinks, task lists) parsed by cmark-gfm and laid out with ANSI styles.
// Parsed documents come from outside, so control characters never reach the
// terminal (neither the document's own nor those its character references
// make), raw HTML is shown, never interpreted, and no document, however deep
// or heavily styled, makes the renderer recurse with its depth or write more
// than a small multiple of its size.

#include <optional>
#include <string>
#include <string_view>

#include "sdk/error.hpp"

namespace markdown {

enum class Background { Dark, Light };

// The background a COLORFGBG value names ("15;0", "0;default;15": the last
// field is the background colour); dark when unset or not understood.
Background BackgroundFromColorFGBG(const std::optional<std::string>& value);

struct Options {
  // Columns of the terminal; prose wraps at the smaller of this and 80. Code
  // blocks never wrap and a wide table overflows.
  int Width = 80;
  Background Style = Background::Dark;
};

// The styled text, ending with a line end; empty for a document without blocks.
// Every text of the document passes iostreams::SanitizeForTerminal after
// parsing; a style's escape sequence is written only where the style changes.
korvel::Result<std::string> Render(std::string_view document, const Options& options = {});

// The text without ESC, the other C0 controls but tab and line feed, DEL and
// the C1 controls (U+0080 to U+009F).
std::string StripControls(std::string_view text);

}  // namespace markdown
