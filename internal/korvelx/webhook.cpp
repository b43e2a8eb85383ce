/*
 * Checks a webhook signature by recomputing an HMAC-SHA256 over a body that may arrive in pieces.
 * Start keys the MAC and feeds the bytes that precede the body, Update appends body bytes, and
 * Finish vets its arguments and the timestamp's age before it takes the digest and compares. They
 * share one State, so the calls must come in that order, with a single Finish, because taking the
 * digest ends the MAC. The one-shot functions run the same steps over a whole body, and a small
 * helper maps ID prefixes to resource types.
 */
#include "internal/korvelx/webhook.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>

#include <fmt/format.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "internal/cmdtree/duration.hpp"
#include "sdk/text.hpp"

namespace korvelx {

namespace {

struct MacDeleter {
  void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
  void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};

// HMAC-SHA256 keyed with the secret, fed piece by piece.
class HMACSHA256 {
 public:
  korvel::Result<void> Init(std::string_view key) {
    mac_.reset(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    // A failed fetch leaves the context null as well, so the one check below covers both failures.
    context_.reset(mac_ ? EVP_MAC_CTX_new(mac_.get()) : nullptr);
    if (!context_) return korvel::Fail("compute signature: HMAC is not available");
    // OpenSSL takes a non-const char pointer here, so the name sits in a writable array; a length
    // of 0 makes OpenSSL measure it.
    char digest_name[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0),
                           OSSL_PARAM_construct_end()};
    if (EVP_MAC_init(context_.get(), reinterpret_cast<const unsigned char*>(key.data()), key.size(), params) != 1) {
      return korvel::Fail("compute signature: HMAC failed");
    }
    return {};
  }
  korvel::Result<void> Update(std::string_view part) {
    if (EVP_MAC_update(context_.get(), reinterpret_cast<const unsigned char*>(part.data()), part.size()) != 1) {
      return korvel::Fail("compute signature: HMAC failed");
    }
    return {};
  }
  // The digest as lower-case hexadecimal digits.
  korvel::Result<std::string> Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    std::size_t length = 0;
    // For SHA-256 this sets length to 32, which gives 64 digits. The context takes no more data
    // until it is initialised again.
    if (EVP_MAC_final(context_.get(), digest, &length, sizeof digest) != 1) {
      return korvel::Fail("compute signature: HMAC failed");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
      hex += kHex[digest[i] >> 4];
      hex += kHex[digest[i] & 0xF];
    }
    return hex;
  }

 private:
  std::unique_ptr<EVP_MAC, MacDeleter> mac_;
  std::unique_ptr<EVP_MAC_CTX, MacDeleter> context_;
};

// A decimal 64-bit integer with an optional sign.
korvel::Result<std::int64_t> ParseUnixSeconds(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) return korvel::Fail("value out of range");
  // std::from_chars stops at the first character it cannot use, so the end check catches "12x". It
  // reads a minus but no plus, hence the plus removed above; "+-5" would then pass as -5 without
  // the last test.
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
      (text.front() == '+' && digits.front() == '-')) {
    return korvel::Fail("invalid syntax");
  }
  return value;
}

// A distance that no duration holds prints as the longest duration.
std::string FormatAge(unsigned __int128 nanoseconds) {
  constexpr auto kLongest = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
  // A timestamp sent in milliseconds, such as 1700000000000, lies over 50,000 years ahead when
  // read as seconds. That is far beyond the 292 years or so that 64-bit nanoseconds hold, and the
  // cast below would mangle it.
  if (nanoseconds > kLongest) return cmdtree::FormatDuration(cmdtree::Duration::max());
  return cmdtree::FormatDuration(cmdtree::Duration(static_cast<std::int64_t>(nanoseconds)));
}

}  // namespace

struct WebhookVerifier::State {
  bool secret_empty = false;
  // A copy, since Finish reads it when the view given to Start may be gone.
  std::string timestamp;
  HMACSHA256 mac;
};

