// The setup wizard's model: five screens in one card below the animated
// logo, driven by the terminal-UI loop. The key is held only in the masked
// field and in the result; no screen, message or error line shows it.

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/cli/setup.hpp"
#include "internal/config/config.hpp"
#include "internal/korvelx/api_error.hpp"
#include "internal/korvelx/debug.hpp"
#include "internal/korvelx/regions.hpp"
#include "internal/tui/canvas.hpp"
#include "internal/tui/style.hpp"
#include "internal/tui/text.hpp"
#include "sdk/files.hpp"
#include "sdk/text.hpp"

namespace cli {
namespace {

using tui::Cmd;
using tui::Style;

constexpr auto kSpinnerInterval = std::chrono::milliseconds(100);
// Applies to the key field and the workspace field alike.
constexpr int kFieldLimit = 256;
constexpr int kStartFieldWidth = 46;

const std::vector<std::string> kBrailleFrames = {"⣾ ", "⣽ ", "⣻ ", "⢿ ", "⡿ ", "⣟ ", "⣯ ", "⣷ "};
const std::vector<std::string> kLineFrames = {"|", "/", "-", "\\"};

struct WizardStyles {
  Style subtitle = Style().Faint();
  Style rule = Style().Foreground("#1E3A5F");
  Style heading = Style().Bold();
  Style selected = Style().Foreground("#93C5FD").Bold();
  Style hint = Style().Faint();
  Style link = Style().Foreground("#3B82F6").Bold().Underline();
  Style success = Style().Foreground("#22C55E").Bold();
  Style error = Style().Foreground("#EF4444").Bold();
  Style card(bool ascii) const {
    return Style()
        .BorderStyle(ascii ? tui::NormalBorder() : tui::RoundedBorder())
        .BorderForeground("#3B82F6")
        .Padding(1, 3);
  }
};
// Built on first use and then shared, so no style depends on the initialisation order of globals
// in other files.
const WizardStyles& styles() {
  static const WizardStyles made;
  return made;
}

// Puts breaks between lines and none after the last: {"a", "b"} gives "a\nb", and an empty list
// gives "".
std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i == 0 ? "" : "\n") + lines[i];
  return out;
}

// Has no content; its type alone marks the error, so recognising it does not depend on the message
// text.
struct EmptyWorkspaceDetail : korvel::ErrorDetail {};

}  // namespace

const std::vector<regionChoice>& advertisedChoices() {
  // The table is converted once and the same vector is returned from then on, which keeps the
  // wizard's row numbers valid as indexes into it.
  static const std::vector<regionChoice> choices = [] {
    std::vector<regionChoice> made;
    for (const korvelx::Region& region : korvelx::AdvertisedRegions()) {
      std::string api(region.APIURL);
      if (api.starts_with("https://")) api.erase(0, 8);
      made.push_back({std::string(region.ID), std::string(region.Title), api, std::string(region.Dashboard)});
    }
    return made;
  }();
  return choices;
}

const korvel::Error errEmptyWorkspaceID =
    korvel::Error::WithDetail("please paste a workspace id", std::make_shared<EmptyWorkspaceDetail>());

bool isEmptyWorkspaceID(const korvel::Error& error) { return error.As<EmptyWorkspaceDetail>() != nullptr; }

// Both conditions are needed: a 401 that mentions a workspace is still a key problem, and a 400
// about something else would not be solved by asking for an ID. Lowering the message lets
// "Workspace" match too.
bool needsWorkspacePrompt(const korvel::Error& error) {
  auto api_error = korvelx::AsAPIError(error);
  return api_error && api_error->StatusCode == 400 &&
         korvel::ToLower(api_error->Message).find("workspace") != std::string::npos;
}

int apiErrorStatus(const korvel::Error& error) {
  auto api_error = korvelx::AsAPIError(error);
  return api_error ? api_error->StatusCode : 0;
}

