/*
 * Locates the parts of a multipart/form-data request body, giving each one's headers, field name
 * and the place of its content. MultipartBoundary takes the boundary from the Content-Type value,
 * and ParseMultipart then walks the body with it; both read header values through ParseParams. The
 * walk makes one forward pass over boundary line, part headers and content, until a boundary
 * followed by two dashes ends it. The recorded offsets have a meaning only against the same body
 * bytes, so the body must be kept as long as the parts are used.
 */
#include "localservice/multipart.hpp"

#include <algorithm>
#include <cctype>
#include <functional>

namespace localservice {

namespace {

// Spaces and tabs only, as header values are folded.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Sizes are compared first because std::equal reads b for the whole length of a. The casts keep
// bytes above 127 from reaching std::tolower as negative values, which is undefined.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Parameters of a header value ("form-data; name=\"a\"; filename=\"b\""):
// the leading token, then name/value pairs with quoted strings unescaped.
bool ParseParams(std::string_view value, std::string& token, std::vector<std::pair<std::string, std::string>>& params) {
  // Without a semicolon, i is npos: the whole value becomes the token and the loop is skipped.
  size_t i = value.find(';');
  token = std::string(TrimBlanks(value.substr(0, i)));
  while (i != std::string_view::npos && i < value.size()) {
    ++i;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    size_t eq = value.find('=', i);
    // A trailing semicolon followed only by blanks is accepted; leftover text without an equals
    // sign fails.
    if (eq == std::string_view::npos) return TrimBlanks(value.substr(i)).empty();
    std::string key(TrimBlanks(value.substr(i, eq - i)));
    // Names are lowered so that callers can compare them with lowercase literals; values keep
    // their case.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    i = eq + 1;
    std::string v;
    if (i < value.size() && value[i] == '"') {
      ++i;
      bool closed = false;
      while (i < value.size()) {
        char c = value[i++];
        // A backslash makes the next character literal, so an escaped quote does not end the
        // string.
        if (c == '\\' && i < value.size()) {
          v.push_back(value[i++]);
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          v.push_back(c);
        }
      }
      if (!closed) return false;
      // After the closing quote only blanks may come before the next semicolon.
      while (i < value.size() && value[i] != ';') {
        if (value[i] != ' ' && value[i] != '\t') return false;
        ++i;
      }
    } else {
      size_t end = value.find(';', i);
      v = std::string(TrimBlanks(value.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i)));
      i = end;
    }
    params.emplace_back(std::move(key), std::move(v));
    if (i == std::string_view::npos || i >= value.size()) break;
  }
  return true;
}

}  // namespace

std::optional<std::string> MultipartBoundary(std::string_view content_type) {
  std::string token;
  std::vector<std::pair<std::string, std::string>> params;
  if (!ParseParams(content_type, token, params) || !EqualsIgnoreCase(token, "multipart/form-data")) {
    return std::nullopt;
  }
  for (auto& [key, value] : params) {
    if (key == "boundary" && !value.empty()) return value;
  }
  return std::nullopt;
}

bool ParseMultipart(std::string_view body, std::string_view boundary, std::vector<FormPart>& parts,
                    std::string& error) {
  const std::string dash = "--" + std::string(boundary);
  // The CRLF before a boundary belongs to the delimiter, so it is not counted as content.
  const std::string delimiter = "\r\n" + dash;
  // The searcher keeps iterators into delimiter, which must therefore outlive it and stay
  // unchanged.
  const std::boyer_moore_horspool_searcher search(delimiter.begin(), delimiter.end());

  // The first boundary line may open the body directly, without a CRLF before it.
  size_t pos;
  if (body.substr(0, dash.size()) == dash) {
    pos = dash.size();
  } else {
    // Text before the first boundary line is skipped.
    auto it = std::search(body.begin(), body.end(), search);
    if (it == body.end()) {
      error = "multipart body has no boundary line";
      return false;
    }
    pos = static_cast<size_t>(it - body.begin()) + delimiter.size();
  }
  while (true) {
    // Here pos is just past a boundary, and so never beyond the body's end. Two dashes close the
    // body, and what follows them is ignored.
    if (body.substr(pos, 2) == "--") return true;
    if (body.substr(pos, 2) != "\r\n") {
      error = "malformed multipart boundary line";
      return false;
    }
    pos += 2;
    size_t header_end = body.find("\r\n\r\n", pos);
    if (header_end == std::string_view::npos) {
      error = "multipart part without a header end";
      return false;
    }
    FormPart part;
    std::string_view header_block = body.substr(pos, header_end - pos);
    while (!header_block.empty()) {
      size_t eol = header_block.find("\r\n");
      std::string_view line = header_block.substr(0, eol);
      header_block = eol == std::string_view::npos ? std::string_view() : header_block.substr(eol + 2);
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) {
        error = "malformed multipart part header";
        return false;
      }
      part.headers.emplace_back(std::string(line.substr(0, colon)), std::string(TrimBlanks(line.substr(colon + 1))));
    }
    bool has_disposition = false;
    for (auto& [name, value] : part.headers) {
      if (EqualsIgnoreCase(name, "Content-Type")) {
        part.content_type = value;
      } else if (EqualsIgnoreCase(name, "Content-Disposition")) {
        std::string token;
        std::vector<std::pair<std::string, std::string>> params;
        if (!ParseParams(value, token, params) || !EqualsIgnoreCase(token, "form-data")) {
          error = "malformed Content-Disposition of a multipart part";
          return false;
        }
        for (auto& [key, v] : params) {
          // The flag records that a name parameter was present, so an empty name is accepted.
          if (key == "name") part.name = v, has_disposition = true;
          if (key == "filename") part.filename = v;
        }
      }
    }
    if (!has_disposition) {
      error = "multipart part without a form field name";
      return false;
    }
    part.offset = header_end + 4;
    auto it = std::search(body.begin() + static_cast<std::ptrdiff_t>(part.offset), body.end(), search);
    if (it == body.end()) {
      error = "multipart body ends without a closing boundary";
      return false;
    }
    part.size = static_cast<size_t>(it - body.begin()) - part.offset;
    // This restores the loop's rule that pos follows a boundary. With boundary "b" and the one
    // header "Content-Disposition: form-data; name=a", the header ends at 43 and the content
    // starts at 47; for the content "hi" the size is 2 and pos becomes 47 + 2 + 5 = 54.
    pos = part.offset + part.size + delimiter.size();
    parts.push_back(std::move(part));
  }
}

}  // namespace localservice
