#pragma once
// Terminal input as messages: the bytes a terminal sends for keys, SGR mouse
// reports and bracketed pastes, parsed without I/O so that a sequence split
// across reads is joined and a lone ESC waits for the caller's timeout.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tui {

// A key press. `text` holds the typed character (empty for keys that type
// nothing); `name` is the keystroke: the character itself, "space", "enter",
// "esc", "tab", "shift+tab", "backspace", "delete", "up", "ctrl+c", "alt+b",
// "ctrl+left", "f1" and so on.
struct KeyMsg {
  std::string text;
  std::string name;

  // The key as the models name it: its text, or its keystroke name when the
  // text is empty or a single blank.
  std::string String() const { return text.empty() || text == " " ? name : text; }
  bool operator==(const KeyMsg&) const = default;
};

enum class MouseButton {
  None,
  Left,
  Middle,
  Right,
  WheelUp,
  WheelDown,
  WheelLeft,
  WheelRight,
  Backward,
  Forward,
  Button10,
  Button11,
};
enum class MouseAction { Press, Release, Motion };

// A mouse event at a cell, counted from 0 at the top-left corner.
struct MouseMsg {
  int x = 0;
  int y = 0;
  MouseButton button = MouseButton::None;
  MouseAction action = MouseAction::Press;
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  bool operator==(const MouseMsg&) const = default;
};

// Text that arrived as one bracketed paste.
struct PasteMsg {
  std::string text;
  bool operator==(const PasteMsg&) const = default;
};

using InputEvent = std::variant<KeyMsg, MouseMsg, PasteMsg>;

class InputParser {
 public:
  // The events that the bytes complete; an unfinished sequence is kept for the next call.
  std::vector<InputEvent> Feed(std::string_view bytes);
  // Whether bytes are kept that only a timeout can settle (a lone ESC, an
  // unfinished sequence); an open paste waits for its end instead.
  bool AwaitsTimeout() const { return !in_paste_ && !pending_.empty(); }
  // The timeout passed: a lone ESC is the escape key; other kept bytes are
  // read as keys where they can be, the rest dropped.
  std::vector<InputEvent> Flush();

 private:
  // Parses from the start of pending_; returns false when more bytes are needed.
  bool ParseOne(std::vector<InputEvent>& events, bool at_timeout);
  void ParseCSI(std::string_view params, char final_byte, std::vector<InputEvent>& events);

  std::string pending_;
  bool in_paste_ = false;
  std::string paste_;
};

}  // namespace tui
