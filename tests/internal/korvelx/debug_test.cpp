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
      {"no key", "", "anything", "anything"},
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
