// `korvel evaluations ...` (alias `evals`): evaluation sets, the ground-truth
// items inside them (items.cpp), and the runs that score a processor against a
// set (runs.cpp). Each command is one call of an evaluation endpoint (a list
// one per page); nothing waits: a run is started here and fetched later by its ID.

#include "internal/cli/evaluations/evaluations.hpp"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/cli/body_checks.hpp"
#include "internal/cli/evaluations/family.hpp"
#include "internal/cli/json_sources.hpp"
#include "internal/cli/render.hpp"
#include "sdk/client/client.hpp"
#include "sdk/enums.hpp"
#include "sdk/evaluation_sets.hpp"

namespace cli {
namespace {

using korvel::Result;
using korvel::client::Client;

// ---- evaluations list -------------------------------------------------------------

struct EvaluationsListOptions {
  // Holds the --entity value as typed. An empty string is also the flag's default, so empty means
  // "no filter".
  std::string Entity;
  ListOptions List;
};

// Builds the request once from the flags, then hands it to runList together with two callbacks,
// one that fetches a page and one that turns a set into a table row. A failing step returns its
// error before any list call is made.
Result<void> runEvaluationsList(const korvel::Context& context, App& app, const EvaluationsListOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  const output::PagingFlags& paging = options.List.Paging;
  korvel::EvaluationSetsListRequest request;
  // The field is left unset when there is no filter, rather than sent as an empty ID. With
  // --entity ex_abc the request carries EntityID "ex_abc".
  if (!options.Entity.empty()) request.EntityID = options.Entity;
  // The flag name is passed along with its value so that a rejected value can be traced to the
  // flag the user typed. Note the second pair: --sort fills SortDir, while --sort-by fills SortBy.
  KORVEL_TRY(request.SortBy, output::parseEnumFlag("--sort-by", paging.SortBy, korvel::NewSortByFromString));
  KORVEL_TRY(request.SortDir, output::parseEnumFlag("--sort", paging.Sort, korvel::NewSortDirFromString));
  return runList(context, app, options.List,
                 output::ListCall(
                     request,
                     [&](const korvel::EvaluationSetsListRequest& page, const korvel::CallOptions& call) {
                       // Uses the page argument, not the captured request, because the paging code
                       // supplies the request for each call. The captured client and context are
                       // locals or parameters of this function, so this callback must not be kept
                       // after runList returns.
                       return client.EvaluationSets.List(context, page, call);
                     },
                     [](const korvel::EvaluationSet& set) -> output::TableRow {
                       // Cells are positional: their order has to match the Headers below (id,
                       // name, created), so a column is added or moved in both places together.
                       return {set.GetID(), set.GetName(), output::relTime(set.GetCreatedAt())};
                     },
                     {.Headers = {"id", "name", "created"}, .EmptyMessage = "No evaluation sets."}));
}

CommandDoc newEvaluationsListDoc(App& app) {
  // Shared ownership is needed because this function returns before the command runs. Configure
  // and RunE each hold a copy of the pointer, so the flags write to the same object that the run
  // reads. The app is captured by reference and must outlive the returned doc.
  auto options = std::make_shared<EvaluationsListOptions>();
  CommandDoc doc;
  doc.Use = "list";
  doc.Summary = "List evaluation sets";
  doc.Triggers = {"list evaluation sets in the workspace", "find ground-truth bundles for an extractor",
                  "page through eval sets", "discover evaluation set ids"};
  doc.WhenToUse = dedent(R"(
      Use to discover evs_ IDs of evaluation sets, optionally filtered by
      the processor they're scoped to.
  )");
  // Only the literal goes through dedent. The shared pagination text is appended after a blank
  // line and keeps its own layout.
  doc.Details = dedent(R"(
      Filter to those scoped to a specific extractor, classifier, or splitter
      with --entity. Evaluation sets contain ground-truth items used to measure
      processor accuracy via 'korvel evaluations runs get'.
  )") + "\n\n" + std::string(paginationDoc);
  doc.Examples = {
      {"Basic", "korvel evaluations list", ""},
      {"Scoped to one processor", "korvel evaluations list --entity ex_abc --sort-by updatedAt", ""},
      {"Next page", "korvel evaluations list --page-token <token-from-previous-response>", ""},
  };
  // Entries are command paths without the leading "korvel", so renaming a subcommand means
  // updating them here as well.
  doc.SeeAlso = {"evaluations get", "evaluations create"};
  doc.Output = {"table", "table"};
  doc.Prints = printsList();
  doc.Args = cmdtree::ArbitraryArgs();
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().String(&options->Entity, "entity", 0, "",
                           "Filter by extractor/classifier/splitter ID (ex_/cl_/spl_)");
    addListFlags(command, options->List, evaluationPagingHelp());
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runEvaluationsList(command.Context(), app, *options);
  };
  return doc;
}

// ---- evaluations get --------------------------------------------------------------

struct EvaluationsGetOptions {
  std::string ID;
};

// Fetches the set by ID with an empty request, since this command offers no retrieval options, and
// renders the object as JSON by default.
Result<void> runEvaluationsGet(const korvel::Context& context, App& app, const EvaluationsGetOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(korvel::EvaluationSet set,
             client.EvaluationSets.Retrieve(context, options.ID, korvel::EvaluationSetsRetrieveRequest{}));
  return renderWithDefault(app, set, "json", context);
}

CommandDoc newEvaluationsGetDoc(App& app) {
  auto options = std::make_shared<EvaluationsGetOptions>();
  CommandDoc doc;
  doc.Use = "get <evaluation-set-id>";
  doc.Summary = "Show one evaluation set";
  doc.Triggers = {"show metadata for an evaluation set", "inspect a single eval set",
                  "get the entity scope of an evaluation set"};
  doc.WhenToUse = dedent(R"(
      Use to retrieve metadata for one evaluation set: name, description,
      and the processor it is scoped to. Use 'korvel evaluations items list <id>'
      to see the items it contains.
  )");
  doc.Details = "Returns the full evaluation set object as JSON.";
  doc.Examples = {{"Basic", "korvel evaluations get evs_abc", ""}};
  doc.SeeAlso = {"evaluations list", "evaluations items list", "evaluations runs get"};
  doc.Output = {"json", "json"};
  doc.Prints = printsRecord();
  // RunE reads args[0] without checking the count and depends on this rule to reject a missing or
  // extra argument first.
  doc.Args = cmdtree::ExactArgs(1);
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    // The ID is positional, so it is copied in at run time; there are no flags to bind and hence
    // no Configure step.
    options->ID = args[0];
    return runEvaluationsGet(command.Context(), app, *options);
  };
  return doc;
}

