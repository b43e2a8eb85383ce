/*
 * Drives a one-line text field through its messages and checks value, cursor and rendered view.
 * Keys and pastes go through Update, which ignores them unless the field has focus, so most tests
 * call Focus first. View shows a window onto the value that follows the cursor. Focus also returns
 * the timer command that starts the blinking, and the last test follows that chain of ticks.
 */
#include "internal/tui/textinput.hpp"

#include <gtest/gtest.h>

namespace tui {
namespace {

Msg K(std::string name) {
  // A single byte, or a name starting with a non-ASCII byte, is a typed character; longer names
  // such as "left" are keystrokes without text. The cast is needed because char may be signed,
  // which would make such bytes negative.
  bool typed = name.size() == 1 || (static_cast<unsigned char>(name[0]) >= 0x80);
  return KeyMsg{typed ? name : "", name};
}

TEST(TextInputTest, EditingKeys) {
  struct Case {
    std::string name;
    std::string start;
    int start_pos;
    std::vector<Msg> msgs;
    std::string value;
    // Positions count characters, not bytes or columns: after a wide character and "x" the cursor
    // is at 2.
    int pos;
  };
  // Word commands skip blanks first and then the word: ctrl+w at 9 in "one two  " removes "two  "
  // and stops at 4. In the word moves the cursor goes from 13 to 8 to 4, and then forward to the
  // end of "two" at 7. A pasted "\r\n" becomes a single blank, so "x\r\ny\tz\n" inserts six
  // characters and moves the cursor from 1 to 7.
  const std::vector<Case> cases = {
      {"typing inserts at the cursor", "ac", 1, {K("b")}, "abc", 2},
      {"backspace", "abc", 3, {K("backspace")}, "ab", 2},
      {"ctrl+h deletes backwards too", "abc", 1, {K("ctrl+h")}, "bc", 0},
      {"backspace at the start does nothing", "abc", 0, {K("backspace")}, "abc", 0},
      {"delete", "abc", 1, {K("delete")}, "ac", 1},
      {"delete at the end does nothing", "abc", 3, {K("delete")}, "abc", 3},
      {"left and right stay inside", "ab", 0, {K("left"), K("right"), K("right"), K("right")}, "ab", 2},
      {"home and end", "abc", 1, {K("end"), K("b"), K("home"), K("a")}, "aabcb", 1},
      {"ctrl+a and ctrl+e", "abc", 1, {K("ctrl+e"), K("ctrl+a")}, "abc", 0},
      {"ctrl+k deletes to the end", "abcdef", 2, {K("ctrl+k")}, "ab", 2},
      {"ctrl+u deletes to the start", "abcdef", 2, {K("ctrl+u")}, "cdef", 0},
      {"ctrl+w deletes the word before", "one two  ", 9, {K("ctrl+w")}, "one ", 4},
      {"alt+d deletes the word after", "one two", 3, {K("alt+d")}, "one", 3},
      {"word moves", "one two three", 13, {K("alt+b"), K("alt+b"), K("ctrl+right")}, "one two three", 7},
      {"paste inserts, line breaks become blanks", "ab", 1, {PasteMsg{"x\r\ny\tz\n"}}, "ax y z b", 7},
      {"paste drops control characters", "", 0, {PasteMsg{"\x1b[31mkey\x07"}}, "[31mkey", 7},
      {"wide characters", "", 0, {K("\u4e16"), K("x")}, "\u4e16x", 2},
      {"unnamed keys change nothing", "ab", 1, {K("f5"), K("ctrl+x"), K("up")}, "ab", 1},
  };
  for (const Case& c : cases) {
    TextInput input;
    input.Focus();
    input.SetValue(c.start);
    // Set after the value, because the position refers to the text that is already in the field.
    input.SetCursor(c.start_pos);
    for (const Msg& msg : c.msgs) input.Update(msg);
    EXPECT_EQ(input.Value(), c.value) << c.name;
    EXPECT_EQ(input.Position(), c.pos) << c.name;
  }
}

TEST(TextInputTest, CharacterLimit) {
  TextInput input;
  // The limit holds on every route tried here: a paste is cut to what fits, a key typed into a
  // full field is refused, and SetValue keeps the first five characters.
  input.char_limit = 5;
  input.Focus();
  input.Update(PasteMsg{"abcdefgh"});
  EXPECT_EQ(input.Value(), "abcde");
  input.Update(K("x"));
  EXPECT_EQ(input.Value(), "abcde");
  input.SetValue("0123456789");
  EXPECT_EQ(input.Value(), "01234");
}

// A new field starts without focus, so neither the key nor the paste may reach the value.
TEST(TextInputTest, UnfocusedFieldIgnoresKeys) {
  TextInput input;
  input.Update(K("a"));
  input.Update(PasteMsg{"b"});
  EXPECT_EQ(input.Value(), "");
  EXPECT_FALSE(input.Focused());
}

TEST(TextInputTest, ViewMasksScrollsAndShowsThePlaceholder) {
  struct Case {
    std::string name;
    EchoMode echo;
    // Columns for the text and the cursor cell, without the prompt. At 4, "efg" and the cursor
    // fill the field; at 6, "ab" and the cursor leave three blanks. With 0 the text is neither cut
    // nor padded.
    int width;
    std::string value;
    int pos;
    bool focused;
    std::string view;
  };
  // Prompt "> ", cursor shown in reverse video, no other styles.
  const Case cases[] = {
      {"plain text, cursor at the end", EchoMode::Normal, 0, "abc", 3, true, "> abc\x1b[7m \x1b[0m"},
      {"masked", EchoMode::Password, 0, "abc", 3, true, "> ***\x1b[7m \x1b[0m"},
      {"masked, cursor inside", EchoMode::Password, 0, "abc", 1, true, "> *\x1b[7m*\x1b[0m*"},
      {"unfocused shows no cursor", EchoMode::Normal, 0, "abc", 3, false, "> abc"},
      {"padded to the width", EchoMode::Normal, 6, "ab", 2, true, "> ab\x1b[7m \x1b[0m   "},
      {"scrolled to keep the cursor in view", EchoMode::Normal, 4, "abcdefg", 7, true, "> efg\x1b[7m \x1b[0m"},
      {"scrolled masked", EchoMode::Password, 4, "abcdefg", 7, true, "> ***\x1b[7m \x1b[0m"},
      {"placeholder with the cursor on its first character", EchoMode::Normal, 0, "", 0, true,
       "> \x1b[7ms\x1b[0m\x1b[2mk_...\x1b[0m"},
      {"placeholder unfocused", EchoMode::Normal, 0, "", 0, false, "> \x1b[2msk_...\x1b[0m"},
  };
  for (const Case& c : cases) {
    TextInput input;
    // Set in every case, so the cases with a value also show that the placeholder gives way to it.
    input.placeholder = "sk_...";
    input.echo = c.echo;
    input.width = c.width;
    if (c.focused) input.Focus();
    input.SetValue(c.value);
    input.SetCursor(c.pos);
    EXPECT_EQ(input.View(), c.view) << c.name;
  }
}

TEST(TextInputTest, ScrollsBackWhenTheCursorMovesLeft) {
  TextInput input;
  input.width = 4;
  input.Focus();
  input.SetValue("abcdefg");
  // The window first sits at the end of the text, so moving home has to bring it back until "a" is
  // visible under the cursor.
  input.Update(K("home"));
  EXPECT_EQ(input.View(), "> \x1b[7ma\x1b[0mbcd");
  input.Update(K("end"));
  // Deleting shortens the text to "a" while the window is scrolled right. The view must move back
  // with it and pad to four columns, or the remaining character would be out of sight.
  for (int i = 0; i < 6; ++i) input.Update(K("backspace"));
  EXPECT_EQ(input.View(), "> a\x1b[7m \x1b[0m  ");
}

TEST(TextInputTest, BlinkToggledOnlyByItsCurrentTick) {
  TextInput input;
  // Focus only hands back the command; the caller has to run it for the cursor to blink.
  Cmd first = input.Focus();
  ASSERT_EQ(first.kind(), Cmd::Kind::Timer);
  EXPECT_EQ(first.delay(), std::chrono::milliseconds(530));
  Msg tick = first.RunNow(korvel::Context::Background());
  Cmd next = input.Update(tick);
  EXPECT_TRUE(next);
  // The same tick again is stale.
  EXPECT_FALSE(input.Update(tick));
  // Typing restarts the chain: the pending tick is stale too.
  Msg pending = next.RunNow(korvel::Context::Background());
  // The key starts a new chain, so the tick fetched just before it no longer counts. Without this,
  // each key would leave another chain running beside the old one.
  input.Update(K("a"));
  EXPECT_FALSE(input.Update(pending));
  // Another field's tick is not ours.
  TextInput other;
  Msg foreign = other.Focus().RunNow(korvel::Context::Background());
  EXPECT_FALSE(input.Update(foreign));
  input.Blur();
  // Even a newly made tick is refused after Blur, so the chain ends by itself when the field loses
  // focus.
  EXPECT_FALSE(input.Update(input.Blink().RunNow(korvel::Context::Background())));
}

}  // namespace
}  // namespace tui
