// The client factory of the App: settings to client options, the missing-key
// error, the timeout rules of --http-timeout and KORVEL_HTTP_TIMEOUT; and the
// exit status of a command whose standard output was closed.

#include "internal/cli/client.hpp"

#include "sdk/client/client.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "internal/cli/execute.hpp"
#include "internal/config/config.hpp"
#include "internal/korvelx/debug.hpp"
#include "internal/output/output.hpp"
#include "internal/version/version.hpp"
#include "tests/support/run_korvel.hpp"

namespace cli {
namespace {

// Checks how App settings and environment variables become client options, and how a failed
// command becomes an exit status. Each factory test builds a Fixture, whose App looks variables up
// in the env map and not in the process, with XDG_CONFIG_HOME set to a temporary folder so that no
// config file of the user is read. The map is read during each factory call, so a test can change
// env or app and call again on the same Fixture. The exit status test needs no Fixture and passes
// ready-made results.
struct Fixture {
  testsupport::TempDir config_home;
  std::map<std::string, std::string> env;
  std::ostringstream err;
  App app;

  // LookupEnv captures this, so a Fixture has to stay where it was built: a copy's App would still
  // read the map of the original. A name that is not in the map gives nullopt, which is different
  // from a variable set to an empty text.
  Fixture() {
    env["XDG_CONFIG_HOME"] = config_home.path();
    app.IO.ErrOut = &err;
    app.LookupEnv = [this](const std::string& name) -> std::optional<std::string> {
      auto found = env.find(name);
      if (found == env.end()) return std::nullopt;
      return found->second;
    };
  }
  // Puts text that is not JSON where the config loader looks under XDG_CONFIG_HOME. ASSERT_EQ
  // compiles only in a function returning void, and its failure leaves this helper alone, not the
  // calling test.
  void BreakConfigFile() {
    std::string folder = config_home.path() + "/korvel";
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    testsupport::WriteFile(folder + "/config.json", "{not json");
  }
};

TEST(ClientFactory, MissingKeyErrors) {
  struct Case {
    std::string env_label;
    std::string region;
    std::string expected;
  };
  // The label selects the variable's name and the region the dashboard's host. An unknown region
  // such as mars falls back to the default host here, because the missing key is what gets
  // reported.
  const Case cases[] = {
      {"", "",
       "KORVEL_API_KEY is not set. Run 'korvel setup', or create an API key at https://dashboard.korvel.example and "
       "export KORVEL_API_KEY=kvk_sk_... (see 'korvel config')"},
      {"test", "eu",
       "KORVEL_TEST_API_KEY is not set. Run 'korvel setup', or create an API key at "
       "https://dashboard.eu.korvel.example and export KORVEL_TEST_API_KEY=kvk_sk_... (see 'korvel config')"},
      {"", "mars",
       "KORVEL_API_KEY is not set. Run 'korvel setup', or create an API key at https://dashboard.korvel.example and "
       "export KORVEL_API_KEY=kvk_sk_... (see 'korvel config')"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.app.Env = c.env_label;
    f.app.Region = c.region;
    auto client = f.app.NewClient ? f.app.NewClient() : newClientFromApp(f.app);
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error().Message(), c.expected);
  }
}

TEST(ClientFactory, AnUnreadableConfigFileIsANoteOnlyWithoutAKey) {
  Fixture f;
  f.BreakConfigFile();
  // The loader's own error is fetched first so that the expected note can end with its exact text.
  auto file_error = config::Load(f.app.LookupEnv);
  ASSERT_FALSE(file_error.has_value());
  auto missing = newClientFromApp(f.app);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(),
            "KORVEL_API_KEY is not set. Run 'korvel setup', or create an API key at https://dashboard.korvel.example "
            "and export KORVEL_API_KEY=kvk_sk_... (see 'korvel config')\nnote: a config file was found but could not "
            "be read (run 'korvel config'): " +
                file_error.error().Message());
  // The file is still broken; with a key in the environment that no longer matters.
  f.env["KORVEL_API_KEY"] = "kvk_sk_abc";
  EXPECT_TRUE(newClientFromApp(f.app).has_value());
}

TEST(ClientFactory, SettingsBecomeClientOptions) {
  Fixture f;
  f.env["KORVEL_API_KEY"] = "kvk_sk_abc";
  f.env["KORVEL_API_VERSION"] = "2031-01-01";
  f.env["KORVEL_WORKSPACE_ID"] = "ws_env";
  f.app.Region = "eu";
  auto client = newClientFromApp(f.app);
  ASSERT_TRUE(client.has_value()) << client.error().Message();
  const korvel::core::RequestOptions& options = client->Options();
  EXPECT_EQ(options.Token, "kvk_sk_abc");
  EXPECT_EQ(options.BaseURL, "https://api.eu.korvel.example");
  EXPECT_EQ(options.HTTPHeader.Get("User-Agent"), "korvel-cli/" + version::Short());
  EXPECT_EQ(options.HTTPHeader.Get("X-Korvel-Api-Version"), "2031-01-01");
  EXPECT_EQ(options.HTTPHeader.Get("X-Korvel-Workspace-Id"), "ws_env");
  // The cast gives null for a transport of another type, so this shows that debugging is off
  // unless asked for.
  EXPECT_EQ(std::dynamic_pointer_cast<korvelx::debugTransport>(options.HTTPClient), nullptr);

  f.env["KORVEL_BASE_URL"] = "http://127.0.0.1:9";
  f.env["KORVEL_DEBUG"] = "1";
  // An explicit base URL makes the region irrelevant, so even an unknown one passes. Erasing the
  // URL below turns the same region into an error.
  f.app.Region = "nowhere";
  auto debug = newClientFromApp(f.app);
  ASSERT_TRUE(debug.has_value()) << debug.error().Message();
  EXPECT_EQ(debug->Options().BaseURL, "http://127.0.0.1:9");
  EXPECT_NE(std::dynamic_pointer_cast<korvelx::debugTransport>(debug->Options().HTTPClient), nullptr);

  f.env.erase("KORVEL_BASE_URL");
  auto unknown = newClientFromApp(f.app);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().Message(), "unknown region \"nowhere\" (known: [us us2 eu])");
}

