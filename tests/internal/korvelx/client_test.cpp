// Client construction and the debug log, over real HTTP against the local
// service, through the SDK's aggregate client and its files client.

#include "internal/korvelx/client.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

#include "internal/korvelx/debug.hpp"
#include "sdk/file_requests.hpp"
#include "sdk/files.hpp"
#include "sdk/webhook_endpoints.hpp"
#include "tests/support/endpoint_fixture.hpp"
#include "tests/support/local_service.hpp"

namespace korvelx {
namespace {

using nlohmann::json;

// One page of the files list through the SDK's files client.
korvel::Result<korvel::FilesListResponse> ListFiles(const korvel::client::Client& api,
                                                    std::optional<std::int64_t> page_size = std::nullopt) {
  korvel::FilesListRequest request;
  request.MaxPageSize = page_size;
  return api.Files.List(korvel::Context::Background(), request);
}

json LastRequest(const testsupport::LocalService& service) {
  json log = json::parse(service.RequestLog());
  return log["requests"].back();
}

std::string HeaderOf(const json& request, std::string_view name) {
  for (const json& pair : request["headers"]) {
    std::string key = pair[0];
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(),
                                                [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      return pair[1];
    }
  }
  return "<absent>";
}

TEST(NewClient, ErrorsAndBaseURLs) {
  auto missing = NewClient({});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(), "API key is required");

  auto capital = NewClient({.APIKey = "k", .Region = "EU"});
  ASSERT_FALSE(capital.has_value());
  EXPECT_EQ(capital.error().Message(), "unknown region \"EU\" (known: [us us2 eu])");

