// Masking of the secrets a command sends, wherever an echo of them would show.

#include "internal/korvelx/debug.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/core/http.hpp"

namespace korvelx {
namespace {

// A secret of eight bytes or more is masked wherever its bytes occur, also run
// into letters or digits; a shorter one only where it stands whole, so that
// it never mangles the words around it.
TEST(MaskSecret, ALongSecretWhereverItOccursAShortOneWhereItStandsWhole) {
  // The rows list the secret before the text, while maskSecret takes the text first and the secret
  // second. Both are plain strings, so swapping them in a new row or in the call still compiles
  // and just tests something else.
  struct Case {
    std::string name, secret, text, want;
  };
  // Each masked byte becomes one asterisk, so a wanted text is as long as its input. Three size
  // classes show up here: abc, at three bytes, is masked only as the whole text; flow, at four,
  // also as a separate word; k3y-ab12, at eight, anywhere. For short keys a neighbour matters only
  // beside an edge that is itself a letter or digit: p@ss! is masked before an x because it ends
  // in a symbol, yet stays behind an x because it starts with a letter. Overlaps merge: abcabcab
  // occurs at offsets 0 and 3 of the eleven-byte text, which gives eleven asterisks.
  const Case cases[] = {
      {"a one-letter key leaves words alone", "k", "workflow workflow_abc not found",
       "workflow workflow_abc not found"},
      {"a short key is not told from a word", "abc", "key abc is revoked", "key abc is revoked"},
      {"a short key that is the whole text", "abc", "abc", "***"},
      {"a key inside a word stays", "flow", "workflow flows", "workflow flows"},
      {"a key as a word", "flow", "bad flow: flow.", "bad ****: ****."},
      {"a seven-byte key run into a word stays", "k3y-ab1", "xk3y-ab1 k3y-ab1y", "xk3y-ab1 k3y-ab1y"},
      {"an eight-byte key run into words", "k3y-ab12", "xk3y-ab12y", "x********y"},
      {"a key behind a prefix and an underscore", "kvl_sk_1234", "request req_kvl_sk_1234 failed",
       "request req_*********** failed"},
      {"a key in quotes and at both ends", "kvl_sk_1234", "kvl_sk_1234 \"kvl_sk_1234\" kvl_sk_1234",
       "*********** \"***********\" ***********"},
      {"a key repeated back to back", "kvl_sk_1234", "echo kvl_sk_1234kvl_sk_1234", "echo **********************"},
      {"a key with a letter before it", "kvk_sk_live_0123456789", "xkvk_sk_live_0123456789", "x**********************"},
      {"a key with a letter after it", "kvk_sk_live_0123456789", "kvk_sk_live_0123456789x", "**********************x"},
      {"a key run into a longer token", "kvl_sk_1234", "kvl_sk_12345 xkvl_sk_1234", "***********5 x***********"},
      {"a run of a key run into a word", "kvl_sk_1234", "xkvl_sk_1234kvl_sk_1234", "x**********************"},
      {"overlapping occurrences, each byte of both", "abcabcab", "abcabcabcab", "***********"},
      {"a key that ends in a symbol", "p@ss!", "pw p@ss!x", "pw *****x"},
      {"the second of a run behind a word, after a symbol", "p@ss!", "xp@ss!p@ss! y", "xp@ss!***** y"},
      {"a long key cut short stays", "kvk_sk_live_0123456789", "kvk_sk_live_012345678", "kvk_sk_live_012345678"},
      {"no key", "", "anything", "anything"},
  };
  for (const Case& c : cases) {
    // The rows share one assertion line, so the row's name in the trace is what tells a failure
    // apart.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(maskSecret(c.text, c.secret), c.want);
  }
}

// A service that writes the secret into JSON may escape any of its
// characters; every spelling is masked, escapes included, so the text keeps
// its length.
TEST(MaskSecret, EverySpellingAJSONWriterMayGive) {
  struct Case {
    // Whether a secret counts as long depends on its own bytes, not on its spelling in the text:
    // k/ey123 has seven bytes and stays when run into a word, although its escaped form takes
    // eight.
    std::string name, secret, text, want;
  };
  // Raw literals hold the escape itself, six characters for one u escape, while the same escape in
  // an ordinary literal is the encoded character. So the row with non-ASCII escaped once and plain
  // once needs 1 + 6 + 3 + 2 + 2 = 14 asterisks, and a surrogate pair covers twelve characters of
  // text for one character of the secret. An incomplete escape or a lone surrogate is left as it
  // is without hiding the secret beside it: the four-byte abcd is masked right after the final 0
  // of such an escape, because that digit belongs to the escape and is no neighbouring word
  // character.
  const Case cases[] = {
      {"an escaped slash", "kvk_sk/Live+Abc0123=", R"({"message":"Bearer kvk_sk\/Live+Abc0123= refused"})",
       R"({"message":"Bearer ********************* refused"})"},
      {"an escaped quote and backslash", R"(pa"ss\w0rd)", R"({"detail":"DB_PASSWORD=pa\"ss\\w0rd"})",
       R"({"detail":"DB_PASSWORD=************"})"},
      {"the plain form beside the escaped one", R"(pa"ss\w0rd)", R"(pa"ss\w0rd or "pa\"ss\\w0rd")",
       R"(********** or "************")"},
      {"a line break and a tab", "line\none\ttwo", R"("line\none\ttwo")", R"("**************")"},
      {"a line break as a u escape", "line\none", R"("line\u000aone")", R"("*************")"},
      {"non-ASCII as u escapes, either case", "p\u00e4ssw\u00f6rd", R"(p\u00e4ssw\u00F6rd!)", "******************!"},
      {"non-ASCII escaped once and plain once", "p\u00e4ssw\u00f6rd", "p\\u00e4ssw\u00f6rd", "**************"},
      {"a surrogate pair", "key\U0001F511abc", R"("key\ud83d\udd11abc")", R"("******************")"},
      {"any character as a u escape", "abcd", R"(x \u0061\u0062cd y)", "x ************** y"},
      {"a slash and a control escape", "a/b\tc", R"(a\/b\u0009c)", "***********"},
      {"an escape before the secret ends a word", "kvl_sk_1234", R"("\nkvl_sk_1234")", R"("\n***********")"},
      {"an escaped long secret run into a word", "k/ey1234", R"(xk\/ey1234)", R"(x*********)"},
      {"an escaped short secret run into a word stays", "k/ey123", R"(xk\/ey123)", R"(xk\/ey123)"},
      {"a short secret spelt whole", "a/b", R"(a\/b)", "****"},
      {"a short secret inside text stays", "a/b", R"(x a\/b)", R"(x a\/b)"},
      {"an escape cut at the end", "abcd", R"(abcd\u00)", R"(****\u00)"},
      {"a lone surrogate", "abcd", R"(\ud800abcd)", R"(\ud800****)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(maskSecret(c.text, c.secret), c.want);
  }
}

// A gateway that percent-encodes what it echoes: a secret spelt so, in either
// case of hexadecimal and mixed with plain and JSON-escaped characters, is
// masked where it stands, its escapes included; a short one where it stands
// whole in the decoded text.
TEST(MaskSecret, EverySpellingAPercentEncoderMayGive) {
  struct Case {
    std::string name, secret, text, want;
  };
  // An encoded byte takes three characters, so the 20-byte key with three encoded symbols needs 20
  // + 3 * 2 = 26 asterisks; with one JSON escape and one percent escape it needs 20 + 1 + 2 = 23.
  // Word edges are judged after decoding: flow between two encoded blanks is a word although a 0
  // stands right before it, while work%66low reads as workflow and stays. A percent sign must also
  // match literally, since x%41yyyyy is itself the secret and decoding its middle would miss it.
  const Case cases[] = {
      {"blanks around the key encoded", "kvk_sk_live_0123456789",
       "Authorization=Bearer%20kvk_sk_live_0123456789%20from%20client",
       "Authorization=Bearer%20**********************%20from%20client"},
      {"the key's symbols encoded", "kvk_sk/Live+Abc0123=", "Bearer kvk_sk%2FLive%2BAbc0123%3D",
       "Bearer **************************"},
      {"in lower-case hexadecimal", "kvk_sk/Live+Abc0123=", "kvk_sk%2fLive%2bAbc0123%3d!",
       "**************************!"},
      {"mixed with a JSON escape", "kvk_sk/Live+Abc0123=", R"(kvk_sk\/Live%2BAbc0123=)", "***********************"},
      {"every byte encoded", "abcd1234", "%61%62%63%64%31%32%33%34", "************************"},
      {"UTF-8 encoded byte by byte", "p\u00e4ssw\u00f6rd", "pw=p%C3%A4ssw%c3%b6rd", "pw=******************"},
      {"an encoded '%' of the secret", "50%off-code", "code=50%25off-code", "code=*************"},
      {"a literal '%' of the secret before hexadecimal digits", "x%41yyyyy", "a x%41yyyyy b", "a ********* b"},
      {"a short key as a word of the decoded text", "flow", "bad%20flow%20here", "bad%20****%20here"},
      {"a short key encoded, as a word", "abcd", "%61bcd is %61%62cd", "****** is ********"},
      {"a short key inside a decoded word stays", "flow", "work%66low%20flows", "work%66low%20flows"},
      {"an escape that spells another byte stays", "abcd1234", "abcd%32234", "abcd%32234"},
      {"a '%' that starts no escape", "abcd1234", "%zzabcd1234%4", "%zz********%4"},
      {"a short secret spelt whole", "a/b", "a%2Fb", "*****"},
      {"a short secret spelt inside text stays", "a/b", "x a%2Fb", "x a%2Fb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(maskSecret(c.text, c.secret), c.want);
  }
}

// The prefixes korvel's own steps put before a cause's text stay as they
// are, whatever secret they spell; the cause from outside is masked.
TEST(MaskSecret, AnErrorsOwnPrefixesStay) {
  // The error is built as a chain, because the masking needs the cause's text to find where the
  // prefix ends; the flat message alone would not show it.
  struct Case {
    std::string name;
    korvel::Error error;
    std::vector<std::string> secrets;
    std::string want;
  };
  // A prefix is what remains of the outer text once the cause's text is taken off its end, and
  // this repeats down the chain. In the wrapped note the outer text ends in refused and the cause
  // reads files, so no prefix can be split off and the whole text is masked. An empty cause ends
  // any text, yet it must not turn the whole message into an exempt prefix, hence the last row.
  const Case cases[] = {
      {"a step's prefix that spells a secret",
       korvel::Error::Prefix("download", korvel::Error("download refused")),
       {"download"},
       "download: ******** refused"},
      {"prefixes of several steps",
       korvel::Error::Prefix("create run",
                             korvel::Error::Prefix("upload", korvel::Error("upload of upload-key-1 failed"))),
       {"upload", "upload-key-1"},
       "create run: upload: ****** of ************ failed"},
      {"a request's method and URL",
       korvel::core::NewRequestError("GET", "https://api.korvel.example/files",
                                     korvel::Error("files: Bearer%20kvk_files_key"), false),
       {"files", "kvk_files_key"},
       "Get \"https://api.korvel.example/files\": *****: Bearer%20*************"},
      {"a text that does not end with its cause's is masked whole",
       korvel::Error::Wrap("note: files refused", korvel::Error("files")),
       {"files"},
       "note: ***** refused"},
      {"an error of one text", korvel::Error("files"), {"files"}, "*****"},
      {"a cause without a text", korvel::Error::Wrap("files refused", korvel::Error("")), {"files"}, "***** refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(maskSecretsInError(c.error, c.secrets), c.want);
  }
}

TEST(MaskSecret, EverySecretTheLongestFirst) {
  // The shorter secret comes first on purpose: masking in list order would turn tok_abcd_long into
  // eight asterisks followed by _long and leave the tail readable. The empty entry must match
  // nothing.
  const std::vector<std::string> secrets = {"tok_abcd", "tok_abcd_long", "", "zz"};
  EXPECT_EQ(maskSecrets("a tok_abcd_long b tok_abcd c zz", secrets), "a ************* b ******** c zz");
  // At two bytes zz is masked only as the whole text, which is why the same secret stays at the
  // end of the sentence above.
  EXPECT_EQ(maskSecrets("zz", secrets), "**");
  EXPECT_EQ(maskSecrets("plain", {}), "plain");
}

}  // namespace
}  // namespace korvelx
