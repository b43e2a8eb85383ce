/*
 * Drives SDK calls against a local service shared by the suite and checks what went over the wire.
 * A table row is run in a fixed order: reset the service, script an answer for the row's path,
 * make the call, then compare the decoded result and the logged request. The functions at the end
 * build the JSON texts that serve as scripted answers.
 */
#include "tests/support/endpoint_fixture.hpp"

#include <fmt/format.h>

#include "sdk/text.hpp"

namespace testsupport {

std::unique_ptr<testsupport::LocalService> EndpointTest::service_;

std::vector<std::string> Wire::Header(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (korvel::EqualFold(key, name)) values.push_back(value);
  }
  return values;
}

void EndpointTest::SetUpTestSuite() { service_ = std::make_unique<testsupport::LocalService>(); }

// Stops the service here rather than leaving it to the destructor, which drops the exit status; a
// service that does not end with 0 fails the suite.
void EndpointTest::TearDownTestSuite() {
  EXPECT_EQ(service_->Stop(), 0);
  service_.reset();
}

void EndpointTest::SetUp() { service_->Reset(); }

korvel::client::Client EndpointTest::Api(std::vector<korvel::core::RequestOption> options) {
  // A transport of its own: its connections close with it, so the service
  // stops without waiting for idle keep-alive connections.
  options.insert(options.begin(),
                 {korvel::option::WithToken(Service().ApiKey()), korvel::option::WithBaseURL(Service().BaseUrl()),
                  korvel::option::WithHTTPClient(korvel::core::NewHTTPClient())});
  return korvel::client::NewClient(options);
}

std::shared_ptr<const korvel::core::RequestOptions> EndpointTest::OneAttempt() {
  // Built as a mutable object so that the attempt limit can be set; callers get it as a pointer to
  // const.
  auto options = std::make_shared<korvel::core::RequestOptions>(korvel::core::NewRequestOptions(
      {korvel::option::WithToken(Service().ApiKey()), korvel::option::WithBaseURL(Service().BaseUrl()),
       korvel::option::WithHTTPClient(korvel::core::NewHTTPClient())}));
  options->MaxAttempts = 1;
  return options;
}

void EndpointTest::Answer(std::string_view method, std::string_view path, const json& responses) {
  Service().Script(method, path, responses.dump());
}

std::vector<Wire> EndpointTest::Requests() {
  json log = json::parse(Service().RequestLog());
  std::vector<Wire> out;
  for (const json& entry : log.at("requests")) {
    Wire wire;
    wire.method = entry.at("method");
    wire.target = entry.at("target");
    wire.query = entry.at("query");
    for (const json& header : entry.at("headers")) wire.headers.emplace_back(header.at(0), header.at(1));
    // Without a "body" key the optional stays empty, which keeps a missing body apart from an
    // empty one.
    if (entry.contains("body")) wire.body = entry.at("body").get<std::string>();
    if (entry.contains("parts")) wire.parts = entry.at("parts");
    out.push_back(std::move(wire));
  }
  return out;
}

// The client is shared by the rows, but log and scripts start afresh for each. A failed ASSERT
// returns from this function, so the rows after it do not run; the trace names the row at fault.
void EndpointTest::RunRows(const std::vector<Row>& rows) {
  const auto api = Api();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Service().Reset();
    // The answer is scripted for the path alone: "/files?limit=2" gives "/files". Without a '?',
    // find returns npos and substr keeps the whole target.
    auto path = row.target.substr(0, row.target.find('?'));
    Answer(row.method, path, json::array({{{"status", 200}, {"bodyText", row.answer}}}));

    auto got = row.call(api);
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(*got, row.want);

    auto requests = Requests();
    // Exactly one request: a retry or an extra call by the client fails the row before its fields
    // are compared.
    ASSERT_EQ(requests.size(), 1u);
    const Wire& wire = requests[0];
    EXPECT_EQ(wire.method, row.method);
    EXPECT_EQ(wire.target, row.target);
    EXPECT_EQ(wire.body.value_or(""), row.body);
    // A request without a body says what it carries all the same.
    EXPECT_EQ(wire.Header("Content-Type"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(wire.Header("Authorization"), std::vector<std::string>{"Bearer " + Service().ApiKey()});
    for (const auto& [name, values] : row.headers) EXPECT_EQ(wire.Header(name), values) << name;
  }
}

// Works as RunRows does, but the call must fail. A row without a method has no answer scripted and
// must leave the log empty, which shows that the call was refused before anything was sent.
void EndpointTest::RunFailures(const std::vector<FailureRow>& rows) {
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

// Doubled braces are literal ones to fmt. The arguments go in as they are, without JSON escaping,
// so they must not hold quotes or backslashes. The times are fixed, with the update 5.25 seconds
// after the creation, so expected texts can be constants.
std::string RunAnswer(std::string_view object, std::string_view id, std::string_view status) {
  return fmt::format(R"({{"object":"{}","id":"{}","status":"{}","reviewed":false,"edited":false,)"
                     R"("file":{{"object":"file","id":"file_1","name":"invoice.pdf","metadata":{{"pageCount":2}},)"
                     R"("createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:00:00Z"}},)"
                     R"("dashboardUrl":"https://dashboard.korvel.example/runs/{}",)"
                     R"("createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:00:05.250Z"}})",
                     object, id, status, id);
}

std::string SummaryAnswer(std::string_view object, std::string_view id, std::string_view status) {
  return RunAnswer(object, id, status);
}

// The rows are finished JSON texts and are joined by commas unquoted. A next token "p2" adds
// ,"nextPageToken":"p2" after the data; without one the key is left out, which ends the loop in
// CollectIDs.
std::string ListAnswer(const std::vector<std::string>& rows, std::optional<std::string> next) {
  std::string data;
  for (const auto& row : rows) data += (data.empty() ? "" : ",") + row;
  return fmt::format(R"({{"object":"list","data":[{}]{}}})", data,
                     next ? fmt::format(R"(,"nextPageToken":"{}")", *next) : "");
}

// The count is written as a JSON number, without quotes.
std::string BatchAnswer(std::string_view id, std::string_view status, int run_count) {
  return fmt::format(R"({{"object":"batch_run","id":"{}","status":"{}","runCount":{},)"
                     R"("createdAt":"2026-02-09T10:00:00Z"}})",
                     id, status, run_count);
}

// The id is used twice, as the record's id and as the last part of its presigned URL.
std::string FileAnswer(std::string_view id, std::string_view name) {
  return fmt::format(R"({{"object":"file","id":"{}","name":"{}","metadata":{{}},)"
                     R"("presignedUrl":"https://storage.korvel.example/{}",)"
                     R"("createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:00:00Z"}})",
                     id, name, id);
}

}  // namespace testsupport
