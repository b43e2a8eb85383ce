#include "internal/markdown/markdown.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include "internal/iostreams/iostreams.hpp"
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

constexpr Theme kDarkTheme{"1;4;96", "1;96", "1", "3",  "9", "93",
                           "95",     "4;94", "2", "96", "1", {"95", "92", "93", "2;3", "96", "94", "96", "93"}};
constexpr Theme kLightTheme{"1;4;34", "1;34", "1", "3",  "9", "31",
                            "35",     "4;34", "2", "34", "1", {"35", "32", "34", "2;3", "36", "34", "36", "31"}};

constexpr int kMaxWidth = 80;
// Nested containers never squeeze their text below this.
constexpr int kMinWidth = 20;
// Quote bars and list indentation take at most this many columns of a line: a
// container nested deeper lays its content out flat (no further bars or
// indentation), so no depth of nesting recurses or widens every line.
constexpr int kMaxIndent = kMaxWidth - kMinWidth;
constexpr std::string_view kCodeIndent = "    ";
// An inline formula longer than this is taken for stray dollar signs.
constexpr std::size_t kMaxInlineMath = 2000;
// A table column pads its cells to at most this many columns; a wider cell
// overflows its row, so short rows under one long cell stay short.
constexpr std::size_t kMaxColumnWidth = 80;

// ---- Lines of styled text ---------------------------------------------------------
//
// A line is a list of segments, each a text in one style (SGR parameters,
// empty for none). Escape sequences are written only when a line is done, and
// only where the style changes, so text nested in many styles or containers
// costs no more escapes than text in one.

struct Segment {
  std::string text;
  // Points into the theme or the renderer's set of style combinations.
  std::string_view sgr;
};
using Line = std::vector<Segment>;
using Lines = std::vector<Line>;

void append(Line& line, std::string_view text, std::string_view sgr) {
  if (text.empty()) return;
  if (!line.empty() && line.back().sgr == sgr) {
    line.back().text += text;
  } else {
    line.push_back({std::string(text), sgr});
  }
}

void append(Line& line, const Line& more) {
  for (const Segment& segment : more) append(line, segment.text, segment.sgr);
}

Line styledLine(std::string_view sgr, std::string_view text) {
  Line line;
  append(line, text, sgr);
  return line;
}

bool isBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// A finished line: blanks between two texts of one style take that style, so
// an underlined heading stays unbroken and nested quote bars share one
// sequence.
void writeLine(std::string& out, const Line& line) {
  std::string_view current;
  for (std::size_t i = 0; i < line.size(); ++i) {
    std::string_view sgr = line[i].sgr;
    if (sgr.empty() && !current.empty() && i + 1 < line.size() && line[i + 1].sgr == current && isBlank(line[i].text)) {
      sgr = current;
    }
    if (sgr != current) {
      if (!current.empty()) out += "\x1b[0m";
      if (!sgr.empty()) {
        out += "\x1b[";
        out += sgr;
        out += 'm';
      }
      current = sgr;
    }
    out += line[i].text;
  }
  if (!current.empty()) out += "\x1b[0m";
}

// Without the blanks that end it (outside any style).
void trimEnd(Line& line) {
  while (!line.empty() && line.back().sgr.empty()) {
    std::string& text = line.back().text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!text.empty()) break;
    line.pop_back();
  }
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

// ---- Work of the parser ---------------------------------------------------------
//
// The parser takes time that grows faster than the document for a few shapes,
// so before it runs they are brought within bounds; only documents far from
// any real one change, and what they show stays the same text:
// - Every inline node costs it a walk up all the containers around it: the
//   quote and list markers that open a line are kept up to kMaxLineMarkers
//   (the view lays out what is nested more than 30 deep flat anyway).
// - It walks every image opener still open in a paragraph whenever a link
//   closes there ("![[]()" repeated): where a paragraph holds many of both,
//   its image openers are escaped ("\\![" is a "!" before a link).
// - It compares emphasis delimiters pairwise in bad cases ("*a " then
//   "_a*_ " repeated): where a paragraph holds very many delimiter runs, its
//   delimiters are escaped and show as written.
// - It fills every short row of a table up to the header's width, so a wide
//   header over many short rows makes cells without end: a table that would
//   be filled with more cells than the document has bytes is no table (its
//   delimiter row is escaped) and shows as its lines of text.

