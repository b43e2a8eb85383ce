// `korvel runs get|watch|cancel|delete|update`: one run of any kind, found by
// its ID. The kind follows from the ID prefix; each kind is fetched, waited
// for, cancelled and deleted through its own endpoint client (its row of the
// run-kind table, by way of by_id.hpp) and printed by the view of the command
// that starts such runs, so `runs get exr_...` prints what `extract` would
// have printed.
//
// Each verb is an options record, a run function and a document, as in
// files.cpp.

#include "internal/cli/runs/runs.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/cli/body_checks.hpp"
#include "internal/cli/flag_values.hpp"
#include "internal/cli/json_sources.hpp"
#include "internal/cli/palette.hpp"
#include "internal/cli/prompts.hpp"
#include "internal/cli/render.hpp"
#include "internal/cli/runs/by_id.hpp"
#include "internal/cli/views.hpp"
#include "internal/korvelx/runs.hpp"
#include "sdk/client/client.hpp"
#include "sdk/text.hpp"
#include "sdk/workflow_runs.hpp"

namespace cli {
namespace {

using korvel::Result;
using korvel::client::Client;

// The row of the kind of run that the ID names; the refusal names the
// prefixes when `with_prefixes`.
Result<const korvelx::RunKindRow*> kindOfRun(const std::string& id, bool with_prefixes) {
  // The result points into the run-kind table, so callers can keep the pointer and pass the row on
  // without copying it.
  if (const korvelx::RunKindRow* kind = korvelx::RunKindOfID(id)) return kind;
  std::string prefixes;
  // Builds the list from the table, so that a new kind shows up in the message by itself. The
  // slash goes in front of later entries only: exr_ and pr_ become "exr_/pr_".
  for (const korvelx::RunKindRow& row : korvelx::RunKindRows()) {
    prefixes += (prefixes.empty() ? "" : "/") + std::string(row.Prefix);
  }
  return korvel::Fail(fmt::format("cannot determine run type from id {}{}", korvel::Quote(id),
                                  with_prefixes ? " (expected " + prefixes + " prefix)" : ""));
}

// ---- runs get ----------------------------------------------------------------------

struct RunsGetOptions {
  // Filled by RunE from the positional argument, not by a flag.
  std::string ID;
  // Empty means that the flag was not given, and the request's own default is then left alone.
  std::string ResponseType;
};

// What --response-type takes: the shapes a parse run's output is answered in.
const std::vector<std::string> kResponseTypes = {"json", "url"};

// Makes one fetch and prints the run in whatever state it is. The checks on --response-type come
// before the fetch, so a wrong combination costs no request for the run.
Result<void> runRunsGet(const korvel::Context& context, App& app, const RunsGetOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(const korvelx::RunKindRow* kind, kindOfRun(options.ID, true));
  if (!options.ResponseType.empty()) {
    // This refusal has to happen here. getRunByID compiles the response type in only for requests
    // that have such a field, so for another kind the value would be dropped without a word.
    if (kind->Kind != "parse") {
      return korvel::Fail(
          fmt::format("--response-type is only supported for parse runs (pr_...); got {} run", kind->Kind));
    }
    // Checked after the kind, so --response-type xml on an exr_ ID is answered with "only
    // supported for parse runs" and on a pr_ ID with the list of accepted values.
    if (!korvel::Contains(kResponseTypes, options.ResponseType)) {
      return korvel::Fail(fmt::format("--response-type must be one of: {}", fmt::join(kResponseTypes, "|")));
    }
  }
  return getRunByID(context, app, client, *kind, options.ID, options.ResponseType);
}

CommandDoc newRunsGetDoc(App& app) {
  // The record is shared by the two closures below, which run after this function has returned:
  // Configure binds the flag to it, and RunE adds the ID and reads it.
  auto options = std::make_shared<RunsGetOptions>();
  CommandDoc doc;
  doc.Use = "get <run-id>";
  doc.Summary = "Fetch a single run by ID";
  doc.Triggers = {"fetch a run by id", "get the current status of a run", "inspect an extract or workflow run",
                  "check whether a run completed"};
  doc.WhenToUse = dedent(R"(
      Use to retrieve the current state of a run by its ID. Unlike action
      commands, this never waits or polls; it returns whatever state the run
      is currently in. To wait for a terminal state, use 'korvel runs watch'.
  )");
  doc.Details = dedent(R"(
      The run type is auto-detected from the ID prefix (exr_ extract, pr_
      parse, clr_ classify, splr_ split, workflow_run_, edr_ edit), so a
      single 'korvel runs get' call works across all kinds.

      For parse runs, --response-type url returns a presigned URL to the
      parsed output instead of the inline payload (useful for large documents).
  )");
  doc.Examples = {
      {"Extract run", "korvel runs get exr_xK9mLPq", ""},
      {"Parse run as YAML", "korvel runs get pr_pJDa8iX -o yaml", ""},
      {"Parse run, URL response", "korvel runs get pr_pJDa8iX --response-type url -o json", ""},
      {"Just classify confidence", "korvel runs get clr_kMXk --jq '.output.confidence' -o raw", ""},
  };
  doc.Gotchas = {"--response-type only applies to parse runs; the command rejects it for other types.",
                 "This command never waits; use 'korvel runs watch' for live polling."};
  doc.SeeAlso = {"runs watch", "runs list", "runs cancel", "runs delete"};
  doc.Output = {"pretty", "pretty"};
  doc.Prints = printsRunView();
  // RunE reads args[0] without a test and relies on this rule for there being exactly one
  // argument. The other commands in this file that take an ID do the same.
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags()
        .String(&options->ResponseType, "response-type", 0, "", "Parse runs only: json|url output payload shape")
        .WithCompletions(kResponseTypes);
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runRunsGet(command.Context(), app, *options);
  };
  return doc;
}

// ---- runs watch --------------------------------------------------------------------

struct RunsWatchOptions {
  std::string ID;
  // The same thirty minutes are given again where the flag is registered; change both together.
  cmdtree::Duration Timeout = std::chrono::minutes(30);
  // When false, the final status of the run has no influence on the command's result.
  bool ExitStatus = false;
};

// Blocks until the run has finished or the wait fails. The finished run is printed inside
// watchRunByID, before the status is judged here, so a failed run is still shown to the user when
// --exit-status turns it into an error.
Result<void> runRunsWatch(const korvel::Context& context, App& app, const RunsWatchOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(const korvelx::RunKindRow* kind, kindOfRun(options.ID, true));
  // A wait that ends in an error, or a view that cannot be printed, returns from here whether or
  // not --exit-status was given.
  KORVEL_TRY(std::string status, watchRunByID(context, app, client, *kind, options.ID, options.Timeout));
  if (!options.ExitStatus) return {};
  // The comparison is with the exact upper-case text that GetStatus().String() yields. Just these
  // two statuses become errors; another final status, for example PROCESSED or REJECTED, falls
  // through to success.
  if (status == "FAILED") return korvel::Fail(fmt::format("run {} failed", options.ID));
  if (status == "CANCELLED") return korvel::Fail(fmt::format("run {} was cancelled", options.ID));
  return {};
}

CommandDoc newRunsWatchDoc(App& app) {
  auto options = std::make_shared<RunsWatchOptions>();
  CommandDoc doc;
  doc.Use = "watch <run-id>";
  doc.Summary = "Poll a run until it reaches a terminal state";
  doc.Triggers = {"watch a run until it finishes", "poll a run for terminal state",
                  "block until extract or workflow run completes", "follow run progress live"};
  doc.WhenToUse = dedent(R"(
      Use to block until a run reaches a terminal state. Combine with
      --exit-status to gate downstream scripts on success.
  )");
  doc.Details = dedent(R"(
      Block until the run reaches a terminal state, showing a spinner with
      status transitions. The final result is rendered using the same per-type
      natural format as the originating command.

      Use --exit-status for shell composition: the command exits non-zero if
      the run terminates in FAILED or CANCELLED state, so:

          korvel runs watch <id> --exit-status && downstream-script.sh

      works as expected.
  )");
  doc.Examples = {
      {"Basic", "korvel runs watch exr_xK9mLPq", ""},
      {"Custom timeout", "korvel runs watch pr_pJDa8iX --timeout 5m", ""},
      {"Gate downstream script", "korvel runs watch clr_kMXk --exit-status && deploy.sh", ""},
  };
  doc.Gotchas = {"Without --exit-status, the command exits 0 on any successful poll regardless of run status.",
                 "Watching uses the short polling profile uniformly, even for workflow runs (live progress is the "
                 "explicit ask)."};
  doc.SeeAlso = {"runs get", "runs list", "batches watch"};
  doc.Output = {"pretty", "pretty"};
  doc.Prints = printsRunView();
  // "short" repeats the profile that watchRunByID asks WaitProfileOptions for, whatever the kind.
  // If the profile changes there, this entry has to follow.
  doc.Wait = WaitSpec{"short", true};
  // The same two statuses that runRunsWatch turns into errors under --exit-status; keep the two
  // places in step.
  doc.Failures = {"FAILED", "CANCELLED"};
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) {
    // This bounds the whole wait. It is handed down to WaitForRun as the timeout, next to the
    // polling intervals.
    command.Flags().Duration(&options->Timeout, "timeout", 0, std::chrono::minutes(30),
                             "Maximum total time to wait for the run to reach a terminal state (not a "
                             "per-HTTP-request timeout; see --http-timeout)");
    command.Flags().Bool(&options->ExitStatus, "exit-status", 0, false, "Exit non-zero on FAILED or CANCELLED");
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runRunsWatch(command.Context(), app, *options);
  };
  return doc;
}

