#pragma once
// The workflow endpoint clients against the local service: the endpoint
// tables of endpoint_fixture.hpp, the written JSON of a returned record as
// what a row compares, and rows of calls that fail.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/status_errors.hpp"
#include "tests/sdk/endpoint_fixture.hpp"

namespace korvel::endpoint_test {

// The record's JSON text, or the call's error.
template <class T>
Result<std::string> Written(Result<T> result) {
  if (!result) return Fail(result.error());
  return result->MarshalJSON();
}

// A call that fails: before sending (no method), or on the service's answer.
struct FailureRow {
  std::string name;
  std::function<Result<std::string>(const client::Client& api)> call;
  // What the service must have received; empty when nothing may be sent.
  std::string method;
  std::string target;
  // The answer the service gives.
  int status = 200;
  std::string answer;
  // The error text; empty asks only for a failure (the JSON reader's wording is not ours to pin).
  std::string want;
};

class WorkflowEndpointTest : public EndpointTest {
 protected:
  static void RunFailures(const std::vector<FailureRow>& rows) {
    const auto api = Api();
    for (const FailureRow& row : rows) {
      SCOPED_TRACE(row.name);
      Service().Reset();
      if (!row.method.empty()) {
        Answer(row.method, row.target.substr(0, row.target.find('?')),
               json::array({{{"status", row.status}, {"bodyText", row.answer}}}));
      }
      auto got = row.call(api);
      ASSERT_FALSE(got.has_value()) << *got;
      if (!row.want.empty()) {
        EXPECT_EQ(got.error().Message(), row.want);
      }
      auto requests = Requests();
      if (row.method.empty()) {
        EXPECT_TRUE(requests.empty());
        continue;
      }
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].method, row.method);
      EXPECT_EQ(requests[0].target, row.target);
    }
  }
};

}  // namespace korvel::endpoint_test
