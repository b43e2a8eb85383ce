// Webhook signatures against digests made by the openssl command, the age
// check and the resource type of a subscription.

#include "internal/korvelx/webhook.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "tests/support/run_korvel.hpp"

namespace korvelx {
namespace {

// `openssl dgst -sha256 -hmac SECRET` over "v0:TIMESTAMP:BODY", as lower-case hex.
std::string OpensslSignature(const std::string& secret, const std::string& timestamp, const std::string& body) {
  testsupport::TempDir dir;
  std::string path = dir.path() + "/payload";
  // The payload goes through a file rather than the command line, so that quotes, line feeds and
  // CRLF in a body reach openssl without the shell reading them. An empty body still gives a
  // signed text, "v0:1780000000:".
  testsupport::WriteFile(path, "v0:" + timestamp + ":" + body);
  // The shell does not parse the output of "$(cat ...)" again inside double quotes, so a secret
  // with spaces or non-ASCII bytes stays one argument. Command substitution drops trailing line
  // feeds, so a secret that ends with one cannot be tested this way.
  testsupport::WriteFile(dir.path() + "/secret", secret);
  std::string command = "openssl dgst -sha256 -hmac \"$(cat '" + dir.path() + "/secret')\" -r '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  while (std::size_t count = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, count);
  // A failing openssl shows here as a non-zero status. The check does not end the function, so the
  // caller still gets whatever was printed before.
  EXPECT_EQ(pclose(pipe), 0) << command;
  // "-r" prints "HEX *path".
  return out.substr(0, out.find(' '));
}

// The verifier takes the clock as an argument, so ages are exact and do not depend on when the
// tests run.
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1780000000));
// Must stay the same number as kNow: a signature over this text then has age zero and passes any
// positive age limit.
constexpr std::string_view kNowText = "1780000000";

TEST(VerifyWebhookSignature, ValidSignaturesFromOpenssl) {
  struct Case {
    std::string secret;
    std::string body;
  };
  // The rows stretch the key and the message: an empty body, bytes the shell or a text reader
  // might change, and a 100-byte secret, which is longer than the 64-byte block of SHA-256, so
  // HMAC hashes it before use.
  const Case cases[] = {
      {"whsec_test", R"({"type":"extract_run.processed","data":{"id":"exr_1"}})"},
      {"s", ""},
      {"secret with spaces and ünïcode", "line one\nline two\r\n\ttabbed"},
      {std::string(100, 'k'), std::string(10000, 'x')},
  };
  for (const Case& c : cases) {
    std::string signature = OpensslSignature(c.secret, std::string(kNowText), c.body);
    // 32 digest bytes make 64 hex digits. Stopping here keeps a failed openssl run from looking
    // like a fault of the verifier.
    ASSERT_EQ(signature.size(), 64u);
    auto result = VerifyWebhookSignature(c.secret, signature, kNowText, c.body, std::chrono::minutes(5), kNow);
    EXPECT_TRUE(result.has_value()) << c.secret << ": " << (result ? "" : result.error().Message());
  }
}

