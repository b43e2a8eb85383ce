#pragma once
// `korvel setup`: the full-screen wizard that picks a region, checks a pasted
// API key against the service, saves it and offers the agent skill; and the
// path without a terminal, which saves nothing and prints guidance instead.
// The wizard's model is declared here so that its tests can drive it with
// messages and run its commands themselves.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"
#include "internal/cli/logo/anim.hpp"
#include "internal/iostreams/iostreams.hpp"
#include "internal/korvelx/client.hpp"
#include "internal/tui/canvas.hpp"
#include "internal/tui/program.hpp"
#include "internal/tui/spinner.hpp"
#include "internal/tui/textinput.hpp"
#include "sdk/context.hpp"
#include "sdk/error.hpp"

namespace cli {

// ---- the wizard -------------------------------------------------------------------

struct regionChoice {
  std::string id;
  std::string title;
  std::string api;  // the API URL without its "https://"
  std::string dashboard;
};
// One choice per advertised region, in table order.
const std::vector<regionChoice>& advertisedChoices();

enum setupStep { stepRegion = 0, stepKey = 1, stepValidating = 2, stepWorkspace = 3, stepSkill = 4, stepDone = 5 };

// The answer of a finished key check; no error when the key works.
struct validatedMsg {
  std::optional<korvel::Error> err;
};

// (context, region ID, API key, workspace ID) → nothing when the key works.
using setupValidator = std::function<korvel::Result<void>(const korvel::Context&, const std::string& region,
                                                          const std::string& api_key, const std::string& workspace)>;

struct setupResult {
  regionChoice region;
  std::string apiKey;  // empty when no key was saved
  std::string workspaceID;
  bool saved = false;  // a save was attempted
  std::string path;
  std::optional<korvel::Error> saveErr;
  bool installSkill = false;
};

// Set when the workspace field is submitted blank; recognised anywhere in an error's chain.
extern const korvel::Error errEmptyWorkspaceID;
bool isEmptyWorkspaceID(const korvel::Error& error);

// Whether the service's answer asks for a workspace ID: a 400 whose message names one.
bool needsWorkspacePrompt(const korvel::Error& error);
// The HTTP status of an API error; 0 for any other error.
int apiErrorStatus(const korvel::Error& error);
// The text the wizard shows for a validation error; empty for none.
std::string setupValidationMessage(const std::optional<korvel::Error>& error);

class setupModel : public tui::Model {
 public:
  korvel::Context ctx = korvel::Context::Background();
  bool colorOn = false;
  setupValidator validate;
  bool ascii = false;
  setupStep step = stepRegion;
  int cursor = 0;
  regionChoice region;
  std::string apiKey;
  std::string workspaceID;
  tui::TextInput input;
  tui::TextInput wsInput;
  tui::Spinner spin;
  std::optional<korvel::Error> valErr;
  // The logo's state with the shimmer styles, the terminal size and the card's content width.
  LogoModel logo;
  bool skipSkill = false;
  std::string cfgPath;
  std::optional<setupResult> result;
  bool canceled = false;
  bool quitting = false;
  // Where the configuration file's place is looked up.
  iostreams::LookupEnv env = iostreams::ProcessEnv;

  setupModel();

  void enableASCII();

  tui::Cmd Init() override;
  tui::Cmd Update(const tui::Msg& msg) override;
  std::string View() override;

  tui::Cmd handleKey(const tui::KeyMsg& key);
  tui::Cmd validateCmd() const;
  tui::Cmd saveAndContinue();
  tui::Cmd continueToSkill();
  tui::Cmd skipSaveAndContinue();

  std::string renderBoxed() const;
  std::string renderStep() const;
  std::string renderRegion() const;
  std::string renderKey() const;
  std::string renderValidating() const;
  std::string renderWorkspace() const;
  std::string renderSkillPrompt() const;
  std::string footerHint() const;
  void renderRadio(std::string& out, const std::vector<std::string>& labels,
                   const std::vector<std::string>& descriptions, int highlighted) const;
  std::string g(const std::string& glyph, const std::string& ascii_replacement) const;

 private:
  tui::Cmd onValidated(const validatedMsg& msg);
  tui::Cmd decideSkill();
  std::string errorLine() const;
};

setupModel newSetupModel(const korvel::Context& ctx, bool colorOn, const std::string& region, setupValidator validate,
                         const iostreams::LookupEnv& env = iostreams::ProcessEnv);

// One layer of the screen: styled text at a column and row, maybe transparent.
using screenLayer = tui::Layer;
std::string composeScreen(int width, int height, const std::vector<screenLayer>& layers);

// ---- the command ------------------------------------------------------------------

CommandDoc newSetupDoc(App& app);

korvel::Result<void> runSetup(const korvel::Context& ctx, App& app, bool non_interactive, bool skip_skill_install);
bool forcedNonInteractive(bool flag, const iostreams::LookupEnv& env);
bool resolveSkipSkill(bool flag, const iostreams::LookupEnv& env);
korvel::Result<void> runSetupNonInteractive(App& app, bool non_interactive, bool skip_skill_install);
void printSetupGuidance(App& app);
korvel::Result<std::string> installSkillFile(App& app);
void installSkillAndReport(App& app);
// The key check against the service: lists workflows within 30 seconds. The
// base URL comes from KORVEL_BASE_URL of `env` when set.
korvel::Result<void> defaultSetupValidator(const korvel::Context& ctx, const std::string& region,
                                           const std::string& api_key, const std::string& workspace,
                                           const iostreams::LookupEnv& env = iostreams::ProcessEnv);
korvel::Result<void> validateAPIKey(const korvel::Context& ctx, const korvelx::ClientOptions& options);
korvel::Result<void> reportSetupResult(App& app, const setupResult& result);
// Terminals that show no more than ASCII: the wizard then draws without glyphs.
bool asciiOnlyTerm(const std::string& term);

}  // namespace cli
