// Masking of the secrets a command sends, wherever an echo of them would show.

#include "internal/korvelx/debug.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvelx {
namespace {

TEST(MaskSecret, OnlyWhereTheSecretStandsWhole) {
  struct Case {
    std::string name, secret, text, want;
  };
  const Case cases[] = {
      {"a one-letter key leaves words alone", "k", "workflow workflow_abc not found",
       "workflow workflow_abc not found"},
      {"a short key is not told from a word", "abc", "key abc is revoked", "key abc is revoked"},
      {"a short key that is the whole text", "abc", "abc", "***"},
      {"a key inside a word stays", "flow", "workflow flows", "workflow flows"},
      {"a key as a word", "flow", "bad flow: flow.", "bad ****: ****."},
      {"a key behind a prefix and an underscore", "kvl_sk_1234", "request req_kvl_sk_1234 failed",
       "request req_*********** failed"},
      {"a key in quotes and at both ends", "kvl_sk_1234", "kvl_sk_1234 \"kvl_sk_1234\" kvl_sk_1234",
       "*********** \"***********\" ***********"},
      {"a key repeated back to back", "kvl_sk_1234", "echo kvl_sk_1234kvl_sk_1234", "echo **********************"},
      {"a key run into a longer token stays", "kvl_sk_1234", "kvl_sk_12345 xkvl_sk_1234", "kvl_sk_12345 xkvl_sk_1234"},
      {"a key that ends in a symbol", "p@ss!", "pw p@ss!x", "pw *****x"},
      {"a run of a key run into a word stays", "kvl_sk_1234", "xkvl_sk_1234kvl_sk_1234", "xkvl_sk_1234kvl_sk_1234"},
      {"the second of a run behind a word, after a symbol", "p@ss!", "xp@ss!p@ss! y", "xp@ss!***** y"},
      {"no key", "", "anything", "anything"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(maskSecret(c.text, c.secret), c.want);
  }
}

// A service that writes the secret into JSON may escape any of its
// characters; every spelling is masked, escapes included, so the text keeps
// its length.
TEST(MaskSecret, EverySpellingAJSONWriterMayGive) {
  struct Case {
    std::string name, secret, text, want;
  };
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
      {"an escaped secret run into a word stays", "k/ey1234", R"(xk\/ey1234)", R"(xk\/ey1234)"},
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

TEST(MaskSecret, EverySecretTheLongestFirst) {
  const std::vector<std::string> secrets = {"tok_abcd", "tok_abcd_long", "", "zz"};
  EXPECT_EQ(maskSecrets("a tok_abcd_long b tok_abcd c zz", secrets), "a ************* b ******** c zz");
  EXPECT_EQ(maskSecrets("zz", secrets), "**");
  EXPECT_EQ(maskSecrets("plain", {}), "plain");
}

}  // namespace
}  // namespace korvelx
