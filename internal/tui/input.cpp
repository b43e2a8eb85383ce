/*
 * Turns a byte stream from a terminal into key, mouse and paste events. Feed appends to pending_
 * and lets ParseOne take one item at a time off its front until the rest is incomplete; ParseOne
 * hands finished CSI sequences to ParseCSI. A paste start sets in_paste_, after which Feed
 * collects raw text in paste_ until the end marker. When the caller's timeout passes, Flush
 * settles the bytes that were still ambiguous.
 */
#include "internal/tui/input.hpp"

#include <charconv>

#include "internal/tui/text.hpp"

namespace tui {
namespace {

constexpr std::string_view kPasteEnd = "\x1b[201~";
// A sequence this long without its final byte is garbage, not a slow terminal.
constexpr std::size_t kMaxSequence = 64;

// Expects a byte below 0x20 or 0x7f. The default case maps the byte to its letter: 0x03 gives 'a'
// + 3 - 1, so "ctrl+c".
std::string ControlName(unsigned char byte) {
  switch (byte) {
    case 0x00: return "ctrl+@";
    case 0x09: return "tab";
    case 0x0d: return "enter";
    case 0x1b: return "esc";
    case 0x1c: return "ctrl+\\";
    case 0x1d: return "ctrl+]";
    case 0x1e: return "ctrl+^";
    case 0x1f: return "ctrl+_";
    case 0x7f: return "backspace";
    default: return std::string("ctrl+") + static_cast<char>('a' + byte - 1);
  }
}

// The result has at least one element: an empty string gives {0}, as the loop also runs when start
// equals the size. ParseCSI relies on this when it reads values[0].
std::vector<int> Numbers(std::string_view params) {
  std::vector<int> values;
  std::size_t start = 0;
  while (start <= params.size()) {
    auto end = params.find(';', start);
    if (end == std::string_view::npos) end = params.size();
    int value = 0;
    std::from_chars(params.data() + start, params.data() + end, value);
    values.push_back(value);
    start = end + 1;
  }
  return values;
}

// The modifier prefix of a CSI key's second parameter (1 + shift 1, alt 2, ctrl 4).
std::string Modifiers(int code) {
  // A code of 6 leaves bits 5, which is 4 + 1 and gives "ctrl+shift+". Codes 0 and 1 mean no
  // modifier.
  if (code < 2) return {};
  int bits = code - 1;
  std::string prefix;
  if (bits & 4) prefix += "ctrl+";
  if (bits & 2) prefix += "alt+";
  if (bits & 1) prefix += "shift+";
  return prefix;
}

KeyMsg Named(std::string name) { return KeyMsg{"", std::move(name)}; }

MouseMsg DecodeMouse(int code, int x, int y, bool release) {
  MouseMsg mouse;
  mouse.x = x;
  mouse.y = y;
  mouse.shift = (code & 4) != 0;
  mouse.alt = (code & 8) != 0;
  mouse.ctrl = (code & 16) != 0;
  bool motion = (code & 32) != 0;
  // The low two bits choose within a group that the 64 or 128 bit selects: 65 is WheelDown, while
  // 35 is 32 + 3, motion with no button held.
  int low = code & 3;
  if (code & 64) {
    static constexpr MouseButton kWheel[] = {MouseButton::WheelUp, MouseButton::WheelDown, MouseButton::WheelLeft,
                                             MouseButton::WheelRight};
    mouse.button = kWheel[low];
  } else if (code & 128) {
    static constexpr MouseButton kExtra[] = {MouseButton::Backward, MouseButton::Forward, MouseButton::Button10,
                                             MouseButton::Button11};
    mouse.button = kExtra[low];
  } else {
    static constexpr MouseButton kButtons[] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right,
                                               MouseButton::None};
    mouse.button = kButtons[low];
  }
  mouse.action = release ? MouseAction::Release : motion ? MouseAction::Motion : MouseAction::Press;
  return mouse;
}

}  // namespace

