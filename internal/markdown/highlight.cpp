/*
 * Cuts source code into typed byte ranges for colouring. Highlight looks up the info string's
 * first word in kLanguages and hands the code to CodeLexer, which follows that row's rules, or to
 * MarkupLexer for tags and entities. Both walk one index from left to right: a helper receives the
 * position of a token, may emit spans and returns a position further on, so the loops end and the
 * spans come out sorted and apart. Spans hold offsets, not text, and bytes that fit no rule get
 * none.
 */
#include "internal/markdown/highlight.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <unordered_set>

namespace markdown {
namespace {

// One language: its names and the rules of its lexer. Markup languages have a
// lexer of their own; every other language is lexed by the same code.
struct Language {
  std::string_view names = {};  // blank-separated, lower case
  bool markup = false;
  std::string_view line_comment = {};  // empty: none
  std::string_view alternate_line_comment = {};
  std::string_view block_open = {};
  std::string_view block_close = {};
  std::string_view quotes = {};            // characters that open a string
  std::string_view multiline_quotes = {};  // of those, the ones whose strings span lines
  bool triple_quotes = false;              // """ and ''' strings
  bool object_keys = false;                // a string before ':' is a key
  // Set for the shell row alone, and the lexer takes it as the sign of shell rules in general:
  // where "#" starts a comment, whether single quotes know escapes, and which words may be
  // keywords. Setting it for another language brings all of these.
  bool variables = false;                  // $name, ${name}, $1
  bool numbers = true;
  // Words are lowered before the lookup, so such a row must list its keywords and literals in
  // lower case.
  bool fold_case = false;  // keywords in any case
  std::string_view keywords = {};
  std::string_view literals = {};
};

// Where a word list is built from several string literals, each but the last ends in a blank;
// without it two words would fuse, as "return" and "exit" into "returnexit". A language name
// belongs in one row only, because findLanguage takes the first match.
constexpr std::array kLanguages = {
    Language{.names = "json jsonc json5 geojson",
             .line_comment = "//",
             .block_open = "/*",
             .block_close = "*/",
             .quotes = "\"",
             .object_keys = true,
             .literals = "true false null"},
    Language{.names = "sh bash shell zsh ksh console shell-session",
             .line_comment = "#",
             .quotes = "\"'",
             .multiline_quotes = "\"'",
             .variables = true,
             .numbers = false,
             .keywords = "if then else elif fi case esac for select while until do done in function time return "
                         "exit export local readonly declare typeset unset shift source alias break continue eval "
                         "exec set trap echo printf read cd test"},
    Language{.names = "python py python3 py3 gyp",
             .line_comment = "#",
             .quotes = "\"'",
             .triple_quotes = true,
             .keywords = "and as assert async await break class continue def del elif else except finally for "
                         "from global if import in is lambda nonlocal not or pass raise return try while with "
                         "yield match case print self",
             .literals = "True False None"},
    Language{.names = "sql mysql psql postgresql postgres plsql sqlite tsql",
             .line_comment = "--",
             .alternate_line_comment = "#",
             .block_open = "/*",
             .block_close = "*/",
             .quotes = "'\"`",
             .fold_case = true,
             .keywords = "select from where and or not insert into values update set delete create table drop "
                         "alter add column index view join left right inner outer full cross on as group by "
                         "order having limit offset distinct union all exists in is like ilike between case when "
                         "then else end primary key foreign references default with asc desc returning begin "
                         "commit rollback transaction count sum avg min max cast coalesce unique constraint "
                         "check if replace int integer bigint smallint varchar char text boolean date timestamp "
                         "numeric decimal float real serial",
             .literals = "null true false"},
    Language{.names = "xml html htm xhtml svg xsd xsl xslt rss atom plist", .markup = true},
    Language{.names = "javascript js jsx mjs cjs node",
             .line_comment = "//",
             .block_open = "/*",
             .block_close = "*/",
             .quotes = "\"'`",
             .multiline_quotes = "`",
             .keywords = "break case catch class const continue debugger default delete do else export extends "
                         "finally for function if import in instanceof let new return super switch this throw "
                         "try typeof var void while with yield async await of static get set from",
             .literals = "true false null undefined NaN Infinity"},
};

using WordSet = std::unordered_set<std::string_view>;

// The set holds views into the list, not copies, so the list must outlive it; the string literals
// of kLanguages do.
WordSet words(std::string_view list) {
  WordSet set;
  while (!list.empty()) {
    std::size_t end = list.find(' ');
    set.insert(list.substr(0, end));
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return set;
}

// The keyword and literal sets, made on the first highlighted block: a
// document without fenced code never pays for them.
struct LanguageSets {
  WordSet keywords;
  WordSet literals;
};
const LanguageSets& setsOf(std::size_t index) {
  static const std::array<LanguageSets, kLanguages.size()> sets = [] {
    std::array<LanguageSets, kLanguages.size()> made;
    for (std::size_t i = 0; i < kLanguages.size(); ++i) {
      made[i] = {words(kLanguages[i].keywords), words(kLanguages[i].literals)};
    }
    return made;
  }();
  return sets[index];
}

std::optional<std::size_t> findLanguage(std::string_view info) {
  // Whatever follows the name is cut off: "js{1,3}" gives "js" and "JSON,x" gives "json". A
  // leading blank leaves an empty name, which counts as no language.
  std::size_t end = info.find_first_of(" \t{,");
  std::string name(info.substr(0, end));
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name.empty()) return std::nullopt;
  for (std::size_t i = 0; i < kLanguages.size(); ++i) {
    std::string_view names = kLanguages[i].names;
    while (!names.empty()) {
      std::size_t space = names.find(' ');
      if (names.substr(0, space) == name) return i;
      if (space == std::string_view::npos) break;
      names.remove_prefix(space + 1);
    }
  }
  return std::nullopt;
}

// The cast matters: a byte of a UTF-8 character may be a negative char, and passing that to
// std::isalpha is undefined.
bool isWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

class Lexer {
 public:
  Lexer(std::string_view code, std::vector<Span>& spans) : code_(code), spans_(spans) {}

