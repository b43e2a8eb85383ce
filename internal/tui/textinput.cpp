/*
 * Holds a field's text as code points with a cursor index, edits it in answer to messages and
 * draws the part that fits. Update turns keys and pastes into Insert, DeleteRange or SetCursor,
 * which end in Scroll, so the window is settled before View draws it. Blinking is a chain of
 * delayed messages: a tick carries the id and tag of its field, and Update continues the chain
 * only while both still match.
 */
#include "internal/tui/textinput.hpp"

#include <algorithm>

#include "internal/tui/spinner.hpp"
#include "internal/tui/text.hpp"

namespace tui {
namespace {

std::u32string Decode(std::string_view text) {
  std::u32string out;
  while (!text.empty()) {
    Rune rune = DecodeRune(text);
    // Bytes that form no character are dropped; their size of 1 still moves the loop forward.
    if (rune.valid) out.push_back(rune.code);
    text.remove_prefix(rune.size);
  }
  return out;
}

std::string Encode(std::u32string_view text) {
  std::string out;
  for (char32_t code : text) out += EncodeRune(code);
  return out;
}

// What a one-line field keeps of inserted text: line breaks and tabs become
// blanks (a CR LF pair one blank), other control characters are dropped.
std::u32string Sanitize(std::u32string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    // The CR is skipped here and the LF after it gives the single blank.
    if (code == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
    if (code == U'\n' || code == U'\r' || code == U'\t') {
      out.push_back(U' ');
    } else if (code >= 0x20 && code != 0x7f && !(code >= 0x80 && code < 0xa0)) {
      out.push_back(code);
    }
  }
  return out;
}

bool IsSpace(char32_t code) { return code == U' '; }

}  // namespace

TextInput::TextInput() : id_(NextComponentID()) {}

Cmd TextInput::Focus() {
  focused_ = true;
  cursor_on_ = true;
  // A new tag makes ticks of an earlier chain stale, so two chains never toggle the cursor at
  // once.
  ++tag_;
  return Blink();
}

void TextInput::Blur() {
  focused_ = false;
  ++tag_;
}

std::string TextInput::Value() const { return Encode(value_); }

void TextInput::SetValue(std::string_view text) {
  value_.clear();
  pos_ = 0;
  // Going through Insert applies the same clean-up and limit as typing and leaves the cursor at
  // the end.
  Insert(Decode(text));
}

void TextInput::SetCursor(int position) {
  pos_ = std::clamp(position, 0, static_cast<int>(value_.size()));
  Scroll();
}

Cmd TextInput::Blink() const {
  // The tick holds the tag as it is now, so callers that start a new chain must raise tag_ before
  // calling this.
  BlinkMsg msg{id_, tag_};
  return Cmd::After(blink_interval, [msg] { return Msg(msg); });
}

Cmd TextInput::RestartBlink() {
  cursor_on_ = true;
  ++tag_;
  return Blink();
}

void TextInput::Insert(std::u32string_view text) {
  std::u32string clean = Sanitize(text);
  if (char_limit > 0) {
    // The maximum with 0 covers a limit set below the present length. With a limit of 5 and 3
    // characters held, a paste of 4 keeps its first 2.
    auto room = static_cast<std::size_t>(std::max(0, char_limit - static_cast<int>(value_.size())));
    if (clean.size() > room) clean.resize(room);
  }
  value_.insert(static_cast<std::size_t>(pos_), clean);
  pos_ += static_cast<int>(clean.size());
  Scroll();
}

void TextInput::DeleteRange(int from, int to) {
  from = std::clamp(from, 0, static_cast<int>(value_.size()));
  // The end is never below the start, so the delete key at the end of the text removes nothing.
  to = std::clamp(to, from, static_cast<int>(value_.size()));
  value_.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  pos_ = from;
  Scroll();
}

int TextInput::WordStartBefore(int position) const {
  // Hidden text has no words to show: word moves go to its start.
  if (echo == EchoMode::Password) return 0;
  // Blanks before the position are passed first, then the word: in "foo bar  " position 9 goes to
  // 7 and then to 4.
  int i = position;
  while (i > 0 && IsSpace(value_[static_cast<std::size_t>(i - 1)])) --i;
  while (i > 0 && !IsSpace(value_[static_cast<std::size_t>(i - 1)])) --i;
  return i;
}

int TextInput::WordEndAfter(int position) const {
  int size = static_cast<int>(value_.size());
  if (echo == EchoMode::Password) return size;
  int i = position;
  while (i < size && IsSpace(value_[static_cast<std::size_t>(i)])) ++i;
  while (i < size && !IsSpace(value_[static_cast<std::size_t>(i)])) ++i;
  return i;
}

int TextInput::ShownWidth(char32_t code) const {
  // Masked text is measured by the mask, so the widths Scroll adds up agree with what View draws.
  if (echo == EchoMode::Password) return StringWidth(echo_character);
  return RuneWidth(code);
}

void TextInput::Scroll() {
  if (width <= 0) {
    offset_ = 0;
    return;
  }
  auto span = [&](int from, int to) {
    int columns = 0;
    for (int i = from; i < to; ++i) columns += ShownWidth(value_[static_cast<std::size_t>(i)]);
    return columns;
  };
  int size = static_cast<int>(value_.size());
  // The cursor needs a cell even on a character of no width, and one cell past the last character.
  auto cursor_cell = [&] { return pos_ < size ? std::max(1, ShownWidth(value_[static_cast<std::size_t>(pos_)])) : 1; };
  // The window first follows a cursor that moved left of it, then gives up characters on the left
  // until the cursor's cell fits. With width 5, "abcde" and the cursor at the end need 6 columns,
  // so offset_ becomes 1.
  offset_ = std::min(offset_, pos_);
  while (offset_ < pos_ && span(offset_, pos_) + cursor_cell() > width) ++offset_;
  // Text left of the window comes back into view when the window has room.
  while (offset_ > 0) {
    // Steps back only while the whole tail still fits. After a backspace in that example, "abcd"
    // and the cursor take 5 columns, and offset_ returns to 0.
    int end_columns = span(offset_ - 1, size) + (pos_ == size ? 1 : 0);
    if (end_columns > width) break;
    --offset_;
  }
}

Cmd TextInput::Update(const Msg& msg) {
  if (const auto* blink = std::any_cast<BlinkMsg>(&msg)) {
    // A stale tick, or one of another field, returns no command, which ends its chain.
    if (!focused_ || blink->id != id_ || blink->tag != tag_) return {};
    cursor_on_ = !cursor_on_;
    ++tag_;
    return Blink();
  }
  if (!focused_) return {};
  if (const auto* paste = std::any_cast<PasteMsg>(&msg)) {
    Insert(Decode(paste->text));
    return RestartBlink();
  }
  const auto* key = std::any_cast<KeyMsg>(&msg);
  if (key == nullptr) return {};
  const std::string& name = key->name;
  int size = static_cast<int>(value_.size());
  if (name == "left" || name == "ctrl+b") {
    SetCursor(pos_ - 1);
  } else if (name == "right" || name == "ctrl+f") {
    SetCursor(pos_ + 1);
  } else if (name == "home" || name == "ctrl+a") {
    SetCursor(0);
  } else if (name == "end" || name == "ctrl+e") {
    SetCursor(size);
  } else if (name == "alt+left" || name == "ctrl+left" || name == "alt+b") {
    SetCursor(WordStartBefore(pos_));
  } else if (name == "alt+right" || name == "ctrl+right" || name == "alt+f") {
    SetCursor(WordEndAfter(pos_));
  } else if (name == "backspace" || name == "ctrl+h") {
    if (pos_ > 0) DeleteRange(pos_ - 1, pos_);
  } else if (name == "delete" || name == "ctrl+d") {
    DeleteRange(pos_, pos_ + 1);
  } else if (name == "ctrl+w" || name == "alt+backspace") {
    DeleteRange(WordStartBefore(pos_), pos_);
  } else if (name == "alt+d" || name == "alt+delete") {
    DeleteRange(pos_, WordEndAfter(pos_));
  } else if (name == "ctrl+k") {
    DeleteRange(pos_, size);
  } else if (name == "ctrl+u") {
    DeleteRange(0, pos_);
  } else if (!key->text.empty()) {
    // Typed text comes last, so a key bound above acts as a command even if it carries text.
    Insert(Decode(key->text));
  } else {
    // An unbound key leaves the tag alone and the running blink goes on.
    return {};
  }
  return RestartBlink();
}

std::string TextInput::View() const {
  std::string out = prompt_style.Render(prompt);
  bool show_cursor = focused_ && cursor_on_;
  int used = 0;
  if (value_.empty() && !placeholder.empty()) {
    std::u32string shown = Decode(placeholder);
    std::u32string rest;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      int w = RuneWidth(shown[i]);
      if (width > 0 && used + w > width) break;
      used += w;
      if (i == 0 && focused_) {
        // The cursor sits on the placeholder's first character; in its off phase that cell falls
        // back to the placeholder's style.
        out += (show_cursor ? cursor_style : placeholder_style).Render(EncodeRune(shown[i]));
      } else {
        rest.push_back(shown[i]);
      }
    }
    out += placeholder_style.Render(Encode(rest));
  } else {
    std::string text;
    int size = static_cast<int>(value_.size());
    // Runs one step past the last character so that the cursor can be drawn there.
    for (int i = offset_; i <= size; ++i) {
      bool at_end = i == size;
      std::string shown = at_end                       ? " "
                          : echo == EchoMode::Password ? echo_character
                                                       : EncodeRune(value_[static_cast<std::size_t>(i)]);
      int w = at_end ? 1 : ShownWidth(value_[static_cast<std::size_t>(i)]);
      // The cell after the text exists only to hold the cursor.
      if (at_end && (!focused_ || pos_ != size)) break;
      // A wide character that would cross the right edge is left out whole; the padding below
      // fills its column.
      if (width > 0 && used + w > width) break;
      used += w;
      if (i == pos_ && focused_) {
        // Text gathered so far is written before the cursor's cell, which needs a style of its
        // own.
        out += text_style.Render(text);
        text.clear();
        out += show_cursor ? cursor_style.Render(shown) : text_style.Render(shown);
      } else {
        text += shown;
      }
    }
    out += text_style.Render(text);
  }
  if (width > 0 && used < width) out += std::string(static_cast<std::size_t>(width - used), ' ');
  return out;
}

}  // namespace tui