void InputParser::ParseCSI(std::string_view params, char final_byte, std::vector<InputEvent>& events) {
  if (!params.empty() && (params[0] == '<' || params[0] == '?' || params[0] == '>' || params[0] == '=')) {
    if (params[0] != '<' || (final_byte != 'M' && final_byte != 'm')) return;
    auto values = Numbers(params.substr(1));
    // The report counts columns and rows from 1 and MouseMsg from 0, so a position of 0 is
    // rejected rather than turned into -1.
    if (values.size() != 3 || values[1] < 1 || values[2] < 1) return;
    events.emplace_back(DecodeMouse(values[0], values[1] - 1, values[2] - 1, final_byte == 'm'));
    return;
  }
  auto values = Numbers(params);
  // The second parameter carries the modifiers: "1;5" with the final byte 'C' becomes
  // "ctrl+right".
  std::string mods = values.size() >= 2 ? Modifiers(values[1]) : std::string();
  std::string name;
  switch (final_byte) {
    case 'A': name = "up"; break;
    case 'B': name = "down"; break;
    case 'C': name = "right"; break;
    case 'D': name = "left"; break;
    case 'H': name = "home"; break;
    case 'F': name = "end"; break;
    case 'P': name = "f1"; break;
    case 'Q': name = "f2"; break;
    case 'R': name = "f3"; break;
    case 'S': name = "f4"; break;
    case 'Z': events.emplace_back(Named("shift+tab")); return;
    case '~':
      switch (values[0]) {
        case 1:
        case 7: name = "home"; break;
        case 2: name = "insert"; break;
        case 3: name = "delete"; break;
        case 4:
        case 8: name = "end"; break;
        case 5: name = "pgup"; break;
        case 6: name = "pgdown"; break;
        case 11:
        case 12:
        case 13:
        case 14:
        // The key numbers have gaps at 16 and 22, hence a different offset per run: 15 - 10 is f5,
        // 17 - 11 is f6 and 23 - 12 is f11.
        case 15: name = "f" + std::to_string(values[0] - 10); break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: name = "f" + std::to_string(values[0] - 11); break;
        case 23:
        case 24: name = "f" + std::to_string(values[0] - 12); break;
        case 200:
          // The paste start produces no event. Setting in_paste_ makes Feed treat the following
          // bytes as text, so that escape sequences and control bytes inside the paste are not
          // read as keys.
          in_paste_ = true;
          paste_.clear();
          return;
        default: return;
      }
      break;
    default: return;  // focus reports and replies that nobody asked for
  }
  events.emplace_back(Named(mods + name));
}

