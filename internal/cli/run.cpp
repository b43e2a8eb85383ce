// `korvel run`: starts one run of a saved workflow on one document and, with
// --wait, follows it to a final status and shows each step.
//
// The options record, the run function and the document, as in files.cpp;
// the view of a workflow run is views.hpp's.

#include "internal/cli/run.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/cli/batch/batch.hpp"
#include "internal/cli/flag_values.hpp"
#include "internal/cli/inputs.hpp"
#include "internal/cli/json_sources.hpp"
#include "internal/cli/palette.hpp"
#include "internal/cli/render.hpp"
#include "internal/cli/views.hpp"
#include "internal/cli/wait.hpp"
#include "internal/iostreams/iostreams.hpp"
#include "internal/iostreams/spinner.hpp"
#include "internal/korvelx/files.hpp"
#include "internal/korvelx/inputs.hpp"
#include "internal/korvelx/run_calls.hpp"
#include "internal/korvelx/runs.hpp"
#include "internal/korvelx/workflow_run_kind.hpp"
#include "sdk/files.hpp"
#include "sdk/json.hpp"
#include "sdk/workflow_runs.hpp"
#include "sdk/workflows.hpp"

namespace cli {
namespace {

using korvel::Result;
using korvel::client::Client;

// Filled in two steps: the flags declared in newRunDoc write into it, then RunE adds the
// positional input. Values stay as the user gave them until runWorkflow turns them into request
// fields.
struct workflowRunOptions {
  std::string Input;
  std::string Text;
  std::string Name;
  std::string Using;
  std::string Version;
  bool Wait = false;
  std::int64_t Priority = 0;
  cmdtree::Duration Timeout{};
  std::string Outputs;  // a JSON source, read by runWorkflow
  std::vector<std::string> Secrets;
  std::string Password;
  metaFlags Meta;
};

// The seeded outputs; none when the source holds an empty list or null.
Result<std::vector<korvel::WorkflowRunsCreateRequestOutputsItem>> readSeededOutputs(const korvel::Context& context,
                                                                                    const App& app,
                                                                                    const std::string& source) {
  // An empty source means that --outputs was not given. It returns before readJSONFile, so stdin
  // is left unread in that case.
  std::vector<korvel::WorkflowRunsCreateRequestOutputsItem> items;
  if (source.empty()) return items;
  KORVEL_TRY(std::string bytes, readJSONFile(context, source, "--outputs", app.IO.In));
  if (auto decoded = korvel::FromJSON(bytes, items); !decoded) {
    // The decoder's message is put between the flag's name and the expected shape, and the
    // original error is kept as the cause. The doubled braces are fmt's escape and print as
    // {processorId, output}.
    return korvel::Fail(korvel::Error::Wrap(
        fmt::format("--outputs: {} (expected JSON array of {{processorId, output}})", decoded.error().Message()),
        decoded.error()));
  }
  return items;
}

// Works in three stages: local parsing, then resolving the input and creating the run, then either
// printing the new run or waiting for its end. KORVEL_TRY leaves at the first failure, so a
// malformed --outputs or --secret is reported before a client exists or a file has been uploaded.
Result<void> runWorkflow(const korvel::Context& context, App& app, const workflowRunOptions& options) {
  // Everything that can be checked here is, before the upload and the create.
  KORVEL_TRY(std::optional<korvel::ValueMap> metadata, options.Meta.build());
  KORVEL_TRY(auto outputs, readSeededOutputs(context, app, options.Outputs));
  KORVEL_TRY(std::optional<korvel::ValueMap> secrets, parseSecrets(app, options.Secrets));

  KORVEL_TRY(Client client, app.NewClient());
  // Input and text are both passed on, and an omitted one is an empty string. A local path is
  // uploaded at this step, so a failure further down can leave an uploaded file without a run.
  KORVEL_TRY(korvelx::FileRef ref,
             resolveInputOrText(context, app, client, options.Input, options.Text, options.Name, options.Password));
  KORVEL_TRY(korvel::WorkflowRunsCreateRequestFile file, korvelx::BuildWorkflowFile(ref));

  korvel::WorkflowReference workflow;
  workflow.ID = options.Using;
  workflow.Version = versionPtr(options.Version);
  korvel::WorkflowRunsCreateRequest request;
  request.Workflow = workflow;
  request.File = file;
  request.Outputs = std::move(outputs);
  // An omitted --priority and an explicit 0 both arrive here as 0, so the two cannot be told
  // apart; the flag's help gives 0 as the default priority.
  request.Priority = priorityPtr(options.Priority);
  request.Metadata = metadata;
  request.Secrets = std::move(secrets);
  auto created = client.WorkflowRuns.Create(context, request);
  // The error is given the workflow's ID as well as the cause, so that runsListLook can refer to
  // the runs of that workflow.
  if (!created) {
    return korvel::Fail(createFailed("create run", "a run", runsListLook("workflow", options.Using), created.error()));
  }
  const std::string id = created->GetID();
  // Without --wait the record returned by the create call is shown and the command succeeds,
  // whatever becomes of the run later.
  if (!options.Wait) {
    return printCreated(app, createdRun(id), [&] { return renderWorkflowResult(app, *created, context); });
  }

  // PENDING is a fixed starting text, shown until the first status callback replaces it. The ID
  // and status come from the service, so they are sanitized before they reach the terminal.
  auto spinner = app.IO.StartSpinner(fmt::format("Run {}: PENDING", iostreams::SanitizeForTerminal(id)));
  // The profile name must match the one in newRunDoc's WaitSpec, or the documented wait and the
  // real one would differ.
  auto [interval, max_interval] = korvelx::WaitProfileOptions("long");
  auto finished = korvelx::WaitForRun<korvelx::WorkflowRunKind>(
      context, client, id, interval, max_interval, options.Timeout, [&](const korvel::WorkflowRun& run) {
        spinner->Update(fmt::format("Run {}: {}", iostreams::SanitizeForTerminal(id),
                                    iostreams::SanitizeForTerminal(run.GetStatus().String())));
      });
  // Stopped before the result is examined, so that neither the error path nor the printed view is
  // mixed with a moving spinner.
  spinner->Stop();
  // A failed wait, such as a timeout, comes after the run was created, so the error is given the
  // ID by which the run can still be found.
  if (!finished) return korvel::Fail(*formatActionWaitError(finished.error(), id));
  // The view is printed before the status is judged, so a failed run still shows its details and
  // the command then returns an error. If printing itself fails, that error is returned instead of
  // the run's.
  KORVEL_TRY(printCreated(app, createdRun(id), [&] { return renderWorkflowResult(app, *finished, context); }));
  const std::string status = finished->GetStatus().String();
  // These three statuses turn a finished run into a command error and must agree with
  // doc.Failures. Any other final status succeeds: a run that stops at NEEDS_REVIEW matches none
  // of them and returns without error.
  if (status == "FAILED") {
    return korvel::Fail(runFailureError(id, finished->GetFailureReason(), finished->GetFailureMessage()));
  }
  if (status == "REJECTED") return korvel::Fail(fmt::format("run {} was rejected", id));
  if (status == "CANCELLED") return korvel::Fail(fmt::format("run {} was cancelled", id));
  return {};
}

}  // namespace

// The options record is shared by the Configure and RunE callbacks, which outlive this function;
// each holds a shared_ptr, so the flags write to the same record that the run reads. The App is
// held by reference and has to outlive the document.
CommandDoc newRunDoc(App& app) {
  auto options = std::make_shared<workflowRunOptions>();
  CommandDoc doc;
  doc.Use = "run <input>";
  doc.Summary = "Start a workflow run on a document";
  doc.Group = "Actions";
  doc.Triggers = {"start a workflow run on a document", "trigger a korvel workflow on a pdf",
                  "submit a multi-step pipeline run", "kick off a custom processing workflow",
                  "run a korvel workflow against a file"};
  doc.WhenToUse = dedent(R"(
      Use when you have a configured Korvel workflow (multi-step pipeline) and
      want to run it on a document. Prefer the single-purpose verbs (extract,
      classify, split, parse) when you only need one processor.
  )");
  doc.Details = dedent(R"(
      <input> can be:
        - a local file path (auto-uploaded)
        - a file_xxx ID (use a previously uploaded file)
        - an https:// URL (Korvel fetches the document)
        - omitted, with --text "<inline text>" to run the workflow on raw text directly

      Workflow runs are asynchronous by default because they can take minutes to
      hours; the run ID and dashboard URL are printed immediately.

      Use --version to run "latest", "draft", or a named workflow deploy created
      with korvel workflows versions create --name.

      Use --wait to block until the run reaches a terminal state. NEEDS_REVIEW
      is treated as terminal because it pauses for human action; use the
      dashboard URL to review and approve.

      --outputs lets a caller seed the run with pre-computed processor outputs
      (skips the matching steps). Source: inline JSON, a plain path, an absolute
      file:// URI, or '-' to read from stdin. Each entry is {processorId,
      output}; output is the same shape that processor would normally return
      (extract: {value}, classify: {id, type, confidence}, split: {splits[]}).

      --secret key=value provides per-run secrets that step actions can reference.
      Repeatable.
  )");
  doc.Examples = {
      {"Basic", "korvel run invoice.pdf --using workflow_abc", ""},
      {"Block until terminal", "korvel run invoice.pdf --using workflow_abc --wait", ""},
      {"Pin version with priority",
       "korvel run invoice.pdf --using workflow_abc --version v2-with-review --priority 10", ""},
      {"Seed processor outputs", "korvel run invoice.pdf --using workflow_abc --outputs seeded.json", ""},
      {"Inline seeded outputs",
       R"(korvel run invoice.pdf --using workflow_abc --outputs '[{"processorId":"ex_abc","output":{"value":{}}}]')",
       ""},
      {"Pass a secret", "korvel run invoice.pdf --using workflow_abc --secret API_KEY=$KEY", ""},
  };
  doc.Gotchas = {"Workflow runs are async by default (unlike extract/classify/split). Pass --wait to block.",
                 "NEEDS_REVIEW is treated as terminal — review and approve at the dashboard URL.",
                 "--outputs entries must match the shape of the processor they replace (extract/classify/split).",
                 "--secret values are not echoed back; use them for per-run API keys, not as run metadata."};
  // Targets are command paths without the leading "korvel". Each must name a command in the tree
  // or be listed in pendingSeeAlsoTargets, since other dangling entries fail validation; "run
  // batch" is the subcommand attached below.
  doc.SeeAlso = {"extract", "run batch", "runs watch", "runs get", "webhooks subscriptions create"};
  doc.Output = {"pretty", "pretty"};
  doc.Prints = printsRunView("workflow");
  doc.Wait = WaitSpec{"long", false};
  doc.Failures = {"FAILED", "CANCELLED", "REJECTED"};
  // Zero arguments are allowed because --text can take the place of the positional input.
  doc.Args = cmdtree::MaximumNArgs(1);
  doc.Configure = [options](cmdtree::Command& command) {
    auto& flags = command.Flags();
    // The required mark is what guards against a missing workflow ID; runWorkflow copies the value
    // into the request without checking it.
    flags.String(&options->Using, "using", 0, "", "Workflow ID (required, e.g. workflow_xxx)").MarkRequired();
    flags.String(&options->Version, "version", 0, "",
                 "Workflow version: latest, draft, or named deploy (e.g. v2-with-review)");
    flags.Bool(&options->Wait, "wait", 0, false, "Block until the run reaches a terminal state");
    flags.Int64(&options->Priority, "priority", 0, 0, "Priority 0-100 (lower = higher priority); 0 = default");
    // The one-hour default replaces the record's zero. It has no effect without --wait, because
    // runWorkflow returns before reading it.
    flags.Duration(&options->Timeout, "timeout", 0, std::chrono::hours(1),
                   "Maximum total time to wait for the run to reach a terminal state when --wait is set (not a "
                   "per-HTTP-request timeout; see --http-timeout)");
    // The flag stores where the JSON comes from; the source is opened when the command runs, not
    // while flags are parsed.
    flags.String(&options->Outputs, "outputs", 0, "",
                 "Pre-computed [{processorId, output}] entries that seed the run and skip matching steps. Source: "
                 "inline JSON, path, file:// URI, or '-' for stdin.");
    flags.StringArray(&options->Secrets, "secret", 0, {}, "key=value secret available to step actions (repeatable)");
    flags.String(&options->Password, "password", 0, "", "Password for a password-protected PDF (URL inputs only)");
    flags.String(&options->Text, "text", 0, "",
                 "Run the workflow on this inline text instead of a file/URL/ID input (omit the positional <input>)");
    flags.String(&options->Name, "name", 0, "", "Display name for the input (honored for --text and URL inputs)");
    options->Meta.attach(command);
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    // Assigned on every call, also when the argument is missing, so that a second run on the same
    // record cannot reuse an earlier input.
    options->Input = args.empty() ? "" : args[0];
    return runWorkflow(command.Context(), app, *options);
  };
  doc.Subcommands = {newWorkflowBatchDoc(app)};
  return doc;
}

}  // namespace cli