// Feeds one body of 70011 bytes to Start, Update and Finish in pieces of several sizes. Pieces of
// 4096 bytes take 18 calls, the last with 379 bytes; all sizes must accept the same signature.
TEST(WebhookVerifier, ABodyInPiecesVerifiesAsTheWholeDoes) {
  const std::string body = "{\"a\":1}" + std::string(70000, 'z') + "tail";
  const std::string signature = OpensslSignature("whsec_test", std::string(kNowText), body);
  // Split points: none, every byte at the start, across a large read.
  for (std::size_t piece : {body.size(), std::size_t{1}, std::size_t{4096}, std::size_t{65536}}) {
    SCOPED_TRACE(piece);
    auto verifier = WebhookVerifier::Start("whsec_test", kNowText);
    ASSERT_TRUE(verifier) << verifier.error().Message();
    // substr cuts the last piece at the end of the body, so the size need not divide 70011.
    for (std::size_t at = 0; at < body.size(); at += piece) {
      ASSERT_TRUE(verifier->Update(std::string_view(body).substr(at, piece)));
    }
    auto finished = verifier->Finish(signature, std::chrono::minutes(5), kNow);
    EXPECT_TRUE(finished) << finished.error().Message();
  }
  auto verifier = WebhookVerifier::Start("whsec_test", kNowText);
  ASSERT_TRUE(verifier);
  // One byte is held back. The timestamp is fresh, so only the signature can fail, which shows
  // that Finish judges exactly the bytes given to Update.
  ASSERT_TRUE(verifier->Update(body.substr(0, body.size() - 1)));
  auto cut = verifier->Finish(signature, std::chrono::minutes(5), kNow);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().Message(), "signature mismatch");
  // Nothing is judged before the whole body is read: a stale timestamp is
  // told at the end, so that a body that cannot be read is told first.
  auto stale = WebhookVerifier::Start("whsec_test", "1779999000");
  ASSERT_TRUE(stale) << stale.error().Message();
  ASSERT_TRUE(stale->Update(body));
  auto finished = stale->Finish(signature, std::chrono::minutes(5), kNow);
  ASSERT_FALSE(finished);
  // 1780000000 - 1779999000 is 1000 seconds, or 16m40s. The signature was made for another
  // timestamp and would not match either, so the message also fixes the order: age first,
  // signature second.
  EXPECT_EQ(finished.error().Message(), "timestamp is 16m40s old, exceeds maxAge 5m0s");
}

// Starts from one valid set of inputs and spoils it row by row, then compares the exact message,
// since callers can tell the reasons apart only by that text here.
TEST(VerifyWebhookSignature, Failures) {
  const std::string body = R"({"id":"evt_1"})";
  const std::string good = OpensslSignature("whsec_test", std::string(kNowText), body);
  std::string upper = good;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string flipped = good;
  // A '0' becomes '1' and any other digit becomes '0', so the text always differs while it stays
  // 64 hex digits long.
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  using std::chrono::minutes;
  using std::chrono::seconds;
  struct Case {
    std::string name;
    std::string secret;
    std::string signature;
    std::string timestamp;
    std::string body;
    std::chrono::nanoseconds max_age;
    std::string error;
  };
  // Signatures must match as lower-case hex without a prefix. "1779999999" is only one second old,
  // yet fails because the timestamp is part of the signed text. The rows 301 seconds away give
  // 5m1s in both directions, as the distance counts without its sign, and report age although
  // their signature is wrong too.
  const Case cases[] = {
      {"empty secret", "", good, "1780000000", body, minutes(5), "signing secret is empty"},
      {"empty signature", "whsec_test", "", "1780000000", body, minutes(5), "signature is empty"},
      {"empty timestamp", "whsec_test", good, "", body, minutes(5), "timestamp is empty"},
      {"wrong secret", "whsec_other", good, "1780000000", body, minutes(5), "signature mismatch"},
      {"changed body", "whsec_test", good, "1780000000", body + " ", minutes(5), "signature mismatch"},
      {"flipped digit", "whsec_test", flipped, "1780000000", body, minutes(5), "signature mismatch"},
      {"upper-case hex", "whsec_test", upper, "1780000000", body, minutes(5), "signature mismatch"},
      {"prefixed", "whsec_test", "v0=" + good, "1780000000", body, minutes(5), "signature mismatch"},
      {"short", "whsec_test", good.substr(0, 63), "1780000000", body, minutes(5), "signature mismatch"},
      {"other timestamp", "whsec_test", good, "1779999999", body, minutes(5), "signature mismatch"},
      {"not a number", "whsec_test", good, "soon", body, minutes(5), "invalid timestamp \"soon\": invalid syntax"},
      {"out of range", "whsec_test", good, "99999999999999999999", body, minutes(5),
       "invalid timestamp \"99999999999999999999\": value out of range"},
      {"301 seconds old", "whsec_test", good, "1779999699", body, minutes(5),
       "timestamp is 5m1s old, exceeds maxAge 5m0s"},
      {"301 seconds ahead", "whsec_test", good, "1780000301", body, minutes(5),
       "timestamp is 5m1s old, exceeds maxAge 5m0s"},
      // The distance to the oldest 64-bit time is past what a duration holds.
      {"far past", "whsec_test", good, "-9223372036854775808", body, seconds(1),
       "timestamp is 2562047h47m16.854775807s old, exceeds maxAge 1s"},
  };
  for (const Case& c : cases) {
    auto result = VerifyWebhookSignature(c.secret, c.signature, c.timestamp, c.body, c.max_age, kNow);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().Message(), c.error) << c.name;
  }
}