 protected:
  // An empty text never matches, which is how a language without some comment form skips it. Near
  // the end substr is cut short and compares unequal; i must not exceed the size of the code, or
  // substr throws.
  bool at(std::size_t i, std::string_view text) const { return !text.empty() && code_.substr(i, text.size()) == text; }
  void emit(std::size_t begin, std::size_t end, Token kind) {
    if (end > begin) spans_.push_back({begin, end, kind});
  }
  std::size_t lineEnd(std::size_t i) const {
    std::size_t end = code_.find('\n', i);
    return end == std::string_view::npos ? code_.size() : end;
  }
  // Text that is never closed runs to the end of the code.
  std::size_t skipPast(std::size_t i, std::string_view close) const {
    std::size_t end = code_.find(close, i);
    return end == std::string_view::npos ? code_.size() : end + close.size();
  }

  std::string_view code_;
  std::vector<Span>& spans_;
};

class CodeLexer : Lexer {
 public:
  CodeLexer(const Language& language, const LanguageSets& sets, std::string_view code, std::vector<Span>& spans)
      : Lexer(code, spans), language_(language), sets_(sets) {}

  void Run() {
    std::size_t i = 0;
    while (i < code_.size()) i = step(i);
  }

 private:
  std::size_t step(std::size_t i) {
    char c = code_[i];
    if (at(i, language_.block_open)) {
      std::size_t end = skipPast(i + language_.block_open.size(), language_.block_close);
      emit(i, end, Token::Comment);
      return end;
    }
    if (at(i, language_.line_comment) || at(i, language_.alternate_line_comment)) {
      // A shell "#" begins a comment only at the start of a word ("a#b" is one word).
      if (!(language_.variables && i > 0 && !std::isspace(static_cast<unsigned char>(code_[i - 1])))) {
        std::size_t end = lineEnd(i);
        emit(i, end, Token::Comment);
        return end;
      }
    }
    if (language_.quotes.find(c) != std::string_view::npos) return string(i);
    // The variable helper reads the byte after the dollar, so a dollar that ends the code is left
    // plain.
    if (language_.variables && c == '$' && i + 1 < code_.size()) return variable(i);
    if (language_.numbers && std::isdigit(static_cast<unsigned char>(c)) && (i == 0 || !isWordChar(code_[i - 1])))
      return number(i);
    if (isWordStart(c)) return word(i);
    return i + 1;
  }

