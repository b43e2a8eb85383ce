// The setup wizard's model driven by messages with a scripted key check (its
// commands run here and now, timers left out), its screens as text, the result
// report, the path choice, and the key check against the local service.

#include "internal/cli/setup.hpp"

#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/korvelx/api_error.hpp"
#include "internal/korvelx/regions.hpp"
#include "internal/tui/text.hpp"
#include "tests/support/command_fixture.hpp"
#include "tests/support/local_service.hpp"
#include "tests/support/run_korvel.hpp"

namespace cli {
namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

// The code is fixed because the tests tell errors apart by status and message alone. These two
// decide the text shown and whether a workspace is asked for.
korvel::Error apiError(int status, const std::string& message) {
  korvelx::APIError error;
  error.StatusCode = status;
  error.Code = "CODE";
  error.Message = message;
  return korvelx::MakeAPIError(error);
}

// The key check's answers in order, and what it was asked.
struct scriptedValidator {
  // An empty optional stands for an accepted key, an error for a check that fails with it. Entries
  // are used up from the front, one for each call.
  std::deque<std::optional<korvel::Error>> outcomes;
  // Each entry is region, key and workspace, in call order. Tests compare the whole list, so an
  // unexpected extra check fails them as surely as a wrong argument.
  std::vector<std::vector<std::string>> calls;

  // The closure keeps a pointer to this object, so the validator must stay in place for as long as
  // the model can call it.
  setupValidator fn() {
    return [this](const korvel::Context&, const std::string& region, const std::string& key,
                  const std::string& workspace) -> korvel::Result<void> {
      calls.push_back({region, key, workspace});
      // The call is recorded before this test, so a check too many still shows up in calls.
      // Returning an error here also avoids reading the front of an empty deque, which is
      // undefined.
      if (outcomes.empty()) return korvel::Fail("no scripted outcome left");
      korvel::Result<void> outcome;
      if (outcomes.front().has_value()) outcome = korvel::Fail(outcomes.front().value());
      outcomes.pop_front();
      return outcome;
    };
  }
};

// Unlike a plain string lookup, the optional keeps a variable that is set but empty apart from one
// that is missing. The map is copied into the closure, so temporaries can be passed.
iostreams::LookupEnv envOf(std::map<std::string, std::string> vars) {
  return [vars](const std::string& name) -> std::optional<std::string> {
    auto found = vars.find(name);
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
}

// The first field is the text typed and the second the key's name. "q" gives both, so a text field
// can take it as a character, while "enter" has no text and can only act as a command.
tui::KeyMsg key(const std::string& name) {
  if (name.size() == 1) return {name, name};
  return {"", name};
}

// A model and the loop's part: background commands run at once and their
// messages are fed back; timers are left out; a quit is noted.
struct driver {
  explicit driver(setupModel model) : m(std::move(model)) {}

  // send and run call each other until no background command is left, so one send returns only
  // after the key check it started has been answered and handled. Timers must stay out of this: a
  // tick that asks for the next tick would never let the recursion end.
  void send(const tui::Msg& msg) { run(m.Update(msg)); }
  void run(const tui::Cmd& cmd) {
    switch (cmd.kind()) {
      case tui::Cmd::Kind::Batch:
        for (const tui::Cmd& child : cmd.children()) run(child);
        break;
      case tui::Cmd::Kind::Background: send(cmd.RunNow(korvel::Context::Background())); break;
      case tui::Cmd::Kind::Quit: quit = true; break;
      default: break;
    }
  }
  // Key names, or "paste:TEXT" for a bracketed paste.
  void act(const std::vector<std::string>& actions) {
    // Each action is settled before the next one starts. After the "enter" that submits a key, the
    // following action therefore meets the screen chosen by the check's result, not the waiting
    // screen.
    for (const std::string& action : actions) {
      if (action.starts_with("paste:")) send(tui::PasteMsg{action.substr(6)});
      else send(key(action));
    }
  }

  setupModel m;
  bool quit = false;
};

struct wizardFixture {
  // Both XDG_CONFIG_HOME and HOME point into this folder, so a save lands here and not in the
  // configuration of whoever runs the tests.
  TempDir config;
  scriptedValidator validator;

  // The returned driver holds a function that points at this fixture's validator, so the fixture
  // has to outlive it.
  driver start(const std::string& region = "") {
    driver d(newSetupModel(korvel::Context::Background(), false, region, validator.fn(),
                           envOf({{"XDG_CONFIG_HOME", config.path()}, {"HOME", config.path()}})));
    // Init's commands go through run before the first key, as in a real loop, with the timers
    // among them dropped.
    d.run(d.m.Init());
    return d;
  }
  std::string ConfigPath() const { return config.path() + "/korvel/config.json"; }
};

std::string stripEscapes(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    // A length of zero means that no escape sequence starts here. Then a single byte is copied,
    // which carries multi-byte characters over intact, one byte after the other.
    if (std::size_t length = tui::EscapeLength(text); length > 0) {
      text.remove_prefix(length);
      continue;
    }
    out += text.front();
    text.remove_prefix(1);
  }
  return out;
}

std::vector<std::string> rowsOf(const std::string& text) {
  std::vector<std::string> rows;
  std::string row;
  for (char c : text) {
    if (c == '\n') {
      rows.push_back(row);
      row.clear();
    } else {
      row += c;
    }
  }
  // The last piece is kept even when it is empty: "a\n" gives two rows, "a" and "". The tests that
  // expect exactly 24 rows thus also notice a trailing line break.
  rows.push_back(row);
  return rows;
}

// ---- pure parts ---------------------------------------------------------------------

TEST(SetupWizardTest, ValidationMessagesAndTheWorkspacePrompt) {
  struct Case {
    std::optional<korvel::Error> error;
    std::string message;
    bool prompt;
  };
  // Only a 400 whose message mentions a workspace, in either letter case, leads to the prompt. The
  // 403 and 404 rows contain the word as well and must not. The 500 and the transport error keep
  // their own text, and the prefixed sentinel shows that wrapping does not hide it.
  const Case cases[] = {
      {std::nullopt, "", false},
      {errEmptyWorkspaceID, "Please paste a workspace ID.", false},
      {korvel::Error::Prefix("step", errEmptyWorkspaceID), "Please paste a workspace ID.", false},
      {apiError(400, "Workspace ID required"), "Bad request (400). Check the workspace ID and try again.", true},
      {apiError(400, "invalid request"), "Bad request (400). Check the workspace ID and try again.", false},
      {apiError(401, "invalid API key"), "Key rejected (401). Double-check you copied the whole key.", false},
      {apiError(403, "no access to workspace ws_1"),
       "Forbidden (403). This key may not have access to that workspace or resource.", false},
      {apiError(404, "workspace not found"), "Workspace not found (404). Double-check the workspace ID.", false},
      {apiError(500, "workspace broke"), apiError(500, "workspace broke").Message(), false},
      {korvel::Error("Get \"http://127.0.0.1:1/workflows\": Connection refused"),
       "Get \"http://127.0.0.1:1/workflows\": Connection refused", false},
      {korvel::Error::DeadlineExceeded(), "context deadline exceeded", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(setupValidationMessage(c.error), c.message);
    if (c.error) {
      EXPECT_EQ(needsWorkspacePrompt(*c.error), c.prompt);
    }
  }
  EXPECT_EQ(errEmptyWorkspaceID.Message(), "please paste a workspace id");
  // The sentinel is known by identity, not by its words.
  EXPECT_EQ(setupValidationMessage(korvel::Error("please paste a workspace id")), "please paste a workspace id");
  EXPECT_EQ(apiErrorStatus(apiError(403, "x")), 403);
  // Zero means that the error carries no HTTP status, so callers can compare the result with a
  // status without first asking what kind of error they have.
  EXPECT_EQ(apiErrorStatus(korvel::Error("plain")), 0);
}

TEST(SetupWizardTest, RegionChoicesAreTheAdvertisedRegions) {
  const auto& choices = advertisedChoices();
  // The order matters as well as the content: the wizard's cursor is an index into this list, and
  // the screen tests below take 0 as the United States and 1 as the European Union.
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[0].id, "us");
  EXPECT_EQ(choices[0].title, "United States");
  EXPECT_EQ(choices[1].id, "eu");
  EXPECT_EQ(choices[1].title, "European Union");
  for (const regionChoice& choice : choices) {
    // The choice holds a bare host name. With the scheme put in front it must equal the region's
    // base URL, so the host shown on screen can't drift from the one in the region table.
    EXPECT_EQ("https://" + choice.api, *korvelx::RegionBaseURL(choice.id));
    EXPECT_EQ(choice.dashboard, korvelx::RegionDashboard(choice.id));
  }
}

TEST(SetupCommandTest, PathChoiceSkillSkipAndASCIITerminals) {
  struct Case {
    std::map<std::string, std::string> env;
    bool flag;
    bool forced;
  };
  // The variables are read as switches, so CI set to "false", "0" or blanks forces nothing. One
  // true source is enough: in the last row KORVEL_NONINTERACTIVE is "FALSE", yet CI=1 still forces
  // the choice.
  const Case cases[] = {
      {{}, false, false},
      {{}, true, true},
      {{{"CI", "false"}}, false, false},
      {{{"CI", "0"}}, false, false},
      {{{"CI", "off"}}, false, false},
      {{{"CI", "no"}}, false, false},
      {{{"CI", "   "}}, false, false},
      {{{"CI", "1"}}, false, true},
      {{{"CI", "true"}}, false, true},
      {{{"KORVEL_NONINTERACTIVE", "yes"}}, false, true},
      {{{"KORVEL_NONINTERACTIVE", "FALSE"}, {"CI", "1"}}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.env));
    EXPECT_EQ(forcedNonInteractive(c.flag, envOf(c.env)), c.forced);
  }
  EXPECT_FALSE(resolveSkipSkill(false, envOf({})));
  EXPECT_TRUE(resolveSkipSkill(true, envOf({})));
  EXPECT_TRUE(resolveSkipSkill(false, envOf({{"KORVEL_SKIP_SKILL_INSTALL", "1"}})));
  EXPECT_FALSE(resolveSkipSkill(false, envOf({{"KORVEL_SKIP_SKILL_INSTALL", "off"}})));
  // The names are matched whole and by exact case. That is why "vt100" counts while "VT100",
  // "vt100-am" and " vt100" in the next list do not.
  for (std::string term : {"dumb", "vt52", "linux", "vt100", "vt102", "vt220", "cons25"}) {
    EXPECT_TRUE(asciiOnlyTerm(term)) << term;
  }
  for (std::string term : {"", "VT100", "vt100-am", "xterm-256color", "screen", " vt100"}) {
    EXPECT_FALSE(asciiOnlyTerm(term)) << term;
  }
}