TEST(ClientFactory, TimeoutRules) {
  using std::chrono::milliseconds;
  struct Case {
    cmdtree::Duration flag;
    std::optional<std::string> env;
    milliseconds timeout;
  };
  // A flag above zero wins: 30 s beats the variable's 0 and gives 30000 ms. A zero or negative
  // flag counts as not given, so the variable decides, where 0 stays 0 and 2m gives 120000. With
  // neither, the result is 60000.
  const Case cases[] = {
      {cmdtree::Duration::zero(), std::nullopt, milliseconds(60000)},
      {cmdtree::Duration::zero(), "0", milliseconds(0)},
      {std::chrono::seconds(-5), "0", milliseconds(0)},
      {cmdtree::Duration::zero(), "2m", milliseconds(120000)},
      {std::chrono::seconds(30), "0", milliseconds(30000)},
      {std::chrono::seconds(-5), std::nullopt, milliseconds(60000)},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.env["KORVEL_API_KEY"] = "k";
    if (c.env) f.env["KORVEL_HTTP_TIMEOUT"] = *c.env;
    f.app.HTTPTimeout = c.flag;
    auto options = clientOptionsFromApp(f.app);
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(korvelx::httpTimeoutFor(options->HTTPTimeout), c.timeout)
        << c.flag.count() << " " << c.env.value_or("(unset)");
  }
}

TEST(ExitStatus, AClosedStandardOutputEndsQuietly) {
  std::ostringstream out;
  std::ostringstream err;
  iostreams::IOStreams io;
  io.Out = &out;
  io.ErrOut = &err;
  // The closed-output error is wrapped in a prefix, so exitStatus has to recognise it through the
  // wrapping.
  korvel::Result<void> closed = korvel::Fail(korvel::Error::Prefix("render", output::ClosedOutputError()));
  EXPECT_EQ(exitStatus(closed, korvel::Context::Background(), io), 141);
  EXPECT_EQ(err.str(), "");
  korvel::Result<void> other = korvel::Fail("write output: No space left on device");
  EXPECT_EQ(exitStatus(other, korvel::Context::Background(), io), 1);
  EXPECT_EQ(err.str(), "Error: write output: No space left on device\n");
}

}  // namespace
}  // namespace cli