std::string setupValidationMessage(const std::optional<korvel::Error>& error) {
  if (!error) return "";
  // Asked first because this error has no HTTP status; it would otherwise reach the default branch
  // as status 0.
  if (isEmptyWorkspaceID(*error)) return "Please paste a workspace ID.";
  switch (apiErrorStatus(*error)) {
    case 400: return "Bad request (400). Check the workspace ID and try again.";
    case 401: return "Key rejected (401). Double-check you copied the whole key.";
    case 403: return "Forbidden (403). This key may not have access to that workspace or resource.";
    case 404: return "Workspace not found (404). Double-check the workspace ID.";
    // Covers other statuses, such as 500, and failures without one, such as a timeout. This is the
    // only branch that shows text from outside, which errorLine masks and sanitises.
    default: return error->Message();
  }
}

// ---- construction -------------------------------------------------------------------

setupModel::setupModel() : spin(kBrailleFrames, kSpinnerInterval) {}

setupModel newSetupModel(const korvel::Context& ctx, bool colorOn, const std::string& region, setupValidator validate,
                         const iostreams::LookupEnv& env) {
  setupModel m;
  m.env = env;
  m.input.placeholder = std::string(korvelx::SecretKeyPrefix) + "...";
  m.input.prompt = "› ";
  m.input.echo = tui::EchoMode::Password;
  m.input.echo_character = "•";
  m.input.char_limit = kFieldLimit;
  m.input.width = kStartFieldWidth;
  m.wsInput.placeholder = "ws_...";
  m.wsInput.prompt = "› ";
  m.wsInput.char_limit = kFieldLimit;
  m.wsInput.width = kStartFieldWidth;
  if (colorOn) m.spin.style = Style().Foreground("#3B82F6");
  const auto& choices = advertisedChoices();
  // An empty or unknown region matches no row and leaves the cursor at 0, the first advertised
  // one.
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].id == region) {
      m.cursor = static_cast<int>(i);
      break;
    }
  }
  auto path = config::Path(env);
  // The fallback is for display only: saveAndContinue has the configuration package work out the
  // place again from `env`, and reports a failure there.
  m.cfgPath = path ? *path : "~/.config/korvel/config.json";
  m.logo.colorOn = colorOn;
  if (colorOn) m.logo.styles = buildLogoStyles();
  m.ctx = ctx;
  m.colorOn = colorOn;
  m.validate = std::move(validate);
  return m;
}

// Switches the model, its logo, its spinner and both prompts together. Call it before Init, which
// decides by `ascii` whether the logo animation starts at all.
void setupModel::enableASCII() {
  ascii = true;
  logo.ascii = true;
  spin.SetFrames(kLineFrames, kSpinnerInterval);
  input.echo_character = "*";
  input.prompt = "> ";
  wsInput.prompt = "> ";
}

// Picks one of two spellings; text with glyphs outside ASCII goes through here so that plain
// terminals get the second.
std::string setupModel::g(const std::string& glyph, const std::string& ascii_replacement) const {
  return ascii ? ascii_replacement : glyph;
}

// ---- the loop's operations ----------------------------------------------------------

Cmd setupModel::Init() {
  // Without the animation only the text cursor needs a timer. Otherwise the first logo tick is due
  // after 16 ms, roughly 60 frames a second, and onTick supplies the command for what follows.
  if (ascii) return input.Blink();
  return Cmd::Batch({logoTickCmd(std::chrono::milliseconds(16)), input.Blink()});
}

