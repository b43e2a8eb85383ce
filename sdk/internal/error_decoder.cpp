/*
 * Builds the error for a failed response in two stages. The general APIError comes first, from
 * status, headers and raw body; if the status table names the status, a typed error then wraps it
 * and decodes the body. FirstJSONValue cuts the body down to its first value beforehand, so
 * trailing text does not spoil the decoding.
 */
#include "sdk/internal/error_decoder.hpp"

#include "sdk/internal/json_reader.hpp"

namespace korvel::internal {

std::string_view FirstJSONValue(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && IsSpace(text[start])) ++start;
  if (start == text.size()) return {};
  size_t i = start;
  const char first = text[i];
  if (first == '{' || first == '[' || first == '"') {
    int depth = 0;
    bool in_string = false;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (in_string) {
        // An escaped byte is skipped with its backslash, so \" does not close the string.
        if (c == '\\') ++i;
        else if (c == '"') in_string = false;
      } else if (c == '"') {
        in_string = true;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        --depth;
      }
      if (!in_string && depth <= 0) break;
    }
    // An unfinished value is handed on whole, for the decoder to report.
    return text.substr(start, i < text.size() ? i - start + 1 : std::string_view::npos);
  }
  while (i < text.size() && !IsSpace(text[i]) && text[i] != ',' && text[i] != ']' && text[i] != '}' && text[i] != '[' &&
         text[i] != '{' && text[i] != '"') {
    ++i;
  }
  // A stray ',' comes back as one character, so only white space gives an empty result.
  return text.substr(start, i == start ? 1 : i - start);
}

ErrorDecoder NewErrorDecoder(ErrorCodes codes) {
  return [codes = std::move(codes)](int status, const core::HeaderMap& header, std::string_view body) -> Error {
    Error general = core::NewAPIError(status, header, Error(std::string(body)));
    auto entry = codes.find(status);
    if (entry == codes.end()) return general;
    auto typed = entry->second(general.AsShared<core::APIError>());
    auto value = FirstJSONValue(body);
    // An unreadable body falls back to the general error, which still holds its text.
    if (value.empty() || !typed->UnmarshalJSON(value)) return general;
    return Error::WithDetail(general.Message(), std::move(typed), general);
  };
}

}  // namespace korvel::internal