  std::size_t string(std::size_t i) {
    char quote = code_[i];
    std::size_t end;
    // Tried first, since three quotes would otherwise read as an empty string followed by an
    // opening quote.
    if (language_.triple_quotes && at(i, std::string(3, quote))) {
      end = skipPast(i + 3, std::string(3, quote));
    } else {
      bool multiline = language_.multiline_quotes.find(quote) != std::string_view::npos;
      // Single-quoted shell strings know no escapes.
      bool escapes = !(language_.variables && quote == '\'');
      end = i + 1;
      // An unclosed one-line string stops at the newline, so a stray quote colours no more than
      // the rest of its line.
      while (end < code_.size() && code_[end] != quote && (multiline || code_[end] != '\n')) {
        // A backslash takes the next byte with it: an escaped quote does not end the string, and
        // an escaped newline carries it on to the next line.
        end += (escapes && code_[end] == '\\' && end + 1 < code_.size()) ? 2 : 1;
      }
      if (end < code_.size() && code_[end] == quote) ++end;
      end = std::min(end, code_.size());
    }
    Token kind = Token::String;
    // Looks past blanks for a colon without consuming them: in {"a" : "b"}, "a" becomes an
    // Attribute and "b" a String. A colon on the next line is not seen.
    if (language_.object_keys) {
      std::size_t next = end;
      while (next < code_.size() && (code_[next] == ' ' || code_[next] == '\t')) ++next;
      if (next < code_.size() && code_[next] == ':') kind = Token::Attribute;
    }
    emit(i, end, kind);
    return end;
  }

  std::size_t variable(std::size_t i) {
    std::size_t end = i + 1;
    if (code_[end] == '{') {
      end = skipPast(end, "}");
    } else if (isWordStart(code_[end])) {
      while (end < code_.size() && isWordChar(code_[end])) ++end;
    } else if (std::isdigit(static_cast<unsigned char>(code_[end])) ||
               std::string_view("?#@*!$-").find(code_[end]) != std::string_view::npos) {
      // One character only: "$10" is the variable $1 followed by a plain 0.
      ++end;
    } else {
      // For "$(" just the dollar is passed over, so the command in the parentheses is lexed as
      // code.
      return i + 1;
    }
    emit(i, end, Token::Variable);
    return end;
  }

  std::size_t number(std::size_t i) {
    std::size_t end = i;
    while (end < code_.size()) {
      char c = code_[end];
      // "1e-5" is one number, but in "0x1e-5" the e is a hex digit, so the number ends at "0x1e"
      // and the minus stays plain.
      bool exponent_sign = (c == '+' || c == '-') && end > i && (code_[end - 1] == 'e' || code_[end - 1] == 'E') &&
                           code_.substr(i, 2) != "0x" && code_.substr(i, 2) != "0X";
      if (!(isWordChar(c) || c == '.' || exponent_sign)) break;
      ++end;
    }
    emit(i, end, Token::Number);
    return end;
  }

  std::size_t word(std::size_t i) {
    std::size_t end = i;
    while (end < code_.size() && isWordChar(code_[end])) ++end;
    std::string_view text = code_.substr(i, end - i);
    std::string folded;
    if (language_.fold_case) {
      // The lowered copy serves the lookup alone; the span keeps the offsets of the original word.
      // The string is declared outside this block because text still views it below.
      folded.assign(text);
      std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
      text = folded;
    }
    // A shell word such as "set-up" or "done.txt" is no keyword.
    bool whole = !language_.variables || end >= code_.size() ||
                 std::string_view(" \t\n;|&()").find(code_[end]) != std::string_view::npos;
    // A name after a dot is a member: in "re.match" the word "match" stays plain although the
    // python row lists it as a keyword.
    bool member = i > 0 && code_[i - 1] == '.';
    // Checked before the keywords, so a word in both lists would be a Literal.
    if (sets_.literals.contains(text) && !member) {
      emit(i, end, Token::Literal);
    } else if (sets_.keywords.contains(text) && whole && !member) {
      emit(i, end, Token::Keyword);
    }
    return end;
  }