// Routes a message by its type. Whatever no branch returns for, such as a cursor blink, falls to
// the end and goes to the field of the current screen, or is dropped when that screen has none.
Cmd setupModel::Update(const tui::Msg& msg) {
  if (const auto* mouse = std::any_cast<tui::MouseMsg>(&msg)) {
    // The card's height is measured afresh because the logo and the card are stacked together, so
    // where the logo sits depends on how tall the current screen is.
    if (mouse->action == tui::MouseAction::Press && logo.onClick(mouse->y, tui::MeasureText(renderBoxed()).height)) {
      return {};
    }
  } else if (const auto* size = std::any_cast<tui::WindowSizeMsg>(&msg)) {
    logo.height = size->height;
    logo.setWidth(size->width);
    input.width = logo.keyFieldWidth();
    return {};
  } else if (std::any_cast<logoTickMsg>(&msg)) {
    return logo.onTick();
  } else if (const auto* validated = std::any_cast<validatedMsg>(&msg)) {
    return onValidated(*validated);
  } else if (std::any_cast<tui::SpinnerTickMsg>(&msg)) {
    // A tick off the validating screen ends the chain; the next check starts another.
    return step == stepValidating ? spin.Update(msg) : Cmd();
  } else if (const auto* key = std::any_cast<tui::KeyMsg>(&msg)) {
    // The logo may take a key only where nothing is being typed; on the two text screens its keys
    // would swallow letters of the pasted value.
    if (step != stepKey && step != stepWorkspace && !ascii && logo.onEffectKey(key->String())) return {};
    return handleKey(*key);
  }
  if (step == stepKey) return input.Update(msg);
  if (step == stepWorkspace) return wsInput.Update(msg);
  return {};
}

Cmd setupModel::handleKey(const tui::KeyMsg& key) {
  std::string name = key.String();
  // Handled before the switch so that it works on each screen, also while a check is running and
  // other keys are ignored.
  if (name == "ctrl+c") {
    canceled = true;
    quitting = true;
    return Cmd::Quit();
  }
  int rows = static_cast<int>(advertisedChoices().size());
  switch (step) {
    case stepRegion:
      if (name == "k" || name == "up") {
        // Movement stops at the ends instead of wrapping: with two rows, "down" on row 1 stays at
        // min(1, 2) = 1.
        cursor = std::max(0, cursor - 1);
      } else if (name == "j" || name == "down") {
        cursor = std::min(rows - 1, cursor + 1);
      } else if (name == "enter" || name == "right" || name == "l") {
        region = advertisedChoices()[static_cast<std::size_t>(cursor)];
        // An error from an earlier key does not carry over to the newly chosen region.
        valErr.reset();
        step = stepKey;
        return input.Focus();
      } else if (name == "q" || name == "esc") {
        canceled = true;
        quitting = true;
        return Cmd::Quit();
      }
      return {};
    case stepKey:
      if (name == "esc") {
        // Going back drops the message but not the typed text, which is still in the field when
        // the user returns.
        valErr.reset();
        input.Blur();
        step = stepRegion;
        return {};
      }
      if (name == "enter") {
        const std::string typed = input.Value();
        std::string text(korvel::TrimSpace(typed));
        valErr.reset();
        input.Blur();
        // A blank field is a valid answer: there is no check and no save, and the user goes
        // straight to the skill prompt.
        if (text.empty()) return skipSaveAndContinue();
        // Set before validateCmd below, which copies the key into the background work. The spinner
        // and the check are started together so that the screen moves while the request is out.
        apiKey = text;
        step = stepValidating;
        return Cmd::Batch({spin.Tick(), validateCmd()});
      }
      return input.Update(key);
    case stepWorkspace:
      if (name == "esc") {
        step = stepKey;
        valErr.reset();
        wsInput.Blur();
        return input.Focus();
      }
      if (name == "enter") {
        const std::string typed = wsInput.Value();
        std::string text(korvel::TrimSpace(typed));
        if (text.empty()) {
          // The screen stays and the field keeps its focus, so the user can paste at once; no
          // request is made for a blank ID.
          valErr = errEmptyWorkspaceID;
          return {};
        }
        workspaceID = text;
        valErr.reset();
        wsInput.Blur();
        step = stepValidating;
        return Cmd::Batch({spin.Tick(), validateCmd()});
      }
      return wsInput.Update(key);
    case stepValidating: return {};
    case stepSkill:
      if (name == "y" || name == "Y") {
        cursor = 0;
        return decideSkill();
      }
      if (name == "n" || name == "N" || name == "q" || name == "esc") {
        cursor = 1;
        return decideSkill();
      }
      if (name == "enter") return decideSkill();
      if (name == "h" || name == "j" || name == "k" || name == "l" || name == "up" || name == "down" ||
          name == "left" || name == "right" || name == "tab") {
        // With two rows, each movement key simply flips the choice: 1 - 0 = 1 and 1 - 1 = 0.
        cursor = 1 - cursor;
      }
      return {};
    case stepDone: quitting = true; return Cmd::Quit();
  }
  return {};
}