constexpr std::size_t kMaxLineMarkers = 64;
// Image openers times link closers a paragraph may hold as it is.
constexpr std::size_t kMaxBracketWork = std::size_t{4} << 20;
// Runs of "*" or "_" a paragraph may hold as it is.
constexpr std::size_t kMaxDelimiterRuns = 16384;
// Cells a table may be filled with, at least (else the document's size).
constexpr std::size_t kMinFilledCells = 65536;

// Whether the character at `at` is escaped by an odd run of backslashes.
bool escapedAt(std::string_view text, std::size_t at) {
  std::size_t backslashes = 0;
  while (backslashes < at && text[at - 1 - backslashes] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

// The cells of a table's delimiter row ("| --- | :-: |"), 0 for another line.
std::size_t delimiterRowCells(std::string_view content) {
  std::string_view text = trimmed(content.substr(0, content.find('\n')));
  if (text.find('|') == std::string_view::npos || text.find('-') == std::string_view::npos) return 0;
  if (text.find_first_not_of("|:- \t") != std::string_view::npos) return 0;
  if (text.starts_with('|')) text.remove_prefix(1);
  if (text.ends_with('|')) text.remove_suffix(1);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '|')) + 1;
}

// About the cells of a table row: its unescaped pipes tell.
std::size_t rowCells(std::string_view content) {
  std::string_view text = trimmed(content.substr(0, content.find('\n')));
  std::size_t pipes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) pipes += text[i] == '|' && !escapedAt(text, i);
  std::size_t cells = pipes + 1;
  if (text.starts_with('|') && cells > 1) --cells;
  if (text.ends_with('|') && cells > 1 && text.size() > 1) --cells;
  return cells;
}

// The length of the quote and list markers (with their blanks) that open a
// line, and how many of them it keeps: at most kMaxLineMarkers.
struct LinePrefix {
  std::size_t length = 0;
  std::size_t kept = 0;
  // A list marker is among them: the line starts a list item.
  bool item = false;
};
LinePrefix linePrefix(std::string_view line) {
  LinePrefix prefix;
  std::size_t markers = 0;
  bool cut = false;
  std::size_t at = 0;
  auto blanks = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  };
  while (true) {
    blanks();
    // The kept markers end with their blanks: "-a" would open no item.
    if (markers == kMaxLineMarkers && !cut) {
      prefix.kept = at;
      cut = true;
    }
    std::size_t marker = at;
    if (at < line.size() && line[at] == '>') {
      ++at;
    } else if (at + 1 < line.size() && (line[at] == '-' || line[at] == '+' || line[at] == '*') &&
               (line[at + 1] == ' ' || line[at + 1] == '\t')) {
      ++at;
      prefix.item = true;
    } else {
      std::size_t digits = 0;
      while (at + digits < line.size() && digits < 10 && line[at + digits] >= '0' && line[at + digits] <= '9') ++digits;
      bool ordered = digits > 0 && digits < 10 && at + digits + 1 < line.size() &&
                     (line[at + digits] == '.' || line[at + digits] == ')') &&
                     (line[at + digits + 1] == ' ' || line[at + digits + 1] == '\t');
      if (!ordered) {
        at = marker;
        break;
      }
      at += digits + 1;
      prefix.item = true;
    }
    ++markers;
  }
  prefix.length = at;
  if (!cut) prefix.kept = at;
  return prefix;
}

