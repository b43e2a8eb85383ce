// The setup wizard as a person uses it: `korvel setup` in a tmux window with
// CI unset, HOME and XDG_CONFIG_HOME in a temporary folder and the key checked
// against the local service; keys typed and a key pasted as a bracketed paste.
// The shell around it records the exit status, standard error and the
// terminal's settings before and after.

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/korvelx/regions.hpp"
#include "tests/support/local_service.hpp"
#include "tests/support/run_korvel.hpp"
#include "tests/support/tmux_session.hpp"

namespace {

using testsupport::ReadFile;
using testsupport::ShellQuote;
using testsupport::TempDir;
using testsupport::TmuxSession;
using testsupport::WaitForFile;

// The service is started with this key as the accepted one. The same text is searched for in
// window panes and in an error report, where it must not appear.
constexpr const char* kKey = "kvk_sk_wizard_SECRET";

// A test calls Start, drives the window with Keys, Type and Paste, waits for each screen with
// Expect before sending more, and ends with Finish. Only then does it read the recorded files. The
// service is shared by the suite and reset before each test; the two temporary folders belong to
// one test.
class SetupWizardE2ETest : public ::testing::Test {
 protected:
  // The extra arguments set up the refusals the tests rely on: with ws_1 as the workspace, ws_9 is
  // answered with 404, and the forbidden key with 403.
  static void SetUpTestSuite() {
    service_ = new testsupport::LocalService(
        {.api_key = kKey, .extra_args = {"--workspace", "ws_1", "--forbidden-key", "kvk_sk_forbidden"}});
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  // Tests compare the request log by exact count, so requests of an earlier test must not be left
  // in it.
  void SetUp() override { service_->Reset(); }

  // korvel setup in a window, with these variables besides the clean set.
  std::unique_ptr<TmuxSession> Start(const std::string& vars = "NO_COLOR=1", const std::string& args = "") {
    // env -i drops the inherited variables, so what the test runner has set cannot change the
    // wizard. TERM stays an unexpanded $TERM until the shell in the window reads it, which gives
    // the value tmux set there. The extra variables go in unquoted, so one string can carry
    // several assignments.
    std::string env = "env -i PATH=" + ShellQuote(getenv("PATH")) + " HOME=" + ShellQuote(home_.path()) +
                      " XDG_CONFIG_HOME=" + ShellQuote(ConfigHome()) +
                      " TERM=\"$TERM\" KORVEL_BASE_URL=" + ShellQuote(service_->BaseUrl()) + " " + vars;
    // The arguments are appended as they are, so a caller starts them with a space, as in "
    // --debug".
    std::string korvel = env + " " + ShellQuote(testsupport::KorvelPath()) + " setup" + args;
    // The inner shell writes its own process id and then execs env, which execs korvel, so the id
    // in the pid file is korvel's own. The status is written before the second stty, which makes
    // "after" the last file to appear. The closing sleep keeps the window open, so its modes can
    // still be queried.
    std::string command = "stty -g > " + Path("before") + "; sh -c " +
                          ShellQuote("echo $$ > " + Path("pid") + "; exec " + korvel) + " 2> " + Path("err") +
                          "; echo $? > " + Path("rc") + "; stty -g > " + Path("after") + "; exec sleep 600";
    auto window = std::make_unique<TmuxSession>(command, 100, 40);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(window->WaitForText("Where is your Korvel workspace?")) << window->Pane();
    return window;
  }
  // Quoted for use inside a shell command; File gives the same path bare for the test's own reads.
  std::string Path(const std::string& name) const { return ShellQuote(files_.path() + "/" + name); }
  std::string File(const std::string& name) const { return files_.path() + "/" + name; }
  std::string ConfigHome() const { return home_.path() + "/config"; }
  std::string ConfigFile() const { return ConfigHome() + "/korvel/config.json"; }
  std::string Home(const std::string& rest) const { return home_.path() + "/" + rest; }

  // The exit status once the command ended; the window's modes and the terminal's settings are back.
  std::string Finish(const TmuxSession& window) {
    // The shell's echo adds a newline, so success reads "0\n". An empty result means that no
    // status was recorded.
    std::string rc = WaitForFile(File("rc"));
    EXPECT_FALSE(rc.empty()) << window.Pane();
    // The shell writes this file after the status, so having the status does not yet mean the
    // settings can be compared.
    WaitForFile(File("after"));
    EXPECT_EQ(ReadFile(File("after")), ReadFile(File("before")));
    // These are tmux's own flags for the window: back on the normal screen, cursor visible, and
    // the three mouse modes off, which print as "000".
    EXPECT_EQ(window.Format("#{alternate_on}"), "0");
    EXPECT_EQ(window.Format("#{cursor_flag}"), "1");
    EXPECT_EQ(window.Format("#{mouse_button_flag}#{mouse_any_flag}#{mouse_sgr_flag}"), "000");
    return rc;
  }
  // Waits for the text; the key never shows on the way.
  void Expect(const TmuxSession& window, const std::string& text) {
    // Both checks below read the one pane returned here, so they judge the same moment.
    std::string pane = window.WaitForPane([&](const std::string& p) { return p.find(text) != std::string::npos; });
    EXPECT_NE(pane.find(text), std::string::npos) << pane;
    EXPECT_EQ(pane.find(kKey), std::string::npos) << pane;
  }

  static testsupport::LocalService* service_;
  // HOME, with the configuration folder inside it. The recorder's files go to a separate folder,
  // so they never mix with what the wizard writes.
  TempDir home_;
  TempDir files_;
};
testsupport::LocalService* SetupWizardE2ETest::service_ = nullptr;

// The index must stay that of the European Union entry, since the result is compared with the host
// in the wizard's "Saved" line. The scheme is cut because the report shows the host alone.
std::string euHost() {
  std::string api(korvelx::kRegions[2].APIURL);
  return api.substr(std::string("https://").size());
}

TEST_F(SetupWizardE2ETest, RegionKeyWorkspaceAndSkill) {
  // The key check keeps no debug log, whatever asks for one.
  auto window = Start("NO_COLOR=1 KORVEL_DEBUG=1", " --debug");
  window->Keys({"Down", "Enter"});
  Expect(*window, "Paste it here (optional):");
  // The spaces and the newline are part of the paste. The newline does not submit the field, and
  // the saved key and the bearer token are later expected without either.
  window->Paste(std::string("  ") + kKey + "\n");
  Expect(*window, "› ••••••••••••••••••••••");
  window->Keys({"Enter"});
  // The key needs a workspace; a wrong one is refused, the right one accepted.
  Expect(*window, "This looks like an organization API key.");
  window->Type("ws_9");
  window->Keys({"Enter"});
  Expect(*window, "✗ Workspace not found (404). Double-check the workspace ID.");
  // The refused text stays in the field with the cursor at its end: deleting the 9 from "ws_9" and
  // typing 1 gives "ws_1".
  window->Keys({"BSpace"});
  window->Type("1");
  window->Keys({"Enter"});
  Expect(*window, "Install the Korvel agent skill?");
  Expect(*window, "✓ Saved to " + ConfigFile());
  window->Keys({"y"});
  EXPECT_EQ(Finish(*window), "0\n");

  std::string skill_folder = Home(".agents/skills/korvel");
  std::string link = Home(".claude/skills/korvel");
  // The whole of standard error is compared, so a debug line caused by --debug or KORVEL_DEBUG
  // would fail here.
  EXPECT_EQ(ReadFile(File("err")), "✓ API key validated.\n✓ Saved European Union (" + euHost() + ") to " +
                                       ConfigFile() + "\n✓ Workspace ws_1\n✓ Installed the Korvel agent skill to " +
                                       skill_folder + "/SKILL.md\n✓ Linked " + link + " -> " + skill_folder +
                                       "\n\nYou're all set. Try: korvel files list\n");
  EXPECT_EQ(ReadFile(ConfigFile()),
            std::string("{\n  \"version\": 1,\n  \"region\": \"eu\",\n  \"workspaceId\": "
                        "\"ws_1\",\n  \"auth\": {\n    \"type\": \"api_key\",\n    \"apiKey\": \"") +
                kKey + "\"\n  }\n}\n");
  // The file holds the key in plain text, so it and its folder are open to the owner alone.
  EXPECT_EQ(testsupport::FileMode(ConfigFile()), 0600);
  EXPECT_EQ(testsupport::FileMode(ConfigHome() + "/korvel"), 0700);
  testsupport::RunResult skill = testsupport::Run({.args = {"skill"}}, home_.path());
  EXPECT_EQ(ReadFile(skill_folder + "/SKILL.md"), skill.out);
  EXPECT_EQ(testsupport::LinkTarget(link), skill_folder);

  // The checks: the workspace header only once it was given, the key as the bearer token.
  auto log = nlohmann::json::parse(service_->RequestLog())["requests"];
  // One request for the key alone, one with ws_9 and one with ws_1.
  ASSERT_EQ(log.size(), 3u);
  std::vector<std::string> workspaces;
  for (const auto& request : log) {
    EXPECT_EQ(request["method"], "GET");
    EXPECT_EQ(request["target"], "/workflows");
    // The dash stands for a request without the workspace header, which keeps the first check
    // visible in the list.
    std::string workspace = "-";
    for (const auto& header : request["headers"]) {
      if (header[0] == "Authorization") {
        EXPECT_EQ(header[1], std::string("Bearer ") + kKey);
      }
      if (header[0] == "X-Korvel-Workspace-Id") workspace = header[1];
    }
    workspaces.push_back(workspace);
  }
  EXPECT_EQ(workspaces, (std::vector<std::string>{"-", "ws_9", "ws_1"}));
}

TEST_F(SetupWizardE2ETest, BlankKeySavesNothingAndDeclinesTheSkill) {
  auto window = Start();
  // j moves down as the Down key does; the region in the export lines below shows that the choice
  // was taken.
  window->Keys({"j", "Enter"});
  Expect(*window, "Paste it here (optional):");
  window->Keys({"Enter"});
  Expect(*window, "Key not saved; export instructions follow.");
  window->Keys({"n"});
  EXPECT_EQ(Finish(*window), "0\n");
  EXPECT_EQ(ReadFile(File("err")),
            "! Nothing was saved. Set the key in your shell to use the CLI:\n\n    export KORVEL_API_KEY=<your key>\n"
            "    export KORVEL_REGION=eu\n\nRun 'korvel setup' again anytime to save it instead.\n\n"
            "After exporting, try: korvel files list\n");
  EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
  EXPECT_FALSE(std::filesystem::exists(Home(".agents")));
  // A blank key is not checked, so the service hears nothing.
  EXPECT_EQ(nlohmann::json::parse(service_->RequestLog())["requests"].size(), 0u);
}

TEST_F(SetupWizardE2ETest, RejectedKeyCanBeRetriedAndTheSkillSkipped) {
  auto window = Start("NO_COLOR=1", " --skip-skill-install");
  window->Keys({"Enter"});
  Expect(*window, "Paste it here (optional):");
  window->Paste("kvk_sk_forbidden");
  window->Keys({"Enter"});
  Expect(*window, "✗ Forbidden (403). This key may not have access to that workspace or resource.");
  // A rejected key stays in the field, so it is cleared before the next paste; otherwise the two
  // would be joined.
  window->Keys({"C-u"});
  window->Paste("kvk_sk_wrong");
  window->Keys({"Enter"});
  Expect(*window, "✗ Key rejected (401). Double-check you copied the whole key.");
  // Expect searches for kKey only, so this other key needs its own check.
  EXPECT_EQ(window->Pane().find("kvk_sk_wrong"), std::string::npos);
  window->Keys({"C-u"});
  window->Paste(kKey);
  window->Keys({"Enter"});
  Expect(*window, "This looks like an organization API key.");
  window->Type("ws_1");
  window->Keys({"Enter"});
  // Accepted and saved: the wizard ends without the skill screen.
  EXPECT_EQ(Finish(*window), "0\n");
  std::string err = ReadFile(File("err"));
  EXPECT_TRUE(err.starts_with("✓ API key validated.\n✓ Saved United States (")) << err;
  EXPECT_EQ(err.find("agent skill"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Home(".agents")));
  EXPECT_NE(ReadFile(ConfigFile()).find("\"region\": \"us\""), std::string::npos);
}

TEST_F(SetupWizardE2ETest, ASaveThatFailsIsTheCommandsError) {
  // With a plain file at this path, the korvel folder below it cannot be created, and the save
  // fails after the key was accepted.
  testsupport::WriteFile(ConfigHome(), "a file where the folder goes");
  auto window = Start();
  window->Keys({"Enter"});
  Expect(*window, "Paste it here (optional):");
  window->Paste(kKey);
  window->Keys({"Enter"});
  Expect(*window, "This looks like an organization API key.");
  window->Type("ws_1");
  window->Keys({"Enter"});
  EXPECT_EQ(Finish(*window), "1\n");
  std::string err = ReadFile(File("err"));
  EXPECT_NE(err.find("save config: create config dir: "), std::string::npos) << err;
  // The success lines must not be printed ahead of a save that then fails.
  EXPECT_EQ(err.find("validated"), std::string::npos) << err;
  EXPECT_EQ(err.find(kKey), std::string::npos) << err;
}

TEST_F(SetupWizardE2ETest, CancellingRestoresTheTerminal) {
  struct Case {
    std::string name;
    bool during_check;  // the key check answers only after 30 seconds
    bool terminate;     // SIGTERM instead of ctrl+c
  };
  const Case cases[] = {
      {"ctrl+c on the key screen", false, false},
      {"ctrl+c during the key check", true, false},
      {"SIGTERM during the key check", true, true},
      {"SIGTERM on the key screen", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_->Reset();
    // The cases share one folder, and a status or process id left by the previous case would be
    // taken for this one's.
    for (const char* name : {"rc", "err", "pid", "before", "after"}) std::filesystem::remove(File(name));
    if (c.during_check) {
      service_->Script("GET", "/workflows",
                       R"([{"status": 200, "body": {"object": "list", "data": []}, "delayMs": 30000}])");
    }
    // Colour on: the cancellation line is yellow.
    auto window = Start("CLICOLOR_FORCE=1");
    window->Keys({"Enter"});
    Expect(*window, "Paste it here (optional):");
    window->Paste(kKey);
    if (c.during_check) {
      window->Keys({"Enter"});
      Expect(*window, "Validating your API key…");
      // The request must have reached the service first, or the cancellation could come before the
      // check is under way.
      service_->WaitForRequests("GET", "/workflows");
    }
    if (c.terminate) {
      std::string pid = WaitForFile(File("pid"));
      ASSERT_EQ(kill(std::stoi(pid), SIGTERM), 0);
    } else {
      window->Keys({"C-c"});
    }
    // Ended long before the check's answer would have come.
    EXPECT_EQ(Finish(*window), "0\n");
    EXPECT_EQ(ReadFile(File("err")), "\x1b[33mSetup cancelled.\x1b[0m\n");
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
  }
}

}  // namespace