WebhookVerifier::WebhookVerifier(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where State is complete, because unique_ptr needs the full type to delete it. A
// moved-from verifier holds no state and may only be assigned to or destroyed.
WebhookVerifier::WebhookVerifier(WebhookVerifier&&) noexcept = default;
WebhookVerifier& WebhookVerifier::operator=(WebhookVerifier&&) noexcept = default;
WebhookVerifier::~WebhookVerifier() = default;

korvel::Result<WebhookVerifier> WebhookVerifier::Start(std::string_view secret, std::string_view timestamp) {
  auto state = std::make_unique<State>();
  state->secret_empty = secret.empty();
  state->timestamp = std::string(timestamp);
  // Without a secret there is nothing to compute: Finish refuses first.
  if (state->secret_empty) return WebhookVerifier(std::move(state));
  // For the timestamp "1700000000" the MAC covers "v0:1700000000:" and then the body bytes.
  KORVEL_TRY(state->mac.Init(secret));
  KORVEL_TRY(state->mac.Update("v0:"));
  KORVEL_TRY(state->mac.Update(timestamp));
  KORVEL_TRY(state->mac.Update(":"));
  return WebhookVerifier(std::move(state));
}

korvel::Result<void> WebhookVerifier::Update(std::string_view piece) {
  // The MAC was never initialised in this case; pieces are dropped and Finish reports the empty
  // secret.
  if (state_->secret_empty) return {};
  return state_->mac.Update(piece);
}

korvel::Result<void> WebhookVerifier::Finish(std::string_view signature, std::chrono::nanoseconds max_age,
                                             std::chrono::system_clock::time_point now) {
  const std::string& timestamp = state_->timestamp;
  if (state_->secret_empty) return korvel::Fail("signing secret is empty");
  if (signature.empty()) return korvel::Fail("signature is empty");
  if (timestamp.empty()) return korvel::Fail("timestamp is empty");
  // Zero or a negative age turns the clock check off. The timestamp then need not be a number, but
  // it is still part of the signed text.
  if (max_age > std::chrono::nanoseconds::zero()) {
    auto sent = ParseUnixSeconds(timestamp);
    if (!sent) {
      return korvel::Fail(korvel::Error::Wrap(
          fmt::format("invalid timestamp {}: {}", korvel::Quote(timestamp), sent.error().Message()), sent.error()));
    }
    // To the nanosecond from the whole second sent, in 128 bits: exact for
    // every 64-bit count of seconds, in the past or the future.
    __int128 sent_at = static_cast<__int128>(*sent) * 1000000000;
    __int128 now_at = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    auto age = static_cast<unsigned __int128>(now_at >= sent_at ? now_at - sent_at : sent_at - now_at);
    // The limit is inclusive: with a maximum of 300 s, an age of exactly 300 s passes and one
    // nanosecond more fails.
    if (age > static_cast<unsigned __int128>(max_age.count())) {
      return korvel::Fail(
          fmt::format("timestamp is {} old, exceeds maxAge {}", FormatAge(age), cmdtree::FormatDuration(max_age)));
    }
  }
  KORVEL_TRY(std::string expected, state_->mac.Hex());
  // CRYPTO_memcmp takes one length for both buffers, so the sizes must be equal first. The
  // expected digits are lower case, and an upper-case signature does not match.
  if (expected.size() != signature.size() || CRYPTO_memcmp(expected.data(), signature.data(), signature.size()) != 0) {
    return korvel::Fail("signature mismatch");
  }
  return {};
}

korvel::Result<void> VerifyWebhookSignature(std::string_view secret, std::string_view signature,
                                            std::string_view timestamp, std::string_view body,
                                            std::chrono::nanoseconds max_age,
                                            std::chrono::system_clock::time_point now) {
  KORVEL_TRY(WebhookVerifier verifier, WebhookVerifier::Start(secret, timestamp));
  KORVEL_TRY(verifier.Update(body));
  return verifier.Finish(signature, max_age, now);
}

korvel::Result<void> VerifyWebhookSignature(std::string_view secret, std::string_view signature,
                                            std::string_view timestamp, std::string_view body,
                                            std::chrono::nanoseconds max_age) {
  return VerifyWebhookSignature(secret, signature, timestamp, body, max_age, std::chrono::system_clock::now());
}

std::string WebhookSubscriptionResourceTypeFromID(std::string_view id) {
  // The underscore is part of each match: "splr_1" is not taken for a splitter and gives an empty
  // string.
  if (id.starts_with("ex_")) return "extractor";
  if (id.starts_with("cl_")) return "classifier";
  if (id.starts_with("spl_")) return "splitter";
  if (id.starts_with("workflow_")) return "workflow";
  return "";
}

}  // namespace korvelx
