#pragma once
// What extract, classify and split share: their options, the checks made
// before anything is sent, and one run flow (configuration, input, create,
// wait, print, final status) written once over the kind's row of the run-kind
// table, which names the create request, its processor reference and inline
// configuration, and the file conversion:
//
//   runProcessorCommand<korvelx::ExtractRunKind>(context, app, options);
//
// The run is created, waited for and fetched through the row, and printed by
// the kind's view (presentRun).

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "internal/cli/app.hpp"
#include "internal/cli/flag_values.hpp"
#include "internal/cli/inputs.hpp"
#include "internal/cli/json_sources.hpp"
#include "internal/cli/processor_reference.hpp"
#include "internal/cli/render.hpp"
#include "internal/cli/views.hpp"
#include "internal/cli/wait.hpp"
#include "internal/cmdtree/command.hpp"
#include "internal/cmdtree/duration.hpp"
#include "internal/iostreams/iostreams.hpp"
#include "internal/iostreams/spinner.hpp"
#include "internal/korvelx/files.hpp"
#include "internal/korvelx/run_calls.hpp"
#include "internal/korvelx/runs.hpp"
#include "sdk/client/client.hpp"
#include "sdk/runs.hpp"
#include "sdk/value.hpp"

namespace cli {

struct extractOptions {
  std::string Input;
  std::string Text;
  std::string Name;
  std::string Using;
  std::string Version;
  std::string Patch;   // a JSON source, read when the command runs
  std::string Config;  // a JSON source, read when the command runs
  std::string Password;
  bool Wait = true;
  std::int64_t Priority = 0;
  cmdtree::Duration Timeout{};
  std::optional<korvel::ValueMap> Metadata;
};

// classify takes exactly the options of extract.
struct classifyOptions : extractOptions {};

// split takes no inline text and no display name.
struct splitOptions {
  std::string Input;
  std::string Using;
  std::string Version;
  std::string Patch;
  std::string Config;
  std::string Password;
  bool Wait = true;
  std::int64_t Priority = 0;
  cmdtree::Duration Timeout{};
  std::optional<korvel::ValueMap> Metadata;
};

// The help texts of the flags that name the kind's processor.
struct ProcessorFlagHelp {
  std::string Using;
  std::string Version;
  std::string Patch;
  std::string Config;
  std::string Text;  // empty: the command has no --text and no --name
};

// Registers the flags in the order the help lists them.
template <class Options>
void addProcessorFlags(cmdtree::Command& command, Options& options, metaFlags& meta, const ProcessorFlagHelp& help) {
  auto& flags = command.Flags();
  flags.String(&options.Using, "using", 0, "", help.Using);
  flags.String(&options.Version, "version", 0, "", help.Version);
  flags.String(&options.Patch, "patch", 0, "", help.Patch);
  flags.String(&options.Config, "config", 0, "", help.Config);
  if constexpr (requires {
                  options.Text;
                  options.Name;
                }) {
    flags.String(&options.Text, "text", 0, "", help.Text);
    flags.String(&options.Name, "name", 0, "", "Display name for the input (honored for --text and URL inputs)");
  }
  flags.String(&options.Password, "password", 0, "", "Password for a password-protected PDF (URL inputs only)");
  flags.Bool(&options.Wait, "wait", 0, true,
             "Wait for the run to reach a terminal state (--wait=false returns the run ID immediately)");
  flags.Int64(&options.Priority, "priority", 0, 0, "Priority 0-100 (lower = higher priority); 0 = default");
  flags.Duration(&options.Timeout, "timeout", 0, std::chrono::minutes(30),
                 "Maximum total time to wait for the run to reach a terminal state (not a per-HTTP-request timeout; "
                 "see --http-timeout)");
  meta.attach(command);
}

// Exactly one of --using and --config, and no --patch beside --config.
// `noun` is "extractor", "classifier" or "splitter".
korvel::Result<void> checkProcessorFlags(std::string_view noun, const std::string& using_id, const std::string& config,
                                         const std::string& patch);

// The handler of each command: the flag checks, then the run function.
template <class Options, class RunFunc>
cmdtree::RunFunc processorHandler(App& app, std::shared_ptr<Options> options, std::shared_ptr<metaFlags> meta,
                                  std::string_view noun, RunFunc run) {
  return
      [&app, options, meta, noun, run](cmdtree::Command& command, const cmdtree::Args& args) -> korvel::Result<void> {
        KORVEL_TRY(options->Metadata, meta->build());
        KORVEL_TRY(checkProcessorFlags(noun, options->Using, options->Config, options->Patch));
        options->Input = args.empty() ? "" : args.front();
        return run(command.Context(), app, *options);
      };
}

// The document of the run: a path, a file ID or a URL, or the --text of the
// commands that take one.
template <class Options>
korvel::Result<korvelx::FileRef> processorInput(const korvel::Context& context, const App& app,
                                                const korvel::client::Client& client, const Options& options) {
  if constexpr (requires { options.Text; }) {
    return resolveInputOrText(context, app, client, options.Input, options.Text, options.Name, options.Password);
  } else {
    return uploadOrResolveWith(context, app, client, options.Input, options.Password);
  }
}

// FAILED and CANCELLED become errors; every other final status is a success.
korvel::Result<void> finalStatusError(const std::string& run_id, std::string_view status,
                                      const std::optional<std::string>& failure_reason,
                                      const std::optional<std::string>& failure_message);

template <class Kind, class Options>
korvel::Result<void> runProcessorCommand(const korvel::Context& context, App& app, const Options& options) {
  // The configuration is read and decoded before the client exists, so a bad
  // source leaves neither an upload nor a run behind.
  typename Kind::CreateRequest request;
  if (!options.Config.empty()) {
    typename Kind::Config config;
    KORVEL_TRY(readJSONInto(context, options.Config, "--config", config, app.IO.In));
    request.Config = std::move(config);
  } else {
    KORVEL_TRY(setProcessorReference<Kind>(context, app, options.Using, options.Version, options.Patch,
                                           request.*Kind::CreateProcessor));
  }
  request.Priority = priorityPtr(options.Priority);
  request.Metadata = metadataPtr(options.Metadata);

  KORVEL_TRY(korvel::client::Client client, app.NewClient());
  KORVEL_TRY(korvelx::FileRef input, processorInput(context, app, client, options));
  KORVEL_TRY(request.File, Kind::BuildFile(input));
  auto created = korvelx::EndpointOf<Kind>(client).Create(context, request);
  if (!created) {
    return korvel::Fail(createFailed("create run", "a run", runsListLook(Kind::Kind, options.Using), created.error()));
  }
  const std::string run_id = created->GetID();
  if (!options.Wait) {
    return printCreated(app, createdRun(run_id), [&] { return renderWithDefault(app, *created, "json", context); });
  }

  bool err_terminal = app.IO.IsStderrTTY();
  auto spinner = app.IO.StartSpinner(fmt::format("Run {}: PENDING", shownOn(err_terminal, run_id)));
  auto [interval, max_interval] = korvelx::WaitProfileOptions("short");
  auto finished = korvelx::WaitForRun<Kind>(
      context, client, run_id, interval, max_interval, options.Timeout, [&](const typename Kind::Run& run) {
        spinner->Update(fmt::format("Run {}: {}", shownOn(err_terminal, run.GetID()),
                                    shownOn(err_terminal, run.GetStatus().String())));
      });
  spinner->Stop();
  if (!finished) return korvel::Fail(*formatActionWaitError(finished.error(), run_id));
  KORVEL_TRY(printCreated(app, createdRun(run_id), [&] { return presentRun(app, *finished, context); }));
  return finalStatusError(run_id, finished->GetStatus().String(), finished->GetFailureReason(),
                          finished->GetFailureMessage());
}

}  // namespace cli