  const Language& language_;
  const LanguageSets& sets_;
};

class MarkupLexer : Lexer {
 public:
  using Lexer::Lexer;

  void Run() {
    std::size_t i = 0;
    while (i < code_.size()) {
      // Comments and CDATA must be tested before the tag branch, which would accept their "<!" as
      // the start of a tag.
      if (at(i, "<!--")) {
        std::size_t end = skipPast(i + 4, "-->");
        emit(i, end, Token::Comment);
        i = end;
      } else if (at(i, "<![CDATA[")) {
        std::size_t end = skipPast(i + 9, "]]>");
        emit(i, end, Token::String);
        i = end;
      } else if (code_[i] == '<' && i + 1 < code_.size() &&
                 (isWordStart(code_[i + 1]) || std::string_view("/!?").find(code_[i + 1]) != std::string_view::npos)) {
        i = tag(i);
      } else if (code_[i] == '&') {
        std::size_t end = i + 1;
        while (end < code_.size() && (isWordChar(code_[end]) || code_[end] == '#')) ++end;
        // "&amp;" and "&#160;" become literals. "AT&T" has no semicolon after the name and "&;"
        // has no name, so both stay plain.
        if (end < code_.size() && code_[end] == ';' && end > i + 1) {
          emit(i, end + 1, Token::Literal);
          i = end + 1;
        } else {
          i = end;
        }
      } else {
        ++i;
      }
    }
  }

 private:
  static bool isNameChar(char c) { return isWordChar(c) || c == '-' || c == ':' || c == '.'; }

  // For an "a" tag with one blank and href="x", the spans are Tag [0, 2), Attribute [3, 7), String
  // [8, 11) and Tag [11, 12). The caller has checked that a byte follows the "<".
  std::size_t tag(std::size_t i) {
    std::size_t end = i + 1;
    if (std::string_view("/!?").find(code_[end]) != std::string_view::npos) ++end;
    while (end < code_.size() && isNameChar(code_[end])) ++end;
    emit(i, end, Token::Tag);
    while (end < code_.size()) {
      char c = code_[end];
      if (c == '>' || at(end, "/>") || at(end, "?>")) {
        std::size_t close = end + (c == '>' ? 1 : 2);
        emit(end, close, Token::Tag);
        return close;
      }
      // The whole quoted value is taken at once, so a ">" inside it does not end the tag.
      if (c == '"' || c == '\'') {
        std::size_t close = code_.find(c, end + 1);
        close = close == std::string_view::npos ? code_.size() : close + 1;
        emit(end, close, Token::String);
        end = close;
      } else if (isNameChar(c)) {
        std::size_t name_end = end;
        while (name_end < code_.size() && isNameChar(code_[name_end])) ++name_end;
        // An unquoted value lands here too: in width=5 both the name and the 5 become Attribute
        // spans.
        emit(end, name_end, Token::Attribute);
        end = name_end;
      } else if (c == '<') {
        return end;  // an unclosed tag: the next one starts here
      } else {
        ++end;
      }
    }
    return end;
  }
};

}  // namespace

// A nullopt means the language is unknown; an empty list means it is known but nothing in the code
// earned a span.
std::optional<std::vector<Span>> Highlight(std::string_view info, std::string_view code) {
  std::optional<std::size_t> index = findLanguage(info);
  if (!index) return std::nullopt;
  std::vector<Span> spans;
  const Language& language = kLanguages[*index];
  if (language.markup) {
    // Markup uses no keywords, so this path never builds the word sets.
    MarkupLexer(code, spans).Run();
  } else {
    CodeLexer(language, setsOf(*index), code, spans).Run();
  }
  return spans;
}

}  // namespace markdown
