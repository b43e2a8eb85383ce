#include "internal/markdown/markdown.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include "internal/markdown/highlight.hpp"
#include "internal/output/output.hpp"

namespace markdown {
namespace {

// SGR parameters of each element, one set per background.
struct Theme {
  std::string_view heading1;
  std::string_view heading;
  std::string_view strong;
  std::string_view emphasis;
  std::string_view strike;
  std::string_view code;
  std::string_view math;
  std::string_view link;
  std::string_view dim;  // link addresses, raw HTML, rules, quote bars, table lines
  std::string_view bullet;
  std::string_view table_header;
  // By Token: keyword, string, number, comment, literal, tag, attribute, variable.
  std::string_view tokens[8];
};

constexpr Theme kDarkTheme{"1;4;96", "1;96", "1", "3", "9", "93", "95", "4;94", "2", "96", "1",
                           {"95", "92", "93", "2;3", "96", "94", "96", "93"}};
constexpr Theme kLightTheme{"1;4;34", "1;34", "1", "3", "9", "31", "35", "4;34", "2", "34", "1",
                            {"35", "32", "34", "2;3", "36", "34", "36", "31"}};

constexpr int kMaxWidth = 80;
// Nested containers never squeeze their text below this.
constexpr int kMinWidth = 20;
constexpr std::string_view kCodeIndent = "    ";
// An inline formula longer than this is taken for stray dollar signs.
constexpr std::size_t kMaxInlineMath = 2000;

using Lines = std::vector<std::string>;

std::string styled(std::string_view sgr, std::string_view text) {
  if (sgr.empty() || text.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size() + sgr.size() + 7);
  out += "\x1b[";
  out += sgr;
  out += 'm';
  out += text;
  out += "\x1b[0m";
  return out;
}

std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

std::string_view typeString(cmark_node* node) { return cmark_node_get_type_string(node); }

std::string_view literalOf(cmark_node* node) {
  const char* text = cmark_node_get_literal(node);
  return text ? std::string_view(text) : std::string_view();
}

std::string_view urlOf(cmark_node* node) {
  const char* text = cmark_node_get_url(node);
  return text ? std::string_view(text) : std::string_view();
}

// ---- Formulas ---------------------------------------------------------------------
//
// Markdown would take the backslashes, stars and underscores of a formula for
// its own; before parsing, an inline $...$ becomes a code span that begins
// with kMathMark (rendered as a formula, dollars included) and a $$ block a
// fenced block of info "math".

// A private-use character: it tells a formula from a code span of the document.
constexpr std::string_view kMathMark = "\xee\x80\x80";

std::size_t leadingSpaces(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The opening fence of a fenced code block ("```", "~~~~"), empty for none.
std::string_view fenceOf(std::string_view line) {
  std::size_t indent = leadingSpaces(line);
  if (indent > 3 || indent >= line.size()) return {};
  char mark = line[indent];
  if (mark != '`' && mark != '~') return {};
  std::size_t end = indent;
  while (end < line.size() && line[end] == mark) ++end;
  if (end - indent < 3) return {};
  if (mark == '`' && line.find('`', end) != std::string_view::npos) return {};
  return line.substr(indent, end - indent);
}

bool closesFence(std::string_view line, std::string_view fence) {
  std::size_t indent = leadingSpaces(line);
  if (indent > 3) return false;
  std::string_view rest = line.substr(indent);
  std::size_t run = 0;
  while (run < rest.size() && rest[run] == fence[0]) ++run;
  return run >= fence.size() && trimmed(rest.substr(run)).empty();
}

void appendCodeSpan(std::string& out, std::string_view content) {
  std::size_t longest = 0;
  for (std::size_t i = 0; i < content.size();) {
    std::size_t run = 0;
    while (i + run < content.size() && content[i + run] == '`') ++run;
    longest = std::max(longest, run);
    i += run ? run : 1;
  }
  std::string fence(longest + 1, '`');
  out += fence;
  out += kMathMark;
  out += content;
  out += fence;
}

// The end of the formula that opens with `dollars` dollar signs at `at`
// (after its closing dollars), npos when they open none: the opening is
// followed and the closing preceded by no blank, and a single closing dollar
// is followed by no digit, so "$5 and $10" stays text.
std::size_t inlineMathEnd(std::string_view line, std::size_t at, std::size_t dollars) {
  std::size_t body = at + dollars;
  if (dollars > 2 || body >= line.size() || line[body] == ' ' || line[body] == '\t') return std::string_view::npos;
  std::size_t limit = std::min(line.size(), body + kMaxInlineMath);
  for (std::size_t j = body; j < limit; ++j) {
    if (line[j] == '\\') {
      ++j;
      continue;
    }
    if (line[j] != '$') continue;
    std::size_t run = 0;
    while (j + run < line.size() && line[j + run] == '$') ++run;
    bool closes = run == dollars && j > body && line[j - 1] != ' ' && line[j - 1] != '\t' &&
                  !(dollars == 1 && j + 1 < line.size() && line[j + 1] >= '0' && line[j + 1] <= '9');
    if (closes) return j + run;
    j += run - 1;
  }
  return std::string_view::npos;
}

void protectInlineMath(std::string_view line, std::string& out) {
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      out += line.substr(i, 2);
      i += 2;
      continue;
    }
    if (c == '`') {
      std::size_t run = 0;
      while (i + run < line.size() && line[i + run] == '`') ++run;
      std::size_t close = i + run;
      bool found = false;
      while ((close = line.find(std::string(run, '`'), close)) != std::string_view::npos) {
        std::size_t end = close + run;
        if ((end >= line.size() || line[end] != '`') && line[close - 1] != '`') {
          found = true;
          break;
        }
        while (close < line.size() && line[close] == '`') ++close;
      }
      std::size_t end = found ? close + run : i + run;
      out += line.substr(i, end - i);
      i = end;
      continue;
    }
    if (c == '$') {
      std::size_t dollars = 0;
      while (i + dollars < line.size() && line[i + dollars] == '$') ++dollars;
      std::size_t end = inlineMathEnd(line, i, dollars);
      if (end == std::string_view::npos) end = i + dollars;
      else appendCodeSpan(out, line.substr(i, end - i));
      if (end == i + dollars) out += line.substr(i, dollars);
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
}

std::string protectMath(std::string_view document) {
  if (document.find('$') == std::string_view::npos) return std::string(document);
  std::string out;
  out.reserve(document.size() + document.size() / 16);
  std::string_view fence;
  std::size_t pos = 0;
  auto lineAt = [&](std::size_t at, std::size_t& next) {
    std::size_t eol = document.find('\n', at);
    next = eol == std::string_view::npos ? document.size() : eol + 1;
    return document.substr(at, (eol == std::string_view::npos ? document.size() : eol) - at);
  };
  while (pos < document.size()) {
    std::size_t next = 0;
    std::string_view line = lineAt(pos, next);
    std::string_view ending = document.substr(pos + line.size(), next - pos - line.size());
    if (!fence.empty()) {
      if (closesFence(line, fence)) fence = {};
      out += document.substr(pos, next - pos);
      pos = next;
      continue;
    }
    if (std::string_view opened = fenceOf(line); !opened.empty()) {
      fence = opened;
      out += document.substr(pos, next - pos);
      pos = next;
      continue;
    }
    std::string_view text = trimmed(line);
    if (text.starts_with("$$") && leadingSpaces(line) < 4) {
      // A display formula: "$$ ... $$" on one line or over several.
      std::string body;
      std::size_t after = 0;
      bool closed = false;
      if (text.size() >= 4 && text.ends_with("$$")) {
        body = trimmed(text.substr(2, text.size() - 4));
        after = next;
        closed = true;
      } else {
        body = trimmed(text.substr(2));
        std::size_t at = next;
        while (at < document.size()) {
          std::size_t following = 0;
          std::string_view candidate = trimmed(lineAt(at, following));
          if (candidate.ends_with("$$")) {
            std::string_view last = trimmed(candidate.substr(0, candidate.size() - 2));
            if (!body.empty() && !last.empty()) body += '\n';
            body += last;
            after = following;
            closed = true;
            break;
          }
          if (!body.empty()) body += '\n';
          body += candidate;
          at = following;
        }
      }
      if (closed) {
        std::string_view math_fence = body.find("```") == std::string::npos ? "```" : "~~~~~";
        out += math_fence;
        out += "math\n";
        out += body;
        out += '\n';
        out += math_fence;
        out += '\n';
        pos = after;
        continue;
      }
    }
    if (leadingSpaces(line) >= 4 || line.starts_with('\t')) {
      out += line;  // an indented code line keeps its dollars
    } else {
      protectInlineMath(line, out);
    }
    out += ending;
    pos = next;
  }
  return out;
}


// ---- Inline text and wrapping -----------------------------------------------------

// A word (or part of one) of a paragraph, a blank or a hard break. Texts
// point into the parsed tree, styles into the renderer's own set.
struct Piece {
  enum Kind { Text, Space, Break } kind = Text;
  std::string_view text;
  std::string_view sgr;
};

class Renderer {
 public:
  explicit Renderer(const Theme& theme) : theme_(theme) {}

  Lines Block(cmark_node* node, int width) {
    width = std::max(width, kMinWidth);
    cmark_node_type type = cmark_node_get_type(node);
    std::string_view extension = typeString(node);
    if (extension == "table") return Table(node);
    switch (type) {
      case CMARK_NODE_DOCUMENT:
        return Children(node, width, false);
      case CMARK_NODE_BLOCK_QUOTE:
        return Quote(node, width);
      case CMARK_NODE_LIST:
        return List(node, width);
      case CMARK_NODE_HEADING: {
        int level = cmark_node_get_heading_level(node);
        return Wrap(Inlines(node, level == 1 ? theme_.heading1 : theme_.heading), width);
      }
      case CMARK_NODE_PARAGRAPH:
        return Wrap(Inlines(node, ""), width);
      case CMARK_NODE_THEMATIC_BREAK:
        return {styled(theme_.dim, repeat("─", static_cast<std::size_t>(width)))};
      case CMARK_NODE_CODE_BLOCK:
        return Code(node);
      case CMARK_NODE_HTML_BLOCK:
        return Verbatim(literalOf(node), theme_.dim, "");
      default:
        return Children(node, width, false);
    }
  }

 private:
  Lines Children(cmark_node* node, int width, bool tight) {
    Lines out;
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
      Lines lines = Block(child, width);
      if (!out.empty() && !tight) out.emplace_back();
      for (std::string& line : lines) out.push_back(std::move(line));
    }
    return out;
  }

  Lines Quote(cmark_node* node, int width) {
    Lines lines = Children(node, width - 2, false);
    std::string bar = styled(theme_.dim, "│");
    for (std::string& line : lines) line = line.empty() ? bar : bar + " " + line;
    return lines;
  }

  std::string Bullet(cmark_node* list) {
    int depth = 0;
    for (cmark_node* up = cmark_node_parent(list); up; up = cmark_node_parent(up)) {
      if (cmark_node_get_type(up) == CMARK_NODE_LIST && cmark_node_get_list_type(up) == CMARK_BULLET_LIST) ++depth;
    }
    static constexpr std::string_view kBullets[] = {"•", "◦", "▪"};
    return std::string(kBullets[depth % 3]);
  }

  Lines List(cmark_node* node, int width) {
    bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
    bool tight = cmark_node_get_list_tight(node) != 0;
    int number = cmark_node_get_list_start(node);
    std::string_view delimiter = cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM ? ")" : ".";
    std::vector<std::string> markers;
    std::size_t marker_width = 0;
    for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item)) {
      std::string marker = ordered ? std::to_string(number++) + std::string(delimiter) : Bullet(node);
      marker_width = std::max(marker_width, output::displayWidth(marker));
      markers.push_back(std::move(marker));
    }
    Lines out;
    std::size_t index = 0;
    for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item), ++index) {
      std::string marker = markers[index];
      std::string padding(marker_width - output::displayWidth(marker), ' ');
      std::string head = padding + styled(theme_.bullet, marker);
      std::size_t indent = marker_width + 1;
      if (typeString(item) == "tasklist") {
        head += cmark_gfm_extensions_get_tasklist_item_checked(item) ? " [x]" : " [ ]";
        indent += 4;
      }
      Lines lines = Children(item, width - static_cast<int>(indent), tight);
      if (lines.empty()) lines.emplace_back();
      if (!out.empty() && !tight) out.emplace_back();
      std::string continuation(indent, ' ');
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 0) {
          out.push_back(lines[0].empty() ? head : head + " " + lines[0]);
        } else {
          out.push_back(lines[i].empty() ? std::string() : continuation + lines[i]);
        }
      }
    }
    return out;
  }

  Lines Verbatim(std::string_view text, std::string_view sgr, std::string_view indent) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    Lines out;
    while (true) {
      std::size_t eol = text.find('\n');
      std::string_view line = text.substr(0, eol);
      out.push_back(line.empty() ? std::string() : std::string(indent) + styled(sgr, line));
      if (eol == std::string_view::npos) break;
      text.remove_prefix(eol + 1);
    }
    return out;
  }

  Lines Code(cmark_node* node) {
    std::string_view info = trimmed(cmark_node_get_fence_info(node) ? cmark_node_get_fence_info(node) : "");
    std::string_view code = literalOf(node);
    if (code.ends_with('\n')) code.remove_suffix(1);
    if (info == "math") return Verbatim(code, theme_.math, kCodeIndent);
    // Only a block that names its language starts the highlighter.
    std::optional<std::vector<Span>> spans;
    if (!info.empty()) spans = Highlight(info, code);
    if (!spans) return Verbatim(code, "", kCodeIndent);
    Lines out;
    std::size_t span = 0;
    std::size_t begin = 0;
    while (true) {
      std::size_t end = code.find('\n', begin);
      if (end == std::string_view::npos) end = code.size();
      std::string line;
      std::size_t at = begin;
      while (at < end) {
        while (span < spans->size() && (*spans)[span].End <= at) ++span;
        if (span < spans->size() && (*spans)[span].Begin <= at) {
          std::size_t stop = std::min((*spans)[span].End, end);
          line += styled(theme_.tokens[static_cast<int>((*spans)[span].Kind)], code.substr(at, stop - at));
          at = stop;
        } else {
          std::size_t stop = span < spans->size() ? std::min((*spans)[span].Begin, end) : end;
          line += code.substr(at, stop - at);
          at = stop;
        }
      }
      out.push_back(line.empty() ? std::string() : std::string(kCodeIndent) + line);
      if (end >= code.size()) break;
      begin = end + 1;
    }
    return out;
  }

  // ---- Inlines

  std::string_view Sgr() {
    std::string joined;
    for (std::string_view code : styles_) {
      if (code.empty()) continue;
      if (!joined.empty()) joined += ';';
      joined += code;
    }
    return *sgr_set_.insert(std::move(joined)).first;
  }

  void AddText(std::string_view text, std::vector<Piece>& pieces) {
    std::string_view sgr = Sgr();
    std::size_t i = 0;
    while (i < text.size()) {
      if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n') {
        pieces.push_back({Piece::Space, "", ""});
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
        continue;
      }
      std::size_t end = text.find_first_of(" \t\n", i);
      if (end == std::string_view::npos) end = text.size();
      pieces.push_back({Piece::Text, text.substr(i, end - i), sgr});
      i = end;
    }
  }

  void Styledtext(std::string_view sgr, std::string_view text, std::vector<Piece>& pieces) {
    styles_.push_back(sgr);
    AddText(text, pieces);
    styles_.pop_back();
  }

  static std::string PlainText(cmark_node* node) {
    std::string text;
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
      cmark_node_type type = cmark_node_get_type(child);
      if (type == CMARK_NODE_TEXT) text += literalOf(child);
      else if (type == CMARK_NODE_CODE) text += literalOf(child).substr(literalOf(child).starts_with(kMathMark) ? kMathMark.size() : 0);
      else text += PlainText(child);
    }
    return text;
  }

  void Collect(cmark_node* node, std::vector<Piece>& pieces) {
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
      std::string_view extension = typeString(child);
      switch (cmark_node_get_type(child)) {
        case CMARK_NODE_TEXT:
          AddText(literalOf(child), pieces);
          break;
        case CMARK_NODE_CODE: {
          std::string_view code = literalOf(child);
          bool formula = code.starts_with(kMathMark);
          if (formula) code.remove_prefix(kMathMark.size());
          Styledtext(formula ? theme_.math : theme_.code, code, pieces);
          break;
        }
        case CMARK_NODE_SOFTBREAK:
          pieces.push_back({Piece::Space, "", ""});
          break;
        case CMARK_NODE_LINEBREAK:
          pieces.push_back({Piece::Break, "", ""});
          break;
        case CMARK_NODE_HTML_INLINE:
          Styledtext(theme_.dim, literalOf(child), pieces);
          break;
        case CMARK_NODE_EMPH:
          Nested(theme_.emphasis, child, pieces);
          break;
        case CMARK_NODE_STRONG:
          Nested(theme_.strong, child, pieces);
          break;
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE: {
          bool image = cmark_node_get_type(child) == CMARK_NODE_IMAGE;
          std::size_t before = pieces.size();
          Nested(image ? theme_.emphasis : theme_.link, child, pieces);
          if (image && pieces.size() == before) Styledtext(theme_.emphasis, "image", pieces);
          std::string_view url = urlOf(child);
          std::string text = PlainText(child);
          bool repeats = url == text || url == "mailto:" + text || url == "http://" + text;
          if (!url.empty() && (image || !repeats)) {
            pieces.push_back({Piece::Space, "", ""});
            // The address stays one word: it is never broken across lines.
            pieces.push_back({Piece::Text, url, theme_.dim});
          }
          break;
        }
        default:
          if (extension == "strikethrough") {
            Nested(theme_.strike, child, pieces);
          } else {
            Collect(child, pieces);
          }
      }
    }
  }

  void Nested(std::string_view sgr, cmark_node* node, std::vector<Piece>& pieces) {
    styles_.push_back(sgr);
    Collect(node, pieces);
    styles_.pop_back();
  }

  std::vector<Piece> Inlines(cmark_node* node, std::string_view base) {
    std::vector<Piece> pieces;
    styles_.assign(1, base);
    Collect(node, pieces);
    styles_.clear();
    return pieces;
  }

  // Greedy filling: words never split, a word wider than the line stands
  // alone. Neighbours of one style share one escape sequence, the blank
  // between them included, so an underlined heading stays unbroken.
  struct Segment {
    std::string text;
    std::string_view sgr;
  };
  using Segments = std::vector<Segment>;

  static void append(Segments& line, std::string_view text, std::string_view sgr) {
    if (!line.empty() && line.back().sgr == sgr) {
      line.back().text += text;
    } else {
      line.push_back({std::string(text), sgr});
    }
  }

  static std::string join(const Segments& line) {
    std::string out;
    for (const Segment& segment : line) out += styled(segment.sgr, segment.text);
    return out;
  }

  static Lines Wrap(const std::vector<Piece>& pieces, int width) {
    Lines lines;
    Segments line;
    std::size_t line_width = 0;
    bool line_open = false;
    Segments word;
    std::size_t word_width = 0;
    bool space_before = false;
    auto endLine = [&] {
      lines.push_back(join(line));
      line.clear();
      line_width = 0;
      line_open = false;
    };
    auto flushWord = [&] {
      if (word.empty()) return;
      if (line_open && line_width + 1 + word_width > static_cast<std::size_t>(width)) endLine();
      if (line_open && space_before) {
        bool shared = line.back().sgr == word.front().sgr;
        append(line, " ", shared ? word.front().sgr : std::string_view());
        ++line_width;
      }
      for (const Segment& segment : word) append(line, segment.text, segment.sgr);
      line_width += word_width;
      line_open = true;
      word.clear();
      word_width = 0;
    };
    for (const Piece& piece : pieces) {
      switch (piece.kind) {
        case Piece::Text:
          append(word, piece.text, piece.sgr);
          word_width += output::displayWidth(piece.text);
          break;
        case Piece::Space:
          flushWord();
          space_before = true;
          break;
        case Piece::Break:
          flushWord();
          endLine();
          space_before = false;
          break;
      }
    }
    flushWord();
    if (line_open || lines.empty()) endLine();
    return lines;
  }

  // ---- Tables

  struct Cell {
    std::string text;
    std::size_t width = 0;
  };

  Cell OneLine(cmark_node* cell, std::string_view base) {
    std::vector<Piece> pieces = Inlines(cell, base);
    Cell out;
    out.text = Wrap(pieces, std::numeric_limits<int>::max()).front();
    bool gap = false;
    for (const Piece& piece : pieces) {
      if (piece.kind != Piece::Text) {
        gap = out.width > 0;
        continue;
      }
      out.width += output::displayWidth(piece.text) + (gap ? 1 : 0);
      gap = false;
    }
    return out;
  }

  Lines Table(cmark_node* table) {
    std::size_t columns = cmark_gfm_extensions_get_table_columns(table);
    const std::uint8_t* alignments = cmark_gfm_extensions_get_table_alignments(table);
    std::vector<std::vector<Cell>> rows;
    std::vector<bool> header_rows;
    std::vector<std::size_t> widths(columns, 0);
    for (cmark_node* row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
      bool header = cmark_gfm_extensions_get_table_row_is_header(row) != 0;
      std::vector<Cell> cells;
      for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
        cells.push_back(OneLine(cell, header ? theme_.table_header : ""));
      }
      cells.resize(std::max(cells.size(), columns));
      if (cells.size() > widths.size()) widths.resize(cells.size(), 0);
      for (std::size_t c = 0; c < cells.size(); ++c) widths[c] = std::max(widths[c], cells[c].width);
      rows.push_back(std::move(cells));
      header_rows.push_back(header);
    }
    std::string separator = styled(theme_.dim, " │ ");
    Lines out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      std::string line;
      for (std::size_t c = 0; c < widths.size(); ++c) {
        if (c > 0) line += separator;
        const Cell& cell = rows[r][c];
        std::size_t gap = widths[c] - cell.width;
        char align = c < columns && alignments ? static_cast<char>(alignments[c]) : 0;
        std::size_t left = align == 'r' ? gap : align == 'c' ? gap / 2 : 0;
        line += std::string(left, ' ') + cell.text + std::string(gap - left, ' ');
      }
      while (line.ends_with(' ')) line.pop_back();
      out.push_back(std::move(line));
      if (header_rows[r]) {
        std::string rule;
        for (std::size_t c = 0; c < widths.size(); ++c) {
          if (c > 0) rule += "─┼─";
          rule += repeat("─", widths[c]);
        }
        out.push_back(styled(theme_.dim, rule));
      }
    }
    return out;
  }

  const Theme& theme_;
  std::vector<std::string_view> styles_;
  // Every style combination met so far; a set keeps its texts in place.
  std::unordered_set<std::string> sgr_set_;
};

