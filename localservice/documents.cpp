/*
 * Turns a document's bytes into text and pages, then derives from them, by plain string matching,
 * parse chunks, file contents, extracted values, classifications, split segments and edit values.
 * DocumentText picks the readable text and DocumentPages cuts it at form feeds; the output
 * builders start from one or the other, except that parse runs first look for markdown pages.
 * KeyValueLines supplies the "Key: value" pairs, and NormalizeKey makes names comparable however
 * they are spelled. FilledPdf goes the other way and writes a PDF whose text the reader here can
 * show again. No state is kept between calls.
 */
#include "localservice/documents.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <optional>

#include <fmt/format.h>

namespace localservice {

namespace {

// Returns a view into the caller's storage, so the text behind `s` must outlive the result. The
// casts matter because isspace is undefined for negative char values, which bytes above 0x7f can
// be.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Paragraphs of a page: runs of non-blank lines, each trimmed and joined by a line break.
std::vector<std::string> Paragraphs(std::string_view page) {
  // Reads line by line, and a line that is blank after trimming closes the open paragraph. "a\n
  // \nb\nc" gives "a" and "b\nc"; several blank lines in a row add nothing, since an empty
  // `current` is not pushed.
  std::vector<std::string> paragraphs;
  std::string current;
  while (true) {
    size_t eol = page.find('\n');
    std::string_view line = Trim(page.substr(0, eol));
    if (line.empty()) {
      if (!current.empty()) paragraphs.push_back(std::move(current));
      // The clear is needed even after the move, because a moved-from string is valid but has no
      // guaranteed content.
      current.clear();
    } else {
      if (!current.empty()) current += '\n';
      current += line;
    }
    // Tested only after the line was handled, so a last line without a line break still counts.
    if (eol == std::string_view::npos) break;
    page.remove_prefix(eol + 1);
  }
  if (!current.empty()) paragraphs.push_back(std::move(current));
  return paragraphs;
}

std::string JoinParagraphs(const std::vector<std::string>& paragraphs) {
  std::string out;
  for (const auto& p : paragraphs) out += (out.empty() ? "" : "\n\n") + p;
  return out;
}

// `index` counts from 1 within the page, so the first paragraph of page 2 is blk_2_1. Polygon and
// bounding box cover the whole 612 by 792 page rather than the paragraph's place, which the text
// does not tell; FileContents and FilledPdf use the same page size.
json Block(int page, size_t index, const std::string& content, const char* type) {
  return json{{"object", "block"},
              {"id", fmt::format("blk_{}_{}", page, index)},
              {"type", type},
              {"content", content},
              {"details", nullptr},
              {"metadata", {{"page", {{"number", page}, {"width", 612.0}, {"height", 792.0}}}}},
              {"polygon", json::array({{{"x", 0.0}, {"y", 0.0}},
                                       {{"x", 612.0}, {"y", 0.0}},
                                       {{"x", 612.0}, {"y", 792.0}},
                                       {{"x", 0.0}, {"y", 792.0}}})},
              {"boundingBox", {{"left", 0.0}, {"top", 0.0}, {"right", 612.0}, {"bottom", 792.0}}}};
}

// Works in one pass over the input, so the "&" of an entity it has just written is not escaped
// again: "a<b" becomes "a&lt;b".
std::string HtmlEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A JSON Schema type may be one name or a list such as ["string", "null"]; both forms are matched.
// A missing type matches no name, which makes TypedValue fall through to plain text.
bool TypeIncludes(const json& type, std::string_view name) {
  if (type.is_string()) return type.get<std::string>() == name;
  if (type.is_array()) {
    for (const auto& t : type) {
      if (t.is_string() && t.get<std::string>() == name) return true;
    }
  }
  return false;
}

// A value typed after its schema property; text that does not fit gives null.
json TypedValue(const json& property, std::string_view text) {
  const json& type = Get(property, "type");
  if (TypeIncludes(type, "integer") || TypeIncludes(type, "number")) {
    std::string digits;
    // Drops currency signs, thousands separators and blanks before parsing: "$1,234.50" becomes
    // "1234.50" and gives 1234.5 for a number, but null for an integer because of its fraction.
    for (char c : text) {
      if (c != ',' && c != '$' && c != ' ') digits += c;
    }
    double number = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // from_chars stops at the first character it can't use and still reports success, so the end
    // pointer is compared too; otherwise "12 kg" would pass as 12.
    if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return nullptr;
    if (TypeIncludes(type, "integer")) {
      if (number != static_cast<double>(static_cast<int64_t>(number))) return nullptr;
      return static_cast<int64_t>(number);
    }
    return number;
  }
  if (TypeIncludes(type, "boolean")) {
    std::string v = Lower(text);
    if (v == "true" || v == "yes") return true;
    if (v == "false" || v == "no") return false;
    return nullptr;
  }
  return std::string(text);
}

// Which classification a text shows: the first (other than "other") whose
// type or description appears in it, else the "other" entry.
const json* PickClassification(std::string_view text, const json& classifications, bool& matched) {
  // Matching is a case-insensitive substring search, and the order of the list decides: when a
  // text mentions two types, the earlier entry wins. The result points into `classifications`,
  // which must therefore outlive it.
  std::string haystack = Lower(text);
  const json* other = nullptr;
  matched = false;
  for (const auto& c : classifications) {
    std::string type = GetString(c, "type");
    if (type == "other") {
      if (!other) other = &c;
      continue;
    }
    std::string description = GetString(c, "description");
    if ((!type.empty() && haystack.find(Lower(type)) != std::string::npos) ||
        (!description.empty() && haystack.find(Lower(description)) != std::string::npos)) {
      matched = true;
      return &c;
    }
  }
  // Without an "other" entry the first one stands in, still with `matched` false, so callers can
  // tell a fallback from a hit. Null comes back only for an empty list.
  if (other) return other;
  return classifications.empty() ? nullptr : &classifications.front();
}

// The text of a PDF literal string starting at `at` (its "("); `at` moves past it.
std::string PdfString(std::string_view bytes, size_t& at) {
  // Expects `at` on the opening parenthesis, which the loop's first step skips. `depth` counts the
  // unescaped parentheses inside, which PDF allows when balanced: "(a(b)c)" yields "a(b)c".
  std::string text;
  int depth = 0;
  for (++at; at < bytes.size(); ++at) {
    char c = bytes[at];
    if (c == '\\' && at + 1 < bytes.size()) {
      char e = bytes[++at];
      switch (e) {
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        // A backslash before a line break continues the string on the next line and adds no
        // character.
        case '\n': break;
        default:
          if (e >= '0' && e <= '7') {
            int value = 0;
            // Reads up to three octal digits: "\101" is 1*64 + 0*8 + 1 = 65, the letter A. The
            // loop leaves `at` after the last digit, so it is stepped back once below for the
            // outer loop's own increment.
            for (int k = 0; k < 3 && at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '7'; ++k, ++at) {
              value = value * 8 + (bytes[at] - '0');
            }
            --at;
            text += static_cast<char>(value);
          } else {
            text += e;
          }
      }
    } else if (c == '(') {
      ++depth;
      text += c;
    } else if (c == ')') {
      // The closing parenthesis at depth 0 ends the string; one at a greater depth belongs to the
      // text and lowers the depth.
      if (depth-- == 0) {
        ++at;
        return text;
      }
      text += c;
    } else {
      text += c;
    }
  }
  // Reached when the input ends inside the string: what was read so far is returned and `at`
  // equals the size, which also ends the caller's loop.
  return text;
}

// The lines a content stream shows: each string drawn by Tj, ' or " is a
// line, and the strings of one TJ array make one line.
std::vector<std::string> PdfStreamLines(std::string_view content) {
  // Walks the stream without parsing its operators in full. "(Total: 5) Tj" gives the line "Total:
  // 5", and "[(To) -20 (tal)] TJ" gives "Total", the spacing number being skipped like any other
  // character.
  std::vector<std::string> lines;
  std::string array_line;
  bool in_array = false;
  size_t at = 0;
  while (at < content.size()) {
    char c = content[at];
    if (c == '(') {
      std::string text = PdfString(content, at);
      if (in_array) {
        array_line += text;
        continue;
      }
      // The operator follows its operand in PDF, so the string is kept only once a showing
      // operator is found behind it. `at` already stands past the string here.
      size_t op = content.find_first_not_of(" \t\r\n", at);
      if (op != std::string_view::npos &&
          (content.substr(op, 2) == "Tj" || content[op] == '\'' || content[op] == '"')) {
        lines.push_back(text);
      }
    } else if (c == '[') {
      in_array = true;
      array_line.clear();
      ++at;
    } else if (c == ']') {
      in_array = false;
      size_t op = content.find_first_not_of(" \t\r\n", at + 1);
      if (op != std::string_view::npos && content.substr(op, 2) == "TJ") lines.push_back(array_line);
      ++at;
    } else {
      ++at;
    }
  }
  // Blank lines go last, so a stream that draws only blanks ends up with no lines and PdfTextPages
  // makes no page of it.
  std::erase_if(lines, [](const std::string& line) { return Trim(line).empty(); });
  return lines;
}

// One entry per content stream that shows text; compressed streams show none.
std::vector<std::vector<std::string>> PdfTextPages(std::string_view bytes) {
  std::vector<std::vector<std::string>> pages;
  if (!bytes.starts_with("%PDF")) return pages;
  size_t pos = 0;
  while ((pos = bytes.find("stream", pos)) != std::string_view::npos) {
    // "endstream" contains "stream" too; a hit preceded by "end" closes a stream and must not be
    // taken for the start of one.
    if (pos >= 3 && bytes.substr(pos - 3, 3) == "end") {
      pos += 6;
      continue;
    }
    size_t dict = bytes.rfind("<<", pos);
    bool filtered =
        dict != std::string_view::npos && bytes.substr(dict, pos - dict).find("/Filter") != std::string_view::npos;
    size_t start = pos + 6;
    // The keyword is followed by CR LF or a lone LF, which is not part of the stream's data.
    if (start < bytes.size() && bytes[start] == '\r') ++start;
    if (start < bytes.size() && bytes[start] == '\n') ++start;
    size_t end = bytes.find("endstream", start);
    // Without an end marker the stream's extent is unknown, so the scan stops and keeps the pages
    // found before.
    if (end == std::string_view::npos) break;
    if (!filtered) {
      auto lines = PdfStreamLines(bytes.substr(start, end - start));
      if (!lines.empty()) pages.push_back(std::move(lines));
    }
    pos = end + 9;
  }
  return pages;
}

// The text a PDF shows through its uncompressed content streams, one line
// per line shown. Empty when there is none (compressed or scanned documents).
std::string PdfText(std::string_view bytes) {
  // Lines of all pages are joined by line breaks, not form feeds, so the borders between streams
  // are lost here; PdfPageMarkdown works from PdfTextPages, which keeps them. Text that is not
  // valid UTF-8 counts as none, and DocumentText then describes the file instead.
  std::string text;
  for (const auto& page : PdfTextPages(bytes)) {
    for (const std::string& line : page) text += (text.empty() ? "" : "\n") + line;
  }
  return ValidUtf8(text) ? text : "";
}

}  // namespace

// A specific declared type decides by itself. Only a missing type or application/octet-stream
// leads to a look at the bytes, which count as text when they hold no NUL and are valid UTF-8.
bool IsText(const Document& doc) {
  if (doc.content_type.starts_with("text/") || doc.content_type == "application/json") return true;
  if (!doc.content_type.empty() && doc.content_type != "application/octet-stream") return false;
  if (doc.bytes.find('\0') != std::string_view::npos) return false;
  return ValidUtf8(doc.bytes);
}

// Tries the plain text first, then the text a PDF shows, and last a sentence about the file, such
// as: File "scan.png": 2048 bytes of image/png. So a document that is not text still gives later
// steps something to work on.
std::string DocumentText(const Document& doc) {
  if (IsText(doc)) return std::string(doc.bytes);
  if (std::string shown = PdfText(doc.bytes); !shown.empty()) return shown;
  return fmt::format("File \"{}\": {} bytes of {}", doc.name, doc.bytes.size(),
                     doc.content_type.empty() ? "an unknown type" : doc.content_type);
}

// Gives at least one page, an empty one for empty text, so page numbers start at 1 for any
// document. "a\fb\f" gives "a" and "b", while an empty page in the middle is kept and still
// counts.
std::vector<std::string> DocumentPages(const Document& doc) {
  std::string text = DocumentText(doc);
  std::vector<std::string> pages;
  std::string_view rest = text;
  while (true) {
    size_t ff = rest.find('\f');
    pages.emplace_back(rest.substr(0, ff));
    if (ff == std::string_view::npos) break;
    rest.remove_prefix(ff + 1);
  }
  // A form feed that ends the text closes the last page; it opens no new one.
  if (pages.size() > 1 && pages.back().empty()) pages.pop_back();
  return pages;
}

namespace {

// ---- Markdown of parse runs ------------------------------------------------------
//
// A markdown document is its own markdown; the text a PDF shows in its
// uncompressed content streams becomes a titled page with its "Key: value"
// lines as a table. Other documents have no markdown of their own.

bool IsMarkdown(const Document& doc) {
  // The name's ending counts as well as the type, so a text/plain "notes.md" is markdown. IsText
  // must hold in either case, which keeps an image called "x.md" out.
  std::string name = Lower(doc.name);
  return IsText(doc) &&
         (doc.content_type.starts_with("text/markdown") || name.ends_with(".md") || name.ends_with(".markdown"));
}

std::string PageAnnotation(const json& config, int page) {
  if (GetString(Get(config, "advancedOptions"), "enrichmentFormat") == "bracket") {
    return fmt::format("[page_number: {}]", page);
  }
  return fmt::format("<page_number>{}</page_number>", page);
}

// An unescaped bar in a key or value would open another column in the markdown table; "a|b"
// becomes "a\|b".
std::string PipeCell(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

// A page of PDF text as markdown: the annotation, the first line of the
// document as its title, runs of "Key: value" lines as a table (HTML when the
// tables' target format asks for it) and every other line as a paragraph.
std::string PdfPageMarkdown(const std::vector<std::string>& lines, int page, const json& config) {
  bool html = GetString(Get(Get(config, "blockOptions"), "tables"), "targetFormat") == "html";
  std::vector<std::string> parts = {PageAnnotation(config, page)};
  std::vector<std::pair<std::string, std::string>> rows;
  // Rows are gathered until a line of another sort comes, then written as one table. With no rows
  // it does nothing, so it can be called before every paragraph and once more at the end.
  auto flush_rows = [&] {
    if (rows.empty()) return;
    std::string table;
    if (html) {
      table = "<table>\n<tr><th>Field</th><th>Value</th></tr>\n";
      for (const auto& [key, value] : rows) {
        table += "<tr><td>" + HtmlEscape(key) + "</td><td>" + HtmlEscape(value) + "</td></tr>\n";
      }
      table += "</table>";
    } else {
      table = "| Field | Value |\n| --- | --- |";
      for (const auto& [key, value] : rows) table += "\n| " + PipeCell(key) + " | " + PipeCell(value) + " |";
    }
    parts.push_back(std::move(table));
    rows.clear();
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = Trim(lines[i]);
    // Only the document's first line becomes the title, even when it has the form "Key: value";
    // first lines of later pages are treated like the rest.
    if (page == 1 && i == 0) {
      parts.push_back("# " + std::string(line));
      continue;
    }
    auto pairs = KeyValueLines(line);
    // A label without a value, such as "Notes:", is not a table row and stays a paragraph.
    if (pairs.size() == 1 && !pairs[0].second.empty()) {
      rows.push_back(pairs[0]);
      continue;
    }
    // The pending table is written before the paragraph, so the page keeps the order of its lines.
    flush_rows();
    parts.emplace_back(line);
  }
  // Writes the table of a page that ends in key-value lines, which no paragraph has flushed.
  flush_rows();
  return JoinParagraphs(parts);
}

// The markdown of each page, or nothing when the document has none of its own.
std::optional<std::vector<std::string>> MarkdownPages(const Document& doc, const json& config) {
  // The spatial target opts out of markdown altogether, and ParseOutput then falls back to the
  // document's plain pages.
  if (GetString(config, "target") == "spatial") return std::nullopt;
  std::vector<std::string> pages;
  if (IsMarkdown(doc)) {
    // Markdown files get a page annotation only when a format is configured, while PdfPageMarkdown
    // puts one on each page and uses the tag form by default.
    bool annotate = !GetString(Get(config, "advancedOptions"), "enrichmentFormat").empty();
    auto texts = DocumentPages(doc);
    for (size_t i = 0; i < texts.size(); ++i) {
      // Pages as written: blanks at either end are part of the markdown.
      std::string page(texts[i]);
      if (annotate) page = PageAnnotation(config, static_cast<int>(i) + 1) + "\n\n" + page;
      pages.push_back(std::move(page));
    }
    return pages;
  }
  if (IsText(doc)) return std::nullopt;
  auto pdf = PdfTextPages(doc.bytes);
  if (pdf.empty()) return std::nullopt;
  for (size_t i = 0; i < pdf.size(); ++i) pages.push_back(PdfPageMarkdown(pdf[i], static_cast<int>(i) + 1, config));
  return pages;
}

}  // namespace

// With markdown the page text goes out as it is; otherwise it is rebuilt from trimmed paragraphs,
// which evens out blank lines. Blocks come from the paragraphs in both cases. Chunking by
// "document" collects blocks and contents across pages into one chunk, and any other strategy
// gives a chunk per page.
json ParseOutput(const Document& doc, const json& config) {
  std::optional<std::vector<std::string>> markdown = MarkdownPages(doc, config);
  auto pages = markdown ? *markdown : DocumentPages(doc);
  bool whole = GetString(Get(config, "chunkingStrategy"), "type") == "document";
  json chunks = json::array();
  json all_blocks = json::array();
  std::vector<std::string> all_contents;
  for (size_t i = 0; i < pages.size(); ++i) {
    int page = static_cast<int>(i) + 1;
    auto paragraphs = Paragraphs(pages[i]);
    json blocks = json::array();
    for (size_t k = 0; k < paragraphs.size(); ++k) {
      blocks.push_back(Block(page, k + 1, paragraphs[k], IsText(doc) || markdown ? "text" : "file"));
    }
    std::string content = markdown ? pages[i] : JoinParagraphs(paragraphs);
    if (whole) {
      for (auto& b : blocks) all_blocks.push_back(std::move(b));
      // Empty pages are left out of the joined content, where they would only add separators, but
      // they still count in the page range below.
      if (!content.empty()) all_contents.push_back(std::move(content));
      continue;
    }
    chunks.push_back({{"object", "chunk"},
                      {"type", "page"},
                      {"content", std::move(content)},
                      {"metadata", {{"pageRange", {{"start", page}, {"end", page}}}}},
                      {"blocks", std::move(blocks)}});
  }
  if (whole) {
    chunks.push_back({{"object", "chunk"},
                      {"type", "document"},
                      {"content", JoinParagraphs(all_contents)},
                      {"metadata", {{"pageRange", {{"start", 1}, {"end", static_cast<int>(pages.size())}}}}},
                      {"blocks", std::move(all_blocks)}});
  }
  return json{{"chunks", std::move(chunks)}};
}

// Pages are listed only when markdown or HTML is asked for. Markdown here is the page's paragraphs
// joined again, without the tables and annotations that ParseOutput adds.
json FileContents(const Document& doc, bool raw_text, bool markdown, bool html) {
  json contents = json::object();
  if (raw_text) contents["rawText"] = DocumentText(doc);
  if (markdown || html) {
    json pages = json::array();
    auto texts = DocumentPages(doc);
    for (size_t i = 0; i < texts.size(); ++i) {
      auto paragraphs = Paragraphs(texts[i]);
      json page = {{"pageNumber", static_cast<int>(i) + 1}, {"pageWidth", 612.0}, {"pageHeight", 792.0}};
      if (markdown) page["markdown"] = JoinParagraphs(paragraphs);
      if (html) {
        std::string h;
        for (const auto& p : paragraphs) h += "<p>" + HtmlEscape(p) + "</p>";
        page["html"] = h;
      }
      pages.push_back(std::move(page));
    }
    contents["pages"] = std::move(pages);
  }
  return contents;
}

// Keeps letters and digits only, in lower case, so "Invoice Number", "invoice_number" and
// "invoiceNumber" all become "invoicenumber". A key made of punctuation alone becomes empty, which
// callers must rule out before comparing.
std::string NormalizeKey(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Splits each line at its first colon: "Time: 10:30" gives the key "Time" and the value "10:30".
// Empty values and repeated keys are kept in document order, so callers decide which one counts.
std::vector<std::pair<std::string, std::string>> KeyValueLines(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> lines;
  while (!text.empty()) {
    size_t eol = text.find_first_of("\n\f");
    std::string_view line = text.substr(0, eol);
    // The rest is advanced before any `continue` below; otherwise a skipped line would be read
    // forever.
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = Trim(line.substr(0, colon));
    // The limit of 64 bytes keeps long sentences that happen to contain a colon from becoming
    // keys. Every key returned has at least one letter or digit, which PageIdentifier relies on.
    if (key.empty() || key.size() > 64 || NormalizeKey(key).empty()) continue;
    lines.emplace_back(std::string(key), std::string(Trim(line.substr(colon + 1))));
  }
  return lines;
}

namespace {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// Fills an object schema's properties from the key-value lines, nested objects
// from the same lines; metadata is keyed by the field's path ("address.city").
void FillObject(const json& properties, const KeyValues& pairs, const std::string& prefix, json& value,
                const std::function<void(const std::string&, const std::string&, const std::string&)>& cite) {
  for (const auto& [name, property] : properties.items()) {
    const json& type = Get(property, "type");
    if (TypeIncludes(type, "object") && Get(property, "properties").is_object()) {
      // The nested object reads the same pairs by its own field names, so "City: Oslo" fills
      // address.city; only the citation's path carries the prefix.
      json nested = json::object();
      FillObject(property["properties"], pairs, prefix + name + ".", nested, cite);
      value[name] = std::move(nested);
      continue;
    }
    if (TypeIncludes(type, "array")) {
      // Repeated rows are not found in key-value lines: no rows.
      value[name] = json::array();
      continue;
    }
    // Set before the search, so a property without a matching line still appears in the result, as
    // null.
    value[name] = nullptr;
    for (const auto& [key, found] : pairs) {
      if (NormalizeKey(key) != NormalizeKey(name)) continue;
      value[name] = TypedValue(property, found);
      if (!value[name].is_null()) cite(prefix + name, key, found);
      // The first line with the key decides, even if its text does not fit the type and leaves
      // null; later lines with that key are not tried. Only a value that is not null gets a
      // citation.
      break;
    }
  }
}

}  // namespace

// With schema properties, FillObject looks up each one and types it. Without them, every key found
// becomes a string field, so "Invoice No." is stored as "invoice_no_". Both ways cite the source
// through the same callback.
json ExtractOutput(const Document& doc, const json& schema) {
  std::string text = DocumentText(doc);
  auto pairs = KeyValueLines(text);
  auto pages = DocumentPages(doc);
  // Takes the first page that holds both the key with its colon and the value, and page 1 when
  // none does.
  auto page_of = [&](const std::string& key, const std::string& value) {
    for (size_t i = 0; i < pages.size(); ++i) {
      if (pages[i].find(key + ":") != std::string::npos && pages[i].find(value) != std::string::npos) {
        return static_cast<int>(i) + 1;
      }
    }
    return 1;
  };
  json value = json::object();
  json metadata = json::object();
  auto cite = [&](const std::string& field, const std::string& key, const std::string& found) {
    metadata[field] = {{"ocrConfidence", 1.0},
                       {"citations", json::array({{{"page", {{"number", page_of(key, found)}}},
                                                   {"referenceText", key + ": " + found}}})}};
  };
  const json& properties = Get(schema, "properties");
  if (properties.is_object()) {
    FillObject(properties, pairs, "", value, cite);
  } else {
    for (const auto& [key, found] : pairs) {
      std::string name;
      for (char c : key) {
        name += std::isalnum(static_cast<unsigned char>(c))
                    ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                    : '_';
      }
      // Different keys can give the same name, as "Ship-to" and "Ship to" do; the first keeps its
      // value and its citation.
      if (value.contains(name)) continue;
      value[name] = found;
      cite(name, key, found);
    }
  }
  return json{{"value", std::move(value)}, {"metadata", std::move(metadata)}};
}

// `pick` is null only for an empty list, and the result is then "other". Confidence is 1.0 for a
// type or description found in the text and 0.5 for a fallback choice.
json ClassifyOutput(const Document& doc, const json& classifications) {
  bool matched = false;
  const json* pick = PickClassification(DocumentText(doc), classifications, matched);
  std::string id = pick ? GetString(*pick, "id") : "other";
  std::string type = pick ? GetString(*pick, "type") : "other";
  std::string reason = matched ? fmt::format("The document mentions \"{}\".", type)
                               : std::string("No classification is mentioned in the document.");
  return json{{"id", id},
              {"type", type},
              {"confidence", matched ? 1.0 : 0.5},
              {"insights",
               json::array({{{"type", "reasoning"}, {"content", reason}},
                            {{"type", "review_summary"},
                             {"content", fmt::format("Chosen among {} classifications.", classifications.size())}}})}};
}

namespace {

// The identifier a page shows for its classification's identifierKey: the
// value of the first "key: value" line whose key the rule names ("the invoice
// number" names "Invoice Number"); "" without a rule or a match.
std::string PageIdentifier(std::string_view page, const json* classification) {
  std::string rule = classification ? NormalizeKey(GetString(*classification, "identifierKey")) : "";
  if (rule.empty()) return "";
  for (const auto& [key, value] : KeyValueLines(page)) {
    // Searches for the page's key inside the rule, not the reverse: "theinvoicenumber" contains
    // "invoicenumber". An empty key would match every rule, but KeyValueLines returns none that
    // normalizes to nothing.
    if (!value.empty() && rule.find(NormalizeKey(key)) != std::string::npos) return value;
  }
  return "";
}

}  // namespace

// Classifies page by page and grows the last segment while classification and blankness stay the
// same. With one classification and the identifiers "", "A1", "", "B2" on four pages that are not
// blank, pages 1 to 3 form a segment named A1 and page 4 starts another.
std::vector<SplitSegment> SplitDocument(const Document& doc, const json& split_classifications) {
  auto pages = DocumentPages(doc);
  std::vector<SplitSegment> segments;
  std::string last_id;
  for (size_t i = 0; i < pages.size(); ++i) {
    int page = static_cast<int>(i) + 1;
    bool matched = false;
    const json* pick = PickClassification(pages[i], split_classifications, matched);
    std::string id = pick ? GetString(*pick, "id") : "other";
    std::string type = pick ? GetString(*pick, "type") : "other";
    bool blank = Trim(pages[i]).empty();
    std::string identifier = blank ? "" : PageIdentifier(pages[i], pick);
    // A page joins the segment before it unless it shows another identifier.
    if (!segments.empty() && id == last_id && segments.back().blank == blank) {
      json& previous = segments.back().item["identifier"];
      if (identifier.empty() || previous == "" || previous == identifier) {
        // A segment that began without an identifier takes the first one a later page shows; from
        // then on a different one starts a new segment.
        if (previous == "") previous = identifier;
        segments.back().item["endPage"] = page;
        // The form feed keeps the page border in the segment's text, so the text can be cut into
        // pages again.
        segments.back().text += "\f" + pages[i];
        continue;
      }
    }
    last_id = id;
    SplitSegment segment;
    segment.blank = blank;
    segment.text = pages[i];
    segment.item = {{"type", type},
                    {"observation", blank ? "blank pages" : fmt::format("pages classified as {}", type)},
                    {"identifier", identifier},
                    {"startPage", page},
                    {"endPage", page},
                    {"classificationId", id},
                    {"id", fmt::format("seg_{}", segments.size() + 1)}};
    segments.push_back(std::move(segment));
  }
  return segments;
}

// Only text documents give fields; others get an empty property list. When two keys make the same
// name the later one replaces the earlier, whereas ExtractOutput keeps the first.
json EditSchemaFor(const Document& doc) {
  json properties = json::object();
  if (IsText(doc)) {
    for (const auto& [key, value] : KeyValueLines(DocumentText(doc))) {
      std::string name;
      for (char c : key) {
        name += std::isalnum(static_cast<unsigned char>(c))
                    ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                    : '_';
      }
      properties[name] = {{"type", "string"}, {"description", key}, {"korvel_edit:field_type", "text"}};
    }
  }
  return json{{"type", "object"}, {"properties", std::move(properties)}};
}

std::vector<std::pair<std::string, std::string>> InstructionPairs(std::string_view instructions) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!instructions.empty()) {
    size_t end = instructions.find_first_of("\n;");
    std::string_view piece = Trim(instructions.substr(0, end));
    instructions = end == std::string_view::npos ? std::string_view() : instructions.substr(end + 1);
    size_t at = std::string_view::npos;
    size_t width = 0;
    // The separator that comes first in the piece wins, whatever its place in this list: in "Name
    // is A: B" the " is " stands before the colon, giving "Name" and "A: B".
    for (std::string_view separator : {":", "=", " is "}) {
      if (size_t found = piece.find(separator); found != std::string_view::npos && found < at) {
        at = found;
        width = separator.size();
      }
    }
    if (at == std::string_view::npos) continue;
    std::string_view key = Trim(piece.substr(0, at));
    if (key.empty() || NormalizeKey(key).empty()) continue;
    pairs.emplace_back(std::string(key), std::string(Trim(piece.substr(at + width))));
  }
  return pairs;
}

// With schema properties, a value set in the schema comes first, then the instructions, then the
// document's own lines. Without them, the fields are the document's labels and the instructions'
// keys, and only instructions supply values, so a label they do not name is left out.
json FilledValues(const Document& doc, const json& edit_config) {
  auto pairs = InstructionPairs(GetString(edit_config, "instructions"));
  json values = json::object();
  auto lookup = [](const std::vector<std::pair<std::string, std::string>>& from, const std::string& name) {
    for (const auto& [key, found] : from) {
      if (NormalizeKey(key) == NormalizeKey(name) && !found.empty()) return found;
    }
    return std::string();
  };
  const json& properties = Get(Get(edit_config, "schema"), "properties");
  if (properties.is_object()) {
    auto doc_pairs = KeyValueLines(DocumentText(doc));
    // Appended behind the instructions because `lookup` returns the first match that is not empty;
    // an instruction thus overrides the document, and an empty label such as "Name:" hides
    // nothing.
    pairs.insert(pairs.end(), doc_pairs.begin(), doc_pairs.end());
    for (const auto& [name, property] : properties.items()) {
      const json& forced = Get(property, "korvel_edit:value");
      if (!forced.is_null()) {
        values[name] = forced;
      } else if (std::string found = lookup(pairs, name); !found.empty()) {
        values[name] = found;
      }
    }
    return values;
  }
  // The fields the service "detects": the document's labels, then what the instructions name.
  std::vector<std::string> fields;
  // Held in a variable because items() only refers to the object it walks, and a temporary would
  // be gone before the loop ran.
  json detected = EditSchemaFor(doc);
  for (const auto& [name, field] : detected["properties"].items()) fields.push_back(name);
  for (const auto& [key, found] : pairs) fields.push_back(key);
  for (const std::string& name : fields) {
    std::string found = lookup(pairs, name);
    bool seen = false;
    // Names are compared normalized, so the instruction key "Full Name" adds no second entry
    // beside the label's "full_name".
    for (const auto& [filled, value] : values.items()) seen = seen || NormalizeKey(filled) == NormalizeKey(name);
    if (!found.empty() && !seen) values[name] = found;
  }
  return values;
}

namespace {

// A PDF literal string: backslash, parentheses and bytes outside printable ASCII escaped.
std::string PdfString(std::string_view text) {
  // The reverse of the reader above. Octal escapes have three digits, so a digit that follows in
  // the text is not taken as part of them: byte 0xE9 becomes "\351". The unsigned loop variable
  // keeps such bytes from being formatted as negative numbers.
  std::string out = "(";
  for (unsigned char c : text) {
    if (c == '\\' || c == '(' || c == ')') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c > 0x7e) {
      out += fmt::format("\\{:03o}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + ")";
}

}  // namespace

// Writes one page with the title and a "name: value" line per entry. The stream has no filter and
// each string is drawn by Tj, so PdfTextPages can read the lines back, the title first.
std::string FilledPdf(std::string_view title, const json& values) {
  std::string content = "BT\n/F1 14 Tf\n72 720 Td\n" + PdfString(title) + " Tj\n/F1 11 Tf\n";
  for (const auto& [name, value] : values.items()) {
    // Strings are shown without quotes and other values as JSON. The replace handler substitutes
    // invalid UTF-8, where the default one would throw.
    std::string shown =
        value.is_string() ? value.get<std::string>() : value.dump(-1, ' ', false, json::error_handler_t::replace);
    // Td moves relative to the start of the previous line, so the title stands at 720, the first
    // value at 702 and the second at 684.
    content += "0 -18 Td\n" + PdfString(name + ": " + shown) + " Tj\n";
  }
  content += "ET\n";
  // An object's number is its index plus one, and references such as "4 0 R" are written out by
  // hand, so reordering or inserting an entry means changing them too.
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < std::size(objects); ++i) {
    // The cross-reference table needs each object's byte offset, so the size is taken before the
    // object is appended.
    offsets.push_back(pdf.size());
    pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  size_t xref = pdf.size();
  // The table counts one entry more than there are objects, because entry 0 is the head of the
  // free list. Each entry must be exactly 20 bytes long, hence the padded numbers and the blank
  // before the line break.
  pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", std::size(objects) + 1);
  for (size_t offset : offsets) pdf += fmt::format("{:010d} 00000 n \n", offset);
  pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", std::size(objects) + 1, xref);
  return pdf;
}

}  // namespace localservice
