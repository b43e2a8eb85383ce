/*
 * Feeds raw terminal bytes to InputParser and compares the resulting events as text. Feed returns
 * the events that are complete and keeps an unfinished tail for the next call. AwaitsTimeout tells
 * whether that tail may only be settled by time passing, and Flush settles it. The tests take
 * these in turn: whole input, input cut at arbitrary points, input that stops short, and a paste
 * that stays open across a timeout.
 */
#include "internal/tui/input.hpp"

#include <gtest/gtest.h>

namespace tui {
namespace {

KeyMsg Key(std::string name) { return KeyMsg{"", std::move(name)}; }
// A blank is the one character whose name differs from its text, so Char(" ") is described as
// "key( |space)".
KeyMsg Char(std::string text) { return KeyMsg{text, text == " " ? "space" : text}; }
MouseMsg Mouse(int x, int y, MouseButton button, MouseAction action) { return MouseMsg{x, y, button, action}; }

// Turns an event into text so that lists can be compared as strings and a mismatch prints
// readably. An event that is neither key nor mouse must be a paste, or std::get throws.
std::string Describe(const InputEvent& event) {
  if (auto* key = std::get_if<KeyMsg>(&event)) return "key(" + key->text + "|" + key->name + ")";
  if (auto* mouse = std::get_if<MouseMsg>(&event)) {
    // Button and action appear as their enum numbers, and modifiers only when set, so an
    // unexpected modifier also makes the strings differ.
    return "mouse(" + std::to_string(mouse->x) + "," + std::to_string(mouse->y) + " b" +
           std::to_string(static_cast<int>(mouse->button)) + " a" + std::to_string(static_cast<int>(mouse->action)) +
           (mouse->shift ? " shift" : "") + (mouse->alt ? " alt" : "") + (mouse->ctrl ? " ctrl" : "") + ")";
  }
  return "paste(" + std::get<PasteMsg>(event).text + ")";
}

// An empty list gives an empty string, which is how the cases that expect no events are checked.
std::string DescribeAll(const std::vector<InputEvent>& events) {
  std::string out;
  for (const auto& event : events) out += Describe(event) + " ";
  return out;
}

TEST(InputParserTest, BytesToEvents) {
  struct Case {
    // A std::string rather than a char pointer, because the ctrl+@ case is a single NUL byte and a
    // C string would end before it.
    std::string bytes;
    std::vector<InputEvent> events;
  };
  // Mouse reports count cells from 1 and events from 0, so "<0;10;5M" becomes (9, 4). Modifiers
  // are added to the button number: 20 is 16 for ctrl plus 4 for shift on button 0. The older "[M"
  // form adds 32 to each value: in "#*%" the bytes 35, 42 and 37 give 3 (a release), column 10 and
  // row 5, again (9, 4).
  const Case cases[] = {
      {"a", {Char("a")}},
      {"ab!", {Char("a"), Char("b"), Char("!")}},
      {" ", {Char(" ")}},
      {"\u00e9\u4e16", {Char("\u00e9"), Char("\u4e16")}},
      {"\r", {Key("enter")}},
      {"\t", {Key("tab")}},
      {"\x7f", {Key("backspace")}},
      {"\x03", {Key("ctrl+c")}},
      {"\x01\x05\x08\x0b\x15\x17",
       {Key("ctrl+a"), Key("ctrl+e"), Key("ctrl+h"), Key("ctrl+k"), Key("ctrl+u"), Key("ctrl+w")}},
      {std::string(1, '\0'), {Key("ctrl+@")}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {Key("up"), Key("down"), Key("right"), Key("left")}},
      {"\x1bOA\x1bOD\x1bOP", {Key("up"), Key("left"), Key("f1")}},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {Key("home"), Key("end"), Key("home"), Key("end"), Key("home"), Key("end")}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {Key("insert"), Key("delete"), Key("pgup"), Key("pgdown")}},
      {"\x1b[15~\x1b[17~\x1b[24~", {Key("f5"), Key("f6"), Key("f12")}},
      {"\x1b[Z", {Key("shift+tab")}},
      {"\x1b[1;5C\x1b[1;3D\x1b[1;2A\x1b[3;5~",
       {Key("ctrl+right"), Key("alt+left"), Key("shift+up"), Key("ctrl+delete")}},
      {"\x1b"
       "b\x1b\x7f\x1b\x03",
       {Key("alt+b"), Key("alt+backspace"), Key("ctrl+alt+c")}},
      {"\x1b\x1b[A", {Key("esc"), Key("up")}},
      {"\x1b[I\x1b[O\x1b[?1;2c", {}},  // reports nobody asked for are dropped
      {"\x1b[<0;10;5M", {Mouse(9, 4, MouseButton::Left, MouseAction::Press)}},
      {"\x1b[<0;10;5m", {Mouse(9, 4, MouseButton::Left, MouseAction::Release)}},
      {"\x1b[<2;1;1M", {Mouse(0, 0, MouseButton::Right, MouseAction::Press)}},
      {"\x1b[<32;3;4M", {Mouse(2, 3, MouseButton::Left, MouseAction::Motion)}},
      {"\x1b[<64;3;4M\x1b[<65;3;4M",
       {Mouse(2, 3, MouseButton::WheelUp, MouseAction::Press),
        Mouse(2, 3, MouseButton::WheelDown, MouseAction::Press)}},
      {"\x1b[<20;300;200M", {MouseMsg{299, 199, MouseButton::Left, MouseAction::Press, true, false, true}}},
      {"\x1b[M !!", {Mouse(0, 0, MouseButton::Left, MouseAction::Press)}},
      {"\x1b[M#*%", {Mouse(9, 4, MouseButton::None, MouseAction::Release)}},
      {"\x1b[200~hello\nworld\x1b[201~", {PasteMsg{"hello\nworld"}}},
      {"\x1b[200~\x1b[A\x03\x1b[201~x", {PasteMsg{"\x1b[A\x03"}, Char("x")}},
      {"\x1b[201~", {}},
      {"\xff"
       "a",
       {Char("a")}},                     // a stray byte is dropped
      {"\x1b[12\x01", {Key("ctrl+a")}},  // a broken sequence is dropped, what follows is read
  };
  for (const Case& c : cases) {
    InputParser parser;
    auto events = parser.Feed(c.bytes);
    EXPECT_EQ(DescribeAll(events), DescribeAll(c.events)) << testing::PrintToString(c.bytes);
    // Each input here is either complete or discarded, so nothing may be left that a later timeout
    // could turn into another event.
    EXPECT_FALSE(parser.AwaitsTimeout()) << testing::PrintToString(c.bytes);
  }
}

// A read from a terminal can end in the middle of a sequence or a character. The uncut stream
// supplies the expected result, so this test shows that cuts make no difference, while
// BytesToEvents fixes what the events are.
TEST(InputParserTest, SequencesSplitAcrossReads) {
  const std::vector<std::string> streams = {
      "\x1b[A", "\x1b[1;5C", "\x1b[<0;10;5M", "\x1b[200~pasted text\x1b[201~", "\u4e16", "\x1bOA", "\x1b[M !!",
  };
  for (const std::string& stream : streams) {
    InputParser whole;
    auto expected = DescribeAll(whole.Feed(stream));
    // Every split point, one byte at a time included.
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
      InputParser parser;
      auto events = parser.Feed(stream.substr(0, cut));
      // No Flush comes between the two reads. With "\x1b[A" cut at 1, the first read is a bare ESC
      // that must be held, not reported as the escape key.
      auto more = parser.Feed(stream.substr(cut));
      events.insert(events.end(), more.begin(), more.end());
      EXPECT_EQ(DescribeAll(events), expected) << testing::PrintToString(stream) << " cut at " << cut;
    }
    // One parser takes the whole stream here, so partial state has to survive many reads and not
    // just one cut.
    InputParser bytewise;
    std::vector<InputEvent> events;
    for (char byte : stream) {
      auto more = bytewise.Feed(std::string(1, byte));
      events.insert(events.end(), more.begin(), more.end());
    }
    EXPECT_EQ(DescribeAll(events), expected) << testing::PrintToString(stream);
  }
}