Cmd setupModel::decideSkill() {
  // Row 0 is "Yes", in the order renderSkillPrompt draws them; the y and n keys set the cursor
  // first so that all answers end here. The install itself happens after the loop, in
  // reportSetupResult.
  if (result) result->installSkill = cursor == 0;
  step = stepDone;
  quitting = true;
  return Cmd::Quit();
}

Cmd setupModel::validateCmd() const {
  // The loop hands the work the command's context, which also ends when the
  // wizard does: a check still running then is cancelled, and its thread joined.
  return Cmd::Background([validate = validate, region_id = region.id, key = apiKey,
                          workspace = workspaceID](const korvel::Context& context) -> tui::Msg {
    validatedMsg msg;
    if (auto checked = validate(context, region_id, key, workspace); !checked) msg.err = checked.error();
    return msg;
  });
}

Cmd setupModel::onValidated(const validatedMsg& msg) {
  // An answer counts only while its screen is showing; one that arrives in another step must not
  // move the wizard.
  if (step != stepValidating) return {};
  if (!msg.err) return saveAndContinue();
  // The first request for a workspace ID is not shown as an error, since the key may be fine and
  // merely incomplete. If an ID was already sent, the same answer goes to the key screen with its
  // message.
  if (workspaceID.empty() && needsWorkspacePrompt(*msg.err)) {
    valErr.reset();
    step = stepWorkspace;
    return wsInput.Focus();
  }
  // With an ID in play, "not found" points to the ID rather than the key, so the user returns to
  // that field. Without one it falls through to the key screen.
  if (!workspaceID.empty() && korvelx::IsNotFound(*msg.err)) {
    valErr = msg.err;
    step = stepWorkspace;
    return wsInput.Focus();
  }
  // The remaining failures, such as a 401 or a timeout, return to the key field, which still holds
  // the typed text.
  valErr = msg.err;
  step = stepKey;
  return input.Focus();
}

// Reached only after a check without error, so a key is never written before the service has
// accepted it. The result is filled first, so it is complete whichever way the save goes.
Cmd setupModel::saveAndContinue() {
  result = setupResult{};
  result->region = region;
  result->apiKey = apiKey;
  result->workspaceID = workspaceID;
  config::File file;
  file.Region = region.id;
  file.WorkspaceID = workspaceID;
  file.Auth = config::Auth{std::string(config::AuthMethodAPIKey), apiKey};
  auto saved = config::Save(file, env);
  // Set before the outcome is known: it records the attempt, and `saveErr` tells whether it
  // failed.
  result->saved = true;
  if (saved) {
    result->path = *saved;
  } else {
    // A failed save ends the wizard without the skill prompt, so installSkill stays false; the
    // message appears once the screen is gone.
    result->saveErr = saved.error();
    step = stepDone;
    quitting = true;
    return Cmd::Quit();
  }
  return continueToSkill();
}

Cmd setupModel::skipSaveAndContinue() {
  // A fresh result has an empty key and saved = false, which makes the final report print export
  // lines. The region is kept because those lines may need it.
  result = setupResult{};
  result->region = region;
  return continueToSkill();
}