// ---- runs cancel -------------------------------------------------------------------

struct RunsCancelOptions {
  std::string ID;
  // Passed to confirmAction, where it takes the place of an answer at the prompt.
  bool Yes = false;
};

// Goes from the cheapest refusal to the real call: first whether this ID can be cancelled, then
// the user's consent, then the request.
Result<void> runRunsCancel(const korvel::Context& context, App& app, const RunsCancelOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  // Asked before the prompt, so that nobody has to confirm a cancellation that is going to be
  // refused. cancelRunByID gives the same answer for kinds without a cancel operation.
  KORVEL_TRY(korvelx::CanCancel(options.ID));
  KORVEL_TRY(bool confirmed,
             confirmAction(context, app, options.Yes, fmt::format("Cancel run {}? [y/N]: ", options.ID),
                           "refusing to cancel without confirmation; pass --yes to skip prompt in non-interactive "
                           "contexts",
                           "Cancelled (aborted by user)"));
  // Declining is not an error: the command ends successfully and no cancel request is made. A
  // refusal for lack of confirmation arrives as an error and has already returned through
  // KORVEL_TRY.
  if (!confirmed) return {};
  // Passing false keeps the list of expected prefixes out of the message, as delete and update do;
  // get and watch include it.
  KORVEL_TRY(const korvelx::RunKindRow* kind, kindOfRun(options.ID, false));
  // A failure returns here, so the confirmation line below is written only after the cancel call
  // has succeeded. That line goes to ErrOut and so stays apart from the command's regular output.
  KORVEL_TRY(cancelRunByID(context, client, *kind, options.ID));
  *app.IO.ErrOut << fmt::format("{} Cancelled {}\n", paletteFor(app.IO).Green("✓"), options.ID);
  return {};
}

