#pragma once
// Offline verification of webhook deliveries, and the resource type of a
// webhook subscription from a resource ID.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "sdk/error.hpp"

namespace korvelx {

// Checks a lower-case hex HMAC-SHA256, keyed with the secret, over "v0:",
// the timestamp, ":" and the raw body, compared in constant time. With a
// maximum age above zero the timestamp (Unix seconds) must also be at most
// that far from now, in the past or the future.
korvel::Result<void> VerifyWebhookSignature(std::string_view secret, std::string_view signature,
                                            std::string_view timestamp, std::string_view body,
                                            std::chrono::nanoseconds max_age,
                                            std::chrono::system_clock::time_point now);
korvel::Result<void> VerifyWebhookSignature(std::string_view secret, std::string_view signature,
                                            std::string_view timestamp, std::string_view body,
                                            std::chrono::nanoseconds max_age);

// The same check over a body that arrives in pieces, so that a body of any
// size is verified without being held: Start begins the digest over what
// precedes the body, Update takes each piece in order, and Finish makes every
// check of VerifyWebhookSignature, in its order, once the whole body is read
// (so that a body that cannot be read is told before any reason of the
// verifier's).
class WebhookVerifier {
 public:
  static korvel::Result<WebhookVerifier> Start(std::string_view secret, std::string_view timestamp);
  WebhookVerifier(WebhookVerifier&&) noexcept;
  WebhookVerifier& operator=(WebhookVerifier&&) noexcept;
  ~WebhookVerifier();

  korvel::Result<void> Update(std::string_view piece);
  korvel::Result<void> Finish(std::string_view signature, std::chrono::nanoseconds max_age,
                              std::chrono::system_clock::time_point now);

 private:
  struct State;
  explicit WebhookVerifier(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// "extractor", "classifier", "splitter" or "workflow" from the ID's prefix; else empty.
std::string WebhookSubscriptionResourceTypeFromID(std::string_view id);

}  // namespace korvelx
