#pragma once
// Wire tables of the workflow endpoint clients: each row makes one call through
// the aggregate client against the local service, which answers with a
// scripted response, and compares what the service received (method, raw
// target, body, workspace header) and what the call returned.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/client/client.hpp"
#include "sdk/errors.hpp"
#include "sdk/option/option.hpp"
#include "tests/support/local_service.hpp"
#include "tests/support/local_service_json.hpp"

namespace korvel::wire_test {

using json = nlohmann::json;

// The record's JSON text, or the call's error.
template <class T>
Result<std::string> Written(Result<T> result) {
  if (!result) return Fail(result.error());
  return result->MarshalJSON();
}

struct WireCase {
  std::string_view name;
  std::function<Result<std::string>(const client::Client&)> call;
  // The answer the service gives: a status and the body bytes.
  int status = 200;
  std::string_view answer;
  // What the service received; an empty method means nothing may be sent.
  std::string_view method;
  std::string_view target;
  // The body bytes; nullopt when none may be sent.
  std::optional<std::string_view> body;
  // The values of x-korvel-workspace-id in the order received.
  std::vector<std::string> workspace;
  // The returned record as JSON, or the error text when `fails`.
  std::string_view want;
  bool fails = false;
};

class WireTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = std::make_unique<testsupport::LocalService>(); }
  static void TearDownTestSuite() { service_.reset(); }
  void SetUp() override { service_->Reset(); }

  static testsupport::LocalService& Service() { return *service_; }

  static client::Client NewClient(std::vector<core::RequestOption> extra = {}) {
    std::vector<core::RequestOption> options = {option::WithToken(Service().ApiKey()),
                                                option::WithBaseURL(Service().BaseUrl())};
    options.insert(options.end(), extra.begin(), extra.end());
    return client::NewClient(options);
  }

  static std::vector<std::string> HeaderValues(const json& request, std::string_view name) {
    std::vector<std::string> values;
    for (const json& header : request["headers"]) {
      const std::string key = header[0].get<std::string>();
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          })) {
        values.push_back(header[1].get<std::string>());
      }
    }
    return values;
  }

  static void RunWireTable(const client::Client& api, const std::vector<WireCase>& cases) {
    for (const WireCase& c : cases) {
      SCOPED_TRACE(c.name);
      Service().Reset();
      if (!c.method.empty()) {
        json answer = {{"status", c.status}, {"bodyText", std::string(c.answer)}};
        answer["headers"] = {{"Content-Type", "application/json"}};
        const std::string_view raw_path = c.target.substr(0, c.target.find('?'));
        Service().Script(std::string(c.method), std::string(raw_path), json::array({answer}).dump());
      }
      auto got = c.call(api);
      if (c.fails) {
        ASSERT_FALSE(got.has_value()) << *got;
        // An empty text asks only for a failure: the JSON reader's wording is not ours to pin.
        if (!c.want.empty()) {
          EXPECT_EQ(got.error().Message(), c.want);
        }
      } else {
        ASSERT_TRUE(got.has_value()) << got.error().Message();
        EXPECT_EQ(*got, c.want);
      }
      json log = testsupport::RequestLogJson(Service());
      if (c.method.empty()) {
        EXPECT_TRUE(log.empty()) << log.dump();
        continue;
      }
      ASSERT_EQ(log.size(), 1u) << log.dump();
      const json& request = log[0];
      EXPECT_EQ(request["method"], c.method);
      EXPECT_EQ(request["target"], c.target);
      if (c.body) {
        EXPECT_EQ(request.value("body", ""), *c.body);
        EXPECT_EQ(HeaderValues(request, "Content-Type"), std::vector<std::string>{"application/json"});
      } else {
        EXPECT_EQ(request["bodySize"], 0);
      }
      EXPECT_EQ(HeaderValues(request, "x-korvel-workspace-id"), c.workspace);
    }
  }

 private:
  static inline std::unique_ptr<testsupport::LocalService> service_;
};

}  // namespace korvel::wire_test
