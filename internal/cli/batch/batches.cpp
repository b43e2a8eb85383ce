// `korvel batches get` and `korvel batches watch`: a processor or parse batch
// by its ID.

#include "internal/cli/batch/batches.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "internal/cli/render.hpp"
#include "internal/cli/views.hpp"
#include "internal/cli/wait.hpp"
#include "internal/cmdtree/duration.hpp"
#include "internal/iostreams/spinner.hpp"
#include "internal/korvelx/runs.hpp"
#include "sdk/batch_runs.hpp"
#include "sdk/client/client.hpp"

namespace cli {
namespace {

using korvel::Result;

// A workflow batch ID (batch_) is refused without a request: the service
// keeps no batch record for it.
Result<korvel::BatchRun> getBatchRun(const korvel::Context& context, const korvel::client::Client& client,
                                     const std::string& batch_id) {
  // Only the text of the ID decides, so an ID like batch_1 ends here while bpr_abc123 or bpar_xyz
  // goes on to the service. Both get and watch fetch through this function and so share the
  // refusal; a command calling BatchRuns.Get directly would lose it.
  if (korvelx::BatchKindFromID(batch_id) == "workflow") {
    return korvel::Fail(
        "workflow batches (batch_*) cannot be retrieved via /batch_runs/{id}; use 'korvel runs list --type workflow "
        "--batch <id>' to track progress");
  }
  return client.BatchRuns.Get(context, batch_id);
}

// Every poll goes through getBatchRun and the batch's status is handed over as text, from which
// PollForRun tells whether to go on. The fetch takes poll_context, the context the poller passes
// in, rather than the outer one, so that a limit set for one poll reaches its request. The lambdas
// refer to client and batch_id without copying them, so both have to outlive the wait.
Result<korvel::BatchRun> waitForBatchRun(const korvel::Context& context, const korvel::client::Client& client,
                                         const std::string& batch_id, std::chrono::nanoseconds interval,
                                         std::chrono::nanoseconds max_interval, std::chrono::nanoseconds timeout,
                                         const std::function<void(const korvel::BatchRun&)>& update) {
  return korvelx::PollForRun<korvel::BatchRun>(
      context, [&](const korvel::Context& poll_context) { return getBatchRun(poll_context, client, batch_id); },
      [](const korvel::BatchRun& batch) { return batch.GetStatus().String(); }, interval, max_interval, timeout,
      update);
}

struct BatchesGetOptions {
  std::string ID;
};

// ID is filled from the argument when the command runs, the other two from flags. The one-hour
// limit is the flag's default, not the zero here: code that fills this struct without the flags
// hands PollForRun a zero timeout.
struct BatchesWatchOptions {
  std::string ID;
  cmdtree::Duration Timeout{};
  bool ExitStatus = false;
};

Result<void> runBatchesGet(const korvel::Context& context, App& app, const BatchesGetOptions& options) {
  KORVEL_TRY(korvel::client::Client client, app.NewClient());
  KORVEL_TRY(korvel::BatchRun batch, getBatchRun(context, client, options.ID));
  // The fallback mode repeats the one newBatchesGetDoc declares in doc.Output; the two have to
  // change together.
  return renderWithDefault(app, batch, "json", context);
}

// The wait ends first, then the final batch is printed, and only then does --exit-status turn its
// status into an error. A script that gets a non-zero exit for a FAILED batch therefore still has
// the batch in the output.
Result<void> runBatchesWatch(const korvel::Context& context, App& app, const BatchesWatchOptions& options) {
  KORVEL_TRY(korvel::client::Client client, app.NewClient());
  // Asked about stderr, not stdout, and used for both the ID the user typed and the status the
  // service sent, in each text the spinner shows.
  const bool err_terminal = app.IO.IsStderrTTY();
  auto spinner = app.IO.StartSpinner(fmt::format("Batch {}: ?", shownOn(err_terminal, options.ID)));
  // The same profile name stands in doc.Wait of newBatchesWatchDoc, which describes the wait this
  // line sets up.
  auto [interval, max_interval] = korvelx::WaitProfileOptions("long");
  // The result is kept whole instead of going through KORVEL_TRY, which would return on an error
  // before the spinner is stopped.
  auto finished = waitForBatchRun(
      context, client, options.ID, interval, max_interval, options.Timeout, [&](const korvel::BatchRun& batch) {
        // Before the first answer the status reads "?"; after it the text becomes, for three
        // member runs, "Batch bpr_abc123: FAILED (3 runs)".
        spinner->Update(fmt::format("Batch {}: {} ({} run{})", shownOn(err_terminal, options.ID),
                                    shownOn(err_terminal, batch.GetStatus().String()), batch.GetRunCount(),
                                    pluralize(batch.GetRunCount())));
      });
  spinner->Stop();
  if (!finished) return korvel::Fail(*formatBatchWatchWaitError(finished.error(), options.ID));
  // If the printing itself fails, that error is returned and the batch's status is not looked at.
  KORVEL_TRY(renderBatchSubmitted(app, *finished, context));
  if (!options.ExitStatus) return {};
  const std::string status = finished->GetStatus().String();
  // Just these two statuses make the command fail. Any other status the wait ends on, also one the
  // service adds later, counts as success.
  if (status == "FAILED") return korvel::Fail(fmt::format("batch {} failed", options.ID));
  if (status == "CANCELLED") return korvel::Fail(fmt::format("batch {} was cancelled", options.ID));
  return {};
}

CommandDoc newBatchesGetDoc(App& app) {
  auto options = std::make_shared<BatchesGetOptions>();
  CommandDoc doc;
  doc.Use = "get <batch-id>";
  doc.Summary = "Show one batch run by ID";
  doc.Triggers = {"show one batch run", "inspect a processor or parse batch", "check batch status by id"};
  doc.WhenToUse = dedent(R"(
      Use to retrieve the current status, member-run count, and timestamps
      for a single batch run. Does not poll; for live progress use
      'korvel batches watch'.
  )");
  doc.Details = dedent(R"(
      Show one processor or parse batch run, including its overall status,
      member-run count, and timestamps. Workflow batches do NOT have a get
      endpoint; for those, use 'korvel runs list --type workflow --batch <id>'.
  )");
  doc.Examples = {{"Processor batch", "korvel batches get bpr_abc123", ""},
                  {"Parse batch", "korvel batches get bpar_xyz", ""}};
  doc.Gotchas = {
      "Workflow batches do not have a get endpoint; use 'korvel runs list --type workflow --batch <id>' instead."};
  doc.SeeAlso = {"batches watch", "runs list"};
  doc.Output = {"json", "json"};
  doc.Prints = printsRecord();
  doc.Args = cmdtree::ExactArgs(1);
  // args[0] exists because ExactArgs(1) has refused other counts. The handler holds app by
  // reference, so app must outlive the doc, while the options are shared and live as long as the
  // handler.
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runBatchesGet(command.Context(), app, *options);
  };
  return doc;
}

CommandDoc newBatchesWatchDoc(App& app) {
  auto options = std::make_shared<BatchesWatchOptions>();
  CommandDoc doc;
  doc.Use = "watch <batch-id>";
  doc.Summary = "Poll a batch run until it reaches a terminal state";
  doc.Triggers = {"watch a batch run until it finishes", "poll a processor or parse batch",
                  "block until extract batch completes", "follow batch progress live"};
  doc.WhenToUse = dedent(R"(
      Use to block until a processor or parse batch reaches a terminal
      state. Combine with --exit-status to gate downstream scripts on success.
  )");
  // The 2s and 30s are written out by hand, while the real intervals come from the "long" profile;
  // a change to the profile has to be carried over here.
  doc.Details = dedent(R"(
      Poll a processor or parse batch and print the final status when it
      reaches a terminal state. Workflow batches do not have a get endpoint and
      cannot be watched here; use 'korvel runs list --type workflow --batch <id>'
      to monitor them instead.

      Pass --exit-status to make the command exit non-zero when the batch
      finishes in FAILED or CANCELLED status, suitable for shell composition:

          korvel batches watch bpr_abc --exit-status && downstream-script.sh

      Polls every 2s, backing off to 30s.

      With --output or --jq the final batch is printed as a record (JSON
      unless --output names another mode), filtered by --jq, instead of the view.
  )");
  doc.Examples = {{"Basic", "korvel batches watch bpr_abc123", ""},
                  {"Custom timeout", "korvel batches watch bpr_abc123 --timeout 2h", ""},
                  {"Gate downstream script", "korvel batches watch bpr_abc123 --exit-status", ""}};
  doc.Gotchas = {"Workflow batches cannot be watched here; use 'korvel runs list --type workflow --batch <id>'.",
                 "Without --exit-status, the command exits 0 on terminal regardless of FAILED/CANCELLED."};
  doc.SeeAlso = {"batches get", "runs list", "runs watch"};
  doc.Output = {"pretty", "pretty"};
  doc.Prints = printsBatch();
  doc.Wait = WaitSpec{"long", true};
  // The statuses for which runBatchesWatch returns an error under --exit-status; keep this list
  // and its comparisons alike.
  doc.Failures = {"FAILED", "CANCELLED"};
  doc.Args = cmdtree::ExactArgs(1);
  // The flags write through raw pointers into the options, so Configure and RunE each hold the
  // shared pointer: the struct outlives this function and the handler reads what the parser wrote.
  doc.Configure = [options](cmdtree::Command& command) {
    auto& flags = command.Flags();
    flags.Duration(&options->Timeout, "timeout", 0, std::chrono::hours(1),
                   "Maximum total time to wait for the batch to reach a terminal state (not a per-HTTP-request "
                   "timeout; see --http-timeout)");
    flags.Bool(&options->ExitStatus, "exit-status", 0, false, "Exit non-zero on FAILED or CANCELLED");
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runBatchesWatch(command.Context(), app, *options);
  };
  return doc;
}

}  // namespace

CommandDoc newBatchesDoc(App& app) {
  CommandDoc doc;
  doc.Use = "batches";
  doc.Summary = "Inspect and follow batch runs";
  doc.Group = "Inspection";
  doc.WhenToUse = dedent(R"(
      Use these commands to inspect or watch a processor or parse batch run
      by its batch ID. Workflow batches do not have a get/watch endpoint; use
      'korvel runs list --type workflow --batch <id>' for those.
  )");
  doc.Details = dedent(R"(
      Operations on batch runs identified by their bpr_/bpar_ ID. Workflow
      batches (returned by 'korvel run batch') do NOT have a get endpoint;
      list their member runs with 'korvel runs list --type workflow --batch
      <id>' instead.
  )");
  doc.Subcommands = {newBatchesGetDoc(app), newBatchesWatchDoc(app)};
  return doc;
}

}  // namespace cli
