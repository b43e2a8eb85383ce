// The secrets a command sends, echoed back by the service, a gateway or a
// proxy in any spelling: the real binary shows them in neither the Error
// block nor the debug log, on a terminal or in a file.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/command_fixture.hpp"
#include "tests/support/test_server.hpp"

namespace {

using nlohmann::json;
using testsupport::RunResult;
using testsupport::SplitLines;

using SecretsCommandTest = testsupport::CommandTest;

const std::string kEchoedKey = "kvk_sk_live_0123456789";
const std::string kEchoedKeyStars(kEchoedKey.size(), '*');

// What the debug log shows of the body of the last answer.
std::string LoggedBody(const std::string& err) {
  std::string answer = "<no answer logged>";
  for (const std::string& line : SplitLines(err)) {
    if (line.starts_with("korvel [debug] \u2190 ")) answer = line;
  }
  std::size_t at = answer.find(" body=");
  return at == std::string::npos ? "<no body logged>" : answer.substr(at + 6);
}

// An echo of the key run into letters or digits, or percent-encoded by a
// gateway, as a body with code and message or as plain text.
TEST_F(SecretsCommandTest, AnEchoedKeyShowsInNoSpelling) {
  const std::string slashed = "kvk_sk/Live+Abc0123=";
  struct Case {
    std::string name, key, body;
    std::string logged;  // the body as the debug log shows it
    std::string block;   // the Error block
  };
  const Case cases[] = {
      {"a gateway's percent-encoded echo", kEchoedKey, "Authorization=Bearer%20" + kEchoedKey + "%20from%20client",
       "Authorization=Bearer%20" + kEchoedKeyStars + "%20from%20client",
       "Error: HTTP 401\n       Authorization=Bearer%20" + kEchoedKeyStars + "%20from%20client\n"},
      {"a letter before the key", kEchoedKey, R"({"code":"unauthorized","message":"x)" + kEchoedKey + R"("})",
       R"({"code":"unauthorized","message":"x)" + kEchoedKeyStars + R"("})",
       "Error: unauthorized\n       x" + kEchoedKeyStars + "\n"},
      {"a letter after the key", kEchoedKey, kEchoedKey + "x refused", kEchoedKeyStars + "x refused",
       "Error: HTTP 401\n       " + kEchoedKeyStars + "x refused\n"},
      {"the key's symbols percent-encoded", slashed, "bad key kvk_sk%2FLive%2BAbc0123%3D",
       "bad key " + std::string(26, '*'), "Error: HTTP 401\n       bad key " + std::string(26, '*') + "\n"},
  };
  for (const Case& c : cases) {
    for (bool terminal : {false, true}) {
      SCOPED_TRACE(c.name + (terminal ? " on a terminal" : " in a file"));
      service_->Script(
          "GET", "/files",
          json::array({{{"status", 401}, {"headers", {{"x-korvel-request-id", ""}}}, {"bodyText", c.body}}}).dump());
      // The fixture sets KORVEL_API_KEY; an environment label reads the key from elsewhere.
      RunResult result = Run({.args = {"files", "list", "--debug", "--env", "test"},
                              .env = {{"KORVEL_TEST_API_KEY", c.key}, {"NO_COLOR", "1"}},
                              .stderr_tty = terminal});
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(LoggedBody(result.err), c.logged);
      EXPECT_TRUE(result.err.ends_with(c.block)) << result.err;
      EXPECT_EQ(result.err.find("0123456789"), std::string::npos) << result.err;
      EXPECT_EQ(result.err.find("Abc0123"), std::string::npos) << result.err;
    }
  }
}

// A --secret value the service echoes run into a word or percent-encoded.
TEST_F(SecretsCommandTest, AnEchoedSecretShowsInNoSpelling) {
  const std::string workflow = json::parse(
      service_
          ->Api("POST", "/workflows",
                json({{"name", "intake"},
                      {"steps",
                       json::array({{{"type", "TRIGGER"}, {"name", "start"}}, {{"type", "PARSE"}, {"name", "read"}}})}})
                    .dump())
          .body)["id"];
  struct Case {
    std::string body, shown;
  };
  const Case cases[] = {
      {"secrets.DB_PASSWORD=xdb-pass-77x is not allowed", "secrets.DB_PASSWORD=x**********x is not allowed"},
      {"secrets.DB_PASSWORD%3Ddb%2Dpass%2D77", "secrets.DB_PASSWORD%3D**************"},
  };
  for (const Case& c : cases) {
    for (bool terminal : {false, true}) {
      SCOPED_TRACE(c.body + (terminal ? " on a terminal" : " in a file"));
      service_->Script(
          "POST", "/workflow_runs",
          json::array({{{"status", 400}, {"headers", {{"x-korvel-request-id", ""}}}, {"bodyText", c.body}}}).dump());
      RunResult result =
          Run({.args = {"run", "--text", "t", "--using", workflow, "--secret", "DB_PASSWORD=db-pass-77", "--debug"},
               .env = {{"NO_COLOR", "1"}},
               .stderr_tty = terminal});
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(LoggedBody(result.err), c.shown);
      EXPECT_TRUE(result.err.ends_with("Error: HTTP 400\n       " + c.shown + "\n")) << result.err;
      EXPECT_EQ(result.err.find("pass-77"), std::string::npos) << result.err;
    }
  }
}

// A proxy that answers with the Proxy-Authorization header the client made
// of its user information, and a gateway before the base URL that repeats
// the base URL's: the Basic value and the password are masked as the key is.
TEST(SecretsTest, CredentialsOfUserInformationShowInNoSpelling) {
  testsupport::TestServer peer;
  const std::string address = "127.0.0.1:" + std::to_string(peer.port());
  struct Case {
    std::string name;
    std::map<std::string, std::string> env;
    std::function<std::string(const httplib::Request&)> echo;
    int status;
    std::string shown;  // the message of the Error block and the logged body
  };
  const std::string basic = "Basic " + std::string(20, '*');
  const Case cases[] = {
      {"the proxy's header as it came",
       {{"http_proxy", "http://puser:ppass123@" + address}, {"KORVEL_BASE_URL", "http://127.0.0.1:1"}},
       [](const httplib::Request& request) {
         return "Proxy-Authorization: " + request.get_header_value("Proxy-Authorization");
       },
       407,
       "Proxy-Authorization: " + basic},
      {"the proxy's header percent-encoded, and its password",
       {{"HTTP_PROXY", "http://unused:unused-pass@127.0.0.1:1"},
        {"http_proxy", "puser:ppass123@" + address},
        {"KORVEL_BASE_URL", "http://127.0.0.1:1"}},
       [](const httplib::Request& request) {
         std::string value = request.get_header_value("Proxy-Authorization");
         value.replace(value.find(' '), 1, "%20");
         value.replace(value.find('='), 1, "%3D");
         return "proxy-authorization=" + value + " for puser:ppass123";
       },
       407,
       "proxy-authorization=Basic%20" + std::string(22, '*') + " for puser:********"},
      {"the base URL's, repeated by a gateway",
       {{"KORVEL_BASE_URL", "http://buser:bpass99@" + address}},
       [](const httplib::Request&) { return std::string("no Basic YnVzZXI6YnBhc3M5OQ== (buser:bpass99) here"); },
       401,
       "no Basic ******************** (buser:*******) here"},
  };
  for (const Case& c : cases) {
    for (bool terminal : {false, true}) {
      SCOPED_TRACE(c.name + (terminal ? " on a terminal" : " in a file"));
      peer.Handle([&c](const httplib::Request& request, httplib::Response& response) {
        response.status = c.status;
        response.set_content(c.echo(request), "text/plain");
      });
      testsupport::TempDir home;
      std::map<std::string, std::string> env = c.env;
      env["KORVEL_API_KEY"] = kEchoedKey;
      env["NO_COLOR"] = "1";
      RunResult result =
          testsupport::Run({.args = {"files", "list", "--debug"}, .env = env, .stderr_tty = terminal}, home.path());
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(LoggedBody(result.err), c.shown);
      EXPECT_TRUE(result.err.ends_with("Error: HTTP " + std::to_string(c.status) + "\n       " + c.shown + "\n"))
          << result.err;
      for (const std::string leaked : {"cHVzZXI6cHBhc3MxMjM", "ppass123", "YnVzZXI6YnBhc3M5OQ", "bpass99"}) {
        EXPECT_EQ(result.err.find(leaked), std::string::npos) << result.err;
      }
    }
  }
}

}  // namespace
