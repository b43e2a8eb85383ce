/*
 * Keeps header values under canonical names, so that lookups ignore letter case: each HeaderMap
 * method that takes a name passes it through CanonicalHeaderKey, directly or by way of Values.
 * Storing checks nothing; CurlClient::Do runs the validators before it sends.
 */
#include "sdk/core/header.hpp"

namespace korvel::core {
namespace {

bool IsTokenByte(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 'a' (0x61). Bytes from 0x80
  // up stay above 'z'.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~': return true;
    default: return false;
  }
}

}  // namespace

bool ValidHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!IsTokenByte(c)) return false;
  }
  return true;
}

bool ValidHeaderValue(std::string_view value) {
  // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string CanonicalHeaderKey(std::string_view name) {
  std::string key(name);
  if (!ValidHeaderName(name)) return key;
  bool upper = true;
  for (char& c : key) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // A hyphen raises the next letter, so "x-request-ID" becomes "X-Request-Id".
    upper = c == '-';
  }
  return key;
}

void HeaderMap::Set(std::string_view name, std::string value) {
  entries_[CanonicalHeaderKey(name)] = {std::move(value)};
}

void HeaderMap::SetValues(std::string_view name, std::vector<std::string> values) {
  // An empty list still creates the entry: Has is then true while Get returns "".
  entries_[CanonicalHeaderKey(name)] = std::move(values);
}

HeaderMap::HeaderMap(std::initializer_list<std::pair<std::string_view, std::string>> headers) {
  for (const auto& [name, value] : headers) Add(name, value);
}

void HeaderMap::Add(std::string_view name, std::string value) {
  entries_[CanonicalHeaderKey(name)].push_back(std::move(value));
}

void HeaderMap::Del(std::string_view name) {
  auto it = entries_.find(CanonicalHeaderKey(name));
  if (it != entries_.end()) entries_.erase(it);
}

std::string HeaderMap::Get(std::string_view name) const {
  const auto* values = Values(name);
  return values == nullptr || values->empty() ? std::string() : values->front();
}

const std::vector<std::string>* HeaderMap::Values(std::string_view name) const& {
  auto it = entries_.find(CanonicalHeaderKey(name));
  // The pointer survives adding other names, since map nodes stay put, but not Del of this one.
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace korvel::core