CommandDoc newRunsCancelDoc(App& app) {
  auto options = std::make_shared<RunsCancelOptions>();
  CommandDoc doc;
  doc.Use = "cancel <run-id>";
  doc.Summary = "Cancel a run by ID";
  doc.Triggers = {"cancel an in-flight run", "stop a running extract or workflow run", "abort a non-terminal run"};
  doc.WhenToUse = dedent(R"(
      Use to attempt to cancel a non-terminal run. The run type is determined
      from the ID prefix.
  )");
  doc.Details = dedent(R"(
      Parse runs cannot be cancelled (the API rejects the attempt).

      Cancellation is best-effort: an in-flight run may still complete before
      the cancellation takes effect. The terminal status will be CANCELLED if
      cancellation succeeded, or the original outcome (PROCESSED/FAILED/etc.)
      if the run finished first.

      Cancel stops a running operation; it does not remove the historical
      record. Use 'korvel runs delete' for that.
  )");
  doc.Examples = {
      {"With prompt", "korvel runs cancel exr_xK9", ""},
      {"Skip confirmation", "korvel runs cancel workflow_run_abc --yes", ""},
  };
  doc.Gotchas = {"Parse runs cannot be cancelled (API rejects).",
                 "Cancellation is best-effort; an in-flight run may complete first.",
                 "Cancel does not delete the run record; use 'korvel runs delete' to remove the history."};
  doc.SeeAlso = {"runs get", "runs delete", "runs watch"};
  doc.Output = {"none", "none"};
  doc.Prints = printsNothing();
  doc.Args = cmdtree::ExactArgs(1);
  // addYesFlag binds the flag to options->Yes, the field that the run function passes on to the
  // confirmation.
  doc.Configure = [options](cmdtree::Command& command) { addYesFlag(command, options->Yes); };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runRunsCancel(command.Context(), app, *options);
  };
  return doc;
}

// ---- runs delete -------------------------------------------------------------------

struct RunsDeleteOptions {
  std::string ID;
  bool Yes = false;
};

