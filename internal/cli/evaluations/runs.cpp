// `korvel evaluations runs ...`: the runs that score a processor against an
// evaluation set.

#include "internal/cli/evaluations/family.hpp"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/cli/body_checks.hpp"
#include "internal/cli/json_sources.hpp"
#include "internal/cli/render.hpp"
#include "sdk/client/client.hpp"
#include "sdk/evaluation_set_runs.hpp"

namespace cli {
namespace {

using korvel::Result;
using korvel::client::Client;

// ---- evaluations runs create ------------------------------------------------------

struct EvaluationRunsCreateOptions {
  std::string SetID;
  std::string FromFile;
  // Empty counts as not given: the request then keeps the entity from the file, or names none if
  // there was no file.
  std::string Entity;
  std::string EntityVersion;
  // Replaces the file's item list when it has entries and does not add to it: a file with esi_a
  // and a flag with esi_b sends esi_b alone. When empty, the file's list stands.
  std::vector<std::string> Items;
};

// Builds the request in layers: the file's body, then the positional set ID, then the flags. The
// order is what lets the later ones win, since decoding the file assigns the whole request and
// would wipe out anything set before it.
Result<void> runEvaluationRunsCreate(const korvel::Context& context, App& app,
                                     const EvaluationRunsCreateOptions& options) {
  korvel::EvaluationSetRunsCreateRequest request;
  // Without a file the request starts out empty, so a plain "create evs_abc" fills in nothing but
  // the set ID.
  if (!options.FromFile.empty()) {
    KORVEL_TRY(std::string body, readJSONFile(context, options.FromFile, "--from-file", app.IO.In));
    KORVEL_TRY(request, decodeBody<korvel::EvaluationSetRunsCreateRequest>(body, "--from-file", *app.IO.ErrOut));
  }
  // Set in every case, so an evaluation set ID in the file gives way to the one on the command
  // line.
  request.EvaluationSetID = options.SetID;
  if (!options.Entity.empty()) {
    // A new entity replaces the file's as a whole. If the file has ex_a at version 1.0 and the
    // flag says ex_b, the run gets ex_b with no version, so a version meant for another processor
    // is not carried over.
    korvel::EvaluationSetRunsCreateRequestEntity entity;
    entity.ID = options.Entity;
    // An omitted version leaves the field unset, which is not the same as sending an empty string.
    if (!options.EntityVersion.empty()) entity.Version = options.EntityVersion;
    request.Entity = std::move(entity);
  } else if (!options.EntityVersion.empty()) {
    // The test looks at the flags alone: --entity-version 2.0 is refused even when the file names
    // an entity. It comes before the client is made, so no run has been started.
    return korvel::Fail("--entity-version requires --entity");
  }
  if (!options.Items.empty()) request.EvaluationSetItemIDs = options.Items;
  KORVEL_TRY(Client client, app.NewClient());
  // Kept in hand because a failed call may still have started a run. The look-up command given to
  // createFailed is empty, and for an error that carries an empty Look, formatError advises a
  // retry only if a second run does no harm.
  auto made = client.EvaluationSetRuns.Create(context, request);
  // No command lists evaluation runs.
  if (!made) return korvel::Fail(createFailed("", "an evaluation run", "", made.error()));
  // Refers into made, which must outlive the render callback that captures it.
  const korvel::EvaluationSetRun& run = *made;
  // The run is printed as it was created, with no wait for it to finish. Its ID is known now, so
  // the note can name the exact command, such as "korvel evaluations runs get esr_abc".
  return printCreated(app, {"evaluation run " + run.GetID(), "korvel evaluations runs get " + run.GetID(), ""},
                      [&] { return renderWithDefault(app, run, "json", context); });
}

CommandDoc newEvaluationRunsCreateDoc(App& app) {
  auto options = std::make_shared<EvaluationRunsCreateOptions>();
  CommandDoc doc;
  doc.Use = "create <evaluation-set-id>";
  doc.Summary = "Start an evaluation set run";
  doc.Triggers = {"run an evaluation set against a processor", "trigger an evaluation set run",
                  "score a processor version on ground truth", "start an eval run to measure accuracy",
                  "kick off an evaluation run from the cli"};
  doc.WhenToUse = dedent(R"(
      Use to trigger an evaluation run that scores a processor version against
      an evaluation set's ground-truth items — for example, to gate a deploy in
      CI on accuracy. Inspect the results afterward with 'korvel evaluations runs
      get <run-id>'.
  )");
  doc.Details = dedent(R"(
      Pass the evaluation set ID as the positional argument. By default the run
      scores the processor the set is scoped to; pass --entity (and optionally
      --entity-version) to evaluate a specific processor or version, and --item to
      restrict the run to a subset of the set's items.

      --from-file supplies the full request body (inline JSON, path, file:// URI,
      or '-' for stdin) for fields not covered by flags; the positional set ID and
      any flags override the file. Runs are asynchronous — poll the returned run ID
      with 'korvel evaluations runs get'.
  )");
  doc.Examples = {
      {"Whole set, default entity", "korvel evaluations runs create evs_abc", ""},
      {"Pin a processor version", "korvel evaluations runs create evs_abc --entity ex_abc --entity-version 2.0", ""},
      {"Subset of items", "korvel evaluations runs create evs_abc --item esi_a --item esi_b", ""},
  };
  doc.Gotchas = {"--entity-version requires --entity (a version with no processor ID is rejected).",
                 "Runs are asynchronous; this prints the created run, then poll 'korvel evaluations runs get "
                 "<run-id>' for accuracy metrics."};
  doc.SeeAlso = {"evaluations runs get", "evaluations get", "evaluations items create"};
  doc.Output = {"json", "json"};
  doc.Prints = printsRecord();
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) {
    // The empty defaults of these flags matter: the run function reads empty as "not given", so
    // any other default would override the file on every call.
    command.Flags().String(&options->FromFile, "from-file", 0, "",
                           "JSON body, path, file:// URI, or '-' for stdin (flags override)");
    command.Flags().String(&options->Entity, "entity", 0, "",
                           "Processor ID to evaluate (defaults to the set's scoped entity)");
    command.Flags().String(&options->EntityVersion, "entity-version", 0, "",
                           "Processor version to evaluate (requires --entity)");
    // Each use appends one ID, so "--item esi_a --item esi_b" gives a list of two.
    command.Flags().StringArray(&options->Items, "item", 0, {},
                                "Restrict the run to specific evaluation item IDs (repeatable)");
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->SetID = args[0];
    return runEvaluationRunsCreate(command.Context(), app, *options);
  };
  return doc;
}

// ---- evaluations runs get ---------------------------------------------------------

struct EvaluationRunsGetOptions {
  std::string ID;
};

// Reads the run once and prints it in whatever state it is in. Following a run to its end means
// calling the command again.
Result<void> runEvaluationRunsGet(const korvel::Context& context, App& app, const EvaluationRunsGetOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(korvel::EvaluationSetRun run,
             client.EvaluationSetRuns.Retrieve(context, options.ID, korvel::EvaluationSetRunsRetrieveRequest{}));
  return renderWithDefault(app, run, "json", context);
}

CommandDoc newEvaluationRunsGetDoc(App& app) {
  auto options = std::make_shared<EvaluationRunsGetOptions>();
  CommandDoc doc;
  doc.Use = "get <run-id>";
  doc.Summary = "Show one evaluation run";
  doc.Triggers = {"show one evaluation run", "inspect eval set run results", "see accuracy metrics for a processor",
                  "fetch evaluation run by id"};
  doc.WhenToUse = dedent(R"(
      Use to inspect the per-item results, accuracy metrics, and any diffs
      an evaluation run produced.
  )");
  doc.Details = dedent(R"(
      The server route is /evaluation_set_runs/{run-id} (no eval-set ID
      needed in the path).

      The command prints the run as the service returns it: its status, the
      per-item results, the accuracy metrics and any diffs the run produced.
  )");
  doc.Examples = {
      {"Basic", "korvel evaluations runs get esr_abc", ""},
      {"Just accuracy", "korvel evaluations runs get esr_abc --jq '.metrics' -o raw", ""},
  };
  doc.SeeAlso = {"evaluations get", "evaluations items list"};
  doc.Output = {"json", "json"};
  doc.Prints = printsRecord();
  // Guards the unchecked args[0] in RunE. The run's ID is enough, as the request takes no set ID.
  doc.Args = cmdtree::ExactArgs(1);
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runEvaluationRunsGet(command.Context(), app, *options);
  };
  return doc;
}

}  // namespace

// The entry point for the runs group, declared in family.hpp. It only assembles the two
// subcommands, and their closures keep a reference to app.
CommandDoc newEvaluationRunsDoc(App& app) {
  CommandDoc doc;
  doc.Use = "runs";
  doc.Summary = "Create and inspect evaluation runs";
  doc.WhenToUse = dedent(R"(
      Use this group to trigger evaluation runs and inspect their results.
      'create <set-id>' scores a processor version against the set's ground-truth
      items; 'get <run-id>' returns per-item results and accuracy metrics.
  )");
  doc.Details = dedent(R"(
      Listing evaluation runs is not yet exposed via the external API; capture
      the run ID printed by 'create' (or from the dashboard) and pass it to 'get'.
  )");
  doc.Subcommands = {newEvaluationRunsCreateDoc(app), newEvaluationRunsGetDoc(app)};
  return doc;
}

}  // namespace cli
