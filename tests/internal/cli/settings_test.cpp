/*
 * Checks how the CLI settles each setting from flags, environment and config file, and which
 * source label it reports with the value. The sources are passed in as functions, built by FakeEnv
 * and FileWith, so a case fixes its whole input in one call. The precedence test adds one source
 * at a time over the same file, and the later tests cover the environment label, a failing file,
 * and the small helpers for variable names, switches and timeouts.
 */
#include "internal/cli/settings.hpp"

#include <map>

#include <gtest/gtest.h>

namespace cli {
namespace {

// The closure owns its map, so it can outlive the caller's. A missing name gives an empty string,
// which makes unset and empty variables look the same to the code under test.
Getenv FakeEnv(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const std::string& name) {
    auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
  };
}

// The file is captured by value and wrapped in a new successful result on each call, so later
// changes to the caller's object don't reach the loader.
ConfigLoader FileWith(config::File file) {
  return [file] { return korvel::Result<config::File>(file); };
}

TEST(SettingsTest, PrecedenceAndLabels) {
  config::File file;
  file.Region = "eu";
  file.BaseURL = "https://file.example";
  file.WorkspaceID = "ws_file";
  file.Auth = config::Auth{"api_key", "key_file"};

  // The three leading arguments are the environment label, the region flag and the workspace flag;
  // an empty string means not given. A setting that no source holds, like the API version here,
  // has an empty label too.
  auto only_file = resolveSettings("", "", "", FakeEnv({}), FileWith(file));
  EXPECT_EQ(only_file.APIKey, "key_file");
  EXPECT_EQ(only_file.APIKeySource, "config file");
  EXPECT_EQ(only_file.Region, "eu");
  EXPECT_EQ(only_file.RegionSource, "config file");
  EXPECT_EQ(only_file.BaseURL, "https://file.example");
  EXPECT_EQ(only_file.BaseURLSource, "config file");
  EXPECT_EQ(only_file.Workspace, "ws_file");
  EXPECT_EQ(only_file.WorkspaceSource, "config file");
  EXPECT_EQ(only_file.APIVersion, "");
  EXPECT_EQ(only_file.APIVersionSource, "");
  EXPECT_FALSE(only_file.ConfigErr);

  auto env = FakeEnv({{"KORVEL_API_KEY", "key_env"},
                      {"KORVEL_REGION", "us2"},
                      {"KORVEL_BASE_URL", "https://env.example"},
                      {"KORVEL_WORKSPACE_ID", " ws_env "},
                      {"KORVEL_API_VERSION", "2026-02-09"}});
  auto from_env = resolveSettings("", "", "", env, FileWith(file));
  EXPECT_EQ(from_env.APIKeySource, "env: KORVEL_API_KEY");
  EXPECT_EQ(from_env.Region, "us2");
  EXPECT_EQ(from_env.RegionSource, "env: KORVEL_REGION");
  EXPECT_EQ(from_env.BaseURLSource, "env: KORVEL_BASE_URL");
  EXPECT_EQ(from_env.Workspace, " ws_env ");  // values are used as they are
  EXPECT_EQ(from_env.WorkspaceSource, "env: KORVEL_WORKSPACE_ID");
  EXPECT_EQ(from_env.APIVersionSource, "env: KORVEL_API_VERSION");

  // Region now has three candidates: "us" from the flag, "us2" from the environment and "eu" from
  // the file. The flag must win.
  auto from_flags = resolveSettings("", "us", "ws_flag", env, FileWith(file));
  EXPECT_EQ(from_flags.Region, "us");
  EXPECT_EQ(from_flags.RegionSource, "flag: --region");
  EXPECT_EQ(from_flags.Workspace, "ws_flag");
  EXPECT_EQ(from_flags.WorkspaceSource, "flag: --workspace");

  // A null loader is accepted and counts as having no file.
  auto nothing = resolveSettings("", "", "", FakeEnv({}), nullptr);
  EXPECT_EQ(nothing.APIKey, "");
  EXPECT_EQ(nothing.APIKeySource, "");
  EXPECT_EQ(nothing.RegionSource, "");
}

TEST(SettingsTest, LabelledEnvironmentNeverUsesTheFileKey) {
  config::File file;
  file.Region = "eu";
  file.Auth = config::Auth{"api_key", "key_file"};
  // The label asks for KORVEL_MYTEST_API_KEY. Neither the unlabelled variable nor the file's key
  // may stand in for it, while the region may still come from the file.
  auto labelled = resolveSettings(" my-Test ", "", "", FakeEnv({{"KORVEL_API_KEY", "default_key"}}), FileWith(file));
  EXPECT_EQ(labelled.APIKey, "");
  EXPECT_EQ(labelled.Region, "eu");
  auto with_var =
      resolveSettings(" my-Test ", "", "", FakeEnv({{"KORVEL_MYTEST_API_KEY", "labelled"}}), FileWith(file));
  EXPECT_EQ(with_var.APIKey, "labelled");
  EXPECT_EQ(with_var.APIKeySource, "env: KORVEL_MYTEST_API_KEY");
}

TEST(SettingsTest, FileErrorIsKeptAndTheFileContributesNothing) {
  ConfigLoader failing = [] { return korvel::Result<config::File>(korvel::Fail("parse x: bad")); };
  auto settings = resolveSettings("", "", "", FakeEnv({{"KORVEL_API_KEY", "k"}}), failing);
  ASSERT_TRUE(settings.ConfigErr);
  EXPECT_EQ(settings.ConfigErr->Message(), "parse x: bad");
  EXPECT_EQ(settings.APIKey, "k");
}

TEST(SettingsTest, ApiKeyEnvVar) {
  // Letters are upper-cased, digits and underscores kept, and other characters dropped, so "
  // my-Test " becomes MYTEST. When nothing is left, as with "---", the plain name is used.
  const std::pair<const char*, const char*> cases[] = {
      {"", "KORVEL_API_KEY"},
      {"  ", "KORVEL_API_KEY"},
      {"---", "KORVEL_API_KEY"},
      {" my-Test ", "KORVEL_MYTEST_API_KEY"},
      {"staging", "KORVEL_STAGING_API_KEY"},
      {"eu_2", "KORVEL_EU_2_API_KEY"},
      {"t\u00e9st", "KORVEL_TST_API_KEY"},
  };
  for (auto [label, want] : cases) EXPECT_EQ(apiKeyEnvVar(label), want) << label;
}

TEST(SettingsTest, EnvTruthy) {
  for (const char* falsy : {"", " ", "0", "no", "off", " Off ", "FALSE", "false"})
    EXPECT_FALSE(envTruthy(falsy)) << falsy;
  for (const char* truthy : {"1", "2", "yes", "on", "true", "anything"}) EXPECT_TRUE(envTruthy(truthy)) << truthy;
}

TEST(SettingsTest, DebugAndTimeout) {
  EXPECT_EQ(resolveDebug(true, FakeEnv({})), std::make_pair(true, std::string("flag: --debug")));
  // A variable that reads as false is not credited as the source; the label stays "default".
  EXPECT_EQ(resolveDebug(false, FakeEnv({{"KORVEL_DEBUG", " oFF "}})), std::make_pair(false, std::string("default")));
  EXPECT_EQ(resolveDebug(false, FakeEnv({{"KORVEL_DEBUG", "2"}})),
            std::make_pair(true, std::string("env: KORVEL_DEBUG")));

  using std::chrono::seconds;
  struct Case {
    cmdtree::Duration flag;
    std::string env;
    cmdtree::Duration value;
    bool set;
    std::string label;
  };
  // Only a positive flag counts, so 0 and -1 fall through to the variable. There "0" is a real
  // setting, while "90" without a unit, a negative value or a leading space is ignored. The set
  // field tells an explicit zero from the default.
  const Case cases[] = {
      {seconds(5), "10s", seconds(5), true, "flag: --http-timeout"},
      {seconds(0), "10s", seconds(10), true, "env: KORVEL_HTTP_TIMEOUT"},
      {seconds(-1), "0", seconds(0), true, "env: KORVEL_HTTP_TIMEOUT"},
      {seconds(0), "90", seconds(0), false, "default"},
      {seconds(0), "soon", seconds(0), false, "default"},
      {seconds(0), "-5s", seconds(0), false, "default"},
      {seconds(0), " 5s", seconds(0), false, "default"},
      {seconds(0), "", seconds(0), false, "default"},
  };
  for (const Case& c : cases) {
    auto got = resolveHTTPTimeout(c.flag, c.env);
    EXPECT_EQ(got.value, c.value) << c.env;
    EXPECT_EQ(got.set, c.set) << c.env;
    EXPECT_EQ(got.label, c.label) << c.env;
  }
}

TEST(SettingsTest, FirstSet) {
  EXPECT_EQ(firstSet({{"", "a"}, {"v", "b"}, {"w", "c"}}), std::make_pair(std::string("v"), std::string("b")));
  EXPECT_EQ(firstSet({{"", "a"}}), std::make_pair(std::string(), std::string()));
}

}  // namespace
}  // namespace cli
