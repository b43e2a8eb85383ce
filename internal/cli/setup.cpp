// `korvel setup`: the wizard on a terminal, guidance without one. Only the
// wizard writes the configuration file; both may install the agent skill.
// The API key is never printed.

#include "internal/cli/setup.hpp"

#include <memory>
#include <ostream>
#include <string>

#include <fmt/format.h>
#include <unistd.h>

#include "internal/cli/client.hpp"
#include "internal/cli/palette.hpp"
#include "internal/cli/root.hpp"
#include "internal/cli/settings.hpp"
#include "internal/cli/skill_document.hpp"
#include "internal/config/config.hpp"
#include "internal/korvelx/files.hpp"
#include "internal/korvelx/regions.hpp"
#include "internal/korvelx/skill_files.hpp"
#include "sdk/core/http.hpp"
#include "sdk/workflows.hpp"
#include "sdk/workflows/client.hpp"

namespace cli {
namespace {

using korvel::Result;

constexpr auto kValidationTimeout = std::chrono::seconds(30);

// Flag values of one command instance; newSetupDoc shares them between the flag definitions and
// the run function.
struct SetupOptions {
  bool NonInteractive = false;
  bool SkipSkillInstall = false;
};

// Serves both a killed loop and a user who quits; after it runSetup returns success, so cancelling
// is not reported as an error.
void printCancelled(App& app) { *app.IO.ErrOut << paletteFor(app.IO).Yellow("Setup cancelled.") << "\n"; }

}  // namespace

// Any one of the three is enough, and none can veto another: KORVEL_NONINTERACTIVE=0 together with
// CI=1 still forces the guidance path. CI=false counts as unset, because the text goes through
// envTruthy.
bool forcedNonInteractive(bool flag, const iostreams::LookupEnv& env) {
  if (flag) return true;
  if (envTruthy(env("KORVEL_NONINTERACTIVE").value_or(""))) return true;
  return envTruthy(env("CI").value_or(""));
}

// The variable can only add to the flag: KORVEL_SKIP_SKILL_INSTALL=0 does not undo
// --skip-skill-install.
bool resolveSkipSkill(bool flag, const iostreams::LookupEnv& env) {
  return flag || envTruthy(env("KORVEL_SKIP_SKILL_INSTALL").value_or(""));
}

bool asciiOnlyTerm(const std::string& term) {
  // Names are compared whole and case-sensitively, so "linux" matches but "linux-16color" does
  // not. An empty TERM matches nothing and keeps the glyphs.
  static const char* const kASCIIOnly[] = {"dumb", "vt52", "linux", "vt100", "vt102", "vt220", "cons25"};
  for (const char* name : kASCIIOnly) {
    if (term == name) return true;
  }
  return false;
}

// ---- the key check ----------------------------------------------------------------

korvel::Result<void> validateAPIKey(const korvel::Context& ctx, const korvelx::ClientOptions& options) {
  // Options that cannot make a client fail here, before any request is sent.
  KORVEL_TRY(korvel::client::Client client, korvelx::NewClient(options));
  auto [limited, release] = korvel::Context::WithTimeout(ctx, kValidationTimeout);
  auto listed = client.Workflows.List(limited, korvel::WorkflowsListRequest{});
  // Released before the outcome is looked at, so the success path and the error path both give up
  // the timed context.
  release();
  // The error goes back unwrapped: the wizard reads its HTTP status and message to choose the next
  // screen. The listing itself is thrown away, since only its success matters.
  if (!listed) return korvel::Fail(listed.error());
  return {};
}

korvel::Result<void> defaultSetupValidator(const korvel::Context& ctx, const std::string& region,
                                           const std::string& api_key, const std::string& workspace,
                                           const iostreams::LookupEnv& env) {
  korvelx::ClientOptions options;
  options.APIKey = api_key;
  // Taken from the environment alone, not from the configuration file, so a base URL saved there
  // does not steer the check of a newly pasted key.
  options.BaseURL = env("KORVEL_BASE_URL").value_or("");
  options.Region = region;
  options.WorkspaceID = workspace;
  options.UserAgent = userAgent();
  return validateAPIKey(ctx, options);
}

// ---- the agent skill ----------------------------------------------------------------

korvel::Result<std::string> installSkillFile(App& app) {
  KORVEL_TRY(std::string target, defaultSkillTarget(app.LookupEnv));
  // The folder has to exist before the file can be written into it; the prefix tells this failure
  // apart from one of the write below.
  if (auto made = korvelx::MakeDirectory(korvelx::FolderOf(target), 0755); !made) {
    return korvel::Fail(korvel::Error::Prefix("create directory", made.error()));
  }
  // The text is rendered from the command tree at the time of the call, so the installed skill
  // describes the commands of this very binary.
  KORVEL_TRY(korvelx::WriteSkillFile(target, RenderSkill(RootDoc(app))));
  return target;
}

// Turns a failed install into a warning on stderr and returns nothing, so the skill can never make
// setup itself fail. Linking comes last because it needs the folder of a file that was really
// written.
void installSkillAndReport(App& app) {
  palette colors = paletteFor(app.IO);
  auto installed = installSkillFile(app);
  if (!installed) {
    *app.IO.ErrOut << fmt::format("{} Could not install the agent skill: {}\n", colors.Yellow("!"),
                                  installed.error().Message());
    return;
  }
  *app.IO.ErrOut << fmt::format("{} Installed the Korvel agent skill to {}\n", colors.Green("✓"), *installed);
  linkSkillAndReport(app, korvelx::FolderOf(*installed));
}

// ---- without a terminal -------------------------------------------------------------

void printSetupGuidance(App& app) {
  // The guidance is the result of the command and goes to stdout, while the status lines around it
  // go to stderr; redirecting one leaves the other readable.
  std::ostream& out = *app.IO.Out;
  out << "The Korvel CLI is installed but not configured.\n\n";
  out << "Set an API key to get started:\n\n";
  out << fmt::format("    export {}={}...\n\n", "KORVEL_API_KEY", korvelx::SecretKeyPrefix);
  out << "Create a key in the dashboard for your region:\n";
  for (const korvelx::Region& region : korvelx::AdvertisedRegions()) {
    // Titles are padded to 15 columns so that the dashboards line up.
    out << fmt::format("    - {:<15} {}\n", region.Title, region.Dashboard);
  }
  out << "\n";
  out << fmt::format("For an organization-scoped key, also set {}.\n", "KORVEL_WORKSPACE_ID");
  out << fmt::format("To use the EU region, also set {}=eu.\n", "KORVEL_REGION");
  out << "\n";
  out << "Or run the interactive wizard in a terminal:  korvel setup\n";
  out << "Check what's resolved at any time with:       korvel config\n";
}

// The first flag is unnamed because the caller has already acted on it. Both branches end in
// success: a missing key prints guidance rather than an error, and the skill step runs either way.
korvel::Result<void> runSetupNonInteractive(App& app, bool, bool skip_skill_install) {
  palette colors = paletteFor(app.IO);
  Getenv getenv = [&app](const std::string& name) { return app.Getenv(name); };
  // Uses the common resolution, so the global flags and an environment label count here too. With
  // a label set, a key that exists only in the file does not make the CLI "already configured".
  resolvedSettings settings =
      resolveSettings(app.Env, app.Region, app.Workspace, getenv, [&app] { return config::Load(app.LookupEnv); });
  if (!settings.APIKey.empty()) {
    // Names where requests would go: a base URL is shown in preference to a region, and with
    // neither the default region is named. The URL passes through RedactedURL before it is
    // printed.
    std::string place = !settings.BaseURL.empty()  ? "base URL " + korvel::core::RedactedURL(settings.BaseURL)
                        : !settings.Region.empty() ? "region " + settings.Region
                                                   : "region us (default)";
    *app.IO.ErrOut << fmt::format("{} Korvel CLI is already configured ({}, API key from {}).\n", colors.Green("✓"),
                                  place, settings.APIKeySource);
  } else {
    printSetupGuidance(app);
  }
  if (resolveSkipSkill(skip_skill_install, app.LookupEnv)) {
    *app.IO.ErrOut << fmt::format("{} Skipping agent skill install.\n", colors.Yellow("!"));
  } else {
    installSkillAndReport(app);
  }
  return {};
}

// ---- after the wizard ---------------------------------------------------------------

korvel::Result<void> reportSetupResult(App& app, const setupResult& result) {
  // Must come first, because `saved` is also true for a failed attempt. Past this line, `saved`
  // means that the file was written.
  if (result.saveErr) return korvel::Fail(korvel::Error::Prefix("save config", *result.saveErr));
  palette colors = paletteFor(app.IO);
  std::ostream& err = *app.IO.ErrOut;
  // The key is empty when the user left the field blank, and then nothing was validated.
  if (!result.apiKey.empty()) err << fmt::format("{} API key validated.\n", colors.Green("✓"));
  if (result.saved) {
    err << fmt::format("{} Saved {} ({}) to {}\n", colors.Green("✓"), result.region.title, result.region.api,
                       result.path);
    if (!result.workspaceID.empty()) {
      // The ID is text the user pasted, so it is reduced to one harmless line before it reaches
      // the terminal.
      err << fmt::format("{} Workspace {}\n", colors.Green("✓"),
                         iostreams::SanitizeForTerminal(result.workspaceID, iostreams::Lines::One));
    }
  } else {
    err << fmt::format("{} Nothing was saved. Set the key in your shell to use the CLI:\n\n", colors.Yellow("!"));
    err << fmt::format("    export {}=<your key>\n", "KORVEL_API_KEY");
    // The default region needs no export; for "eu" the user gets a second line, KORVEL_REGION=eu.
    if (!result.region.id.empty() && result.region.id != "us") {
      err << fmt::format("    export {}={}\n", "KORVEL_REGION", result.region.id);
    }
    err << "\nRun 'korvel setup' again anytime to save it instead.\n";
  }
  // Done before the closing hint so that the suggested next command stays the last thing on the
  // screen.
  if (result.installSkill) installSkillAndReport(app);
  if (result.saved) {
    err << fmt::format("\nYou're all set. Try: {}\n", colors.Cyan("korvel files list"));
  } else {
    err << fmt::format("\nAfter exporting, try: {}\n", colors.Cyan("korvel files list"));
  }
  return {};
}

// ---- the command --------------------------------------------------------------------

korvel::Result<void> runSetup(const korvel::Context& ctx, App& app, bool non_interactive, bool skip_skill_install) {
  // The wizard reads stdin and draws on stdout, so both must be terminals: `korvel setup > log`
  // takes the guidance path even when typed at a prompt.
  if (forcedNonInteractive(non_interactive, app.LookupEnv) || !app.IO.IsStdinTTY() || !app.IO.IsStdoutTTY()) {
    return runSetupNonInteractive(app, non_interactive, skip_skill_install);
  }
  iostreams::LookupEnv env = app.LookupEnv;
  // Captures its own copy of the lookup, since the check runs as background work and should not
  // lean on this function's locals.
  setupValidator validator = [env](const korvel::Context& context, const std::string& region,
                                   const std::string& api_key, const std::string& workspace) {
    return defaultSetupValidator(context, region, api_key, workspace, env);
  };
  // app.Region only preselects a row; the user still confirms the region on the first screen.
  setupModel model = newSetupModel(ctx, app.IO.ColorEnabled(), app.Region, validator, env);
  model.skipSkill = resolveSkipSkill(skip_skill_install, env);
  // Has to follow newSetupModel, whose prompts and echo character it replaces, and precede the
  // loop, whose first command depends on it.
  if (asciiOnlyTerm(app.Getenv("TERM"))) model.enableASCII();

  // The loop writes to the descriptor itself, so text still held in these streams could otherwise
  // appear in the middle of the drawn screen.
  app.IO.Out->flush();
  app.IO.ErrOut->flush();
  tui::ProgramOptions options;
  options.input_fd = STDIN_FILENO;
  options.output_fd = STDOUT_FILENO;
  auto ran = tui::RunProgram(ctx, model, options);
  // Done before any of the returns below, so the key is recorded even if the loop failed or the
  // user cancelled after the save.
  if (model.result && !model.result->apiKey.empty()) app.APIKeyInUse = model.result->apiKey;
  if (!ran) {
    // The loop's own "killed" error is how a cancelled context ends it.
    if (!ctx.Done() && !tui::IsKilled(ran.error())) return ran;
    printCancelled(app);
    return {};
  }
  // Tested before the result, because ctrl+c at the skill prompt leaves both set. The report and
  // the skill install are then skipped, but a configuration file already written stays in place.
  if (model.canceled) {
    printCancelled(app);
    return {};
  }
  if (model.result) return reportSetupResult(app, *model.result);
  return {};
}

CommandDoc newSetupDoc(App& app) {
  // Shared ownership keeps the fields alive after this function returns: parsing writes to them
  // through the addresses given in Configure, and RunE reads the same object later.
  auto options = std::make_shared<SetupOptions>();
  CommandDoc doc;
  doc.Use = "setup";
  doc.Summary = "Set up the CLI (interactive wizard or non-interactive guidance)";
  doc.Triggers = {"set up the korvel cli with an api key", "configure korvel credentials and region",
                  "run the interactive setup wizard", "authenticate the cli by pasting an api key",
                  "connect the cli to my korvel account"};
  doc.WhenToUse = dedent(R"(
      Use for first-time setup, or to switch regions or API keys. In a
      terminal the wizard picks your region (US or EU), points you to the right
      dashboard to create an API key, then validates and saves the pasted key
      so that every command works without exported environment variables.

      Without a terminal (an installer, CI, or an agent) setup cannot prompt:
      it confirms credentials that already resolve, prints setup guidance when
      they don't, and installs the agent skill. For fully unattended use, set
      KORVEL_API_KEY directly.
  )");
  doc.Details = dedent(R"(
      A save writes ~/.config/korvel/config.json (honouring XDG_CONFIG_HOME)
      with 0600 permissions. It is the lowest-priority source of the API key,
      region, base URL and workspace: flag > env > config file > default.

      Two knobs, each a flag with an environment variable as fallback:

        --non-interactive        / KORVEL_NONINTERACTIVE=1 (also CI=1)
        --skip-skill-install     / KORVEL_SKIP_SKILL_INSTALL=1 (the wizard's
                                   skill prompt and the non-interactive path)

      Without a terminal (or with --non-interactive) setup does not prompt. When
      no API key resolves it prints setup guidance on stdout: the variables to
      set and the dashboard of each region. It installs the agent skill
      (idempotent) unless --skip-skill-install is set, and exits 0 in both
      cases, so that an installer can delegate to it.
  )");
  doc.Examples = {
      {"Launch the setup wizard", "korvel setup", ""},
      {"Quiet setup (no wizard, no skill install)", "korvel setup --non-interactive --skip-skill-install", ""},
      {"Non-interactive but install the skill", "korvel setup --non-interactive", ""},
      {"Same, via environment", "KORVEL_NONINTERACTIVE=1 KORVEL_SKIP_SKILL_INSTALL=1 korvel setup", ""},
  };
  doc.Gotchas = {
      "Without a terminal the wizard does not run and setup exits 0; for unattended use set KORVEL_API_KEY, "
      "KORVEL_REGION and, for organization keys, KORVEL_WORKSPACE_ID.",
      "--skip-skill-install only suppresses the skill step; it does not bypass the wizard (combine the two for a "
      "fully silent setup).",
      "Only the saved key is default-environment-only; with --env <label> set KORVEL_<LABEL>_API_KEY yourself. The "
      "saved region, base URL, and workspace still apply under any --env.",
      "Organization-scoped keys need a workspace ID; the wizard asks for it and saves it.",
      "A saved key is stored in plaintext at ~/.config/korvel/config.json (0600); delete that file to sign out.",
  };
  doc.SeeAlso = {"auth"};
  doc.Output = {"none", "none"};
  doc.Prints = printsNothing();
  doc.Args = cmdtree::NoArgs();
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().Bool(&options->NonInteractive, "non-interactive", 0, false,
                         "Skip the interactive wizard even with a TTY attached (or KORVEL_NONINTERACTIVE=1)");
    command.Flags().Bool(&options->SkipSkillInstall, "skip-skill-install", 0, false,
                         "Don't install the agent skill (or KORVEL_SKIP_SKILL_INSTALL=1)");
  };
  // Holds `app` by reference, so the App must outlive the document and the command built from it.
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runSetup(command.Context(), app, options->NonInteractive, options->SkipSkillInstall);
  };
  return doc;
}

}  // namespace cli