  struct Case {
    ClientOptions options;
    std::string base_url;
  };
  const Case cases[] = {
      {{.APIKey = "k"}, ""},
      {{.APIKey = "k", .Region = "us2"}, "https://api.us2.korvel.example"},
      {{.APIKey = "k", .Region = "eu"}, "https://api.eu.korvel.example"},
      // A base URL wins over any region, even one not in the table.
      {{.APIKey = "k", .BaseURL = "http://127.0.0.1:1", .Region = "mars"}, "http://127.0.0.1:1"},
  };
  for (const Case& c : cases) {
    auto client = NewClient(c.options);
    ASSERT_TRUE(client.has_value()) << c.options.Region;
    EXPECT_EQ(client->Options().BaseURL, c.base_url);
    EXPECT_EQ(client->Options().Token, "k");
  }
}

// The client sends a URL's user information as a Basic value: the password
// and that value, decoded as the URL is, are what a peer may echo.
TEST(NewClient, TheCredentialsOfUserInformation) {
  struct Case {
    std::string name;
    ClientOptions options;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"none", {.BaseURL = "http://127.0.0.1:1"}, {}},
      {"the base URL's", {.BaseURL = "http://buser:bpass99@127.0.0.1:1/v1"}, {"bpass99", "YnVzZXI6YnBhc3M5OQ=="}},
      {"a proxy's without a scheme, and a proxy's with one",
       {.ProxyURLs = {"puser:ppass123@127.0.0.1:3128", "http://p%40user:pa%2Fss@proxy.example"}},
       {"ppass123", "cHVzZXI6cHBhc3MxMjM=", "pa/ss", "cEB1c2VyOnBhL3Nz"}},
      {"a password that holds a '/'",
       {.BaseURL = "http://ops:12/hunter2pw@127.0.0.1:1"},
       {"12/hunter2pw", "b3BzOjEyL2h1bnRlcjJwdw=="}},
      {"a user without a password", {.ProxyURLs = {"http://user@proxy.example"}}, {"dXNlcjo="}},
      {"an empty user information", {.BaseURL = "http://@127.0.0.1:1"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConnectionCredentials(c.options), c.want);
  }
}

TEST(NewClient, TimeoutRules) {
  using std::chrono::milliseconds;
  struct Case {
    std::chrono::nanoseconds option;
    milliseconds timeout;
  };
  const Case cases[] = {
      {std::chrono::nanoseconds::zero(), milliseconds(60000)},
      {std::chrono::seconds(-1), milliseconds(0)},
      {std::chrono::seconds(90), milliseconds(90000)},
      {std::chrono::microseconds(10), milliseconds(1)},
  };
  for (const Case& c : cases) EXPECT_EQ(httpTimeoutFor(c.option), c.timeout) << c.option.count();
}

TEST(NewClient, ARequestOverTheTimeoutFails) {
  testsupport::LocalService service;
  // The answer comes only after 3 seconds; the client gives up after 100 ms.
  service.Script("GET", "/files", R"([{"status":200,"delayMs":3000,"body":{"object":"list","data":[]}}])");
  auto client = NewClient(
      {.APIKey = service.ApiKey(), .BaseURL = service.BaseUrl(), .HTTPTimeout = std::chrono::milliseconds(100)});
  ASSERT_TRUE(client.has_value());
  auto page = ListFiles(*client);
  ASSERT_FALSE(page.has_value());
  const auto* failure = page.error().As<korvel::core::RequestError>();
  ASSERT_NE(failure, nullptr) << page.error().Message();
  EXPECT_TRUE(failure->timed_out);
}

TEST(NewClient, HeadersReachTheWire) {
  testsupport::LocalService service;
  struct Case {
    ClientOptions options;
    std::string user_agent;
    std::string api_version;
    std::string workspace;
  };
  const Case cases[] = {
      {{.UserAgent = "korvel-cli/v1.2.3 (abc1234)"}, "korvel-cli/v1.2.3 (abc1234)", "2026-02-09", "<absent>"},
      {{.APIVersion = "2030-01-01", .WorkspaceID = "ws_9"}, "korvel-cli/dev", "2030-01-01", "ws_9"},
  };
  for (Case c : cases) {
    c.options.APIKey = service.ApiKey();
    c.options.BaseURL = service.BaseUrl();
    auto client = NewClient(c.options);
    ASSERT_TRUE(client.has_value());
    auto page = ListFiles(*client);
    ASSERT_TRUE(page.has_value()) << page.error().Message();
    json request = LastRequest(service);
    EXPECT_EQ(HeaderOf(request, "Authorization"), "Bearer " + service.ApiKey());
    EXPECT_EQ(HeaderOf(request, "User-Agent"), c.user_agent);
    EXPECT_EQ(HeaderOf(request, "x-korvel-api-version"), c.api_version);
    EXPECT_EQ(HeaderOf(request, "X-Korvel-Workspace-Id"), c.workspace);
  }
}

// Lines of the debug log with the varying duration of outcome lines
// ("(req=ID, 12ms)", "(12ms)") replaced by "D".
std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    bool outcome = line.find("] ← ") != std::string::npos || line.find("] ✗ ") != std::string::npos;
    auto close = line.find(')');
    if (outcome && close != std::string::npos) {
      auto open = line.rfind(", ", close);
      std::size_t start = open != std::string::npos ? open + 2 : line.rfind('(', close) + 1;
      line.replace(start, close - start, "D");
    }
    lines.push_back(line);
  }
  return lines;
}

std::string LastRequestID(const testsupport::LocalService& service) {
  return LastRequest(service)["requestId"].get<std::string>();
}

TEST(DebugTransport, OneLinePerRequestAndResponse) {
  testsupport::LocalService service;
  std::ostringstream log;
  auto client =
      NewClient({.APIKey = service.ApiKey(), .BaseURL = service.BaseUrl(), .WorkspaceID = "ws_1", .DebugWriter = &log});
  ASSERT_TRUE(client.has_value());
  service.Script("GET", "/files",
                 R"([{"status":200,"headers":{"Content-Length":"36"},)"
                 R"("bodyText":"{\"object\":\"list\",\"data\":[]}        "}])");
  ASSERT_TRUE(ListFiles(*client, 2));
  std::string url = service.BaseUrl() + "/files?maxPageSize=2";
  EXPECT_EQ(LogLines(log.str()), (std::vector<std::string>{"korvel [debug] → GET " + url + " (body=0B) workspace=ws_1",
                                                           "korvel [debug] ← GET " + url + " 200 (req=" +
                                                               LastRequestID(service) + ", D) body=36B"}));
  EXPECT_EQ(log.str().find(service.ApiKey()), std::string::npos);
  EXPECT_EQ(log.str().find("Authorization"), std::string::npos);
}