struct ParserDeleter {
  void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};

}  // namespace

Background BackgroundFromColorFGBG(const std::optional<std::string>& value) {
  if (!value) return Background::Dark;
  std::string_view text = *value;
  std::size_t last = text.rfind(';');
  if (last == std::string_view::npos) return Background::Dark;
  std::string_view field = text.substr(last + 1);
  int colour = -1;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), colour);
  if (error != std::errc() || end != field.data() + field.size()) return Background::Dark;
  // 0 to 6 and 8 are the dark colours of the sixteen; 7 and 9 to 15 are light.
  if (colour == 7 || (colour >= 9 && colour <= 15)) return Background::Light;
  return Background::Dark;
}

std::string StripControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7f) continue;
    if (byte == 0xc2 && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) {
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

namespace {

// One piece of the document through cmark-gfm and the renderer.
korvel::Result<Lines> renderPiece(std::string_view piece, const Theme& theme, int width) {
  std::string source = protectMath(piece);
  std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_VALIDATE_UTF8));
  if (!parser) return korvel::Fail("cannot start the markdown parser");
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
    cmark_syntax_extension* extension = cmark_find_syntax_extension(name);
    if (!extension || !cmark_parser_attach_syntax_extension(parser.get(), extension)) {
      return korvel::Fail(std::string("markdown extension unavailable: ") + name);
    }
  }
  cmark_parser_feed(parser.get(), source.data(), source.size());
  std::unique_ptr<cmark_node, NodeDeleter> root(cmark_parser_finish(parser.get()));
  if (!root) return korvel::Fail("the markdown parser gave no document");
  return Renderer(theme).Block(root.get(), width);
}

