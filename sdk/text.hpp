#pragma once
// The small text helpers of the SDK and the command line: the quoted form of
// a text in messages, and ASCII white space, case and list membership.

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sdk/internal/cxx23.hpp"

namespace korvel {

// The %q form of a string in every message: double quotes, backslash escapes
// for quotes, backslashes, control characters and invalid UTF-8; printable
// characters, non-ASCII ones included, stay as they are.
std::string Quote(std::string_view text);

// A value from outside shown in a message, cut short so that a huge value
// makes no huge message: the text whole when it has at most kExcerptBytes
// bytes, else its first bytes up to a character boundary, "…" and the text's
// size ("{\"a\":[1,2,… (52428800 bytes)").
inline constexpr std::size_t kExcerptBytes = 200;
std::string Excerpt(std::string_view text);

// Without the leading and trailing ASCII white space (space, \t, \n, \v, \f, \r).
// The result is a view of the text, so a temporary string is refused: it
// would be gone before the view is read.
std::string_view TrimSpace(std::string_view text);
template <class Text>
  requires std::is_same_v<std::remove_cv_t<Text>, std::string> std::string_view TrimSpace(Text&& text)
= delete;
// ASCII letters lower-cased, every other byte as it is.
std::string ToLower(std::string_view text);
// Equal when ASCII letters are compared without case.
bool EqualFold(std::string_view a, std::string_view b);
// Whether the list holds the text.
bool Contains(const std::vector<std::string>& list, std::string_view text);

}  // namespace korvel