TEST(VerifyWebhookSignature, AgeLimitIsInclusiveAndOptional) {
  const std::string body = "{}";
  struct Case {
    std::string timestamp;
    std::chrono::nanoseconds max_age;
  };
  // The limit itself still passes, and 301 seconds pass under 301.5. With a zero or negative limit
  // the timestamp is not even parsed as a number.
  const Case cases[] = {
      {"1779999700", std::chrono::minutes(5)},  // exactly 300 seconds old
      {"1780000300", std::chrono::minutes(5)},  // exactly 300 seconds ahead
      {"1779999699", std::chrono::milliseconds(301500)},
      // No age check: the timestamp is only signed text.
      {"not-a-number", std::chrono::nanoseconds::zero()},
      {"1", std::chrono::seconds(-1)},
  };
  for (const Case& c : cases) {
    // Signs the row's own timestamp text, so that a failure can come only from the age check.
    std::string signature = OpensslSignature("whsec_test", c.timestamp, body);
    auto result = VerifyWebhookSignature("whsec_test", signature, c.timestamp, body, c.max_age, kNow);
    EXPECT_TRUE(result.has_value()) << c.timestamp << ": " << (result ? "" : result.error().Message());
  }
}

// The clock half a second past a whole second: the age counts that half.
TEST(VerifyWebhookSignature, AgeIsMeasuredToTheNanosecond) {
  const std::string body = "{}";
  const auto now = kNow + std::chrono::milliseconds(500);
  struct Case {
    std::string timestamp;
    std::chrono::nanoseconds max_age;
    std::string error;  // empty: valid
  };
  // At half past the second, 1779999700 is 300.5 seconds old and 1780000300 only 299.5 ahead, so
  // the same limit treats them differently. A leading plus is accepted and signed as written. The
  // largest 64-bit time parses, and its distance stops at the longest duration, while one below
  // the smallest is out of range.
  const Case cases[] = {
      {"1779999700", std::chrono::minutes(5), "timestamp is 5m0.5s old, exceeds maxAge 5m0s"},
      {"1779999701", std::chrono::minutes(5), ""},
      {"1780000300", std::chrono::minutes(5), ""},
      {"1780000301", std::chrono::minutes(5), "timestamp is 5m0.5s old, exceeds maxAge 5m0s"},
      {"1779999700", std::chrono::milliseconds(300500), ""},
      {"+1780000000", std::chrono::seconds(1), ""},
      {"9223372036854775807", std::chrono::seconds(1), "timestamp is 2562047h47m16.854775807s old, exceeds maxAge 1s"},
      {"-9223372036854775809", std::chrono::seconds(1),
       "invalid timestamp \"-9223372036854775809\": value out of range"},
      {"1780000000.5", std::chrono::seconds(1), "invalid timestamp \"1780000000.5\": invalid syntax"},
  };
  for (const Case& c : cases) {
    std::string signature = OpensslSignature("whsec_test", c.timestamp, body);
    auto result = VerifyWebhookSignature("whsec_test", signature, c.timestamp, body, c.max_age, now);
    // Success becomes an empty string, so one comparison covers both valid and failing rows.
    EXPECT_EQ(result ? std::string() : result.error().Message(), c.error) << c.timestamp;
  }
}

TEST(WebhookSubscriptionResourceTypeFromID, Prefixes) {
  // The prefix counts up to its underscore and in lower case: "ex_1" is an extractor, but "exr_1"
  // and "EX_1" give an empty type, as does an empty ID.
  const std::pair<std::string, std::string> cases[] = {
      {"ex_1", "extractor"},
      {"cl_1", "classifier"},
      {"spl_1", "splitter"},
      {"workflow_1", "workflow"},
      {"exr_1", ""},
      {"clr_1", ""},
      {"", ""},
      {"EX_1", ""},
      {"wf_1", ""},
  };
  for (const auto& [id, type] : cases) EXPECT_EQ(WebhookSubscriptionResourceTypeFromID(id), type) << id;
}

}  // namespace
}  // namespace korvelx