// Common end of the saved and the skipped path. Both set `result` beforehand, so the answer to the
// skill prompt has somewhere to go.
Cmd setupModel::continueToSkill() {
  if (skipSkill) {
    if (result) result->installSkill = false;
    step = stepDone;
    quitting = true;
    return Cmd::Quit();
  }
  step = stepSkill;
  // The cursor still holds the region row; left at 1 it would preselect "No thanks".
  cursor = 0;
  return {};
}

// ---- the screen -------------------------------------------------------------------

std::string composeScreen(int width, int height, const std::vector<screenLayer>& layers) {
  return tui::Compose(width, height, layers);
}

std::string setupModel::View() {
  // An empty last frame, so that no card is left behind when the report is printed.
  if (quitting) return "";
  std::string logo_text = logo.renderLogo();
  std::string card = renderBoxed();
  // Until the first size message arrives there is nothing to centre within, so the logo and the
  // card are simply stacked.
  if (logo.width < 1 || logo.height < 1) return tui::JoinVertical(0.5, {logo_text, "", card});
  auto card_size = tui::MeasureText(card);
  // The grid, when there is one, gives the logo's rows; otherwise the rendered text is measured.
  int logo_rows = logo.grid.empty() ? tui::MeasureText(logo_text).height : static_cast<int>(logo.grid.size());
  int card_top = stackLayout(logo.height, logo_rows, card_size.height);
  // Centred by halving the spare columns: a 60-column card on a 100-column terminal starts at 20.
  // A card wider than the terminal starts at 0, not at a negative column.
  std::vector<screenLayer> layers = {{card, std::max(0, (logo.width - card_size.width) / 2), card_top, false}};
  // The logo's layers are placed relative to card_top, so they can be made only after the stack
  // has been laid out.
  for (screenLayer& layer : logo.screenLayers(card_top)) layers.push_back(std::move(layer));
  return composeScreen(logo.width, logo.height, layers);
}

std::string setupModel::renderBoxed() const {
  const WizardStyles& s = styles();
  // Every step is rendered to logo.cols columns, the length of the rule above it, so the card does
  // not change width between screens.
  std::string body = Style().Width(logo.cols).Height(8).Render(renderStep());
  std::string rule;
  // Appended one by one because the glyph takes several bytes, which rules out filling a string
  // with a single char.
  for (int i = 0; i < logo.cols; ++i) rule += "─";
  std::string inner = tui::JoinVertical(0.5, {s.subtitle.Render("Document Processing APIs"), s.rule.Render(rule), "",
                                              body, "", s.hint.Render(footerHint())});
  return s.card(ascii).Render(inner);
}

std::string setupModel::renderStep() const {
  switch (step) {
    case stepRegion: return renderRegion();
    case stepKey: return renderKey();
    case stepValidating: return renderValidating();
    case stepWorkspace: return renderWorkspace();
    case stepSkill: return renderSkillPrompt();
    case stepDone: return "";
  }
  return "";
}

// Appends to `out`, one line per label. `descriptions` must be empty or at least as long as
// `labels`, since it is indexed by the same row.
void setupModel::renderRadio(std::string& out, const std::vector<std::string>& labels,
                             const std::vector<std::string>& descriptions, int highlighted) const {
  const WizardStyles& s = styles();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    std::string pointer = "  ", mark = "( )", label = labels[i];
    if (static_cast<int>(i) == highlighted) {
      pointer = s.selected.Render(g("❯ ", "> "));
      mark = s.selected.Render(g("(•)", "(*)"));
      label = s.selected.Render(label);
    }
    std::string description;
    if (!descriptions.empty()) description = "  " + s.hint.Render(descriptions[i]);
    out += fmt::format("{}{} {}{}\n", pointer, mark, label, description);
  }
}