// These inputs are ambiguous or incomplete when the bytes stop. Feed must report nothing and ask
// for a timeout, and Flush then decides: "\x1b[" could have begun an arrow key, but with nothing
// after it, it is alt+[.
TEST(InputParserTest, LoneEscapeWaitsForTheTimeout) {
  struct Case {
    std::string bytes;
    std::vector<InputEvent> at_timeout;
  };
  const Case cases[] = {
      {"\x1b", {Key("esc")}},    {"\x1b[", {Key("alt+[")}},
      {"\x1bO", {Key("alt+O")}}, {"\x1b[1;5", {}},  // an unfinished sequence is dropped
      {"\xe4\xb8", {}},                             // so is a cut-off character
  };
  for (const Case& c : cases) {
    InputParser parser;
    EXPECT_TRUE(parser.Feed(c.bytes).empty()) << testing::PrintToString(c.bytes);
    EXPECT_TRUE(parser.AwaitsTimeout()) << testing::PrintToString(c.bytes);
    EXPECT_EQ(DescribeAll(parser.Flush()), DescribeAll(c.at_timeout)) << testing::PrintToString(c.bytes);
    // Flush has to clear the pending bytes even when it drops them, otherwise the "x" that follows
    // would be read as part of the old sequence.
    EXPECT_FALSE(parser.AwaitsTimeout());
    // The parser reads on normally afterwards.
    EXPECT_EQ(DescribeAll(parser.Feed("x")), DescribeAll({Char("x")}));
  }
}

// A large paste may arrive with pauses, so an open paste is not settled by time.
TEST(InputParserTest, OpenPasteWaitsForItsEndNotForTheTimeout) {
  InputParser parser;
  EXPECT_TRUE(parser.Feed("\x1b[200~sk_live").empty());
  EXPECT_FALSE(parser.AwaitsTimeout());
  // Flushing in the middle of a paste neither reports nor discards the text gathered so far;
  // "sk_live" is still there in the final message.
  EXPECT_TRUE(parser.Flush().empty());
  // The end marker itself is split: "\x1b[20" must be held back from the text until "1~" completes
  // it.
  EXPECT_TRUE(parser.Feed("_123\x1b[20").empty());
  EXPECT_EQ(DescribeAll(parser.Feed("1~")), DescribeAll({PasteMsg{"sk_live_123"}}));
}

// Where text and name are both set and differ, as for the blank, String() gives the name.
TEST(KeyMsgTest, NamedByTextOrKeystroke) {
  EXPECT_EQ(Char("!").String(), "!");
  EXPECT_EQ(Char(" ").String(), "space");
  EXPECT_EQ(Key("ctrl+c").String(), "ctrl+c");
  EXPECT_EQ(Key("enter").String(), "enter");
}

}  // namespace
}  // namespace tui