std::string limitParserWork(std::string_view document) {
  struct RunLine {
    std::string_view prefix;   // the markers kept
    std::string_view content;  // the rest, its line end included
    bool escape_images = false;
    bool escape_emphasis = false;
    bool escape_row = false;  // a delimiter row whose table would be filled too much
  };
  const std::size_t max_filled = std::max(kMinFilledCells, document.size());
  std::string out;
  out.reserve(document.size());
  // The lines from the last blank one on, and where the paragraph of the
  // last one began: a list item, a heading or a table row starts one (the
  // parser reads each on its own), a line that continues one does not.
  std::vector<RunLine> run;
  std::size_t paragraph = 0;
  std::size_t openers = 0, closers = 0, delimiters = 0;
  auto endParagraph = [&] {
    bool images = openers * closers > kMaxBracketWork;
    bool emphasis = delimiters > kMaxDelimiterRuns;
    for (std::size_t i = paragraph; i < run.size(); ++i) {
      run[i].escape_images = images;
      run[i].escape_emphasis = emphasis;
    }
    paragraph = run.size();
    openers = closers = delimiters = 0;
  };
  auto flush = [&] {
    endParagraph();
    // A delimiter row below a header line starts a table; its rows run to
    // the end of the run or the next delimiter row.
    for (std::size_t i = 1; i < run.size(); ++i) {
      std::size_t columns = delimiterRowCells(run[i].content);
      if (columns == 0) continue;
      std::size_t filled = 0;
      for (std::size_t row = i + 1; row < run.size() && delimiterRowCells(run[row].content) == 0; ++row) {
        std::size_t cells = rowCells(run[row].content);
        filled += cells < columns ? columns - cells : 0;
      }
      run[i].escape_row = filled > max_filled;
    }
    for (const RunLine& line : run) {
      out += line.prefix;
      if (line.escape_row) {
        std::size_t dash = line.content.find('-');
        out += line.content.substr(0, dash);
        out += '\\';
        out += line.content.substr(dash);
        continue;
      }
      if (!line.escape_images && !line.escape_emphasis) {
        out += line.content;
        continue;
      }
      for (std::size_t i = 0; i < line.content.size(); ++i) {
        char c = line.content[i];
        bool image = line.escape_images && c == '!' && i + 1 < line.content.size() && line.content[i + 1] == '[';
        bool delimiter = line.escape_emphasis && (c == '*' || c == '_');
        if ((image || delimiter) && !escapedAt(line.content, i)) out += '\\';
        out += c;
      }
    }
    run.clear();
    paragraph = 0;
  };
  std::string_view fence;
  std::size_t pos = 0;
  while (pos < document.size()) {
    std::size_t eol = document.find('\n', pos);
    std::size_t next = eol == std::string_view::npos ? document.size() : eol + 1;
    std::string_view line = document.substr(pos, next - pos);
    std::string_view text = line.substr(0, line.find('\n'));
    pos = next;
    // Fenced code is the document's own text: never changed, and no run.
    if (!fence.empty()) {
      if (closesFence(text, fence)) fence = {};
      out += line;
      continue;
    }
    if (std::string_view opened = fenceOf(text); !opened.empty()) {
      flush();
      fence = opened;
      out += line;
      continue;
    }
    if (trimmed(text).empty()) {
      flush();
      out += line;
      continue;
    }
    LinePrefix prefix = linePrefix(text);
    std::string_view content = line.substr(prefix.length);
    if (prefix.item || content.starts_with('#') || content.starts_with('|')) endParagraph();
    run.push_back({line.substr(0, prefix.kept), content});
    for (std::size_t at = content.find("!["); at != std::string_view::npos; at = content.find("![", at + 1)) ++openers;
    for (std::size_t at = content.find("]("); at != std::string_view::npos; at = content.find("](", at + 1)) ++closers;
    for (std::size_t i = 0; i < content.size(); ++i) {
      if ((content[i] == '*' || content[i] == '_') && (i == 0 || content[i - 1] != content[i])) ++delimiters;
    }
  }
  flush();
  return out;
}

// ---- Inline text and wrapping -----------------------------------------------------

// A word (or part of one) of a paragraph, a blank or a hard break. Texts
// point into the parsed tree or the renderer's cleaned texts, styles into the
// renderer's own set.
struct Piece {
  enum Kind { Text, Space, Break } kind = Text;
  std::string_view text;
  std::string_view sgr;
};

// The styles of the inlines open at a point. Each distinct style counts once,
// however deep it nests, so the combined parameters stay short.
class StyleStack {
 public:
  explicit StyleStack(std::unordered_set<std::string>& combinations) : combinations_(combinations) {}