// The signing secret travels only in the body of the creation answer, and
// the log writes no body of a successful response: the secret never shows.
TEST(DebugTransport, TheSigningSecretOfANewWebhookEndpointIsNotLogged) {
  testsupport::LocalService service;
  std::ostringstream log;
  auto client = NewClient({.APIKey = service.ApiKey(), .BaseURL = service.BaseUrl(), .DebugWriter = &log});
  ASSERT_TRUE(client.has_value());
  korvel::WebhookEndpointsCreateRequest request;
  request.URL = "https://hooks.example/korvel";
  request.Name = "ops";
  request.EnabledEvents = std::vector<korvel::WebhookEndpointEventType>{"extract_run.processed"};
  request.APIVersion = "2026-02-09";
  auto created = client->WebhookEndpoints.Create(korvel::Context::Background(), request);
  ASSERT_TRUE(created.has_value()) << created.error().Message();
  ASSERT_FALSE(created->GetSigningSecret().empty());
  auto fetched = client->WebhookEndpoints.Retrieve(korvel::Context::Background(), created->GetID(), {});
  ASSERT_TRUE(fetched.has_value()) << fetched.error().Message();

  std::string url = service.BaseUrl() + "/webhook_endpoints";
  std::vector<std::string> lines = LogLines(log.str());
  ASSERT_EQ(lines.size(), 4u) << log.str();
  EXPECT_EQ(lines[0].rfind("korvel [debug] → POST " + url + " (body=", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("korvel [debug] ← POST " + url + " 200 (req=", 0), 0u) << lines[1];
  EXPECT_EQ(log.str().find(created->GetSigningSecret()), std::string::npos) << log.str();
  EXPECT_EQ(log.str().find("signingSecret"), std::string::npos) << log.str();
}

TEST(DebugTransport, ErrorBodiesAreCutAndTheKeyIsMasked) {
  testsupport::LocalService service;
  std::ostringstream log;
  auto client = NewClient({.APIKey = service.ApiKey(), .BaseURL = service.BaseUrl(), .DebugWriter = &log});
  ASSERT_TRUE(client.has_value());
  // 5000 bytes: an echo of the key, line breaks, then padding.
  std::string message = "bad key " + service.ApiKey() + "\nline two\r\n";
  json body = {{"code", "unauthorized"}, {"message", message}, {"retryable", false}, {"requestId", "req_e"}};
  body["message"] = message + std::string(5000 - body.dump().size(), 'p');
  std::string text = body.dump();
  ASSERT_EQ(text.size(), 5000u);
  json script = json::array({{{"status", 401}, {"bodyText", text}}});
  service.Script("GET", "/files", script.dump());
  auto page = ListFiles(*client);
  ASSERT_FALSE(page.has_value());
  // The library still decoded the whole body.
  EXPECT_NE(page.error().Message().find(std::string(200, 'p')), std::string::npos) << page.error().Message();

  std::string masked = text;
  masked.replace(masked.find(service.ApiKey()), service.ApiKey().size(), std::string(service.ApiKey().size(), '*'));
  std::string shown = masked.substr(0, 4096);
  for (char& c : shown) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::vector<std::string> lines = LogLines(log.str());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "korvel [debug] ← GET " + service.BaseUrl() + "/files 401 (req=" + LastRequestID(service) +
                          ", D) body=" + shown + " (truncated from 5000B)");
  EXPECT_EQ(log.str().find(service.ApiKey()), std::string::npos);
}