// ---- evaluations create -----------------------------------------------------------

struct EvaluationsCreateOptions {
  // The only source of entityId, which has no flag of its own here. Name and Description can come
  // from the body or from their flags.
  std::string FromFile;
  std::string Name;
  std::string Description;
};

// Works in a fixed order: merge flags into the body, decode it into a typed request, build the
// client, then create. A body that cannot be read or decoded therefore fails before anything is
// sent.
Result<void> runEvaluationsCreate(const korvel::Context& context, App& app, const EvaluationsCreateOptions& options) {
  // Keys are the JSON field names of the body, not flag names. Both entries are present even when
  // a flag was left out, with an empty value, so at this point --name "" looks the same as no
  // --name.
  const std::map<std::string, std::string> overrides{{"name", options.Name}, {"description", options.Description}};
  // Standard input is passed in because --from-file may be "-". For example, a body with name
  // "smoke" and entityId "ex_abc" plus --name "Q3 invoices" gives name "Q3 invoices" and keeps
  // entityId "ex_abc".
  KORVEL_TRY(MergedBody merged, mergeBody(context, options.FromFile, overrides, app.IO.In));
  // Decoder messages go to the error stream, which keeps standard output for the created record.
  // AddedByFlags tells the decoder which fields came from flags instead of the user's JSON.
  KORVEL_TRY(korvel::EvaluationSetsCreateRequest request,
             decodeBody<korvel::EvaluationSetsCreateRequest>(merged.Bytes, "decode body", *app.IO.ErrOut,
                                                             merged.AddedByFlags));
  KORVEL_TRY(Client client, app.NewClient());
  // Kept as a result instead of using KORVEL_TRY, because the error is wrapped with the list
  // command, where the user can look for the set after a failed call.
  auto made = client.EvaluationSets.Create(context, request);
  if (!made) return korvel::Fail(createFailed("", "the evaluation set", "korvel evaluations list", made.error()));
  // Refers into made, and the render callback below captures it by reference, so made has to stay
  // alive until printCreated returns.
  const korvel::EvaluationSet& set = *made;
  // For a new set evs_abc this passes the label "evaluation set evs_abc" and the follow-up command
  // "korvel evaluations get evs_abc". Rendering is a callback, leaving printCreated to decide when
  // it runs.
  return printCreated(app, {"evaluation set " + set.GetID(), "korvel evaluations get " + set.GetID(), ""},
                      [&] { return renderWithDefault(app, set, "json", context); });
}

