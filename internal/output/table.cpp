// The table writers of the output module.

#include <algorithm>
#include <string>
#include <vector>

#include <utf8proc.h>

#include "internal/output/output.hpp"

namespace output {

namespace {

std::string Upper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto remaining = static_cast<utf8proc_ssize_t>(text.size());
  while (remaining > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t length = utf8proc_iterate(bytes, remaining, &cp);
    if (length <= 0) {
      // A stray byte stays as it is.
      out += static_cast<char>(*bytes);
      ++bytes;
      --remaining;
      continue;
    }
    utf8proc_uint8_t encoded[4];
    utf8proc_ssize_t written = utf8proc_encode_char(utf8proc_toupper(cp), encoded);
    out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
    bytes += length;
    remaining -= length;
  }
  return out;
}

}  // namespace

std::size_t displayWidth(std::string_view text) {
  std::size_t width = 0;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto* end = bytes + text.size();
  while (bytes < end) {
    // Every ASCII byte, control or not, takes one column: most cells are
    // nothing else, and they never reach the tables of utf8proc.
    if (*bytes < 0x80) {
      ++width;
      ++bytes;
      continue;
    }
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t length = utf8proc_iterate(bytes, end - bytes, &cp);
    if (length <= 0) {
      ++width;
      ++bytes;
      continue;
    }
    if (utf8proc_category(cp) == UTF8PROC_CATEGORY_CC) {
      ++width;
    } else {
      width += static_cast<std::size_t>(std::max(0, utf8proc_charwidth(cp)));
    }
    bytes += length;
  }
  return width;
}

std::string truncate(std::string_view text) {
  constexpr std::size_t kMax = 40;
  if (text.size() <= kMax) return std::string(text);
  std::size_t cut = kMax - 1;
  // Back off over continuation bytes so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string out(text.substr(0, cut));
  out += "…";
  return out;
}

korvel::Result<void> RenderTable(std::ostream& out, const std::vector<std::string>& headers,
                                 const std::vector<TableRow>& rows) {
  TableRow header_line;
  for (const std::string& header : headers) header_line.push_back(Upper(header));

  // Only cells followed by another cell are padded, so only they count. Each
  // is measured once: the widths are kept, in row order, for the padding.
  std::vector<std::size_t> widths;
  std::vector<std::size_t> cell_widths;
  auto measure = [&](const TableRow& line) {
    for (std::size_t column = 0; column + 1 < line.size(); ++column) {
      if (widths.size() <= column) widths.resize(column + 1, 0);
      const std::size_t width = displayWidth(line[column]);
      cell_widths.push_back(width);
      widths[column] = std::max(widths[column], width);
    }
  };
  measure(header_line);
  for (const TableRow& row : rows) measure(row);
  // Line by line into the stream's buffer: a table of many rows is never
  // held a second time as text.
  constexpr std::size_t kPadding = 2;
  std::string text;
  std::size_t next_width = 0;
  auto write = [&](const TableRow& line) {
    text.clear();
    for (std::size_t column = 0; column < line.size(); ++column) {
      text += line[column];
      if (column + 1 < line.size()) text.append(widths[column] + kPadding - cell_widths[next_width++], ' ');
    }
    text += '\n';
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  };
  write(header_line);
  for (const TableRow& row : rows) {
    if (!out) break;
    write(row);
  }
  return checkStream(out);
}

korvel::Result<void> RenderMarkdownTable(std::ostream& out, const std::vector<std::string>& headers,
                                         const std::vector<TableRow>& rows) {
  if (headers.empty()) return {};
  auto line = [](const std::vector<std::string>& cells, auto cell_text) {
    std::string text = "| ";
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) text += " | ";
      text += cell_text(cells[i]);
    }
    return text + " |\n";
  };
  std::string text = line(headers, [](const std::string& header) { return Upper(header); });
  text += line(headers, [](const std::string&) { return std::string("---"); });
  for (const TableRow& row : rows) text += line(row, [](const std::string& cell) { return cell; });
  out << text;
  return checkStream(out);
}

}  // namespace output
