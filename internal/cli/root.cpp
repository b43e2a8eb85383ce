/*
 * Builds the korvel command tree in two stages. RootDoc first gathers one CommandDoc per command
 * from the family builders; NewRoot then has Build turn that document into commands and adds what
 * has no document: the global flags, the version command and the help footer. Everything shares
 * one App: the flags write into its fields, the pre-run step fills an empty output format or
 * environment label from the process environment, and the callbacks set here read it when they
 * run. They hold it by reference, so the App must outlive the tree.
 */
#include "internal/cli/root.hpp"

#include <ostream>

#include <fmt/format.h>

#include "internal/cli/batch/batches.hpp"
#include "internal/cli/client.hpp"
#include "internal/cli/config.hpp"
#include "internal/cli/edit.hpp"
#include "internal/cli/evaluations/evaluations.hpp"
#include "internal/cli/files.hpp"
#include "internal/cli/parse.hpp"
#include "internal/cli/processors/processors.hpp"
#include "internal/cli/resources/resources.hpp"
#include "internal/cli/run.hpp"
#include "internal/cli/runs/runs.hpp"
#include "internal/cli/setup.hpp"
#include "internal/cli/skill.hpp"
#include "internal/cli/topics.hpp"
#include "internal/cli/webhooks/webhooks.hpp"
#include "internal/korvelx/regions.hpp"
#include "internal/version/version.hpp"

