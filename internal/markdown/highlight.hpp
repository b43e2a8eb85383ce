#pragma once
// Syntax highlighting of fenced code blocks for the languages parsed documents
// hold: json, shell, python, sql, xml/html and javascript. A lexer per
// language family, driven by a table of its comment, string and keyword rules.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace markdown {

enum class Token : std::uint8_t { Keyword, String, Number, Comment, Literal, Tag, Attribute, Variable };

// Bytes [Begin, End) of the code are one token; bytes in no span are plain.
struct Span {
  std::size_t Begin = 0;
  std::size_t End = 0;
  Token Kind = Token::Keyword;

  bool operator==(const Span&) const = default;
};

// The spans of `code` in the language an info string names by its first word
// ("json", "py", "bash", "HTML"; any case), in order and not overlapping;
// nothing for a language the highlighter does not know.
std::optional<std::vector<Span>> Highlight(std::string_view info, std::string_view code);

}  // namespace markdown
