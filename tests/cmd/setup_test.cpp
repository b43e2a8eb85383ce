// `korvel setup` without the wizard: the real binary with a temporary HOME
// and configuration folder, forced to the non-interactive path by CI,
// KORVEL_NONINTERACTIVE or --non-interactive, or left without a terminal.

#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/korvelx/regions.hpp"
#include "tests/support/command_fixture.hpp"
#include "tests/support/run_korvel.hpp"

namespace {

using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

class SetupTest : public testsupport::OfflineCommandTest {
 protected:
  std::string SkillFile() const { return Home(".agents/skills/korvel/SKILL.md"); }
  std::string SkillLines() const {
    return "✓ Installed the Korvel agent skill to " + SkillFile() + "\n✓ Linked " + Home(".claude/skills/korvel") +
           " -> " + Home(".agents/skills/korvel") + "\n";
  }
  std::string ConfigFile() const { return config_.path() + "/korvel/config.json"; }
};

std::string Guidance() {
  std::string text =
      "The Korvel CLI is installed but not configured.\n\nSet an API key to get started:\n\n"
      "    export KORVEL_API_KEY=" +
      std::string(korvelx::SecretKeyPrefix) +
      "...\n\n"
      "Create a key in the dashboard for your region:\n";
  for (const korvelx::Region& region : korvelx::kRegions) {
    if (region.Advertised) text += fmt::format("    - {:<15} {}\n", region.Title, region.Dashboard);
  }
  text +=
      "\nFor an organization-scoped key, also set KORVEL_WORKSPACE_ID.\n"
      "To use the EU region, also set KORVEL_REGION=eu.\n\n"
      "Or run the interactive wizard in a terminal:  korvel setup\n"
      "Check what's resolved at any time with:       korvel config\n";
  return text;
}

TEST_F(SetupTest, WithoutAKeyPrintsGuidanceAndInstallsTheSkill) {
  // The guidance lines hold the names the Part gives, in the order it gives them.
  EXPECT_NE(Guidance().find("    - United States   "), std::string::npos);
  EXPECT_NE(Guidance().find("    - European Union  "), std::string::npos);
  const RunOptions cases[] = {
      {.args = {"setup"}, .env = {{"CI", "true"}}},
      {.args = {"setup"}, .env = {{"CI", "1"}}, .stdin_tty = true, .stdout_tty = true},
      {.args = {"setup"}, .env = {{"KORVEL_NONINTERACTIVE", "yes"}}, .stdin_tty = true, .stdout_tty = true},
      {.args = {"setup", "--non-interactive"}, .stdin_tty = true, .stdout_tty = true},
      // No terminal at all, and a terminal on standard input only.
      {.args = {"setup"}},
      {.args = {"setup"}, .env = {{"CI", "false"}}, .stdin_tty = true},
  };
  std::string skill = Run({.args = {"skill"}}).out;
  for (const RunOptions& options : cases) {
    SCOPED_TRACE(::testing::PrintToString(options.args) + ::testing::PrintToString(options.env));
    std::filesystem::remove_all(Home(".agents"));
    std::filesystem::remove_all(Home(".claude"));
    RunResult result = Run(options);
    EXPECT_EQ(result.status, 0);
    std::string out = result.out;
    // A terminal on standard output turns line ends into CR LF.
    testsupport::ReplaceAll(out, "\r\n", "\n");
    EXPECT_EQ(out, Guidance());
    // Status marks are coloured when standard output is a terminal; the guidance never is.
    std::string err = result.err;
    if (options.stdout_tty) {
      EXPECT_TRUE(err.starts_with("\x1b[32m✓\x1b[0m Installed")) << err;
      testsupport::ReplaceAll(err, "\x1b[32m", "");
      testsupport::ReplaceAll(err, "\x1b[0m", "");
    }
    EXPECT_EQ(err, SkillLines());
    EXPECT_EQ(ReadFile(SkillFile()), skill);
    EXPECT_EQ(testsupport::FileMode(SkillFile()), 0644);
    EXPECT_EQ(testsupport::LinkTarget(Home(".claude/skills/korvel")), Home(".agents/skills/korvel"));
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
  }
}

TEST_F(SetupTest, AKeyThatResolvesIsConfirmedWithItsPlaceAndSource) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string config;  // the configuration file, when set
    std::string line;
  };
  const std::string secret = "kvk_sk_NEVERSHOWN";
  const Case cases[] = {
      {{"setup", "--non-interactive"},
       {{"KORVEL_API_KEY", secret}},
       "",
       "✓ Korvel CLI is already configured (region us (default), API key from env: KORVEL_API_KEY).\n"},
      {{"setup", "--non-interactive"},
       {{"KORVEL_API_KEY", secret}, {"KORVEL_BASE_URL", "http://127.0.0.1:9"}},
       "",
       "✓ Korvel CLI is already configured (base URL http://127.0.0.1:9, API key from env: KORVEL_API_KEY).\n"},
      {{"--region", "eu", "setup", "--non-interactive"},
       {{"KORVEL_API_KEY", secret}},
       "",
       "✓ Korvel CLI is already configured (region eu, API key from env: KORVEL_API_KEY).\n"},
      {{"setup"},
       {{"CI", "1"}, {"KORVEL_REGION", "us2"}, {"KORVEL_API_KEY", secret}},
       "",
       "✓ Korvel CLI is already configured (region us2, API key from env: KORVEL_API_KEY).\n"},
      {{"--env", "test", "setup"},
       {{"CI", "1"}, {"KORVEL_TEST_API_KEY", secret}},
       "",
       "✓ Korvel CLI is already configured (region us (default), API key from env: KORVEL_TEST_API_KEY).\n"},
      {{"setup"},
       {{"CI", "1"}},
       R"({"version": 1, "region": "eu", "auth": {"type": "api_key", "apiKey": ")" + secret + R"("}})",
       "✓ Korvel CLI is already configured (region eu, API key from config file).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + ::testing::PrintToString(c.env));
    std::filesystem::remove(ConfigFile());
    if (!c.config.empty()) {
      std::filesystem::create_directories(config_.path() + "/korvel");
      WriteFile(ConfigFile(), c.config);
    }
    RunResult result = Run({.args = c.args, .env = c.env});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.line + SkillLines());
    EXPECT_EQ(result.err.find(secret), std::string::npos);
    // Nothing is saved: a file given stays as it was, and none is made.
    if (c.config.empty()) {
      EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
    } else {
      EXPECT_EQ(ReadFile(ConfigFile()), c.config);
    }
  }
}