// The document cut at its chunk separators: "---" lines between blank lines
// outside fenced code. Such a line is a thematic break wherever it stands, so
// the pieces render as the whole would, and only one piece's tree is held at
// a time. (A link reference definition serves the piece it stands in.)
struct Section {
  std::string_view text;
  bool rule_after = false;
};
std::vector<Section> splitAtSeparators(std::string_view document) {
  std::vector<Section> pieces;
  std::string_view fence;
  std::size_t piece_start = 0;
  bool previous_blank = true;
  std::size_t pos = 0;
  while (pos < document.size()) {
    std::size_t eol = document.find('\n', pos);
    std::size_t next = eol == std::string_view::npos ? document.size() : eol + 1;
    std::string_view line = document.substr(pos, next - pos);
    if (line.ends_with('\n')) line.remove_suffix(1);
    bool blank = trimmed(line).empty();
    if (!fence.empty()) {
      if (closesFence(line, fence)) fence = {};
    } else if (std::string_view opened = fenceOf(line); !opened.empty()) {
      fence = opened;
    } else if (line == "---" && previous_blank) {
      std::size_t after = document.find('\n', next);
      std::string_view following = document.substr(next, (after == std::string_view::npos ? document.size() : after) - next);
      if (trimmed(following).empty()) {
        pieces.push_back({document.substr(piece_start, pos - piece_start), true});
        piece_start = next;
      }
    }
    previous_blank = blank;
    pos = next;
  }
  pieces.push_back({document.substr(piece_start), false});
  return pieces;
}

}  // namespace

korvel::Result<std::string> Render(std::string_view document, const Options& options) {
  static std::once_flag registered;
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

  int width = options.Width > 0 ? std::min(options.Width, kMaxWidth) : kMaxWidth;
  const Theme& theme = options.Style == Background::Light ? kLightTheme : kDarkTheme;
  std::string out;
  out.reserve(document.size() + document.size() / 2);
  // Blocks stand one blank line apart, across pieces too.
  auto add = [&out](const Lines& lines) {
    if (lines.empty()) return;
    if (!out.empty()) out += '\n';
    for (const std::string& line : lines) {
      out += line;
      out += '\n';
    }
  };
  const Lines rule = {styled(theme.dim, repeat("─", static_cast<std::size_t>(width)))};
  for (const Section& piece : splitAtSeparators(document)) {
    KORVEL_TRY(Lines lines, renderPiece(StripControls(piece.text), theme, width));
    add(lines);
    if (piece.rule_after) add(rule);
  }
  return out;
}

}  // namespace markdown
