#pragma once
// The one fixture of the endpoint-client tests: the local service, one per
// suite and reset before each test, and tables of rows: (operation, arguments)
// -> the request as the service received it and the result decoded from a
// canned answer; or a call that fails, before sending or on the answer.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/client/client.hpp"
#include "sdk/option/option.hpp"
#include "sdk/runs.hpp"
#include "sdk/status_errors.hpp"
#include "tests/support/local_service.hpp"
#include "tests/support/round_trip.hpp"

namespace testsupport {

using json = nlohmann::json;

// One request as the service logged it.
struct Wire {
  std::string method;
  std::string target;  // the raw path with its query, as sent
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;  // absent for a multipart body
  json parts;                       // the parts of a multipart body

  // The values of a header, names compared without case.
  std::vector<std::string> Header(std::string_view name) const;
};

// One row of an endpoint table.
struct Row {
  std::string name;
  // Calls the operation; returns a short text of what was decoded, or the error.
  std::function<korvel::Result<std::string>(const korvel::client::Client& api)> call;
  std::string method;
  std::string target;
  // The exact body sent; empty for a request without one.
  std::string body;
  // Headers with their exact values; a header listed with no values must be absent.
  std::vector<std::pair<std::string, std::vector<std::string>>> headers;
  // The answer the service gives (a JSON text) and what the call must make of it.
  std::string answer;
  std::string want;
};

// A call that fails: before sending (no method), or on the service's answer.
struct FailureRow {
  std::string name;
  std::function<korvel::Result<std::string>(const korvel::client::Client& api)> call;
  // What the service must have received; empty when nothing may be sent.
  std::string method;
  std::string target;
  // The answer the service gives.
  int status = 200;
  std::string answer;
  // The error text; empty asks only for a failure (the JSON reader's wording is not ours to pin).
  std::string want;
};

class EndpointTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  static testsupport::LocalService& Service() { return *service_; }
  // A client of the local service with its key; further options follow.
  static korvel::client::Client Api(std::vector<korvel::core::RequestOption> options = {});
  // The client-level options of Api with one attempt per call, so a retried
  // status answers at once.
  static std::shared_ptr<const korvel::core::RequestOptions> OneAttempt();
  // The answers of the next requests to the path (a raw path or a route
  // pattern): a JSON array of {"status", "headers", "body" | "bodyText"}.
  static void Answer(std::string_view method, std::string_view path, const json& responses);
  // Every request the service logged since the last reset.
  static std::vector<Wire> Requests();
  // Runs each row against a fresh log: the answer is canned for the row's path.
  static void RunRows(const std::vector<Row>& rows);
  static void RunFailures(const std::vector<FailureRow>& rows);

 private:
  static std::unique_ptr<testsupport::LocalService> service_;
};

// Records every request and answers each with the same body.
class RecordingClient final : public korvel::core::HTTPClient {
 public:
  explicit RecordingClient(std::string answer) : answer_(std::move(answer)) {}

  korvel::Result<korvel::core::HTTPResponse> Do(korvel::core::HTTPRequest& request) override {
    std::lock_guard lock(mutex_);
    requests.push_back({request.method, request.url, request.header});
    korvel::core::HTTPResponse response;
    response.status_code = 200;
    response.body = answer_;
    return response;
  }

  struct Seen {
    std::string method, url;
    korvel::core::HeaderMap header;
  };
  std::vector<Seen> requests;

 private:
  std::mutex mutex_;
  std::string answer_;
};

// The values of a header on the one request a call sent, as the transport got
// it (the local service's server drops headers whose value is empty).
inline std::vector<std::string> SentHeader(std::string_view name,
                                           const std::function<void(const korvel::client::Client& api)>& call) {
  auto http = std::make_shared<RecordingClient>("{}");
  call(korvel::client::NewClient({korvel::option::WithHTTPClient(http)}));
  EXPECT_EQ(http->requests.size(), 1u);
  if (http->requests.empty()) return {};
  const auto* values = http->requests[0].header.Values(name);
  return values ? *values : std::vector<std::string>{};
}

// The context of calls that are never cancelled.
inline const korvel::Context& Ctx() {
  static const korvel::Context background = korvel::Context::Background();
  return background;
}

// The rows of a list page that are no null, in order; none when it has no data.
template <class Page>
auto Rows(const Page& page) {
  using Row = typename std::remove_cvref_t<decltype(*page.Data)>::value_type::value_type;
  std::vector<Row> rows;
  if (!page.Data.has_value()) return rows;
  for (const auto& row : *page.Data) {
    if (row.has_value()) rows.push_back(*row);
  }
  return rows;
}

// The decoded result as a short text, or the error.
template <class T, class F>
korvel::Result<std::string> Show(korvel::Result<T> result, F&& show) {
  KORVEL_TRY(T value, std::move(result));
  return show(value);
}

// The record's JSON text, or the call's error.
template <class T>
korvel::Result<std::string> Written(korvel::Result<T> result) {
  KORVEL_TRY(T value, std::move(result));
  return value.MarshalJSON();
}

// The call's error as the typed error T: its text and the body it decoded; a
// call that fails otherwise, or succeeds, gives a text that says so.
template <class T, class R>
korvel::Result<std::string> AsTyped(korvel::Result<R> result) {
  if (result) return std::string("no error");
  const T* typed = result.error().template As<T>();
  if (typed == nullptr) return korvel::Fail("not the typed error: " + result.error().Message());
  auto body = typed->MarshalJSON();
  return korvel::Fail(result.error().Message() + " | body " + (body ? *body : body.error().Message()));
}

// The IDs of every row of a listing, fetched page by page with the cursor of
// each page, at most `pages` pages.
template <class Request, class List>
std::vector<std::string> CollectIDs(Request request, List&& list, int pages = 10) {
  std::vector<std::string> ids;
  for (int page = 0; page < pages; ++page) {
    auto got = list(request);
    EXPECT_TRUE(got.has_value()) << got.error().Message();
    if (!got) break;
    auto take = [&ids](const auto& data) {
      for (const auto& row : data) {
        if (row) ids.push_back(row->ID);
      }
    };
    if constexpr (requires { got->Data->size(); }) {
      if (got->Data) take(*got->Data);
    } else {
      take(got->Data);
    }
    if (!got->NextPageToken || got->NextPageToken->empty()) break;
    request.SetNextPageToken(*got->NextPageToken);
  }
  return ids;
}

inline std::string ShowBatch(const korvel::BatchRun& batch) {
  return batch.ID + " " + batch.Status.String() + " " + std::to_string(batch.RunCount);
}

// Answers shaped as the service's records.
std::string RunAnswer(std::string_view object, std::string_view id, std::string_view status);
std::string SummaryAnswer(std::string_view object, std::string_view id, std::string_view status);
std::string ListAnswer(const std::vector<std::string>& rows, std::optional<std::string> next);
std::string BatchAnswer(std::string_view id, std::string_view status, int run_count);
std::string FileAnswer(std::string_view id, std::string_view name);

}  // namespace testsupport