// ---- transitions --------------------------------------------------------------------

TEST(SetupWizardTest, StepsFollowKeysAndCheckOutcomes) {
  struct Case {
    std::string name;
    std::string region;  // preselected
    // Used in order, one for each check the actions start. Rows that must reach no check leave the
    // list empty, and calls then has to stay empty too.
    std::vector<std::optional<korvel::Error>> outcomes;
    std::vector<std::string> actions;
    setupStep step;
    std::vector<std::vector<std::string>> calls;
    std::string error;  // the error line's text
    // A canceled wizard also quits, but a finished one quits without being canceled, so the two
    // flags are checked separately.
    bool canceled = false;
    bool quit = false;
  };
  const std::optional<korvel::Error> ok;
  // In "accepted key", down and enter pick "eu", the pasted text is trimmed to "good-key", and the
  // one call is {"eu", "good-key", ""}. In "a workspace once entered is sent again", the 401 leads
  // back to the key screen, backspace and "2" replace "k", and the third call still carries
  // "ws_1": going back to the key does not forget the workspace.
  const Case cases[] = {
      {"blank key skips the check", "", {}, {"enter", "paste:   ", "enter"}, stepSkill, {}, ""},
      {"accepted key",
       "",
       {ok},
       {"down", "enter", "paste: \n good-key\r\n", "enter"},
       stepSkill,
       {{"eu", "good-key", ""}},
       ""},
      {"rejected key returns to the key screen",
       "eu",
       {apiError(401, "invalid API key")},
       {"enter", "paste:bad", "enter"},
       stepKey,
       {{"eu", "bad", ""}},
       "Key rejected (401). Double-check you copied the whole key."},
      {"a 400 naming a workspace asks for one",
       "",
       {apiError(400, "Workspace ID required")},
       {"enter", "paste:k", "enter"},
       stepWorkspace,
       {{"us", "k", ""}},
       ""},
      {"a blank workspace asks again without a check",
       "",
       {apiError(400, "Workspace ID required")},
       {"enter", "paste:k", "enter", "paste:  ", "enter"},
       stepWorkspace,
       {{"us", "k", ""}},
       "Please paste a workspace ID."},
      {"a wrong workspace stays on its screen",
       "",
       {apiError(400, "Workspace ID required"), apiError(404, "workspace not found")},
       {"enter", "paste:k", "enter", "paste:ws_9", "enter"},
       stepWorkspace,
       {{"us", "k", ""}, {"us", "k", "ws_9"}},
       "Workspace not found (404). Double-check the workspace ID."},
      {"a 401 on the workspace screen returns to the key",
       "",
       {apiError(400, "Workspace ID required"), apiError(401, "invalid API key")},
       {"enter", "paste:k", "enter", "paste:ws_1", "enter"},
       stepKey,
       {{"us", "k", ""}, {"us", "k", "ws_1"}},
       "Key rejected (401). Double-check you copied the whole key."},
      {"a workspace once entered is sent again",
       "",
       {apiError(400, "Workspace ID required"), apiError(401, "invalid API key"), ok},
       {"enter", "paste:k", "enter", "paste:ws_1", "enter", "backspace", "paste:2", "enter"},
       stepSkill,
       {{"us", "k", ""}, {"us", "k", "ws_1"}, {"us", "2", "ws_1"}},
       ""},
      {"a 400 without the word is an error",
       "",
       {apiError(400, "invalid request")},
       {"enter", "paste:k", "enter"},
       stepKey,
       {{"us", "k", ""}},
       "Bad request (400). Check the workspace ID and try again."},
      {"a 403 naming a workspace is no prompt",
       "",
       {apiError(403, "no access to this workspace")},
       {"enter", "paste:k", "enter"},
       stepKey,
       {{"us", "k", ""}},
       "Forbidden (403). This key may not have access to that workspace or resource."},
      {"a 404 before any workspace is a key error",
       "",
       {apiError(404, "not found")},
       {"enter", "paste:k", "enter"},
       stepKey,
       {{"us", "k", ""}},
       "Workspace not found (404). Double-check the workspace ID."},
      {"a transport failure shows its own text",
       "",
       {korvel::Error("Get \"https://x/workflows\": timed out")},
       {"enter", "paste:kvk_1", "enter"},
       stepKey,
       {{"us", "kvk_1", ""}},
       "Get \"https://x/workflows\": timed out"},
      {"esc on the workspace screen returns to the key",
       "",
       {apiError(400, "workspace?")},
       {"enter", "paste:k", "enter", "esc"},
       stepKey,
       {{"us", "k", ""}},
       ""},
      {"esc on the key screen returns to the region", "", {}, {"enter", "esc"}, stepRegion, {}, ""},
      {"q on the region screen cancels", "", {}, {"q"}, stepRegion, {}, "", true, true},
      {"esc on the region screen cancels", "", {}, {"esc"}, stepRegion, {}, "", true, true},
      {"ctrl+c on the key screen cancels", "", {}, {"enter", "paste:k", "ctrl+c"}, stepKey, {}, "", true, true},
      {"q on the key screen is typed", "", {ok}, {"enter", "q", "enter"}, stepSkill, {{"us", "q", ""}}, ""},
      {"right and l choose too", "", {}, {"l", "esc", "right"}, stepKey, {}, ""},
      {"y on the skill screen ends", "", {}, {"enter", "enter", "y"}, stepDone, {}, "", false, true},
      {"q on the skill screen declines and ends", "", {}, {"enter", "enter", "q"}, stepDone, {}, "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wizardFixture fixture;
    fixture.validator.outcomes.assign(c.outcomes.begin(), c.outcomes.end());
    driver d = fixture.start(c.region);
    d.act(c.actions);
    EXPECT_EQ(d.m.step, c.step);
    EXPECT_EQ(fixture.validator.calls, c.calls);
    // Both sides are booleans, so one line covers both kinds of row. With an expected error its
    // full text must follow the cross; without one the search is for the cross and a space alone,
    // and no error line may appear at all.
    EXPECT_EQ(stripEscapes(d.m.renderStep()).find("✗ " + c.error) != std::string::npos, !c.error.empty())
        << stripEscapes(d.m.renderStep());
    if (!c.error.empty()) {
      EXPECT_EQ(setupValidationMessage(d.m.valErr), c.error);
    }
    EXPECT_EQ(d.m.canceled, c.canceled);
    EXPECT_EQ(d.quit, c.quit);
    // The model's own flag must agree with the quit command seen by the driver, whether the wizard
    // was canceled or ran to its end.
    EXPECT_EQ(d.m.quitting, c.quit);
  }
}

TEST(SetupWizardTest, KeysWaitWhileTheCheckRuns) {
  wizardFixture fixture;
  fixture.validator.outcomes = {std::nullopt};
  driver d = fixture.start();
  d.send(tui::WindowSizeMsg{80, 24});
  d.act({"enter", "paste:k"});
  // Update is called directly and its command kept back. Through the driver the check would be
  // over before this line returned, and the waiting screen could never receive a key.
  tui::Cmd held = d.m.Update(key("enter"));
  ASSERT_EQ(d.m.step, stepValidating);
  EXPECT_TRUE(fixture.validator.calls.empty());
  // The logo is put to rest first so that a change of phase can only come from the keys below. Of
  // those only "@" has an effect: it starts the scan, while the others neither leave the screen
  // nor quit.
  d.m.logo.snapRegionsToIdle();
  d.m.logo.phase = phaseIdle;
  d.act({"q", "esc", "enter", "y", "@"});
  EXPECT_EQ(d.m.step, stepValidating);
  EXPECT_FALSE(d.quit);
  EXPECT_EQ(d.m.logo.phase, phaseScan);
  // Now the held command delivers its answer. One recorded call in total shows that the extra
  // "enter" did not start a second check.
  d.run(held);
  EXPECT_EQ(d.m.step, stepSkill);
  EXPECT_EQ(fixture.validator.calls.size(), 1u);
}

TEST(SetupWizardTest, RegionCursorPreselectionAndEdges) {
  struct Case {
    std::string preselected;
    std::vector<std::string> actions;
    int cursor;
  };
  // The preselected region must match an advertised id exactly, so "us2" and "EU" fall back to the
  // first row. The cursor stops at the ends: down, down, up goes 0, 1, 1, 0, where a wrapping list
  // would end on 1.
  const Case cases[] = {
      {"", {}, 0},    {"eu", {}, 1},    {"us2", {}, 0},
      {"EU", {}, 0},  {"", {"up"}, 0},  {"eu", {"down"}, 1},
      {"", {"j"}, 1}, {"eu", {"k"}, 0}, {"", {"down", "down", "up"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preselected + " " + ::testing::PrintToString(c.actions));
    wizardFixture fixture;
    driver d = fixture.start(c.preselected);
    d.act(c.actions);
    EXPECT_EQ(d.m.cursor, c.cursor);
    EXPECT_EQ(d.m.step, stepRegion);
  }
}

TEST(SetupWizardTest, RejectedKeyStaysInTheFieldAndIsChecked) {
  wizardFixture fixture;
  fixture.validator.outcomes = {apiError(401, "invalid API key")};
  driver d = fixture.start();
  d.act({"enter", "paste:\tkvk_sk_abc \n", "enter"});
  // The tab, the space and the line break around the pasted key are gone in what the check
  // receives.
  EXPECT_EQ(fixture.validator.calls, (std::vector<std::vector<std::string>>{{"us", "kvk_sk_abc", ""}}));
  EXPECT_EQ(d.m.apiKey, "kvk_sk_abc");
  EXPECT_TRUE(d.m.input.Focused());
  // The field is searched, not compared, so the test leaves open whether the pasted whitespace
  // stays in it. What matters is that the user can correct the key instead of pasting it again.
  EXPECT_NE(d.m.input.Value().find("kvk_sk_abc"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(fixture.ConfigPath()));
}

TEST(SetupWizardTest, SkillDecisions) {
  struct Case {
    std::vector<std::string> keys;
    bool install;
  };
  // The cursor starts on yes. "tab" twice comes back to yes and a single "h" reaches no, so this
  // list goes round, unlike the region list. An unknown key such as "x" changes nothing, and the
  // "enter" after it still accepts.
  const Case cases[] = {
      {{"y"}, true},
      {{"Y"}, true},
      {{"enter"}, true},
      {{"n"}, false},
      {{"N"}, false},
      {{"q"}, false},
      {{"esc"}, false},
      {{"down", "enter"}, false},
      {{"tab", "tab", "enter"}, true},
      {{"h", "enter"}, false},
      {{"x", "enter"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    wizardFixture fixture;
    fixture.validator.outcomes = {std::nullopt};
    driver d = fixture.start();
    d.act({"enter", "paste:k", "enter"});
    ASSERT_EQ(d.m.step, stepSkill);
    EXPECT_EQ(d.m.cursor, 0);
    d.act(c.keys);
    EXPECT_EQ(d.m.step, stepDone);
    EXPECT_TRUE(d.quit);
    // On this screen "q" and "esc" only decline the skill. The key has been saved by then, so the
    // run counts as finished.
    EXPECT_FALSE(d.m.canceled);
    ASSERT_TRUE(d.m.result);
    EXPECT_EQ(d.m.result->installSkill, c.install);
  }
}

TEST(SetupWizardTest, SkippedSkillEndsWithoutItsScreen) {
  for (bool blank : {false, true}) {
    SCOPED_TRACE(blank);
    wizardFixture fixture;
    fixture.validator.outcomes = {std::nullopt};
    driver d = fixture.start();
    // Set after the start but before any key, since the flag is consulted when the key step ends.
    d.m.skipSkill = true;
    d.act({"enter", blank ? "paste: " : "paste:k", "enter"});
    EXPECT_EQ(d.m.step, stepDone);
    EXPECT_TRUE(d.quit);
    ASSERT_TRUE(d.m.result);
    EXPECT_FALSE(d.m.result->installSkill);
    // Skipping the skill must not skip the save: a checked key is written and a blank one leaves
    // no file. In the blank round the scripted outcome is simply never used.
    EXPECT_EQ(d.m.result->saved, !blank);
    EXPECT_EQ(std::filesystem::exists(fixture.ConfigPath()), !blank);
  }
}

// ---- saving -------------------------------------------------------------------------

TEST(SetupWizardTest, AcceptedKeyIsSavedWholeWithItsRegionAndWorkspace) {
  wizardFixture fixture;
  std::filesystem::create_directories(fixture.config.path() + "/korvel");
  // A base URL and workspace saved before are not carried over.
  testsupport::WriteFile(fixture.ConfigPath(),
                         R"({"version":1,"baseUrl":"https://old.example","workspaceId":"ws_old"})", 0644);
  fixture.validator.outcomes = {std::nullopt};
  driver d = fixture.start();
  d.act({"down", "enter", "paste:kvk_sk_secret", "enter"});
  ASSERT_EQ(d.m.step, stepSkill);
  // The comparison is byte for byte, so it fixes the field order, the indentation and the final
  // line break. The workspace was empty and is left out altogether, not written as an empty
  // string.
  EXPECT_EQ(ReadFile(fixture.ConfigPath()),
            "{\n  \"version\": 1,\n  \"region\": \"eu\",\n  \"auth\": {\n    \"type\": \"api_key\",\n"
            "    \"apiKey\": \"kvk_sk_secret\"\n  }\n}\n");
  // The file was created above with mode 0644, so this shows that saving narrows the permissions
  // of an existing file and does not merely choose them for a new one.
  EXPECT_EQ(testsupport::FileMode(fixture.ConfigPath()), 0600);
  ASSERT_TRUE(d.m.result);
  EXPECT_TRUE(d.m.result->saved);
  // The path in the result is what the screen and the later report print, so it must be the file
  // really written.
  EXPECT_EQ(d.m.result->path, fixture.ConfigPath());
  EXPECT_FALSE(d.m.result->saveErr);
  EXPECT_EQ(d.m.result->region.id, "eu");
  EXPECT_EQ(d.m.result->apiKey, "kvk_sk_secret");
  std::string shown = stripEscapes(d.m.renderStep());
  EXPECT_NE(shown.find("✓ Saved to " + fixture.ConfigPath() + "\n"), std::string::npos);
  // ctrl+c afterwards cancels but keeps the file.
  d.act({"ctrl+c"});
  EXPECT_TRUE(d.m.canceled);
  EXPECT_TRUE(std::filesystem::exists(fixture.ConfigPath()));
}

TEST(SetupWizardTest, WorkspaceIsSavedInNewFolders) {
  TempDir root;
  std::string xdg = root.path() + "/a/b";
  scriptedValidator validator;
  // The 400 that names a workspace brings up the workspace screen, and the empty optional then
  // accepts the same key together with the workspace typed there.
  validator.outcomes = {apiError(400, "Workspace ID required"), std::nullopt};
  // The model is built by hand because the fixture's config folder already exists. Here neither
  // "a" nor "b" does, so the save has to create the whole chain.
  driver d(newSetupModel(korvel::Context::Background(), false, "", validator.fn(), envOf({{"XDG_CONFIG_HOME", xdg}})));
  d.act({"enter", "paste:key", "enter", "paste: ws_1 ", "enter"});
  ASSERT_EQ(d.m.step, stepSkill);
  EXPECT_EQ(ReadFile(xdg + "/korvel/config.json"),
            "{\n  \"version\": 1,\n  \"region\": \"us\",\n  \"workspaceId\": \"ws_1\",\n  \"auth\": {\n"
            "    \"type\": \"api_key\",\n    \"apiKey\": \"key\"\n  }\n}\n");
  // The folder that holds the key is open to its owner only, like the file in it.
  EXPECT_EQ(testsupport::FileMode(xdg + "/korvel"), 0700);
  EXPECT_EQ(testsupport::FileMode(xdg + "/korvel/config.json"), 0600);
  EXPECT_EQ(d.m.result->workspaceID, "ws_1");
}

TEST(SetupWizardTest, FailedSaveEndsTheWizard) {
  TempDir root;
  // A regular file stands where a folder is needed. Creating a folder below it fails for every
  // user, root included, which removing write permission would not guarantee.
  std::string blocker = root.path() + "/file";
  testsupport::WriteFile(blocker, "x");
  scriptedValidator validator;
  validator.outcomes = {std::nullopt};
  driver d(newSetupModel(korvel::Context::Background(), false, "", validator.fn(),
                         envOf({{"XDG_CONFIG_HOME", blocker + "/sub"}})));
  d.act({"enter", "paste:key", "enter"});
  EXPECT_EQ(d.m.step, stepDone);
  EXPECT_TRUE(d.quit);
  EXPECT_FALSE(d.m.canceled);
  ASSERT_TRUE(d.m.result);
  // saved stays true although nothing was written, so it says only that there was a key to save.
  // Whether the save worked is told by saveErr, and code that reads the result has to look at
  // both.
  EXPECT_TRUE(d.m.result->saved);
  ASSERT_TRUE(d.m.result->saveErr);
  EXPECT_TRUE(d.m.result->saveErr->Message().starts_with("create config dir: ")) << d.m.result->saveErr->Message();
}

// ---- other messages -----------------------------------------------------------------

TEST(SetupWizardTest, SpinnerTicksOnlyWhileValidating) {
  wizardFixture fixture;
  driver d = fixture.start();
  tui::Cmd started;
  // The step is set by hand because the driver would finish a real check at once. This way the
  // spinner's ticks can be passed on one at a time.
  d.m.step = stepValidating;
  started = d.m.spin.Tick();
  tui::Msg tick = started.RunNow(korvel::Context::Background());
  tui::Cmd next = d.m.Update(tick);
  // Each handled tick advances the frame and returns the timer for the next one, so the animation
  // lives only on its own replies.
  EXPECT_EQ(next.kind(), tui::Cmd::Kind::Timer);
  EXPECT_EQ(d.m.spin.Frame(), 1);
  d.m.step = stepKey;
  // A tick that arrives after the step has changed gets an empty command and leaves the frame at
  // 1. That ends the chain; otherwise the timer would go on behind every later screen.
  EXPECT_FALSE(d.m.Update(next.RunNow(korvel::Context::Background())));
  EXPECT_EQ(d.m.spin.Frame(), 1);
}

TEST(SetupWizardTest, EffectKeysOutsideTheFieldsAndSizes) {
  wizardFixture fixture;
  driver d = fixture.start();
  // A width of zero is taken as 96. The card gets the width less 8, but never under 44: 96 gives
  // 88, 74 gives 66, and 40 would give 32 but is raised to 44. The key field's widths fit the
  // card's less 6 with a limit of 60, so 44 gives 38 and 66 gives 60.
  d.send(tui::WindowSizeMsg{0, 24});
  EXPECT_EQ(d.m.logo.width, 96);
  EXPECT_EQ(d.m.logo.cols, 88);
  EXPECT_EQ(d.m.input.width, 60);
  d.send(tui::WindowSizeMsg{40, 24});
  EXPECT_EQ(d.m.logo.cols, 44);
  EXPECT_EQ(d.m.input.width, 38);
  EXPECT_EQ(d.m.wsInput.width, 46);
  d.send(tui::WindowSizeMsg{74, 24});
  EXPECT_EQ(d.m.logo.cols, 66);
  EXPECT_EQ(d.m.input.width, 60);
  d.send(tui::WindowSizeMsg{80, 24});
  d.m.logo.snapRegionsToIdle();
  d.m.logo.phase = phaseIdle;
  d.act({"!"});
  EXPECT_EQ(d.m.logo.phase, phaseChomp);
  EXPECT_EQ(d.m.step, stepRegion);
  // The effect started by "!" is cleared again, so that the phase after the next keys tells
  // whether the same characters were typed or taken as effects.
  d.m.logo.snapRegionsToIdle();
  d.m.logo.phase = phaseIdle;
  d.act({"enter", "!", "@"});
  EXPECT_EQ(d.m.logo.phase, phaseIdle);
  EXPECT_EQ(d.m.input.Value(), "!@");
}

// ---- the screen ---------------------------------------------------------------------

// The card as the Part draws it: border, padding of 1 and 3, the centred
// title, the rule, the body in `cols` columns and at least 8 lines, the footer.
std::vector<std::string> cardRows(int cols, const std::vector<std::string>& body, const std::string& footer,
                                  bool ascii) {
  auto width = [](const std::string& text) { return tui::StringWidth(text); };
  // Widths are counted in cells, not bytes, because the footers contain multi-byte characters. An
  // odd remainder goes to the right: the field footer has 39 cells, so in 72 columns it gets 16
  // spaces before it and 17 after. The text must not be wider than cols, since the counts are cast
  // to an unsigned type.
  auto centred = [&](const std::string& text) {
    int left = (cols - width(text)) / 2;
    return std::string(static_cast<std::size_t>(left), ' ') + text +
           std::string(static_cast<std::size_t>(cols - left - width(text)), ' ');
  };
  auto padded = [&](const std::string& text) {
    return text + std::string(static_cast<std::size_t>(cols - width(text)), ' ');
  };
  std::string line;
  // The border spans the body and the padding of 3 on both sides, so it is cols + 6 long. With the
  // two corners a row takes cols + 8 cells, the same 8 that the layout takes off the screen width.
  for (int i = 0; i < cols + 6; ++i) line += "─";
  std::string rule;
  for (int i = 0; i < cols; ++i) rule += "─";
  std::vector<std::string> inner = {std::string(static_cast<std::size_t>(cols), ' '),
                                    centred("Document Processing APIs"), rule, padded("")};
  // Short bodies are filled up to 8 lines. The smallest card is then 4 rows above the body, 8 of
  // body, 3 below and 2 of border: 17 in all.
  for (std::size_t i = 0; i < std::max<std::size_t>(8, body.size()); ++i) {
    inner.push_back(padded(i < body.size() ? body[i] : ""));
  }
  inner.push_back(padded(""));
  inner.push_back(centred(footer));
  inner.push_back(std::string(static_cast<std::size_t>(cols), ' '));
  // ASCII mode changes only the corners here; the straight lines are the same characters in both
  // modes.
  std::vector<std::string> rows = {(ascii ? "┌" : "╭") + line + (ascii ? "┐" : "╮")};
  for (const std::string& text : inner) rows.push_back("│   " + text + "   │");
  rows.push_back((ascii ? "└" : "╰") + line + (ascii ? "┘" : "╯"));
  return rows;
}

// The first `columns` cells of a row.
std::string cut(const std::string& row, int columns) {
  std::string out;
  std::string_view rest = row;
  int used = 0;
  // Going rune by rune keeps a multi-byte border character whole and counts it by its cells.
  // Cutting by bytes would split it and shorten the row.
  while (!rest.empty() && used < columns) {
    tui::Rune rune = tui::DecodeRune(rest);
    out += rest.substr(0, rune.size);
    used += tui::RuneWidth(rune.code);
    rest.remove_prefix(rune.size);
  }
  return out;
}

std::string joinRows(const std::vector<std::string>& rows, std::size_t from, std::size_t count) {
  std::string out;
  // A screen with too few rows gives a shorter string, so the comparison fails with readable text
  // instead of reading past the end.
  for (std::size_t i = from; i < from + count && i < rows.size(); ++i) out += rows[i] + "\n";
  return out;
}

TEST(SetupWizardTest, ScreensAt80x24And40x24) {
  const std::string key = "kvk_sk_TOPSECRET";
  struct Case {
    int width;
    std::vector<std::string> actions;
    std::vector<std::optional<korvel::Error>> outcomes;
    std::vector<std::string> body;
    std::string footer;
    bool validating = false;  // shown as while the check runs
  };
  const std::string us_host = advertisedChoices()[0].api;
  const std::string eu_host = advertisedChoices()[1].api;
  const std::string eu_dash = advertisedChoices()[1].dashboard;
  const std::string region_footer = "↑/↓ move · enter select · q quit";
  const std::string field_footer = "enter validate · esc back · ctrl+c quit";
  // One bullet for each character of the key: "kvk_sk_TOPSECRET" has 16, so the masked field shows
  // 16.
  const std::string masked = "› ••••••••••••••••";
  // CONFIG in a body stands for the config path, which is known only when the fixture exists. The
  // fourth row pastes the key on the region screen first, where it must have no effect, and then
  // again in its field. The narrow rows show where the card wraps a long line.
  const Case cases[] = {
      {80,
       {},
       {},
       {"Where is your Korvel workspace?", "", "❯ (•) United States  " + us_host, "  ( ) European Union  " + eu_host},
       region_footer},
      {80,
       {"down", "enter", "paste:" + key, "enter"},
       {apiError(401, "invalid API key " + key)},
       {"Region: European Union  (" + eu_host + ")", "", "Create an API key in the dashboard:", "  " + eu_dash,
        "  → Developers → Create new key", "", "Paste it here (optional):", masked,
        "  Your key will be saved to CONFIG", "  (leave blank to skip; set KORVEL_API_KEY yourself instead)", "",
        "✗ Key rejected (401). Double-check you copied the whole key."},
       field_footer},
      {80,
       {"down", "enter", "paste:" + key, "enter"},
       {apiError(400, "workspace ID required")},
       {"This looks like an organization API key.", "", "Organization keys are scoped to a workspace. Paste the",
        "workspace ID (find it in your dashboard):", "  " + eu_dash, "", "› ws_..."},
       field_footer},
      {80,
       {"paste:" + key, "enter", "paste:" + key, "enter"},
       {std::nullopt},
       {"✓ Saved to CONFIG", "", "Install the Korvel agent skill?",
        "  Teaches coding agents (Claude Code, Codex, OpenCode, …) how to", "  drive the Korvel CLI.", "",
        "❯ (•) Yes, install it", "  ( ) No thanks", ""},
       "↑/↓ choose · y/n · enter confirm"},
      {40,
       {"enter", "enter"},
       {},
       {"Key not saved; export instructions follow.", "", "Install the Korvel agent skill?",
        "  Teaches coding agents (Claude Code, Codex,", "OpenCode, …) how to", "  drive the Korvel CLI.", "",
        "❯ (•) Yes, install it", "  ( ) No thanks", ""},
       "↑/↓ choose · y/n · enter confirm"},
      {40,
       {},
       {},
       {"Where is your Korvel workspace?", "", "❯ (•) United States  " + us_host, "  ( ) European Union  " + eu_host},
       region_footer},
      {40, {"enter"}, {}, {"⣾  Validating your API key…", "", "  contacting " + us_host}, "please wait…", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + c.body[0]);
    wizardFixture fixture;
    fixture.validator.outcomes.assign(c.outcomes.begin(), c.outcomes.end());
    driver d = fixture.start();
    d.send(tui::WindowSizeMsg{c.width, 24});
    d.act(c.actions);
    // The driver never rests on this step, so the row stops on the key screen and the step is
    // switched by hand just before drawing.
    if (c.validating) d.m.step = stepValidating;
    std::string view = d.m.View();
    std::string shown = stripEscapes(view);
    // Both forms are searched. Color codes placed between its characters would hide the key from
    // the first search, and a key inside an escape sequence would be lost to the second.
    EXPECT_EQ(view.find(key), std::string::npos);
    EXPECT_EQ(shown.find(key), std::string::npos);
    auto rows = rowsOf(shown);
    ASSERT_EQ(rows.size(), 24u);
    // Every row fills the screen width exactly, blank rows included, and none runs past it.
    for (const std::string& row : rows) EXPECT_EQ(tui::StringWidth(row), c.width) << row;

    // The expected layout is worked out from the width alone: 80 gives 72 columns, and 40 gives
    // 44, the lower limit.
    int cols = std::clamp(c.width - 8, 44, 120);
    std::vector<std::string> body = c.body;
    for (std::string& line : body) testsupport::ReplaceAll(line, "CONFIG", fixture.ConfigPath());
    auto card = cardRows(cols, body, c.footer, false);
    int logo_rows = static_cast<int>(d.m.logo.grid.size());
    int top = stackLayout(24, logo_rows, static_cast<int>(card.size()));
    // At 80 the card is exactly as wide as the screen and starts at 0. At 40 it needs 52 cells, so
    // the negative margin becomes 0 and the rows are cut on the right.
    int left = std::max(0, (c.width - (cols + 8)) / 2);
    std::string expected;
    for (const std::string& row : card) {
      expected += cut(std::string(static_cast<std::size_t>(left), ' ') + row, c.width) + "\n";
    }
    EXPECT_EQ(joinRows(rows, static_cast<std::size_t>(top), card.size()), expected);
  }
}

TEST(SetupWizardTest, WideScreenCentresTheCardAndNoSizeStacks) {
  wizardFixture fixture;
  driver d = fixture.start();
  // No size message has been sent yet, so this drawing can't depend on a screen height.
  std::string stacked = stripEscapes(d.m.View());
  auto rows = rowsOf(stacked);
  // Logo, an empty line and the card, each line centred on the widest: no screen placement yet.
  ASSERT_GE(rows.size(), 3u);
  EXPECT_NE(rows.back().find("╰"), std::string::npos);
  EXPECT_LT(rows.size(), 40u);
  d.send(tui::WindowSizeMsg{200, 40});
  rows = rowsOf(stripEscapes(d.m.View()));
  int logo_rows = static_cast<int>(d.m.logo.grid.size());
  // 17 is the height of a card whose body has at most 8 lines, as the region screen's has.
  int top = stackLayout(40, logo_rows, 17);
  // A width of 200 reaches the limit of 120 columns, so the card takes 128 cells and the margin is
  // (200 - 128) / 2 = 36. find counts bytes, which equal cells here because only spaces come
  // before the corner.
  EXPECT_EQ(rows[static_cast<std::size_t>(top)].find("╭"), 36u);
  EXPECT_EQ(tui::StringWidth(rows[static_cast<std::size_t>(top)]), 200);
}

TEST(SetupWizardTest, ASCIIModeDrawsNoGlyphs) {
  const std::string key = "kvk_sk_TOPSECRET";
  wizardFixture fixture;
  fixture.validator.outcomes = {apiError(401, "invalid API key"), apiError(400, "workspace required"), std::nullopt};
  driver d = fixture.start();
  // Switched on before Init and the first drawing, so that no animation is started and no screen
  // is drawn with the other glyphs.
  d.m.enableASCII();
  EXPECT_EQ(d.m.Init().kind(), tui::Cmd::Kind::Timer);  // the cursor's blink alone
  d.send(tui::WindowSizeMsg{80, 24});
  // Returns the first character outside the permitted set, or an empty string when there is none,
  // so a failed comparison names the glyph. Plain box lines and square corners are the only
  // characters permitted above 0x7F.
  auto allowed = [](const std::string& text) {
    std::string_view rest = text;
    while (!rest.empty()) {
      tui::Rune rune = tui::DecodeRune(rest);
      std::string glyph(rest.substr(0, rune.size));
      if (rune.code >= 0x80 && glyph != "─" && glyph != "│" && glyph != "┌" && glyph != "┐" && glyph != "└" &&
          glyph != "┘") {
        return glyph;
      }
      rest.remove_prefix(rune.size);
    }
    return std::string();
  };
  // The checks at the end use fixed positions: 0 is the region screen, 1 the same after the effect
  // keys, 2 the rejected key, 3 the blank workspace, 4 the skill question and 5 the waiting
  // screen. A capture added in between shifts them.
  std::vector<std::string> screens;
  auto capture = [&] {
    std::string view = d.m.View();
    EXPECT_EQ(view.find(key), std::string::npos);
    screens.push_back(stripEscapes(view));
  };
  capture();
  d.act({"!", "@"});
  EXPECT_EQ(d.m.logo.phase, phaseIdle);
  capture();
  d.act({"enter", "paste:" + key, "enter"});  // rejected
  capture();
  // The rejected key is still in its field, so "enter" alone sends it again and uses up the second
  // outcome, the 400 that asks for a workspace.
  d.act({"enter"});
  EXPECT_EQ(d.m.step, stepWorkspace);
  // A blank workspace starts no check, which leaves the last outcome, the acceptance, for "ws_1"
  // below.
  d.act({"enter"});  // blank
  capture();
  d.act({"paste:ws_1", "enter"});
  ASSERT_EQ(d.m.step, stepSkill);
  capture();
  d.m.step = stepValidating;
  capture();
  for (const std::string& screen : screens) EXPECT_EQ(allowed(screen), "") << screen;
  EXPECT_NE(screens[0].find("K O R V E L"), std::string::npos);
  EXPECT_NE(screens[0].find("> (*) United States"), std::string::npos);
  EXPECT_NE(screens[0].find("up/down move - enter select - q quit"), std::string::npos);
  EXPECT_NE(screens[0].find("┌─"), std::string::npos);
  EXPECT_NE(screens[2].find("  -> Developers -> Create new key"), std::string::npos);
  EXPECT_NE(screens[2].find("> ****************"), std::string::npos);
  EXPECT_NE(screens[2].find("x Key rejected (401)."), std::string::npos);
  EXPECT_NE(screens[3].find("x Please paste a workspace ID."), std::string::npos);
  EXPECT_NE(screens[4].find("* Saved to "), std::string::npos);
  EXPECT_NE(screens[4].find("(Claude Code, Codex, OpenCode, ...) how to"), std::string::npos);
  EXPECT_NE(screens[5].find("| Validating your API key..."), std::string::npos);
  EXPECT_NE(screens[5].find("please wait..."), std::string::npos);
}

TEST(SetupWizardTest, TheKeyNeverShowsInAnErrorLine) {
  const std::string key = "kvk_sk_LEAKED";
  wizardFixture fixture;
  // The error text holds both things that must not reach the terminal: the key itself and an
  // escape sequence that sets the window title.
  fixture.validator.outcomes = {korvel::Error("request with Authorization: Bearer " + key + " failed\x1b]0;x\x07")};
  driver d = fixture.start();
  d.send(tui::WindowSizeMsg{120, 40});
  d.act({"enter", "paste:" + key, "enter"});
  ASSERT_EQ(d.m.step, stepKey);
  std::string view = d.m.View();
  EXPECT_EQ(view.find(key), std::string::npos);
  EXPECT_EQ(view.find("\x1b]0;"), std::string::npos);
  // The key is replaced by as many asterisks as it has characters, 13 here, and the words around
  // it stay readable. The title sequence is searched for in the raw view above, since stripping
  // would remove it and hide a failure.
  EXPECT_NE(stripEscapes(view).find("✗ request with Authorization: Bearer " + std::string(key.size(), '*') + " failed"),
            std::string::npos);
}

TEST(SetupWizardTest, QuittingViewIsEmpty) {
  wizardFixture fixture;
  driver d = fixture.start();
  d.send(tui::WindowSizeMsg{80, 24});
  d.act({"q"});
  // The model still stands on the region step after "q", so it is the quitting flag and not the
  // step that empties the view.
  EXPECT_EQ(d.m.View(), "");
}

// ---- the report ---------------------------------------------------------------------

struct reportFixture {
  TempDir home;
  std::ostringstream out, err;
  App app;
  // The app keeps pointers to this object's own streams, so a fixture must not be copied or moved.
  // HOME is a temporary folder, which keeps whatever the report might install away from the real
  // one.
  reportFixture(bool color = false) {
    app.IO.Out = &out;
    app.IO.ErrOut = &err;
    app.IO.colorOn = color;
    app.LookupEnv = envOf({{"HOME", home.path()}});
  }
};

TEST(SetupCommandTest, ReportAfterTheWizard) {
  const regionChoice us = advertisedChoices()[0];
  const regionChoice eu = advertisedChoices()[1];
  struct Case {
    setupResult result;
    std::string err;
  };
  auto saved = [](regionChoice region, std::string workspace) {
    setupResult result;
    result.region = std::move(region);
    result.apiKey = "kvk_sk_SECRET";
    result.workspaceID = std::move(workspace);
    result.saved = true;
    result.path = "/c/korvel/config.json";
    return result;
  };
  auto blank = [](regionChoice region) {
    setupResult result;
    result.region = std::move(region);
    return result;
  };
  // The report follows what was chosen: the workspace line appears only with a workspace, and the
  // region export only for "eu", since "us" needs none. A blank key gets instructions with a
  // placeholder instead of the saved lines.
  const Case cases[] = {
      {saved(eu, "ws_1"),
       "✓ API key validated.\n✓ Saved European Union (" + eu.api +
           ") to /c/korvel/config.json\n✓ Workspace ws_1\n\nYou're all set. Try: korvel files list\n"},
      {saved(us, ""), "✓ API key validated.\n✓ Saved United States (" + us.api +
                          ") to /c/korvel/config.json\n\nYou're all set. Try: korvel files list\n"},
      {blank(eu),
       "! Nothing was saved. Set the key in your shell to use the CLI:\n\n"
       "    export KORVEL_API_KEY=<your key>\n    export KORVEL_REGION=eu\n\n"
       "Run 'korvel setup' again anytime to save it instead.\n\nAfter exporting, try: korvel files list\n"},
      {blank(us),
       "! Nothing was saved. Set the key in your shell to use the CLI:\n\n"
       "    export KORVEL_API_KEY=<your key>\n\n"
       "Run 'korvel setup' again anytime to save it instead.\n\nAfter exporting, try: korvel files list\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    reportFixture fixture;
    ASSERT_TRUE(reportSetupResult(fixture.app, c.result));
    EXPECT_EQ(fixture.err.str(), c.err);
    // The whole report goes to the error stream, so standard output stays empty for whoever
    // captures it.
    EXPECT_EQ(fixture.out.str(), "");
    EXPECT_EQ(fixture.err.str().find("kvk_sk_SECRET"), std::string::npos);
  }
  reportFixture colored(true);
  ASSERT_TRUE(reportSetupResult(colored.app, saved(us, "")));
  // With color on, only the marks and the suggested command are wrapped, and each is reset at
  // once; the words are the same as in the plain report.
  EXPECT_EQ(colored.err.str(),
            "\x1b[32m✓\x1b[0m API key validated.\n\x1b[32m✓\x1b[0m Saved United States (" + us.api +
                ") to /c/korvel/config.json\n\nYou're all set. Try: \x1b[36mkorvel files list\x1b[0m\n");
}

TEST(SetupCommandTest, FailedSaveIsTheCommandsErrorAndPrintsNothing) {
  reportFixture fixture;
  setupResult result;
  result.apiKey = "k";
  // saved and saveErr are set together, as the wizard leaves them after a failed save. The error
  // must win over the success lines, and installSkill below must be ignored as well.
  result.saved = true;
  result.saveErr = korvel::Error("create config dir: mkdir /x: Permission denied");
  result.installSkill = true;
  auto reported = reportSetupResult(fixture.app, result);
  ASSERT_FALSE(reported);
  EXPECT_EQ(reported.error().Message(), "save config: create config dir: mkdir /x: Permission denied");
  EXPECT_EQ(fixture.err.str(), "");
  EXPECT_FALSE(std::filesystem::exists(fixture.home.path() + "/.agents"));
}

// ---- the key check against the service ------------------------------------------------

class SetupValidatorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One service is shared by the whole suite. It accepts "good-key", knows the workspace "ws_1"
    // and answers "bad-key" as forbidden, which gives the checks below their different statuses.
    service_ = new testsupport::LocalService(
        {.api_key = "good-key", .extra_args = {"--workspace", "ws_1", "--forbidden-key", "bad-key"}});
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  // The service is shared, so it is reset before each test to start from the same state.
  void SetUp() override { service_->Reset(); }
  // The base URL takes the place of the region's own host, so a check for "eu" still reaches the
  // local service.
  iostreams::LookupEnv env() const { return envOf({{"KORVEL_BASE_URL", service_->BaseUrl()}}); }

  static testsupport::LocalService* service_;
};
// A static member that is not inline needs this definition outside the class. It stays null until
// the suite is set up.
testsupport::LocalService* SetupValidatorTest::service_ = nullptr;

TEST_F(SetupValidatorTest, AnswersByKeyAndWorkspace) {
  struct Case {
    std::string key, workspace;
    int status;  // 0: accepted
    bool prompt;
  };
  // Leaving out the workspace gives the 400 that leads to the prompt. An unknown workspace gives
  // 404, an unknown key 401 and a forbidden one 403, and none of these may prompt.
  const Case cases[] = {
      {"good-key", "ws_1", 0, false},    {"good-key", "", 400, true},     {"good-key", "ws_2", 404, false},
      {"wrong-key", "ws_1", 401, false}, {"bad-key", "ws_1", 403, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + c.workspace);
    // SetUp runs once for the whole test and not once for each row, so the log is cleared here.
    // Otherwise the count of one request below would fail from the second row on.
    service_->ClearRequestLog();
    auto checked = defaultSetupValidator(korvel::Context::Background(), "eu", c.key, c.workspace, env());
    if (c.status == 0) {
      EXPECT_TRUE(checked) << checked.error().Message();
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(apiErrorStatus(checked.error()), c.status);
      EXPECT_EQ(needsWorkspacePrompt(checked.error()), c.prompt);
      EXPECT_EQ(checked.error().Message().find(c.key), std::string::npos);
    }
    auto log = nlohmann::json::parse(service_->RequestLog())["requests"];
    // Exactly one request for each check, so a refused key is not tried again behind the user's
    // back.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"], "GET");
    EXPECT_EQ(log[0]["target"], "/workflows");
    std::map<std::string, std::string> headers;
    for (const auto& pair : log[0]["headers"]) headers[pair[0].get<std::string>()] = pair[1].get<std::string>();
    EXPECT_EQ(headers["Authorization"], "Bearer " + c.key);
    // The map distinguishes upper and lower case, so both spellings are counted. The sum must be 1
    // with a workspace and 0 without one: an empty workspace is not sent as an empty header.
    EXPECT_EQ(headers.count("X-Korvel-Workspace-Id") + headers.count("x-korvel-workspace-id"),
              c.workspace.empty() ? 0u : 1u);
    EXPECT_TRUE(headers["User-Agent"].starts_with("korvel-cli/")) << headers["User-Agent"];
  }
}

TEST_F(SetupValidatorTest, ConstructorErrorsPassUnchanged) {
  auto empty = defaultSetupValidator(korvel::Context::Background(), "us", "", "", env());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message(), "API key is required");
  // The environment is empty here, so no base URL can take the region's place and the unknown name
  // has to be reported.
  auto region = defaultSetupValidator(korvel::Context::Background(), "mars", "k", "", envOf({}));
  ASSERT_FALSE(region);
  EXPECT_TRUE(region.error().Message().starts_with("unknown region \"mars\"")) << region.error().Message();
}

TEST_F(SetupValidatorTest, AnUnreachableServiceShowsNoHeader) {
  const std::string key = "kvk_sk_UNREACHABLE";
  // Port 1 on the loopback address normally has no listener, so the connection fails without any
  // outside network.
  auto checked = defaultSetupValidator(korvel::Context::Background(), "us", key, "ws_1",
                                       envOf({{"KORVEL_BASE_URL", "http://127.0.0.1:1"}}));
  ASSERT_FALSE(checked);
  std::string shown = setupValidationMessage(checked.error());
  // The text must name the address, which helps the user, but none of what was sent along: not the
  // key, the header's name or the workspace.
  EXPECT_NE(shown.find("127.0.0.1:1/workflows"), std::string::npos) << shown;
  EXPECT_EQ(shown.find(key), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Authorization"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("ws_1"), std::string::npos) << shown;
}

TEST_F(SetupValidatorTest, EndingTheContextStopsACheckInFlight) {
  // The answer is held back for 30 seconds, far longer than the test needs, so the check is still
  // waiting when the context ends.
  service_->Script("GET", "/workflows",
                   R"([{"status": 200, "body": {"object": "list", "data": []}, "delayMs": 30000}])");
  auto [context, cancel] = korvel::Context::WithCancel(korvel::Context::Background());
  std::optional<korvel::Result<void>> checked;
  // The context is copied into the thread, while checked is written there through a reference. It
  // is read only after the join, so it needs no lock.
  std::thread check([&, ctx = context] { checked = defaultSetupValidator(ctx, "us", "good-key", "ws_1", env()); });
  // Canceling before the request has arrived would test only a context that had already ended, not
  // a check in flight.
  service_->WaitForRequests("GET", "/workflows");
  cancel();
  check.join();
  // The optional shows that the thread stored an answer at all; the result inside it must then be
  // a failure of the canceled kind, not a timeout or a transport error.
  ASSERT_TRUE(checked);
  ASSERT_FALSE(*checked);
  EXPECT_TRUE(checked->error().Is(korvel::ErrorKind::Canceled)) << checked->error().Message();
}

}  // namespace
}  // namespace cli