// Resolves the kind first, so an ID with an unknown prefix is refused before deleteWithConfirm is
// entered and the user is asked anything.
Result<void> runRunsDelete(const korvel::Context& context, App& app, const RunsDeleteOptions& options) {
  KORVEL_TRY(const korvelx::RunKindRow* kind, kindOfRun(options.ID, false));
  return deleteWithConfirm(context, app, "run", options.ID, options.Yes,
                           [&app, kind](const korvel::Context& call_context, const std::string& id) -> Result<void> {
                             // The client is made inside the callback, so this function needs none
                             // until deleteWithConfirm decides to delete. The closure copies the
                             // row pointer but holds app by reference, which is enough as long as
                             // the callback is used during this call.
                             KORVEL_TRY(Client client, app.NewClient());
                             return deleteRunByID(call_context, client, *kind, id);
                           });
}

CommandDoc newRunsDeleteDoc(App& app) {
  auto options = std::make_shared<RunsDeleteOptions>();
  CommandDoc doc;
  doc.Use = "delete <run-id>";
  doc.Summary = "Delete a run record (any run type)";
  doc.Triggers = {"delete a run record", "remove a run from workspace history", "clean up old runs"};
  doc.WhenToUse = dedent(R"(
      Use to permanently remove a run's historical record once it has
      reached a terminal state. To stop a still-running operation, use
      'korvel runs cancel' instead.
  )");
  doc.Details = dedent(R"(
      The run type is auto-detected from the ID prefix
      (exr_/pr_/clr_/splr_/edr_/workflow_run_). Deletion is permanent and the
      record cannot be recovered. Use this to clean up runs from the workspace
      inventory; it does not affect billing.
  )");
  doc.Examples = {
      {"With prompt", "korvel runs delete exr_xK9", ""},
      {"Skip confirmation", "korvel runs delete pr_abc --yes", ""},
  };
  doc.Gotchas = {"Deletion is permanent; the record cannot be recovered.",
                 "Deletion does not affect billing or already-emitted webhook events."};
  doc.SeeAlso = {"runs get", "runs cancel", "runs list"};
  doc.Output = {"none", "none"};
  doc.Prints = printsNothing();
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) { addYesFlag(command, options->Yes); };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    // The ID is stored at run time, after Configure has bound the flags, so runRunsDelete receives
    // the argument and --yes in one record.
    options->ID = args[0];
    return runRunsDelete(command.Context(), app, *options);
  };
  return doc;
}

// ---- runs update -------------------------------------------------------------------

struct RunsUpdateOptions {
  std::string ID;
  std::string FromFile;  // a JSON source, read when the command runs
  // Empty counts as not given, so --name "" cannot clear a name. With no other field set it ends
  // in "nothing to update".
  std::string Name;
  // Registers its own flags through attach when the command is configured; build turns what they
  // collected into metadata when the command runs.
  metaFlags Meta;
};

// Sends one update built from exactly one of two sources, the JSON body or the single flags, and
// prints the run that the service returns.
Result<void> runRunsUpdate(const korvel::Context& context, App& app, const RunsUpdateOptions& options) {
  KORVEL_TRY(const korvelx::RunKindRow* kind, kindOfRun(options.ID, false));
  // The update goes through the WorkflowRuns endpoint alone, so other kinds are turned away before
  // a client is made.
  if (kind->Kind != "workflow") {
    return korvel::Fail(
        fmt::format("only workflow runs (workflow_run_...) support metadata updates; got {} run", kind->Kind));
  }
  KORVEL_TRY(Client client, app.NewClient());
  // Built before the source is chosen, so a malformed metadata flag fails the command even when
  // --from-file would override it. An empty optional means that there is no metadata to send.
  KORVEL_TRY(std::optional<korvel::ValueMap> metadata, options.Meta.build());
  korvel::WorkflowRunsUpdateRequest request;
  // With a file, the name and metadata flags are left out entirely rather than merged into the
  // body. For example, --from-file patch.json --name Q3 sends only what patch.json holds.
  if (!options.FromFile.empty()) {
    KORVEL_TRY(std::string body, readJSONFile(context, options.FromFile, "--from-file", app.IO.In));
    // Runs on the raw text, ahead of decoding, because after decoding the request no longer shows
    // what the body looked like.
    KORVEL_TRY(refuseNullBody(body, "--from-file"));
    // The flag's name is put in front of the decoder's message, so the user can tell that the
    // input is at fault and not the service's reply.
    if (auto decoded = request.UnmarshalJSON(body); !decoded) {
      return korvel::Fail(korvel::Error::Prefix("--from-file", decoded.error()));
    }
  } else {
    // Without this check a call with no flags would send an empty update. The check applies to
    // this branch only: a file whose body sets no fields is still sent.
    if (options.Name.empty() && !metadata) {
      return korvel::Fail("nothing to update; pass --from-file, --name, --metadata, or --tag");
    }
    // Only fields that were given are set, so --tag alone leaves the request's name untouched, and
    // --name alone leaves its metadata untouched.
    if (!options.Name.empty()) request.Name = options.Name;
    if (metadata) request.Metadata = *metadata;
  }
  // Returns the service's version of the run, and that is what gets printed, not a local merge of
  // the changes.
  KORVEL_TRY(korvel::WorkflowRun run, client.WorkflowRuns.Update(context, options.ID, request));
  return presentRun(app, run, context);
}