  void Reset(std::string_view base) {
    stack_.clear();
    active_.clear();
    current_ = {};
    Push(base);
  }
  void Push(std::string_view sgr) {
    stack_.push_back(sgr);
    if (sgr.empty()) return;
    for (auto& [active, count] : active_) {
      if (active == sgr) {
        ++count;
        return;
      }
    }
    active_.emplace_back(sgr, 1);
    Combine();
  }
  void Pop() {
    if (stack_.empty()) return;
    std::string_view sgr = stack_.back();
    stack_.pop_back();
    for (std::size_t i = 0; i < active_.size(); ++i) {
      if (active_[i].first != sgr) continue;
      if (--active_[i].second == 0) {
        active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
        Combine();
      }
      return;
    }
  }
  std::string_view Current() const { return current_; }

 private:
  // The parameters in the order the styles opened: an inner colour wins.
  void Combine() {
    std::string joined;
    for (const auto& [sgr, count] : active_) {
      if (!joined.empty()) joined += ';';
      joined += sgr;
    }
    current_ = *combinations_.insert(std::move(joined)).first;
  }

  std::unordered_set<std::string>& combinations_;
  std::vector<std::string_view> stack_;
  std::vector<std::pair<std::string_view, int>> active_;
  std::string_view current_;
};

struct IterDeleter {
  void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};
using Iter = std::unique_ptr<cmark_iter, IterDeleter>;

// A link's text is compared with its address only this far: the comparison
// hides a repeated address, and a text it cannot settle shows the address.
constexpr int kMaxRepeatNodes = 64;

class Renderer {
 public:
  explicit Renderer(const Theme& theme) : theme_(theme), styles_(sgr_set_) {}

  Lines Document(cmark_node* root, int width) { return Children(root, std::max(width, kMinWidth), 0, 0, false); }