TEST_F(SetupTest, SkillInstallCanBeSkipped) {
  const RunOptions cases[] = {
      {.args = {"setup", "--non-interactive", "--skip-skill-install"}},
      {.args = {"setup"}, .env = {{"CI", "true"}, {"KORVEL_SKIP_SKILL_INSTALL", "1"}}},
  };
  for (const RunOptions& options : cases) {
    SCOPED_TRACE(::testing::PrintToString(options.args));
    RunResult result = Run(options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, Guidance());
    EXPECT_EQ(result.err, "! Skipping agent skill install.\n");
    EXPECT_FALSE(std::filesystem::exists(Home(".agents")));
    EXPECT_FALSE(std::filesystem::exists(Home(".claude")));
  }
  // "off" is no request to skip.
  RunResult installed = Run({.args = {"setup"}, .env = {{"CI", "true"}, {"KORVEL_SKIP_SKILL_INSTALL", "off"}}});
  EXPECT_EQ(installed.err, SkillLines());
}

TEST_F(SetupTest, AFailedSkillInstallStillSucceeds) {
  WriteFile(Home(".agents"), "a file where the folder goes");
  RunResult result = Run({.args = {"setup", "--non-interactive"}, .env = {{"KORVEL_API_KEY", "k"}}});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(
      result.err.starts_with("✓ Korvel CLI is already configured (region us (default), API key from env: "
                             "KORVEL_API_KEY).\n! Could not install the agent skill: create directory: "))
      << result.err;
  EXPECT_EQ(result.err.find("Installed"), std::string::npos);
  EXPECT_EQ(ReadFile(Home(".agents")), "a file where the folder goes");
}

TEST_F(SetupTest, ASecondRunReplacesTheSkillFile) {
  std::filesystem::create_directories(Home(".agents/skills/korvel"));
  WriteFile(SkillFile(), "stale", 0644);
  RunResult result = Run({.args = {"setup", "--non-interactive"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadFile(SkillFile()), Run({.args = {"skill"}}).out);
  EXPECT_EQ(testsupport::FileMode(SkillFile()), 0644);
}

TEST_F(SetupTest, TakesNoArguments) {
  RunResult result = Run({.args = {"setup", "extra"}, .env = {{"CI", "1"}}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("unknown command \"extra\" for \"korvel setup\""), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(Home(".agents")));
}

}  // namespace
