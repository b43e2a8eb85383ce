#pragma once
// Header maps: names kept in canonical form ("X-Korvel-Sdk-Name"), each with
// its ordered list of values.

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/internal/cxx23.hpp"

namespace korvel::core {

// The canonical form of a header name: the first letter of each hyphen-separated
// word upper case, the rest lower case. A name that is not a valid token is
// returned unchanged, so that the transport can refuse it as it is.
std::string CanonicalHeaderKey(std::string_view name);

// Whether a header name is an HTTP token (RFC 9110), and whether a value is
// free of the bytes that would end the header line early (CR, LF, NUL).
bool ValidHeaderName(std::string_view name);
bool ValidHeaderValue(std::string_view value);

class HeaderMap {
 public:
  using Entries = std::map<std::string, std::vector<std::string>, std::less<>>;

  HeaderMap() = default;
  // Each (name, value) added in order, so that a name given twice holds both
  // values: `option::WithHTTPHeader({{"X-Trace", "1"}})`.
  HeaderMap(std::initializer_list<std::pair<std::string_view, std::string>> headers);

  // Replaces the values of the name with one value.
  void Set(std::string_view name, std::string value);
  // Replaces the values of the name with a list.
  void SetValues(std::string_view name, std::vector<std::string> values);
  // Appends a value.
  void Add(std::string_view name, std::string value);
  void Del(std::string_view name);
  // The first value of the name, or the empty string.
  std::string Get(std::string_view name) const;
  // The values of the name, or null when it has none. The values and the
  // iterators below point into the map, so a temporary's are not handed out.
  const std::vector<std::string>* Values(std::string_view name) const&;
  const std::vector<std::string>* Values(std::string_view name) const&& = delete;
  bool Has(std::string_view name) const { return Values(name) != nullptr; }

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  Entries::const_iterator begin() const& { return entries_.begin(); }
  Entries::const_iterator begin() const&& = delete;
  Entries::const_iterator end() const& { return entries_.end(); }
  Entries::const_iterator end() const&& = delete;

  bool operator==(const HeaderMap&) const = default;

 private:
  Entries entries_;
};

}  // namespace korvel::core