bool InputParser::ParseOne(std::vector<InputEvent>& events, bool at_timeout) {
  std::string_view data = pending_;
  // Erasing from pending_ invalidates data, which is a view of it, so whatever an event needs must
  // be copied out before this is called.
  auto consume = [this](std::size_t count) { pending_.erase(0, count); };
  auto byte = static_cast<unsigned char>(data[0]);
  if (byte != 0x1b) {
    if (byte < 0x20 || byte == 0x7f) {
      events.emplace_back(Named(ControlName(byte)));
      consume(1);
      return true;
    }
    // A character may be split across reads. Once the timeout has passed it is decoded as it
    // stands, and invalid bytes are consumed without an event.
    if (IsIncompleteRune(data) && !at_timeout) return false;
    Rune rune = DecodeRune(data);
    if (rune.valid) {
      std::string text(data.substr(0, rune.size));
      events.emplace_back(KeyMsg{text, rune.code == U' ' ? "space" : text});
    }
    consume(rune.size);
    return true;
  }
  if (data.size() == 1) {
    if (!at_timeout) return false;
    events.emplace_back(Named("esc"));
    consume(1);
    return true;
  }
  char second = data[1];
  if ((second == '[' || second == 'O') && data.size() == 2) {
    // Only the timeout tells the start of a sequence from alt and the key.
    if (!at_timeout) return false;
    events.emplace_back(Named(std::string("alt+") + second));
    consume(2);
    return true;
  }
  if (second == '[') {
    if (data[2] == 'M') {
      // The legacy mouse report: three bytes, each offset by 32.
      if (data.size() < 6) {
        if (at_timeout) consume(data.size());
        return at_timeout;
      }
      int code = static_cast<unsigned char>(data[3]) - 32;
      // The offset of 32 and the report's counting from 1 come off together: a byte of 33 is
      // column 0. Smaller bytes give a negative position, for which the report is consumed without
      // an event.
      int x = static_cast<unsigned char>(data[4]) - 33;
      int y = static_cast<unsigned char>(data[5]) - 33;
      // This format marks a release with low bits of 3 and does not say which button it was.
      // Motion and wheel codes can have the same low bits, so they are excluded.
      bool release = (code & 3) == 3 && (code & (32 | 64)) == 0;
      MouseMsg mouse = DecodeMouse(code, x, y, release);
      if (release) mouse.button = MouseButton::None;
      if (x >= 0 && y >= 0) events.emplace_back(mouse);
      consume(6);
      return true;
    }
    for (std::size_t i = 2; i < data.size(); ++i) {
      auto c = static_cast<unsigned char>(data[i]);
      // Bytes from 0x40 to 0x7e end a CSI sequence; what lies between the '[' and that byte goes
      // to ParseCSI as parameters.
      if (c >= 0x40 && c <= 0x7e) {
        ParseCSI(data.substr(2, i - 2), static_cast<char>(c), events);
        consume(i + 1);
        return true;
      }
      if (c < 0x20 || c > 0x3f) {
        consume(i);  // a broken sequence; what follows is read afresh
        return true;
      }
    }
    if (at_timeout || data.size() > kMaxSequence) {
      consume(data.size());
      return true;
    }
    return false;
  }
  if (second == 'O') {
    // The positions in kFinals match those in kNames: 'P' is at index 6, which is "f1". An
    // unlisted byte is consumed without an event.
    static constexpr std::string_view kFinals = "ABCDHFPQRS";
    static constexpr const char* kNames[] = {"up", "down", "right", "left", "home", "end", "f1", "f2", "f3", "f4"};
    if (auto at = kFinals.find(data[2]); at != std::string_view::npos) events.emplace_back(Named(kNames[at]));
    consume(3);
    return true;
  }
  if (second == '\x1b') {
    // Only the first ESC is taken, because the second may begin a sequence of its own.
    events.emplace_back(Named("esc"));
    consume(1);
    return true;
  }
  // ESC before a key is that key with alt held.
  auto next = static_cast<unsigned char>(second);
  if (next < 0x20 || next == 0x7f) {
    std::string name = ControlName(next);
    // Puts the modifiers in a fixed order: ESC with 0x03 becomes "ctrl+alt+c", ESC with 0x0d
    // becomes "alt+enter".
    events.emplace_back(Named(name.starts_with("ctrl+") ? "ctrl+alt+" + name.substr(5) : "alt+" + name));
    consume(2);
    return true;
  }
  std::string_view rest = data.substr(1);
  if (IsIncompleteRune(rest) && !at_timeout) return false;
  Rune rune = DecodeRune(rest);
  if (rune.valid)
    events.emplace_back(
        Named("alt+" + (rune.code == U' ' ? std::string("space") : std::string(rest.substr(0, rune.size)))));
  consume(1 + rune.size);
  return true;
}

std::vector<InputEvent> InputParser::Feed(std::string_view bytes) {
  pending_.append(bytes);
  std::vector<InputEvent> events;
  while (!pending_.empty()) {
    if (in_paste_) {
      auto end = pending_.find(kPasteEnd);
      if (end != std::string::npos) {
        paste_.append(pending_, 0, end);
        events.emplace_back(PasteMsg{std::move(paste_)});
        paste_.clear();
        in_paste_ = false;
        pending_.erase(0, end + kPasteEnd.size());
        continue;
      }
      // Keep a tail that may be the start of the end marker.
      std::size_t keep = 0;
      // Looks for the longest suffix of pending_ that is also a prefix of the marker, at most five
      // of its six bytes. If the read ends in "abc" and "ESC[2", the three marker bytes stay and
      // "abc" moves to paste_.
      for (std::size_t k = std::min(pending_.size(), kPasteEnd.size() - 1); k > 0; --k) {
        if (std::string_view(pending_).substr(pending_.size() - k) == kPasteEnd.substr(0, k)) {
          keep = k;
          break;
        }
      }
      paste_.append(pending_, 0, pending_.size() - keep);
      pending_.erase(0, pending_.size() - keep);
      break;
    }
    if (!ParseOne(events, false)) break;
  }
  return events;
}

std::vector<InputEvent> InputParser::Flush() {
  std::vector<InputEvent> events;
  // An open paste has no timeout; it stays open until Feed sees the end marker.
  if (in_paste_) return events;
  while (!pending_.empty() && !in_paste_) ParseOne(events, true);
  if (in_paste_) {
    // The paste began among the kept bytes; the rest belongs to it.
    auto more = Feed("");
    events.insert(events.end(), more.begin(), more.end());
  }
  return events;
}

}  // namespace tui
