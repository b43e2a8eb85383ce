#pragma once
// A retry environment that records the waits it is asked for instead of
// sleeping, for tests of the retry path.

#include <chrono>
#include <vector>

#include "sdk/internal/retrier.hpp"

namespace testsupport {

struct Waits {
  std::vector<std::chrono::nanoseconds> seen;
  korvel::internal::RetryEnvironment Environment() {
    auto env = korvel::internal::SystemRetryEnvironment();
    env.sleep = [this](const korvel::Context&, std::chrono::nanoseconds wait) {
      seen.push_back(wait);
      return true;
    };
    return env;
  }
};

}  // namespace testsupport