CommandDoc newRunsUpdateDoc(App& app) {
  auto options = std::make_shared<RunsUpdateOptions>();
  CommandDoc doc;
  doc.Use = "update <workflow-run-id>";
  doc.Summary = "Update workflow run name and metadata (workflow runs only)";
  doc.Triggers = {"update metadata on a workflow run", "rename a workflow run", "tag a completed workflow run",
                  "patch a workflow run's metadata"};
  doc.WhenToUse = dedent(R"(
      Use to rename a workflow run or attach/modify its metadata, in-flight or
      completed. Only workflow runs (workflow_run_...) support this; other run
      types do not.
  )");
  doc.Details = dedent(R"(
      Provide a JSON body with --from-file (inline JSON, path, file:// URI, or
      - for stdin; overrides everything), or set fields individually with
      --name (rename the run), --metadata, and --tag.
  )");
  doc.Examples = {
      {"Rename", "korvel runs update workflow_run_abc --name \"Q3 reprocess\"", ""},
      {"Add metadata + tag", "korvel runs update workflow_run_abc --metadata customer=acme --tag prod", ""},
      {"From patch file", "korvel runs update workflow_run_abc --from-file patch.json", ""},
      {"Inline patch", R"(korvel runs update workflow_run_abc --from-file '{"metadata":{"customer":"acme"}}')", ""},
  };
  doc.Gotchas = {"Only workflow runs support updates; the command rejects other run types.",
                 "--from-file overrides --name/--metadata/--tag if both are passed.",
                 "Pass at least one of --from-file, --name, --metadata, or --tag; otherwise the command rejects with "
                 "'nothing to update'."};
  doc.SeeAlso = {"runs get", "runs list"};
  doc.Output = {"pretty", "pretty"};
  // The view is fixed to "workflow" because runRunsUpdate rejects the other kinds; get and watch
  // name no kind here.
  doc.Prints = printsRunView("workflow");
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().String(&options->FromFile, "from-file", 0, "",
                           "JSON patch body, path, file:// URI, or '-' for stdin");
    command.Flags().String(&options->Name, "name", 0, "", "New display name for the workflow run");
    // Adds the metadata flags to the same command and stores them in the shared record, where
    // runRunsUpdate calls build on them.
    options->Meta.attach(command);
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runRunsUpdate(command.Context(), app, *options);
  };
  return doc;
}

}  // namespace

// Builds the command tree for runs. The subcommand documents keep a reference to app in their RunE
// closures, so app must live for as long as the returned document can be run.
CommandDoc newRunsDoc(App& app) {
  CommandDoc doc;
  doc.Use = "runs";
  doc.Summary = "Inspect and follow runs across all processor types";
  doc.Group = "Inspection";
  doc.WhenToUse = dedent(R"(
      Use these commands to inspect, watch, list, update, cancel, or delete
      runs by their opaque ID. The run type (extract/parse/classify/split/
      workflow/edit) is auto-detected from the ID prefix, so a single
      'korvel runs get' or 'korvel runs watch' works across all kinds.
  )");
  doc.Details = dedent(R"(
      Operations on runs identified by their opaque ID. The run type is
      auto-detected from the ID prefix (exr_, pr_, clr_, splr_,
      workflow_run_, edr_).
  )");
  // The list document comes from list.cpp and the other five from this file. A new verb has to be
  // added here to become reachable. This document sets no RunE of its own.
  doc.Subcommands = {newRunsGetDoc(app),    newRunsWatchDoc(app),  newRunsListDoc(app),
                     newRunsCancelDoc(app), newRunsDeleteDoc(app), newRunsUpdateDoc(app)};
  return doc;
}

}  // namespace cli
