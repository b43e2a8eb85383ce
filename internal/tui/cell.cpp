/*
 * Converts styled text to cells and back. ParseCells reads a line rune by rune while SGR sequences
 * update a Pen, and each new cell takes a copy of that pen; RenderCells goes the other way,
 * writing a sequence only where the pen changes. Truncate is a round trip through both. A wide
 * character occupies two cells, its own and an empty one of width 0, and the functions here rely
 * on that pairing.
 */
#include "internal/tui/cell.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "internal/tui/text.hpp"

namespace tui {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An empty or unreadable piece counts as 0, since from_chars leaves value alone on failure. An
// empty string therefore gives {0}, which makes a bare "ESC[m" a reset, and "1;;4" gives {1, 0,
// 4}.
std::vector<int> SplitParams(std::string_view params) {
  std::vector<int> values;
  std::size_t start = 0;
  while (true) {
    auto end = params.find_first_of(";:", start);
    auto piece = params.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    int value = 0;
    std::from_chars(piece.data(), piece.data() + piece.size(), value);
    values.push_back(value);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return values;
}

// The colour of an extended colour parameter (38/48: 5;n or 2;r;g;b) starting at i;
// i ends on the last parameter used.
std::optional<Color> ExtendedColor(const std::vector<int>& values, std::size_t& i) {
  if (i + 1 >= values.size()) return std::nullopt;
  if (values[i + 1] == 5 && i + 2 < values.size()) {
    Color color{Color::Kind::Indexed, static_cast<std::uint8_t>(values[i + 2] & 0xff)};
    i += 2;
    return color;
  }
  if (values[i + 1] == 2 && i + 4 < values.size()) {
    auto channel = [&](std::size_t k) { return static_cast<std::uint8_t>(std::clamp(values[k], 0, 255)); };
    Color color = Color::RGB(channel(i + 2), channel(i + 3), channel(i + 4));
    i += 4;
    return color;
  }
  // An unknown or cut-off form uses up the remaining parameters, so that its numbers are not taken
  // for attributes: in "38;2;1" the 1 must not turn on bold.
  i = values.size();
  return std::nullopt;
}

void AppendColor(std::string& out, const Color& color, bool background) {
  switch (color.kind) {
    case Color::Kind::None: return;
    case Color::Kind::Basic:
      // Indexes 8 to 15 are the bright colours with their own code range: foreground 9 becomes 90
      // + 9 - 8 = 91.
      out += fmt::format(";{}", color.index < 8 ? (background ? 40 : 30) + color.index
                                                : (background ? 100 : 90) + color.index - 8);
      return;
    case Color::Kind::Indexed: out += fmt::format(";{};5;{}", background ? 48 : 38, color.index); return;
    case Color::Kind::RGB:
      out += fmt::format(";{};2;{};{};{}", background ? 48 : 38, color.r, color.g, color.b);
      return;
  }
}

}  // namespace

std::optional<Color> Color::FromHex(std::string_view hex) {
  if (hex.size() != 7 || hex[0] != '#') return std::nullopt;
  std::uint8_t channels[3];
  for (int k = 0; k < 3; ++k) {
    // Skips the '#' and reads two digits per channel: for "#ff8000", k = 1 reads positions 3 and
    // 4, "80", which is 128.
    int high = HexDigit(hex[1 + 2 * k]);
    int low = HexDigit(hex[2 + 2 * k]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[k] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return RGB(channels[0], channels[1], channels[2]);
}

// Parameters apply from left to right, so a 0 wipes what came before it but not what follows. For
// 38 and 48, ExtendedColor moves i past the colour's own numbers: in "1;38;2;255;0;0" it goes from
// 1 to 5, and the loop then ends.
void Pen::ApplySGR(std::string_view params) {
  auto values = SplitParams(params);
  for (std::size_t i = 0; i < values.size(); ++i) {
    int value = values[i];
    switch (value) {
      case 0: *this = Pen{}; break;
      case 1: attrs |= Bold; break;
      case 2: attrs |= Faint; break;
      case 3: attrs |= Italic; break;
      case 4: attrs |= Underline; break;
      case 5: attrs |= Blink; break;
      case 7: attrs |= Reverse; break;
      case 9: attrs |= Strike; break;
      case 22: attrs &= ~(Bold | Faint); break;
      case 23: attrs &= ~Italic; break;
      case 24: attrs &= ~Underline; break;
      case 25: attrs &= ~Blink; break;
      case 27: attrs &= ~Reverse; break;
      case 29: attrs &= ~Strike; break;
      case 38:
        if (auto color = ExtendedColor(values, i)) fg = *color;
        break;
      case 48:
        if (auto color = ExtendedColor(values, i)) bg = *color;
        break;
      case 39: fg = {}; break;
      case 49: bg = {}; break;
      default:
        if (value >= 30 && value <= 37) fg = {Color::Kind::Basic, static_cast<std::uint8_t>(value - 30)};
        else if (value >= 40 && value <= 47) bg = {Color::Kind::Basic, static_cast<std::uint8_t>(value - 40)};
        else if (value >= 90 && value <= 97) fg = {Color::Kind::Basic, static_cast<std::uint8_t>(value - 90 + 8)};
        else if (value >= 100 && value <= 107) bg = {Color::Kind::Basic, static_cast<std::uint8_t>(value - 100 + 8)};
        break;
    }
  }
}

std::string Pen::Sequence() const {
  if (IsDefault()) return {};
  static constexpr std::pair<Attr, int> kCodes[] = {{Bold, 1},  {Faint, 2},   {Italic, 3}, {Underline, 4},
                                                    {Blink, 5}, {Reverse, 7}, {Strike, 9}};
  std::string params;
  for (auto [attr, code] : kCodes) {
    if (attrs & attr) params += fmt::format(";{}", code);
  }
  AppendColor(params, fg, false);
  AppendColor(params, bg, true);
  // Each code was added with a leading ';', and substr(1) drops the first one. The early return
  // for the default pen matters here, because substr(1) on an empty string would throw.
  return "\x1b[" + params.substr(1) + "m";
}

bool Cell::IsBlank() const { return text.find_first_not_of(" \t") == std::string::npos; }

std::vector<Cell> ParseCells(std::string_view line, Pen& pen) {
  std::vector<Cell> cells;
  while (!line.empty()) {
    if (auto escape = EscapeLength(line)) {
      auto sequence = line.substr(0, escape);
      if (sequence.size() >= 3 && sequence[1] == '[' && sequence.back() == 'm') {
        pen.ApplySGR(sequence.substr(2, sequence.size() - 3));
      }
      line.remove_prefix(escape);
      continue;
    }
    Rune rune = DecodeRune(line);
    auto bytes = line.substr(0, rune.size);
    line.remove_prefix(rune.size);
    // Control characters would move the cursor when rendered and upset the column count, so they
    // get no cell.
    if (!rune.valid || rune.code < 0x20 || (rune.code >= 0x7f && rune.code < 0xa0)) {
      // A tab still takes its column, so that text after it keeps its place.
      if (rune.code == '\t') cells.push_back(Cell{" ", pen, 1});
      continue;
    }
    int width = RuneWidth(rune.code);
    if (width == 0) {
      if (!cells.empty()) {
        // The mark belongs to the character that the last visible cell shows.
        auto last = cells.size() - 1;
        // After a wide character the last cell is its empty right half, which RenderCells skips; a
        // mark stored there would be lost, so it goes one cell back.
        if (cells[last].width == 0 && last > 0) --last;
        cells[last].text.append(bytes);
      }
      continue;
    }
    cells.push_back(Cell{std::string(bytes), pen, static_cast<std::uint8_t>(width)});
    if (width == 2) cells.push_back(Cell{"", pen, 0});
  }
  return cells;
}

std::vector<Cell> ParseCells(std::string_view line) {
  Pen pen;
  return ParseCells(line, pen);
}

std::string RenderCells(const std::vector<Cell>& cells) {
  std::string out;
  Pen current;
  for (const Cell& cell : cells) {
    // The terminal itself advances two columns for a wide character, so its right half must add
    // nothing to the output.
    if (cell.width == 0) continue;
    if (!(cell.pen == current)) {
      // Sequence describes a pen starting from the default and cannot switch anything off, so the
      // old pen has to be reset first.
      if (!current.IsDefault()) out += "\x1b[0m";
      out += cell.pen.Sequence();
      current = cell.pen;
    }
    out += cell.text;
  }
  if (!current.IsDefault()) out += "\x1b[0m";
  return out;
}

std::string Truncate(std::string_view line, int width) {
  auto cells = ParseCells(line);
  int used = 0;
  std::size_t keep = 0;
  while (keep < cells.size()) {
    int w = cells[keep].width;
    // Zero-width cells use no columns, so a wide character that fits keeps its right half. With
    // width 4, "a" and two wide characters use 1 + 2 = 3 columns; the second wide one would need 5
    // and is cut.
    if (w == 0) {
      ++keep;
      continue;
    }
    if (used + w > width) break;
    used += w;
    ++keep;
  }
  cells.resize(keep);
  return RenderCells(cells);
}

// The views point into text, which must outlive them. A trailing line feed gives a last empty
// line: "a\n" yields "a" and "".
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  while (true) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace tui