 private:
  // `indent` counts the columns the containers around the node take, and
  // `bullets` the bullet lists among them. No call recurses deeper than
  // kMaxIndent allows: every level of recursion takes columns, and a
  // container without room lays out its content flat.
  Lines Block(cmark_node* node, int width, int indent, int bullets) {
    if (IsLeaf(node)) return Leaf(node, width);
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_BLOCK_QUOTE: return Quote(node, width, indent, bullets);
      case CMARK_NODE_LIST: return List(node, width, indent, bullets);
      default: return Flat(node, width, bullets, false);
    }
  }

  static bool IsLeaf(cmark_node* node) {
    if (typeString(node) == "table") return true;
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_HEADING:
      case CMARK_NODE_PARAGRAPH:
      case CMARK_NODE_THEMATIC_BREAK:
      case CMARK_NODE_CODE_BLOCK:
      case CMARK_NODE_HTML_BLOCK: return true;
      default: return false;
    }
  }

  Lines Leaf(cmark_node* node, int width) {
    if (typeString(node) == "table") return Table(node);
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_HEADING: {
        int level = cmark_node_get_heading_level(node);
        return Wrap(Inlines(node, level == 1 ? theme_.heading1 : theme_.heading), width);
      }
      case CMARK_NODE_PARAGRAPH: return Wrap(Inlines(node, ""), width);
      case CMARK_NODE_THEMATIC_BREAK: return {styledLine(theme_.dim, repeat("─", static_cast<std::size_t>(width)))};
      case CMARK_NODE_CODE_BLOCK: return Code(node);
      case CMARK_NODE_HTML_BLOCK: return Verbatim(Clean(literalOf(node)), theme_.dim, "");
      default: return {};
    }
  }

  Lines Children(cmark_node* node, int width, int indent, int bullets, bool tight) {
    Lines out;
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
      Lines lines = Block(child, width, indent, bullets);
      if (!out.empty() && !tight) out.emplace_back();
      for (Line& line : lines) out.push_back(std::move(line));
    }
    return out;
  }

  Lines Quote(cmark_node* node, int width, int indent, int bullets) {
    if (indent + 2 > kMaxIndent) return Flat(node, width, bullets, false);
    Lines lines = Children(node, std::max(width - 2, kMinWidth), indent + 2, bullets, false);
    for (Line& line : lines) {
      Line prefixed = styledLine(theme_.dim, "│");
      if (!line.empty()) {
        append(prefixed, " ", "");
        append(prefixed, line);
      }
      line = std::move(prefixed);
    }
    return lines;
  }

  std::string Marker(bool ordered, std::int64_t number, std::string_view delimiter, int bullets) const {
    static constexpr std::string_view kBullets[] = {"•", "◦", "▪"};
    if (ordered) return std::to_string(number) + std::string(delimiter);
    return std::string(kBullets[bullets % 3]);
  }

  static std::string_view Delimiter(cmark_node* list) {
    return cmark_node_get_list_delim(list) == CMARK_PAREN_DELIM ? ")" : ".";
  }

  static std::string_view TaskBox(cmark_node* item) {
    if (typeString(item) != "tasklist") return {};
    return cmark_gfm_extensions_get_tasklist_item_checked(item) ? " [x]" : " [ ]";
  }

  Lines List(cmark_node* node, int width, int indent, int bullets) {
    bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
    bool tight = cmark_node_get_list_tight(node) != 0;
    std::int64_t number = cmark_node_get_list_start(node);
    std::vector<std::string> markers;
    std::size_t marker_width = 0;
    for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item)) {
      std::string marker = Marker(ordered, number++, Delimiter(node), bullets);
      marker_width = std::max(marker_width, output::displayWidth(marker));
      markers.push_back(std::move(marker));
    }
    const int inner_bullets = bullets + (ordered ? 0 : 1);
    Lines out;
    std::size_t index = 0;
    for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item), ++index) {
      const std::string& marker = markers[index];
      Line head;
      append(head, std::string(marker_width - output::displayWidth(marker), ' '), "");
      append(head, marker, theme_.bullet);
      std::string_view box = TaskBox(item);
      append(head, box, "");
      std::size_t item_indent = marker_width + 1 + box.size();
      bool flat = indent + static_cast<int>(item_indent) > kMaxIndent;
      Lines lines = flat ? Flat(item, width, inner_bullets, tight)
                         : Children(item, std::max(width - static_cast<int>(item_indent), kMinWidth),
                                    indent + static_cast<int>(item_indent), inner_bullets, tight);
      if (lines.empty()) lines.emplace_back();
      if (!out.empty() && !tight) out.emplace_back();
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 0) {
          Line first = head;
          if (!lines[0].empty()) {
            append(first, " ", "");
            append(first, lines[0]);
          }
          out.push_back(std::move(first));
        } else if (lines[i].empty() || flat) {
          out.push_back(std::move(lines[i]));
        } else {
          Line continued = styledLine("", std::string(item_indent, ' '));
          append(continued, lines[i]);
          out.push_back(std::move(continued));
        }
      }
    }
    return out;
  }

  // The content of a container that has no room to nest further, without
  // recursion: its blocks one after another at the same width, without quote
  // bars or indentation; a list item's marker starts its first line.
  Lines Flat(cmark_node* root, int width, int bullets, bool tight) {
    struct OpenList {
      bool ordered;
      bool tight;
      std::int64_t number;
      std::string_view delimiter;
      int bullets;
    };
    std::vector<OpenList> lists;
    int open_bullets = bullets;
    // The containers open at this point, each with the number of blocks
    // emitted before it opened and whether its blocks stand without blank
    // lines between them (a tight list and its items).
    struct Open {
      std::size_t emitted_before;
      bool tight;
    };
    std::vector<Open> open = {{0, tight}};
    std::size_t emitted = 0;
    Lines out;
    // The markers of the items whose first block is still to come.
    Line pending;
    auto emit = [&](Lines lines) {
      // Two blocks stand apart as they would as children of the innermost
      // container that holds both: the deepest one opened before the last.
      if (emitted > 0) {
        std::size_t holder = open.size() - 1;
        while (holder > 0 && open[holder].emitted_before == emitted) --holder;
        if (!open[holder].tight) out.emplace_back();
      }
      ++emitted;
      if (!pending.empty()) {
        if (lines.empty() || lines[0].empty()) trimEnd(pending);
        if (lines.empty()) lines.emplace_back();
        Line first = std::move(pending);
        pending.clear();
        append(first, lines[0]);
        lines[0] = std::move(first);
      }
      for (Line& line : lines) out.push_back(std::move(line));
    };
    Iter iter(cmark_iter_new(root));
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
      cmark_node* node = cmark_iter_get_node(iter.get());
      if (node == root) continue;
      bool enter = event == CMARK_EVENT_ENTER;
      if (enter && IsLeaf(node)) {
        emit(Leaf(node, width));
        cmark_iter_reset(iter.get(), node, CMARK_EVENT_EXIT);
        continue;
      }
      switch (cmark_node_get_type(node)) {
        case CMARK_NODE_LIST:
          if (enter) {
            bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            bool list_tight = cmark_node_get_list_tight(node) != 0;
            lists.push_back({ordered, list_tight, cmark_node_get_list_start(node), Delimiter(node), open_bullets});
            if (!ordered) ++open_bullets;
            open.push_back({emitted, list_tight});
          } else {
            if (!lists.back().ordered) --open_bullets;
            lists.pop_back();
            open.pop_back();
          }
          break;
        case CMARK_NODE_ITEM:
          if (enter) {
            bool item_tight = !lists.empty() && lists.back().tight;
            if (!lists.empty()) {
              OpenList& list = lists.back();
              append(pending, Marker(list.ordered, list.number++, list.delimiter, list.bullets), theme_.bullet);
              append(pending, TaskBox(node), "");
              append(pending, " ", "");
            }
            open.push_back({emitted, item_tight});
          } else {
            if (!pending.empty()) emit({});  // an item without a block of its own
            open.pop_back();
          }
          break;
        case CMARK_NODE_BLOCK_QUOTE:
        case CMARK_NODE_CUSTOM_BLOCK:
          if (enter) {
            open.push_back({emitted, false});
          } else {
            open.pop_back();
          }
          break;
        default: break;
      }
    }
    if (!pending.empty()) emit({});
    return out;
  }

  Lines Verbatim(std::string_view text, std::string_view sgr, std::string_view indent) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    Lines out;
    while (true) {
      std::size_t eol = text.find('\n');
      std::string_view line = text.substr(0, eol);
      Line shown;
      if (!line.empty()) {
        append(shown, indent, "");
        append(shown, line, sgr);
      }
      out.push_back(std::move(shown));
      if (eol == std::string_view::npos) break;
      text.remove_prefix(eol + 1);
    }
    return out;
  }

  Lines Code(cmark_node* node) {
    std::string_view info = trimmed(cmark_node_get_fence_info(node) ? cmark_node_get_fence_info(node) : "");
    // The code as written: character references stay references, and only
    // what would act on the terminal is replaced.
    std::string_view code = Clean(literalOf(node));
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
      Line line;
      std::size_t at = begin;
      while (at < end) {
        while (span < spans->size() && (*spans)[span].End <= at) ++span;
        if (span < spans->size() && (*spans)[span].Begin <= at) {
          std::size_t stop = std::min((*spans)[span].End, end);
          append(line, code.substr(at, stop - at), theme_.tokens[static_cast<int>((*spans)[span].Kind)]);
          at = stop;
        } else {
          std::size_t stop = span < spans->size() ? std::min((*spans)[span].Begin, end) : end;
          append(line, code.substr(at, stop - at), "");
          at = stop;
        }
      }
      if (!line.empty()) line.insert(line.begin(), Segment{std::string(kCodeIndent), ""});
      out.push_back(std::move(line));
      if (end >= code.size()) break;
      begin = end + 1;
    }
    return out;
  }

  // ---- Inlines

  // A literal of the document as the terminal may show it: character
  // references are decoded by now, so what they made is cleaned here. A
  // clean text is used in place; a cleaned one is kept for the render.
  std::string_view Clean(std::string_view text, iostreams::Lines lines = iostreams::Lines::Keep) {
    bool plain = std::all_of(text.begin(), text.end(), [lines](char c) {
      return (c >= 0x20 && c < 0x7f) || (lines == iostreams::Lines::Keep && (c == '\t' || c == '\n'));
    });
    if (plain) return text;
    std::string clean = iostreams::SanitizeForTerminal(text, lines);
    if (clean == text) return text;
    return cleaned_.emplace_back(std::move(clean));
  }

  static void AddText(std::string_view text, std::string_view sgr, std::vector<Piece>& pieces) {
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

  void StyledText(std::string_view sgr, std::string_view text, std::vector<Piece>& pieces) {
    styles_.Push(sgr);
    AddText(text, styles_.Current(), pieces);
    styles_.Pop();
  }

  // Whether the link's text only repeats its address (an autolink).
  static bool RepeatsAddress(cmark_node* link, std::string_view url) {
    std::string text;
    int nodes = 0;
    Iter iter(cmark_iter_new(link));
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
      if (event != CMARK_EVENT_ENTER) continue;
      if (++nodes > kMaxRepeatNodes || text.size() > url.size()) return false;
      cmark_node* node = cmark_iter_get_node(iter.get());
      std::string_view literal = literalOf(node);
      if (cmark_node_get_type(node) == CMARK_NODE_TEXT) {
        text += literal;
      } else if (cmark_node_get_type(node) == CMARK_NODE_CODE) {
        text += literal.substr(literal.starts_with(kMathMark) ? kMathMark.size() : 0);
      }
    }
    return url == text || url == "mailto:" + text || url == "http://" + text;
  }

  std::vector<Piece> Inlines(cmark_node* block, std::string_view base) {
    std::vector<Piece> pieces;
    styles_.Reset(base);
    // For each open link or image: how many pieces came before it.
    std::vector<std::size_t> links;
    Iter iter(cmark_iter_new(block));
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
      cmark_node* node = cmark_iter_get_node(iter.get());
      if (node == block) continue;
      bool enter = event == CMARK_EVENT_ENTER;
      if (typeString(node) == "strikethrough") {
        if (enter) styles_.Push(theme_.strike);
        else styles_.Pop();
        continue;
      }
      switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT: AddText(Clean(literalOf(node)), styles_.Current(), pieces); break;
        case CMARK_NODE_CODE: {
          std::string_view code = literalOf(node);
          bool formula = code.starts_with(kMathMark);
          if (formula) code.remove_prefix(kMathMark.size());
          StyledText(formula ? theme_.math : theme_.code, Clean(code), pieces);
          break;
        }
        case CMARK_NODE_SOFTBREAK: pieces.push_back({Piece::Space, "", ""}); break;
        case CMARK_NODE_LINEBREAK: pieces.push_back({Piece::Break, "", ""}); break;
        case CMARK_NODE_HTML_INLINE: StyledText(theme_.dim, Clean(literalOf(node)), pieces); break;
        case CMARK_NODE_EMPH:
          if (enter) styles_.Push(theme_.emphasis);
          else styles_.Pop();
          break;
        case CMARK_NODE_STRONG:
          if (enter) styles_.Push(theme_.strong);
          else styles_.Pop();
          break;
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE: {
          bool image = cmark_node_get_type(node) == CMARK_NODE_IMAGE;
          if (enter) {
            styles_.Push(image ? theme_.emphasis : theme_.link);
            links.push_back(pieces.size());
            break;
          }
          std::size_t before = links.back();
          links.pop_back();
          if (image && pieces.size() == before) AddText("image", styles_.Current(), pieces);
          styles_.Pop();
          std::string_view url = urlOf(node);
          if (!url.empty() && (image || !RepeatsAddress(node, url))) {
            pieces.push_back({Piece::Space, "", ""});
            // The address stays one word: it is never broken across lines.
            pieces.push_back({Piece::Text, Clean(url, iostreams::Lines::One), theme_.dim});
          }
          break;
        }
        default: break;
      }
    }
    return pieces;
  }

  // Greedy filling: words never split, a word wider than the line stands
  // alone.
  static Lines Wrap(const std::vector<Piece>& pieces, int width) {
    Lines lines;
    Line line;
    std::size_t line_width = 0;
    bool line_open = false;
    Line word;
    std::size_t word_width = 0;
    bool space_before = false;
    auto endLine = [&] {
      lines.push_back(std::move(line));
      line.clear();
      line_width = 0;
      line_open = false;
    };
    auto flushWord = [&] {
      if (word.empty()) return;
      if (line_open && line_width + 1 + word_width > static_cast<std::size_t>(width)) endLine();
      if (line_open && space_before) {
        append(line, " ", "");
        ++line_width;
      }
      append(line, word);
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
    Line text;
    std::size_t width = 0;
  };

  Cell OneLine(cmark_node* cell, std::string_view base) {
    std::vector<Piece> pieces = Inlines(cell, base);
    Cell out;
    out.text = std::move(Wrap(pieces, std::numeric_limits<int>::max()).front());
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

  // A cell the parser added to fill a short row: it has no place in the
  // source and no content.
  static bool Filled(cmark_node* cell) {
    return cmark_node_get_start_column(cell) == 0 && cmark_node_first_child(cell) == nullptr;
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
      // The filled cells that end a short row are not drawn: the row ends
      // with its own cells.
      std::size_t shown = 0;
      for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
        if (Filled(cell)) {
          cells.emplace_back();
          continue;
        }
        cells.push_back(OneLine(cell, header ? theme_.table_header : ""));
        shown = cells.size();
      }
      cells.resize(shown);
      if (cells.size() > widths.size()) widths.resize(cells.size(), 0);
      for (std::size_t c = 0; c < cells.size(); ++c) {
        widths[c] = std::max(widths[c], std::min(cells[c].width, kMaxColumnWidth));
      }
      rows.push_back(std::move(cells));
      header_rows.push_back(header);
    }
    Lines out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      Line line;
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        if (c > 0) append(line, " │ ", theme_.dim);
        const Cell& cell = rows[r][c];
        std::size_t gap = widths[c] - std::min(cell.width, widths[c]);
        char align = c < columns && alignments ? static_cast<char>(alignments[c]) : 0;
        std::size_t left = align == 'r' ? gap : align == 'c' ? gap / 2 : 0;
        append(line, std::string(left, ' '), "");
        append(line, cell.text);
        append(line, std::string(gap - left, ' '), "");
      }
      trimEnd(line);
      out.push_back(std::move(line));
      if (header_rows[r]) {
        std::string rule;
        for (std::size_t c = 0; c < widths.size(); ++c) {
          if (c > 0) rule += "─┼─";
          rule += repeat("─", widths[c]);
        }
        out.push_back(styledLine(theme_.dim, rule));
      }
    }
    return out;
  }

  const Theme& theme_;
  // Every style combination met so far; a set keeps its texts in place.
  std::unordered_set<std::string> sgr_set_;
  StyleStack styles_;
  // Literals cleaned for the terminal; a deque keeps its texts in place.
  std::deque<std::string> cleaned_;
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

// Blocks stand one blank line apart, across pieces too.
void addLines(std::string& out, const Lines& lines) {
  if (lines.empty()) return;
  if (!out.empty()) out += '\n';
  for (const Line& line : lines) {
    writeLine(out, line);
    out += '\n';
  }
}

// One piece of the document through cmark-gfm and the renderer, added to the
// text; the lines are written while the renderer that styled them lives.
korvel::Result<void> renderPiece(std::string_view piece, const Theme& theme, int width, std::string& out) {
  std::string source = limitParserWork(protectMath(piece));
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
  Renderer renderer(theme);
  addLines(out, renderer.Document(root.get(), width));
  return {};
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
      std::string_view following =
          document.substr(next, (after == std::string_view::npos ? document.size() : after) - next);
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
  const Lines rule = {styledLine(theme.dim, repeat("─", static_cast<std::size_t>(width)))};
  for (const Section& piece : splitAtSeparators(document)) {
    KORVEL_TRY(renderPiece(StripControls(piece.text), theme, width, out));
    if (piece.rule_after) addLines(out, rule);
  }
  return out;
}

}  // namespace markdown