std::string setupModel::renderRegion() const {
  std::string out = styles().heading.Render("Where is your Korvel workspace?") + "\n\n";
  std::vector<std::string> titles, hosts;
  for (const regionChoice& choice : advertisedChoices()) {
    titles.push_back(choice.title);
    hosts.push_back(choice.api);
  }
  renderRadio(out, titles, hosts, cursor);
  return out;
}

// Comparing the text with the error's own message tells whether it came from the default branch of
// setupValidationMessage. Masking comes before sanitising, while the text still holds the key as
// it was sent.
std::string setupModel::errorLine() const {
  std::string text = setupValidationMessage(valErr);
  // Only an error's own text can hold what the client was given; the fixed texts never do.
  if (valErr && text == valErr->Message()) text = korvelx::maskSecret(text, apiKey);
  text = iostreams::SanitizeForTerminal(text, iostreams::Lines::One);
  return styles().error.Render(g("✗ ", "x ") + text);
}

std::string setupModel::renderKey() const {
  const WizardStyles& s = styles();
  std::vector<std::string> lines = {
      s.heading.Render("Region:") + " " + region.title + s.hint.Render("  (" + region.api + ")"),
      "",
      "Create an API key in the dashboard:",
      "  " + s.link.Render(region.dashboard),
      s.hint.Render(g("  → Developers → Create new key", "  -> Developers -> Create new key")),
      "",
      "Paste it here (optional):",
      input.View(),
      s.hint.Render("  Your key will be saved to " + cfgPath),
      s.hint.Render("  (leave blank to skip; set KORVEL_API_KEY yourself instead)"),
  };
  // The error sits below the field, so the lines above it do not move when it appears.
  if (valErr) {
    lines.push_back("");
    lines.push_back(errorLine());
  }
  return joinLines(lines);
}

std::string setupModel::renderValidating() const {
  return fmt::format("{} Validating your API key{}\n\n", spin.View(), g("…", "...")) +
         styles().hint.Render("  contacting " + region.api);
}

std::string setupModel::renderWorkspace() const {
  const WizardStyles& s = styles();
  std::vector<std::string> lines = {
      s.heading.Render("This looks like an organization API key."),
      "",
      "Organization keys are scoped to a workspace. Paste the",
      "workspace ID (find it in your dashboard):",
      "  " + s.link.Render(region.dashboard),
      "",
      wsInput.View(),
  };
  if (valErr) {
    lines.push_back("");
    lines.push_back(errorLine());
  }
  return joinLines(lines);
}

std::string setupModel::renderSkillPrompt() const {
  const WizardStyles& s = styles();
  std::string out;
  // A failed save never gets here, so the two cases are a written file and a key left blank.
  if (result && result->saved) {
    out += fmt::format("{} Saved to {}\n\n", s.success.Render(g("✓", "*")), result->path);
  } else {
    out += s.hint.Render("Key not saved; export instructions follow.") + "\n\n";
  }
  out += s.heading.Render("Install the Korvel agent skill?") + "\n";
  out += s.hint.Render(g("  Teaches coding agents (Claude Code, Codex, OpenCode, …) how to",
                         "  Teaches coding agents (Claude Code, Codex, OpenCode, ...) how to")) +
         "\n";
  out += s.hint.Render("  drive the Korvel CLI.") + "\n\n";
  renderRadio(out, {"Yes, install it", "No thanks"}, {}, cursor);
  return out;
}

std::string setupModel::footerHint() const {
  std::string arrows = g("↑/↓", "up/down");
  std::string sep = g("·", "-");
  switch (step) {
    case stepRegion: return arrows + " move " + sep + " enter select " + sep + " q quit";
    // The key and workspace screens share one hint because they answer the same keys.
    case stepKey:
    case stepWorkspace: return "enter validate " + sep + " esc back " + sep + " ctrl+c quit";
    case stepValidating: return g("please wait…", "please wait...");
    case stepSkill: return arrows + " choose " + sep + " y/n " + sep + " enter confirm";
    case stepDone: return "";
  }
  return "";
}

}  // namespace cli