// A password in the base URL shows as "***", and a secret of the command
// that the service echoes is masked like the key.
TEST(DebugTransport, PasswordsInURLsAndTheCommandsSecretsNeverShow) {
  testsupport::LocalService service;
  std::ostringstream log;
  const std::string host = service.BaseUrl().substr(std::string_view("http://").size());
  auto client = NewClient({.APIKey = service.ApiKey(),
                           .BaseURL = "http://ops:hunter2pw@" + host,
                           .DebugWriter = &log,
                           .Secrets = {"per-run-token-42"}});
  ASSERT_TRUE(client.has_value());
  json body = {{"code", "bad_request"}, {"message", "secret per-run-token-42 is not allowed"}, {"retryable", false}};
  service.Script("GET", "/files", json::array({{{"status", 400}, {"bodyText", body.dump()}}}).dump());
  ASSERT_FALSE(ListFiles(*client).has_value());
  const std::string url = "http://***@" + host + "/files";
  std::string masked = body.dump();
  masked.replace(masked.find("per-run-token-42"), 16, std::string(16, '*'));
  EXPECT_EQ(LogLines(log.str()), (std::vector<std::string>{"korvel [debug] → GET " + url + " (body=0B)",
                                                           "korvel [debug] ← GET " + url + " 400 (req=" +
                                                               LastRequestID(service) + ", D) body=" + masked}));
  EXPECT_EQ(log.str().find("hunter2pw"), std::string::npos);

  // A request that gets no answer: neither the log nor the error shows it.
  std::ostringstream failed_log;
  auto unreachable =
      NewClient({.APIKey = "k", .BaseURL = "http://ops:hunter2pw@127.0.0.1:1", .DebugWriter = &failed_log});
  ASSERT_TRUE(unreachable.has_value());
  auto page = ListFiles(*unreachable);
  ASSERT_FALSE(page.has_value());
  EXPECT_TRUE(page.error().Message().starts_with(R"(Get "http://***@127.0.0.1:1/files": )")) << page.error().Message();
  std::vector<std::string> lines = LogLines(failed_log.str());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "korvel [debug] → GET http://***@127.0.0.1:1/files (body=0B)");
  EXPECT_TRUE(lines[1].starts_with("korvel [debug] ✗ GET http://***@127.0.0.1:1/files (D) transport error: "))
      << lines[1];
  EXPECT_EQ(failed_log.str().find("hunter2pw"), std::string::npos) << failed_log.str();
}

// The log's own words (its marks, the method and URL of the request that got
// no answer) stay as they are whatever the secrets spell; the transport's
// text is masked.
TEST(DebugTransport, TheLogsOwnWordsStayWhateverTheSecretsSpell) {
  struct Failing final : korvel::core::HTTPClient {
    korvel::Result<korvel::core::HTTPResponse> Do(korvel::core::HTTPRequest& request) override {
      return korvel::Fail(korvel::core::NewRequestError(
          request.method, request.url, korvel::Error("proxy says debug transport error for debug-token-9"), false));
    }
  };
  std::ostringstream log;
  auto transport = NewDebugTransport(std::make_shared<Failing>(), &log,
                                     {"debug", "transport", "files", "127.0.0.1", "debug-token-9"});
  korvel::core::HTTPRequest request;
  request.method = "GET";
  request.url = "http://127.0.0.1:1/files";
  ASSERT_FALSE(transport->Do(request).has_value());
  EXPECT_EQ(
      LogLines(log.str()),
      (std::vector<std::string>{"korvel [debug] → GET http://127.0.0.1:1/files (body=0B)",
                                "korvel [debug] ✗ GET http://127.0.0.1:1/files (D) transport error: Get "
                                "\"http://127.0.0.1:1/files\": proxy says ***** ********* error for *************"}));
}

TEST(DebugTransport, TransportErrorsPassThrough) {
  std::ostringstream log;
  // Nothing listens on port 1.
  auto client = NewClient({.APIKey = "k", .BaseURL = "http://127.0.0.1:1", .DebugWriter = &log});
  ASSERT_TRUE(client.has_value());
  auto page = ListFiles(*client);
  ASSERT_FALSE(page.has_value());
  std::vector<std::string> lines = LogLines(log.str());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "korvel [debug] → GET http://127.0.0.1:1/files (body=0B)");
  std::string expected_start = "korvel [debug] ✗ GET http://127.0.0.1:1/files (D) transport error: ";
  EXPECT_EQ(lines[1].substr(0, expected_start.size()), expected_start);
  EXPECT_EQ(compactJSONLine("a\nb\r\nc"), "a b  c");
}

}  // namespace
}  // namespace korvelx
