#include "internal/cli/execute.hpp"

#include <csignal>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "internal/cli/render.hpp"
#include "internal/korvelx/api_error.hpp"
#include "sdk/core/http.hpp"

namespace cli {
namespace {

std::string Format(const korvel::Error& error, bool color, bool terminal = false) {
  std::ostringstream out;
  formatError(out, color, error, terminal);
  return out.str();
}

korvel::Error ServiceError(int status, std::string code, std::string message, std::string request_id) {
  korvelx::APIError api_error;
  api_error.StatusCode = status;
  api_error.Code = std::move(code);
  api_error.Message = std::move(message);
  api_error.RequestID = std::move(request_id);
  return korvelx::MakeAPIError(api_error);
}

TEST(ExecuteTest, ErrorBlock) {
  struct Case {
    korvel::Error error;
    bool color;
    std::string want;
  };
  const Case cases[] = {
      {korvel::Error("unknown flag: --x"), false, "Error: unknown flag: --x\n"},
      {korvel::Error("unknown flag: --x"), true, "\x1b[31mError:\x1b[0m unknown flag: --x\n"},
      // A text of several lines goes on under its first line.
      {korvel::Error("--sort: up is not a valid korvel.SortDir\nvalid values: asc, desc"), false,
       "Error: --sort: up is not a valid korvel.SortDir\n       valid values: asc, desc\n"},
      {korvel::Error("parse --jq: syntax error at <top-level>, line 1:\n.["), false,
       "Error: parse --jq: syntax error at <top-level>, line 1:\n       .[\n"},
      {korvel::Error("a\n\nb"), false, "Error: a\n\n       b\n"},
      {ServiceError(404, "NOT_FOUND", " Run not found \n", "req_1"), false,
       "Error: NOT_FOUND\n       Run not found\n       request: req_1\n"},
      {ServiceError(404, "NOT_FOUND", "Run not found", "req_1"), true,
       "\x1b[31mError:\x1b[0m NOT_FOUND\n       Run not found\n       \x1b[2mrequest: req_1\x1b[0m\n"},
      {ServiceError(502, "", "Bad Gateway", ""), false, "Error: HTTP 502\n       Bad Gateway\n"},
      {ServiceError(500, "", "  ", ""), false, "Error: HTTP 500\n"},
      // Normalised errors are found when wrapped.
      {korvel::Error::Prefix("create run", ServiceError(422, "INVALID_REQUEST", "bad field", "")), false,
       "Error: INVALID_REQUEST\n       bad field\n"},
      {korvel::Error::Prefix("wait", korvel::Error::DeadlineExceeded()), false,
       "Error: request timed out (raise --http-timeout / KORVEL_HTTP_TIMEOUT)\n"},
      // Requests that got no answer: the hint follows the cause.
      {korvel::Error::Prefix("list files", korvel::core::NewRequestError("GET", "https://api.korvel.example/files",
                                                                         korvel::Error("connection refused"), false)),
       false,
       "Error: could not reach the Korvel API\n"
       "       check your network connection, the region (--region, KORVEL_REGION or the config file's region) and "
       "the base URL (KORVEL_BASE_URL or the config file's baseUrl), and whether the API is reachable\n"
       "       detail: Get \"https://api.korvel.example/files\": connection refused\n"},
      {korvel::core::NewRequestError("GET", "https://api.korvel.example/files",
                                     korvel::Error("SSL certificate problem: unable to get local issuer certificate"),
                                     false, true),
       false,
       "Error: could not reach the Korvel API\n"
       "       the server's TLS certificate is not trusted: CURL_CA_BUNDLE or SSL_CERT_FILE names a CA bundle to trust "
       "and SSL_CERT_DIR a folder of CA certificates; https_proxy and no_proxy choose a proxy\n"
       "       detail: Get \"https://api.korvel.example/files\": SSL certificate problem: unable to get local issuer "
       "certificate\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.error, c.color), c.want);
}

// A create whose connection dropped after the request went out may have made
// what it asked for: the block says so and how to look, once.
TEST(ExecuteTest, ACreateCutOffAfterItWentOutSaysWhatMayExist) {
  const std::string kUnreachable =
      "Error: could not reach the Korvel API\n"
      "       check your network connection, the region (--region, KORVEL_REGION or the config file's region) and "
      "the base URL (KORVEL_BASE_URL or the config file's baseUrl), and whether the API is reachable\n";
  auto dropped = [](bool sent, bool timed_out = false) {
    return korvel::core::NewRequestError("POST", "https://api.korvel.example/extract_runs",
                                         korvel::Error("Empty reply from server"), timed_out, false, sent);
  };
  const std::string kDetail =
      "       detail: Post \"https://api.korvel.example/extract_runs\": Empty reply from server\n";
  const std::string kMayExist =
      "       the request was sent: a run may have been created; look with 'korvel runs list' before retrying\n";
  struct Case {
    std::string name;
    korvel::Error error;
    bool color;
    std::string want;
  };
  const Case cases[] = {
      {"sent, then dropped", createFailed("create run", "a run", "korvel runs list", dropped(true)), false,
       kUnreachable + kMayExist + kDetail},
      {"sent, then dropped, in colour", createFailed("create run", "a run", "korvel runs list", dropped(true)), true,
       "\x1b[31mError:\x1b[0m could not reach the Korvel API\n       \x1b[2mcheck your network connection, the region "
       "(--region, KORVEL_REGION or the config file's region) and the base URL (KORVEL_BASE_URL or the config "
       "file's baseUrl), and whether the API is reachable\x1b[0m\n       \x1b[2mthe request was sent: a run may have "
       "been created; look with 'korvel runs list' before retrying\x1b[0m\n       \x1b[2mdetail: Post "
       "\"https://api.korvel.example/extract_runs\": Empty reply from server\x1b[0m\n"},
      {"sent, then timed out", createFailed("create run", "a run", "korvel runs list", dropped(true, true)), false,
       "Error: request timed out\n       raise --http-timeout or KORVEL_HTTP_TIMEOUT; for long runs use --wait=false "
       "and poll with 'korvel runs watch'\n" +
           kMayExist + kDetail},
      // Nothing went out (no connection): nothing can have been made.
      {"never sent", createFailed("create run", "a run", "korvel runs list", dropped(false)), false,
       kUnreachable + kDetail},
      // A request that creates nothing says nothing of the kind.
      {"not a create", korvel::Error::Prefix("get run", dropped(true)), false, kUnreachable + kDetail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Format(c.error, c.color), c.want);
  }
}

TEST(ExecuteTest, ServiceTextIsNeutralisedOnATerminal) {
  korvel::Error error = ServiceError(400, "BAD\x1b[2J", "line\x07 \x9b", "req\r1");
  EXPECT_EQ(Format(error, false, true),
            "Error: BAD\xef\xbf\xbd[2J\n       line\xef\xbf\xbd \xef\xbf\xbd\n       request: req\xef\xbf\xbd"
            "1\n");
  EXPECT_EQ(Format(korvel::Error("a\xc2\x9b"
                                 "b"),
                   false, true),
            "Error: a\xef\xbf\xbd"
            "b\n");
}

// A service that echoes the key in its error: the block never shows it, as
// the debug log does not.
TEST(ExecuteTest, TheAPIKeyNeverShowsInTheErrorBlock) {
  const std::string key = "kvl_sk_live_0123456789";
  struct Case {
    korvel::Error error;
    std::string want;
  };
  const Case cases[] = {
      {ServiceError(401, "UNAUTHORIZED", "key " + key + " is revoked", "req_" + key),
       "Error: UNAUTHORIZED\n"
       "       key ********************** is revoked\n       request: req_**********************\n"},
      {ServiceError(400, key, "", ""), "Error: **********************\n"},
      {korvel::Error::Prefix("upload", korvel::Error("echo " + key + key)),
       "Error: upload: echo ********************************************\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    formatError(out, false, c.error, false, key);
    EXPECT_EQ(out.str(), c.want);
  }
}

// The other secrets a command sends (--secret values) are masked as the key
// is; a password in a URL shows as "***"; masking never mangles the words
// around a short key.
TEST(ExecuteTest, SecretsAndPasswordsNeverShowInTheErrorBlock) {
  const std::vector<std::string> secrets = {"sup3r-secret-v4lue"};
  struct Case {
    std::string name, key;
    korvel::Error error;
    std::string want;
  };
  const Case cases[] = {
      {"a --secret value that the service repeats", "kvl_sk_live_0123456789",
       ServiceError(400, "INVALID_REQUEST", "secrets.TOKEN: sup3r-secret-v4lue is not allowed", "req_1"),
       "Error: INVALID_REQUEST\n       secrets.TOKEN: ****************** is not allowed\n       request: req_1\n"},
      {"a one-letter key", "k", ServiceError(404, "NOT_FOUND", "workflow workflow_abc not found", ""),
       "Error: NOT_FOUND\n       workflow workflow_abc not found\n"},
      {"a password in the link of a request that got no answer", "k",
       korvel::core::NewRequestError("GET", "http://ops:hunter2pw@127.0.0.1:1/files", korvel::Error("refused"), false),
       "Error: could not reach the Korvel API\n       check your network connection, the region (--region, "
       "KORVEL_REGION or the config file's region) and the base URL (KORVEL_BASE_URL or the config file's baseUrl), "
       "and whether the API is reachable\n       detail: Get \"http://***@127.0.0.1:1/files\": refused\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    formatError(out, false, c.error, false, c.key, secrets);
    EXPECT_EQ(out.str(), c.want);
  }
}

// A gateway or a service may echo the key run into letters or digits, or
// percent-encoded: the block shows it in no spelling, on a terminal or in a
// file. Its own words (the label, the hints, the prefixes of the steps, a
// status's reason phrase) stay as they are, whatever the secrets spell.
TEST(ExecuteTest, SecretsShowInNoSpellingAndTheBlocksOwnWordsStay) {
  const std::string key = "kvk_sk_live_0123456789";
  const std::string stars(key.size(), '*');
  const std::string kUnreachable =
      "Error: could not reach the Korvel API\n"
      "       check your network connection, the region (--region, KORVEL_REGION or the config file's region) and "
      "the base URL (KORVEL_BASE_URL or the config file's baseUrl), and whether the API is reachable\n";
  auto dropped = korvel::core::NewRequestError("POST", "https://api.korvel.example/extract_runs",
                                               korvel::Error("Empty reply from server"), false, false, true);
  struct Case {
    std::string name, key;
    std::vector<std::string> secrets;
    korvel::Error error;
    bool terminal;
    std::string want;
  };
  const Case cases[] = {
      {"an echo a gateway percent-encoded",
       key,
       {},
       ServiceError(401, "", "Authorization=Bearer%20" + key + "%20from%20client", ""),
       false,
       "Error: HTTP 401\n       Authorization=Bearer%20" + stars + "%20from%20client\n"},
      {"on a terminal",
       key,
       {},
       ServiceError(401, "", "Authorization=Bearer%20" + key + "%20from%20client\x9b", ""),
       true,
       "Error: HTTP 401\n       Authorization=Bearer%20" + stars + "%20from%20client\xef\xbf\xbd\n"},
      {"a letter before and after the key",
       key,
       {},
       ServiceError(401, "x" + key, key + "x", "req" + key),
       false,
       "Error: x" + stars + "\n       " + stars + "x\n       request: req" + stars + "\n"},
      {"the key percent-encoded",
       "kvk_sk/Live+Abc0123=",
       {},
       ServiceError(401, "UNAUTHORIZED", "bad key kvk_sk%2FLive%2BAbc0123%3D", ""),
       false,
       "Error: UNAUTHORIZED\n       bad key **************************\n"},
      {"a --secret value run into a word, in a step's error",
       key,
       {"db-pass-77"},
       korvel::Error::Prefix("wait", korvel::Error("run failed: secrets.DB=db-pass-77x")),
       false,
       "Error: wait: run failed: secrets.DB=**********x\n"},
      {"a reason phrase of korvel's own",
       key,
       {"Found"},
       ServiceError(404, "", "Not Found", ""),
       false,
       "Error: HTTP 404\n       Not Found\n"},
      {"the label and a step's prefix",
       key,
       {"Error", "upload"},
       korvel::Error::Prefix("upload", korvel::Error("Error upload")),
       false,
       "Error: upload: ***** ******\n"},
      {"the hints and a request's URL",
       key,
       {"network", "request", "created", "retrying", "extract_runs", "server"},
       createFailed("create run", "a run", "korvel runs list", dropped),
       false,
       kUnreachable +
           "       the request was sent: a run may have been created; look with 'korvel runs list' before retrying\n"
           "       detail: Post \"https://api.korvel.example/extract_runs\": Empty reply from ******\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    formatError(out, false, c.error, c.terminal, c.key, c.secrets);
    EXPECT_EQ(out.str(), c.want);
  }
}

TEST(ExecuteTest, ExitStatus) {
  std::ostringstream err;
  iostreams::IOStreams io;
  io.ErrOut = &err;
  auto no_env = [](const std::string&) { return std::optional<std::string>(); };
  auto [running, cancel] = korvel::Context::WithCancel(korvel::Context::Background());

  EXPECT_EQ(exitStatus({}, running, io, no_env), 0);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(exitStatus(korvel::Fail("boom"), running, io, no_env), 1);
  EXPECT_EQ(err.str(), "Error: boom\n");
  err.str("");
  cancel();
  EXPECT_EQ(exitStatus({}, running, io, no_env), 0);
  EXPECT_EQ(exitStatus(korvel::Fail("boom"), running, io, no_env), 130);
  EXPECT_EQ(err.str(), "Cancelled.\n");
}

TEST(ExecuteTest, ColourNeedsATerminalAndNoOptOut) {
  struct Case {
    bool stderr_tty;
    std::map<std::string, std::string> env;
    bool colored;
  };
  const Case cases[] = {
      {true, {}, true},
      {true, {{"NO_COLOR", ""}}, false},
      {true, {{"CLICOLOR", "0"}}, false},
      {true, {{"CLICOLOR", "1"}}, true},
      {false, {{"CLICOLOR_FORCE", "1"}}, false},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    iostreams::IOStreams io;
    io.ErrOut = &err;
    io.stderrTTY = c.stderr_tty;
    printError(io, korvel::Error("x"), [&c](const std::string& name) -> std::optional<std::string> {
      auto found = c.env.find(name);
      if (found == c.env.end()) return std::nullopt;
      return found->second;
    });
    EXPECT_EQ(err.str(), c.colored ? "\x1b[31mError:\x1b[0m x\n" : "Error: x\n");
  }
}

TEST(ExecuteTest, FirstShutdownSignalCancelsTheContextAndLaterOnesDoNothing) {
  auto [context, stop] = notifyShutdownSignals();
  EXPECT_FALSE(context.Done());
  ASSERT_EQ(raise(SIGTERM), 0);
  // Waits for the watcher to cancel; returns early when it does.
  EXPECT_FALSE(context.SleepFor(std::chrono::seconds(30)));
  EXPECT_TRUE(context.Done());
  ASSERT_EQ(raise(SIGINT), 0);
  ASSERT_EQ(raise(SIGINT), 0);
  stop();
  // The process is still here: later signals were captured.
  EXPECT_TRUE(context.Err()->Is(korvel::ErrorKind::Canceled));

  auto [second, stop_second] = notifyShutdownSignals();
  EXPECT_FALSE(second.Done());
  ASSERT_EQ(raise(SIGINT), 0);
  EXPECT_FALSE(second.SleepFor(std::chrono::seconds(30)));
  stop_second();
}

// A closed terminal cancels the work as a terminate does; a hang-up ignored
// from the start (nohup) is left ignored.
TEST(ExecuteTest, AHangUpCancelsTheContextUnlessItWasIgnoredAtStart) {
  std::signal(SIGHUP, SIG_DFL);
  auto [context, stop] = notifyShutdownSignals();
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_FALSE(context.SleepFor(std::chrono::seconds(30)));
  EXPECT_TRUE(context.Done());
  stop();

  std::signal(SIGHUP, SIG_IGN);
  auto [ignoring, stop_ignoring] = notifyShutdownSignals();
  struct sigaction hang_up {};
  ASSERT_EQ(sigaction(SIGHUP, nullptr, &hang_up), 0);
  EXPECT_EQ(hang_up.sa_handler, SIG_IGN);
  stop_ignoring();
  std::signal(SIGHUP, SIG_DFL);
}

}  // namespace
}  // namespace cli