CommandDoc newEvaluationsCreateDoc(App& app) {
  auto options = std::make_shared<EvaluationsCreateOptions>();
  CommandDoc doc;
  doc.Use = "create";
  doc.Summary = "Create an evaluation set";
  doc.Triggers = {"create a new evaluation set", "set up an eval bundle for an extractor",
                  "register a ground-truth set"};
  doc.WhenToUse = dedent(R"(
      Use to create an evaluation set scoped to one extractor, classifier,
      or splitter. The set is created empty; add ground-truth items afterward
      with 'korvel evaluations items create <set-id>'.
  )");
  doc.Details = dedent(R"(
      Pass --from-file with the API body (inline JSON, path, file:// URI, or -
      for stdin); --name and --description override their counterparts in the
      body. The request body is a JSON object:

        - entityId (string, required) — the extractor/classifier/splitter the set
          is scoped to (ex_/cl_/spl_); every item is scored against this processor.
        - name (string, required) — human-readable set name (or pass --name).
        - description (string) — optional notes (or pass --description).
  )");
  doc.Examples = {
      {"From file", "korvel evaluations create --name \"Q3 invoices\" --from-file body.json", ""},
      {"Inline body", "korvel evaluations create --from-file '{\"name\":\"smoke\",\"entityId\":\"ex_abc\"}'", ""},
  };
  doc.Gotchas = {"--name/--description on the CLI override values inside the JSON body.",
                 "The set is created empty; add items via 'korvel evaluations items create' afterward."};
  doc.SeeAlso = {"evaluations list", "evaluations items create"};
  doc.Output = {"json", "json"};
  doc.Prints = printsRecord();
  doc.Args = cmdtree::ArbitraryArgs();
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().String(&options->FromFile, "from-file", 0, "", "JSON body, path, file:// URI, or '-' for stdin");
    command.Flags().String(&options->Name, "name", 0, "", "Name (overrides body)");
    command.Flags().String(&options->Description, "description", 0, "", "Description (overrides body)");
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runEvaluationsCreate(command.Context(), app, *options);
  };
  return doc;
}

}  // namespace

// Sits outside the unnamed namespace, so other files of this command family can call it too. It
// replaces only the SortBy text; the remaining help fields keep their defaults.
output::PagingHelp evaluationPagingHelp() {
  output::PagingHelp help;
  // This is plain text, separate from the parser that checks --sort-by, so a change in the
  // accepted sort fields has to be repeated here by hand.
  help.SortBy = "Sort by: updatedAt|createdAt (server default: updatedAt)";
  return help;
}

// Root of the command family. It has no RunE of its own: the work is done by the subcommands,
// which all receive the same app by reference.
CommandDoc newEvaluationsDoc(App& app) {
  CommandDoc doc;
  doc.Use = "evaluations";
  doc.Summary = "Manage evaluation sets and items";
  doc.Aliases = {"evals"};
  doc.Group = "Resources";
  doc.WhenToUse = dedent(R"(
      Use these commands to manage evaluation sets (named bundles of
      ground-truth items used to measure processor accuracy), the items inside
      them, and the runs that score a processor against them. Trigger a run with
      'korvel evaluations runs create' and inspect results with
      'korvel evaluations runs get'.
  )");
  doc.Details = dedent(R"(
      An evaluation set is scoped to one extractor, classifier, or splitter.
      Each item in the set pairs a file with its expected output. Running the
      set against a processor version produces an evaluation run with per-field
      accuracy/precision/recall metrics.
  )");
  // The last two entries are themselves groups, which gives three-word paths such as "evaluations
  // items create" and "evaluations runs get". A new subcommand is reachable only once its doc is
  // added to this list.
  doc.Subcommands = {newEvaluationsListDoc(app), newEvaluationsGetDoc(app), newEvaluationsCreateDoc(app),
                     newEvaluationItemsDoc(app), newEvaluationRunsDoc(app)};
  return doc;
}

}  // namespace cli
