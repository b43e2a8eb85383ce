// The highlighter's tokens per language, as texts of the code they cover.

#include "internal/markdown/highlight.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using markdown::Token;
using Tokens = std::vector<std::pair<std::string, Token>>;

// Replaces offsets by the text they cover, so that the expected tables can be read, and checks on
// the way that the spans are in order, not empty and inside the code. Text without a token is left
// out, so a wrongly coloured word shows as an extra pair.
Tokens TokensOf(const std::string& info, const std::string& code) {
  auto spans = markdown::Highlight(info, code);
  EXPECT_TRUE(spans) << info;
  Tokens tokens;
  // An unknown language has already been recorded as a failure; returning here keeps the loop from
  // reading an optional without a value.
  if (!spans) return tokens;
  std::size_t last = 0;
  for (const markdown::Span& span : *spans) {
    // Equal is allowed, because tokens may touch: in 'it''s $x' the second string begins where the
    // first one ends.
    EXPECT_LE(last, span.Begin) << "spans overlap or go back";
    EXPECT_LT(span.Begin, span.End);
    EXPECT_LE(span.End, code.size());
    last = span.End;
    tokens.emplace_back(code.substr(span.Begin, span.End - span.Begin), span.Kind);
  }
  return tokens;
}

// The expected list is complete and in order of appearance, so a new rule in the highlighter that
// colours more text of a sample needs its row changed too.
struct Case {
  std::string info;
  std::string code;
  Tokens expected;
};

TEST(Highlight, TokensOfEachLanguage) {
  // Many samples hold near misses. The info string counts by its first word and in any case. In
  // JSON a string before a colon is an attribute, even with a space between, and a minus sign
  // stays outside its number. In bash, "a#b" starts no comment and "done.txt" holds no keyword. In
  // JavaScript, "null" after a dot is a plain name. A quoted Python string ends at the line feed,
  // so "2" on the next line is still a number.
  const Case cases[] = {
      {"json",
       R"({"name": "a \"b\"", "n": -1.5e3, "ok": [true, null]})",
       {{R"("name")", Token::Attribute},
        {R"("a \"b\"")", Token::String},
        {R"("n")", Token::Attribute},
        {"1.5e3", Token::Number},
        {R"("ok")", Token::Attribute},
        {"true", Token::Literal},
        {"null", Token::Literal}}},
      {"JSON", "{\"k\" : 0x1F}", {{"\"k\"", Token::Attribute}, {"0x1F", Token::Number}}},
      {"bash",
       "# setup\nif [ -n \"$HOME\" ]; then echo 'it''s $x' ${PATH} $1; fi # end\nrm a#b done.txt",
       {{"# setup", Token::Comment},
        {"if", Token::Keyword},
        {"\"$HOME\"", Token::String},
        {"then", Token::Keyword},
        {"echo", Token::Keyword},
        {"'it'", Token::String},
        {"'s $x'", Token::String},
        {"${PATH}", Token::Variable},
        {"$1", Token::Variable},
        {"fi", Token::Keyword},
        {"# end", Token::Comment}}},
      {"python title=\"x.py\"",
       "def total(items):\n    \"\"\"Sum.\n    two lines\"\"\"\n    return sum(i.price for i in items) or None  # x\n",
       {{"def", Token::Keyword},
        {"\"\"\"Sum.\n    two lines\"\"\"", Token::String},
        {"return", Token::Keyword},
        {"for", Token::Keyword},
        {"in", Token::Keyword},
        {"or", Token::Keyword},
        {"None", Token::Literal},
        {"# x", Token::Comment}}},
      {"sql",
       "SELECT id, 'it''s' FROM t -- all\nwhere total > 10 /* big */ and x IS NULL",
       {{"SELECT", Token::Keyword},
        {"'it'", Token::String},
        {"'s'", Token::String},
        {"FROM", Token::Keyword},
        {"-- all", Token::Comment},
        {"where", Token::Keyword},
        {"10", Token::Number},
        {"/* big */", Token::Comment},
        {"and", Token::Keyword},
        {"IS", Token::Keyword},
        {"NULL", Token::Literal}}},
      {"html",
       "<!-- note -->\n<td class=\"total\" data-x='1'>&amp; 5</td><br/>",
       {{"<!-- note -->", Token::Comment},
        {"<td", Token::Tag},
        {"class", Token::Attribute},
        {"\"total\"", Token::String},
        {"data-x", Token::Attribute},
        {"'1'", Token::String},
        {">", Token::Tag},
        {"&amp;", Token::Literal},
        {"</td", Token::Tag},
        {">", Token::Tag},
        {"<br", Token::Tag},
        {"/>", Token::Tag}}},
      {"xml",
       "<?xml version=\"1.0\"?><a><![CDATA[<x>]]></a>",
       {{"<?xml", Token::Tag},
        {"version", Token::Attribute},
        {"\"1.0\"", Token::String},
        {"?>", Token::Tag},
        {"<a", Token::Tag},
        {">", Token::Tag},
        {"<![CDATA[<x>]]>", Token::String},
        {"</a", Token::Tag},
        {">", Token::Tag}}},
      {"js",
       "const s = `a\n${b}`; // c\nif (x.null === undefined) return 42;",
       {{"const", Token::Keyword},
        {"`a\n${b}`", Token::String},
        {"// c", Token::Comment},
        {"if", Token::Keyword},
        {"undefined", Token::Literal},
        {"return", Token::Keyword},
        {"42", Token::Number}}},
      // Unterminated strings and comments end with the code, never past it.
      {"javascript", "/* open\nlet a = \"b", {{"/* open\nlet a = \"b", Token::Comment}}},
      {"py", "x = 'open\ny = 2", {{"'open", Token::String}, {"2", Token::Number}}},
      {"html", "<a href=\"x", {{"<a", Token::Tag}, {"href", Token::Attribute}, {"\"x", Token::String}}},
  };
  for (const Case& c : cases) EXPECT_EQ(TokensOf(c.info, c.code), c.expected) << c.info << ": " << c.code;
}

// An unknown language gives no value at all, which differs from an empty list of spans.
TEST(Highlight, UnknownLanguagesHaveNoSpans) {
  // The name must match as a whole and from the first character: "jsonx" is not json, and the
  // leading space in " json" leaves it unknown as well.
  for (const char* info : {"", "cobol", "jsonx", " json", "text"}) {
    EXPECT_FALSE(markdown::Highlight(info, "x = 1")) << info;
  }
}

}  // namespace
