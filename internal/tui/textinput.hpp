#pragma once
// A one-line text field: typing, editing keys, paste, a character limit, a
// fixed width that scrolls horizontally with the text cursor, masked echo,
// a placeholder and a blinking cursor.

#include <chrono>
#include <string>
#include <string_view>

#include "internal/tui/program.hpp"
#include "internal/tui/style.hpp"

namespace tui {

enum class EchoMode { Normal, Password };

struct BlinkMsg {
  int id = 0;
  int tag = 0;
};

class TextInput {
 public:
  TextInput();

  std::string placeholder;
  std::string prompt = "> ";
  EchoMode echo = EchoMode::Normal;
  std::string echo_character = "*";
  int char_limit = 0;  // characters; 0: none
  int width = 0;       // columns of the text area, the cursor's cell included; 0: as wide as the text
  std::chrono::milliseconds blink_interval{530};
  Style prompt_style;
  Style text_style;
  Style placeholder_style = Style().Faint();
  Style cursor_style = Style().Reverse();

  // Focus shows the cursor and returns the command that starts its blinking.
  Cmd Focus();
  void Blur();
  bool Focused() const { return focused_; }

  std::string Value() const;
  void SetValue(std::string_view text);
  // The text cursor as a character index from 0 to the length.
  int Position() const { return pos_; }
  void SetCursor(int position);

  // The command that starts the blinking of a focused field.
  Cmd Blink() const;
  // Keys and pastes while focused, and the field's own blink ticks.
  Cmd Update(const Msg& msg);
  std::string View() const;

 private:
  void Insert(std::u32string_view text);
  void DeleteRange(int from, int to);
  int WordStartBefore(int position) const;
  int WordEndAfter(int position) const;
  int ShownWidth(char32_t code) const;
  // Moves the visible window so that the cursor is inside it and it stays full.
  void Scroll();
  // Typing shows the cursor steadily; the new chain starts blinking after a pause.
  Cmd RestartBlink();

  std::u32string value_;
  int pos_ = 0;
  int offset_ = 0;  // first character shown
  bool focused_ = false;
  bool cursor_on_ = true;
  int id_;
  int tag_ = 0;
};

}  // namespace tui
