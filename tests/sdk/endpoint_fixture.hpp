#pragma once
// The endpoint clients against the local service: one service per suite,
// reset before each test, and tables of (operation, arguments) -> the request
// as the service received it, and the result decoded from a canned answer.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/client/client.hpp"
#include "sdk/option/option.hpp"
#include "tests/support/local_service.hpp"

namespace korvel::endpoint_test {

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
  std::function<Result<std::string>(const client::Client& api)> call;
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

class EndpointTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  static testsupport::LocalService& Service() { return *service_; }
  // A client of the local service with its key; further options follow.
  static client::Client Api(std::vector<core::RequestOption> options = {});
  // The client-level options of Api with one attempt per call, so a retried
  // status answers at once.
  static std::shared_ptr<const core::RequestOptions> OneAttempt();
  // The answers of the next requests to the path (a raw path or a route
  // pattern): a JSON array of {"status", "headers", "body" | "bodyText"}.
  static void Answer(std::string_view method, std::string_view path, const json& responses);
  // Every request the service logged since the last reset.
  static std::vector<Wire> Requests();
  // Runs each row against a fresh log: the answer is canned for the row's path.
  static void RunRows(const std::vector<Row>& rows);

 private:
  static std::unique_ptr<testsupport::LocalService> service_;
};

// Records every request and answers each with the same body.
class RecordingClient final : public core::HTTPClient {
 public:
  explicit RecordingClient(std::string answer) : answer_(std::move(answer)) {}

  Result<core::HTTPResponse> Do(core::HTTPRequest& request) override {
    std::lock_guard lock(mutex_);
    requests.push_back({request.method, request.url, request.header});
    core::HTTPResponse response;
    response.status_code = 200;
    response.body = answer_;
    return response;
  }

  struct Seen {
    std::string method, url;
    core::HeaderMap header;
  };
  std::vector<Seen> requests;

 private:
  std::mutex mutex_;
  std::string answer_;
};

// The context of calls that are never cancelled.
inline const Context& Ctx() {
  static const Context background = Context::Background();
  return background;
}

// The decoded result as a short text, or the error.
template <class T, class F>
Result<std::string> Show(Result<T> result, F&& show) {
  if (!result) return Fail(result.error());
  return show(*result);
}

// A request record read from its JSON body form, as the command line fills
// them; the header and query fields are set afterwards.
template <class T>
T FromJSON(std::string_view body) {
  T value;
  auto read = value.UnmarshalJSON(body);
  EXPECT_TRUE(read.has_value()) << body << ": " << (read ? "" : read.error().Message());
  return value;
}

// The call's error as the typed error T: its text and the body it decoded; a
// call that fails otherwise, or succeeds, gives a text that says so.
template <class T, class R>
Result<std::string> AsTyped(Result<R> result) {
  if (result) return std::string("no error");
  const T* typed = result.error().template As<T>();
  if (typed == nullptr) return Fail("not the typed error: " + result.error().Message());
  auto body = typed->MarshalJSON();
  return Fail(result.error().Message() + " | body " + (body ? *body : body.error().Message()));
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
    if constexpr (requires { got->Data->size(); }) {
      if (got->Data) {
        for (const auto& row : *got->Data) ids.push_back(row.ID);
      }
    } else {
      for (const auto& row : got->Data) ids.push_back(row.ID);
    }
    if (!got->NextPageToken || got->NextPageToken->empty()) break;
    request.SetNextPageToken(*got->NextPageToken);
  }
  return ids;
}

inline std::string ShowBatch(const BatchRun& batch) {
  return batch.ID + " " + batch.Status.String() + " " + std::to_string(batch.RunCount);
}

// Answers shaped as the service's records.
std::string RunAnswer(std::string_view object, std::string_view id, std::string_view status);
std::string SummaryAnswer(std::string_view object, std::string_view id, std::string_view status);
std::string ListAnswer(const std::vector<std::string>& rows, std::optional<std::string> next);
std::string BatchAnswer(std::string_view id, std::string_view status, int run_count);
std::string FileAnswer(std::string_view id, std::string_view name);

}  // namespace korvel::endpoint_test
