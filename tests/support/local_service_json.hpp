#pragma once
// The control API's answers as JSON values, for tests that use nlohmann.

#include <string_view>

#include <nlohmann/json.hpp>

#include "tests/support/local_service.hpp"

namespace testsupport {

// The logged requests, oldest first.
inline nlohmann::json RequestLogJson(const LocalService& service) {
  return nlohmann::json::parse(service.RequestLog())["requests"];
}

// Waits for `count` requests of `method` to `path` and returns them.
inline nlohmann::json WaitForRequestsJson(const LocalService& service, std::string_view method, std::string_view path,
                                          int count = 1) {
  return nlohmann::json::parse(service.WaitForRequests(method, path, count))["requests"];
}

}  // namespace testsupport