namespace cli {
namespace {

std::string rootDetails() {
  // The description owns its text because one row is formatted at run time, and a view of that
  // temporary string would dangle. The other two members point at literals.
  struct Variable {
    std::string_view name;
    std::string description;
    std::string_view continuation;
  };
  const Variable variables[] = {
      {"KORVEL_API_KEY", "API key (required)", ""},
      {"KORVEL_BASE_URL", fmt::format("Override base URL (e.g. {})", korvelx::kRegions[0].APIURL), ""},
      {"KORVEL_REGION", "Region: us|eu (ignored if KORVEL_BASE_URL is set)", ""},
      {"KORVEL_WORKSPACE_ID", "Workspace ID for org-scoped API keys", ""},
      {"KORVEL_API_VERSION", "Pin the API version sent with each request", ""},
      {"KORVEL_HTTP_TIMEOUT", "Per-HTTP-request timeout, e.g. 60s. Distinct",
       "from per-command --timeout (overall wait)."},
      {"KORVEL_WEBHOOK_SECRET", "Signing secret used by 'korvel webhooks verify'", ""},
      {"KORVEL_ENV", "Environment label that selects an alternate API key",
       "(e.g. --env test reads KORVEL_TEST_API_KEY)"},
  };
  std::string text = "Authenticate by setting KORVEL_API_KEY in your environment:\n\n";
  text += fmt::format("    export KORVEL_API_KEY={}xxx\n\n", korvelx::SecretKeyPrefix);
  text +=
      "Or run 'korvel setup' for an interactive wizard that selects your region,\npoints you to the dashboard to "
      "create a key, validates it, and saves it to\n~/.config/korvel/config.json (read as a fallback when "
      "KORVEL_API_KEY is unset).\n\n";
  text += "Environment variables:\n";
  for (const Variable& variable : variables) {
    // Two spaces and a name padded to 23 put the description at column 25, which is why a
    // continuation is indented by 25 spaces. KORVEL_WEBHOOK_SECRET has 21 characters and so gets
    // two spaces of padding; a name of 23 or more would touch its description.
    text += fmt::format("  {:<23}{}\n", variable.name, variable.description);
    if (!variable.continuation.empty()) text += fmt::format("{}{}\n", std::string(25, ' '), variable.continuation);
  }
  text += "\nThe --workspace, --region, and --http-timeout flags override their\nrespective env vars.";
  return text;
}

// Builders of the root's children, in the root's order: one line per command
// family, whose header is included above.
using ChildBuilder = std::vector<CommandDoc> (*)(App&);
// The order of the rows, and of the documents within a row, becomes the order of the root's
// subcommands. A lambda here must capture nothing, since it has to convert to a plain function
// pointer; the App arrives as its argument.
const ChildBuilder kChildren[] = {
    [](App& app) { return std::vector<CommandDoc>{newExtractDoc(app)}; },
    [](App& app) { return std::vector<CommandDoc>{newParseDoc(app)}; },
    [](App& app) {
      // Braces copy their elements into the vector, so CommandDoc has to stay copyable even though
      // RootDoc later moves each child out.
      return std::vector<CommandDoc>{newClassifyDoc(app), newSplitDoc(app)};
    },
    [](App& app) {
      return std::vector<CommandDoc>{newRunDoc(app), newEditDoc(app)};
    },
    [](App& app) { return std::vector<CommandDoc>{newRunsDoc(app)}; },
    [](App& app) { return std::vector<CommandDoc>{newBatchesDoc(app)}; },
    [](App& app) {
      return std::vector<CommandDoc>{newFilesDoc(app), newDownloadDoc(app)};
    },
    [](App& app) { return newResourceDocs(app); },
    [](App& app) { return std::vector<CommandDoc>{newWebhooksDoc(app)}; },
    [](App& app) { return std::vector<CommandDoc>{newEvaluationsDoc(app)}; },
    [](App& app) { return std::vector<CommandDoc>{newSkillDoc(app)}; },
    [](App& app) {
      return std::vector<CommandDoc>{newSetupDoc(app), newConfigDoc(app)};
    },
    [](App&) { return helpTopicDocs(); },
};

std::unique_ptr<cmdtree::Command> newVersionCommand(App& app) {
  auto command = std::make_unique<cmdtree::Command>();
  command->Use = "version";
  command->Short = "Print the CLI version, commit, and build platform";
  command->CheckArgs = cmdtree::NoArgs();
  // The stream is looked up when the command runs, not when it is built, so a later change of
  // app.IO still takes effect.
  command->RunE = [&app](cmdtree::Command&, const cmdtree::Args&) -> korvel::Result<void> {
    *app.IO.Out << version::String() << "\n";
    return {};
  };
  return command;
}

void installHelpTemplate(cmdtree::Command& root) {
  root.SetHelpFooter([](const cmdtree::Command& command) { return topicFooter(&command); });
}

}  // namespace

void applyEnvDefaults(App& app) {
  // A flag wins over its variable. With KORVEL_OUTPUT=yaml and no --output, Format becomes "yaml"
  // and FormatFromEnv true; with --output json the variable is not read and FormatFromEnv stays as
  // it was. An explicitly empty --output counts as unset.
  if (app.Format.empty()) {
    app.Format = app.Getenv("KORVEL_OUTPUT");
    app.FormatFromEnv = !app.Format.empty();
  }
  // Unlike the format, the label keeps no record of whether it came from the flag or the variable.
  if (app.Env.empty()) app.Env = app.Getenv("KORVEL_ENV");
}

CommandDoc RootDoc(App& app) {
  CommandDoc root;
  root.Use = "korvel";
  root.Summary = "CLI for the Korvel document AI platform";
  root.WhenToUse = dedent(R"(
      Use this CLI when working with the Korvel document AI platform: extracting
      structured data from PDFs and images, parsing documents to text or
      markdown, classifying or splitting multi-document bundles, filling PDF
      forms, and running multi-step workflows. The CLI is the agent-native
      surface for these operations and integrates with the same Korvel
      extractors/classifiers/splitters/workflows you configure in the dashboard.
  )");
  root.Details = rootDetails();
  for (ChildBuilder builder : kChildren) {
    // The range-for keeps the builder's temporary vector alive for the whole loop, so its elements
    // can be moved out.
    for (CommandDoc& child : builder(app)) root.Subcommands.push_back(std::move(child));
  }
  return root;
}

std::unique_ptr<cmdtree::Command> NewRoot() {
  auto app = std::make_shared<App>();
  app->IO = iostreams::System();
  return NewRoot(std::move(app));
}

std::unique_ptr<cmdtree::Command> NewRoot(std::shared_ptr<App> app) {
  App& state = *app;
  // A caller that passes its own App can set NewClient beforehand and it is kept. The default
  // captures a plain reference: a shared_ptr stored inside the App it points to would form a cycle
  // and never be freed.
  if (!state.NewClient) state.NewClient = [&state] { return newClientFromApp(state); };
  auto root = Build(std::make_shared<const CommandDoc>(RootDoc(state)),
                    [&state](const cmdtree::Command& command, const cmdtree::Args& args,
                             const OutputContract& contract) { return checkOutput(state, command, args, contract); });
  // The callbacks own no share of the App, so this share keeps it alive once the parameter goes
  // out of scope.
  root->Retain(app);
  root->SetOut(state.IO.Out);
  root->Version = version::Short();
  // The defaults depend on which flags were left empty, and nothing has been parsed yet while the
  // tree is being built, so they wait for the pre-run step.
  root->PersistentPreRunE = [&state](cmdtree::Command&, const cmdtree::Args&) -> korvel::Result<void> {
    applyEnvDefaults(state);
    return {};
  };
  auto& flags = root->PersistentFlags();
  flags
      .String(&state.Format, "output", 'o', "",
              "Output format: json|yaml|raw|id|table|markdown (or KORVEL_OUTPUT; default: command-specific)")
      .WithCompletions({"json", "yaml", "raw", "id", "table", "markdown"});
  flags.String(&state.JQ, "jq", 0, "", "Filter output with a jq expression");
  flags.String(&state.Workspace, "workspace", 0, "", "Workspace ID for org-scoped API keys (or KORVEL_WORKSPACE_ID)");
  std::vector<std::string> regions;
  // The completions follow the advertised regions, while the "us|eu" in the help text is a literal
  // that has to be changed by hand along with them.
  for (const korvelx::Region& region : korvelx::AdvertisedRegions()) regions.emplace_back(region.ID);
  flags.String(&state.Region, "region", 0, "", "Region: us|eu (or KORVEL_REGION; ignored if KORVEL_BASE_URL is set)")
      .WithCompletions(std::move(regions));
  flags.Bool(&state.Debug, "debug", 0, false, "Log every HTTP request to stderr (or KORVEL_DEBUG=1)");
  flags.String(&state.Env, "env", 0, "",
               "Environment label that selects the API key: e.g. --env test reads KORVEL_TEST_API_KEY instead of "
               "KORVEL_API_KEY (or KORVEL_ENV)");
  flags.Duration(&state.HTTPTimeout, "http-timeout", 0, cmdtree::Duration::zero(),
                 "Per-HTTP-request timeout, e.g. 60s or 2m (or KORVEL_HTTP_TIMEOUT). Distinct from per-command "
                 "--timeout (overall wait). Defaults to 60s; 0 leaves the client default in place; uploads bypass "
                 "this and use an untimed client.");
  root->AddCommand(newVersionCommand(state));
  installHelpTemplate(*root);
  return root;
}

}  // namespace cli
