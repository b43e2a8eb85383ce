// `korvel runs list`: the runs of one kind through the one list call. The
// five kinds have five list operations whose query fields differ a little:
// one set of flags is mapped onto each kind's request, and each kind's rows
// become the same four cells (id, status, processor, created).

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/cli/render.hpp"
#include "internal/cli/runs/runs.hpp"
#include "internal/korvelx/run_calls.hpp"
#include "internal/korvelx/run_kinds.hpp"
#include "internal/korvelx/runs.hpp"
#include "internal/output/list.hpp"
#include "sdk/classify_runs.hpp"
#include "sdk/client/client.hpp"
#include "sdk/extract_runs.hpp"
#include "sdk/parse_runs.hpp"
#include "sdk/split_runs.hpp"
#include "sdk/text.hpp"
#include "sdk/workflow_runs.hpp"

namespace cli {
namespace {

using korvel::Result;
using korvel::client::Client;
using output::TableRow;

// Fetches runs of a single kind and turns them into table rows. Parsed flags land in this record;
// runRunsList resolves Type to a row of the run-kind table, and VisitRunKind picks the listRuns
// overload for that kind. The overload checks the sort flags, fills the kind's own request and
// gives it to runList together with a function that makes a row's cells. Texts stay raw here, and
// an empty one means that no such filter was asked for. The client made in runRunsList has to live
// until runList returns, because the list call holds references into it.
struct runsListOptions {
  std::string Type;
  std::string Status;
  std::string Using;
  std::string Batch;
  std::string Source;
  std::string SourceID;
  std::string FileName;
  // --limit, --max, --all, --page-token, --sort-by and --sort.
  ListOptions List;
};

// The filters that four or five of the kinds share; the list loop adds each
// page's size and token.
struct runsListCommon {
  // An unset optional means that the flag was empty, and copyCommon then leaves the request's
  // field unset too.
  std::optional<std::string> BatchID;
  std::optional<std::string> SourceID;
  std::optional<std::string> FileNameContains;
  std::optional<korvel::SortBy> SortBy;
  std::optional<korvel::SortDir> SortDir;
};

// Flags default to an empty string, so empty stands for "not given". A flag passed as "" is
// therefore the same as one left out, and no empty filter goes into a request.
std::optional<std::string> unlessEmpty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// The type is lowercased before the lookup, so "Extract" finds the extract row. On success the
// result is a pointer to the table's own row, not a copy.
Result<const korvelx::RunKindRow*> parseRunKind(const std::string& type) {
  if (const korvelx::RunKindRow* kind = korvelx::FindRunKind(korvel::ToLower(type))) return kind;
  std::string kinds;
  // The message names the kinds without a listing as well, since they are known types: runRunsList
  // refuses those later with a more useful hint. The bar goes in front of later names only, so
  // "extract" and "parse" become "extract|parse".
  for (const korvelx::RunKindRow& row : korvelx::RunKindRows()) {
    kinds += (kinds.empty() ? "" : "|") + std::string(row.Kind);
  }
  return korvel::Fail(fmt::format("unknown run type {} (want {})", korvel::Quote(type), kinds));
}

// What --type offers: the kinds that have a listing.
std::vector<std::string> listableKinds() {
  std::vector<std::string> kinds;
  for (const korvelx::RunKindRow& row : korvelx::RunKindRows()) {
    if (row.Listable) kinds.emplace_back(row.Kind);
  }
  return kinds;
}

// The sort flags are checked for every kind, parse included, though parse
// sends neither.
Result<runsListCommon> parseRunsListCommon(const runsListOptions& options) {
  // Runs before a request is built, so a bad sort value ends the command without a list call.
  const output::PagingFlags& paging = options.List.Paging;
  runsListCommon common;
  common.BatchID = unlessEmpty(options.Batch);
  common.SourceID = unlessEmpty(options.SourceID);
  common.FileNameContains = unlessEmpty(options.FileName);
  // The two sort flags can fail, because their text has to parse into an enum; the flag name is
  // passed along with the parser. The three plain filters above cannot fail.
  KORVEL_TRY(common.SortBy, output::parseEnumFlag("--sort-by", paging.SortBy, korvel::NewSortByFromString));
  KORVEL_TRY(common.SortDir, output::parseEnumFlag("--sort", paging.Sort, korvel::NewSortDirFromString));
  return common;
}

// The common fields into a kind's request: each that the request has (parse
// requests have no sort, workflow requests no source ID).
template <class Request>
void copyCommon(Request& request, const runsListCommon& common) {
  // Batch ID and file name are assigned without a test, so a request type that lacks one of them
  // does not compile. The fields tested with requires are skipped silently instead: if an SDK
  // request renames SortBy, the code still builds and --sort-by stops having an effect for that
  // kind.
  request.BatchID = common.BatchID;
  if constexpr (requires { request.SourceID; }) request.SourceID = common.SourceID;
  request.FileNameContains = common.FileNameContains;
  if constexpr (requires { request.SortBy; }) request.SortBy = common.SortBy;
  if constexpr (requires { request.SortDir; }) request.SortDir = common.SortDir;
}

// ---- Rows ------------------------------------------------------------------------

template <class Summary, class Processor>
TableRow summaryRow(const Summary& run, const std::optional<Processor>& processor) {
  // A run without a processor gets an empty cell rather than a shorter row, so that the cells keep
  // matching the four entries of kRunHeaders.
  return {run.GetID(), run.GetStatus().String(), processor ? processor->GetName() : "",
          output::relTime(run.GetCreatedAt())};
}

// These three wrappers differ only in the getter that yields the processor. They are plain
// functions so that listSummaries can take one as its Cells argument; the template summaryRow
// could not be passed without naming its types.
TableRow extractSummaryRow(const korvel::ExtractRunSummary& run) { return summaryRow(run, run.GetExtractor()); }
TableRow classifySummaryRow(const korvel::ClassifyRunSummary& run) { return summaryRow(run, run.GetClassifier()); }
TableRow splitSummaryRow(const korvel::SplitRunSummary& run) { return summaryRow(run, run.GetSplitter()); }

// A parse run has no creation time of its own: its age comes from the
// createdAt member that the record keeps beside its fields.
TableRow parseRow(const korvel::ParseRun& run) {
  // Stays empty when the record has no extra properties, no createdAt, or a createdAt that is not
  // a string. The row is still listed then, with a blank last cell.
  std::string created;
  if (const korvel::ValueMap* extra = run.GetExtraProperties()) {
    if (auto it = extra->find("createdAt"); it != extra->end() && it->second.IsString()) {
      created = output::relTimeFromISO(it->second.AsString());
    }
  }
  // The third cell is blank because a parse run has no processor to name.
  return {run.GetID(), run.GetStatus().String(), "", created};
}

// The last cell shows the time of the initial run, under the "created" header. Both that time and
// the workflow are tested first, and a missing one leaves its cell blank.
TableRow workflowSummaryRow(const korvel::WorkflowRunSummary& run) {
  const auto& started = run.GetInitialRunAt();
  return {run.GetID(), run.GetStatus().String(), run.GetWorkflow() ? run.GetWorkflow()->GetName() : "",
          started ? output::relTime(*started) : ""};
}

// ---- Calls -------------------------------------------------------------------------

const std::vector<std::string> kRunHeaders = {"id", "status", "processor", "created"};

// The list call of one kind: its request with the filters, its list
// operation and its row's cells.
template <class Request, class Runs, class Cells>
auto runsCall(const korvel::Context& context, const Runs& runs, Request request, Cells cells) {
  // The request is moved in as the template for the pages, and the lambda receives the request of
  // the page to fetch. The lambda keeps context and runs by reference, so the returned call must
  // not outlive either of them; the callers here use it up inside runList.
  return output::ListCall(std::move(request),
                          [&context, &runs](const Request& page, const korvel::CallOptions& call) {
                            return runs.List(context, page, call);
                          },
                          cells, {.Headers = kRunHeaders, .EmptyMessage = "No runs."});
}

// ---- Listings, one for each kind with a list operation, by its row type -----------

// Extract, classify and split runs: every filter, the processor under the
// kind's own key.
template <class Kind, class Cells>
Result<void> listSummaries(const korvel::Context& context, App& app, const Client& client,
                           std::optional<std::string> Kind::ListRequest::*processor, const runsListOptions& options,
                           Cells cells) {
  // A member pointer lets one body serve three kinds whose processor field has a different name:
  // with --using ex_abc and &ExtractRunsListRequest::ExtractorID, the line with request.*processor
  // sets ExtractorID to "ex_abc".
  KORVEL_TRY(runsListCommon common, parseRunsListCommon(options));
  typename Kind::ListRequest request;
  // Status and source are wrapped as typed, without the KORVEL_TRY check that the sort flags get.
  // The test for empty keeps an absent flag from becoming an empty filter.
  if (!options.Status.empty()) request.Status = korvel::ProcessorRunStatus(options.Status);
  request.*processor = unlessEmpty(options.Using);
  if (!options.Source.empty()) request.Source = korvel::RunSource(options.Source);
  copyCommon(request, common);
  return runList(context, app, options.List,
                 runsCall(context, korvelx::EndpointOf<Kind>(client), std::move(request), cells));
}

// The unnamed first parameter only selects the overload by its type; no value is read from it. A
// new listable kind joins the command by getting its own overload like this one.
Result<void> listRuns(korvelx::ExtractRunKind, const korvel::Context& context, App& app, const Client& client,
                      const runsListOptions& options) {
  return listSummaries<korvelx::ExtractRunKind>(context, app, client, &korvel::ExtractRunsListRequest::ExtractorID,
                                                options, extractSummaryRow);
}

// Same path as extract, with --using going into ClassifierID.
Result<void> listRuns(korvelx::ClassifyRunKind, const korvel::Context& context, App& app, const Client& client,
                      const runsListOptions& options) {
  return listSummaries<korvelx::ClassifyRunKind>(context, app, client, &korvel::ClassifyRunsListRequest::ClassifierID,
                                                 options, classifySummaryRow);
}

// Same path again, with --using going into SplitterID.
Result<void> listRuns(korvelx::SplitRunKind, const korvel::Context& context, App& app, const Client& client,
                      const runsListOptions& options) {
  return listSummaries<korvelx::SplitRunKind>(context, app, client, &korvel::SplitRunsListRequest::SplitterID, options,
                                              splitSummaryRow);
}

// Parse runs have no processor and no sort.
Result<void> listRuns(korvelx::ParseRunKind, const korvel::Context& context, App& app, const Client& client,
                      const runsListOptions& options) {
  // Invalid sort flags are refused here too, even though copyCommon finds no sort fields in the
  // parse request and drops valid ones.
  KORVEL_TRY(runsListCommon common, parseRunsListCommon(options));
  // options.Using is not read in this overload, so --using has no effect for parse runs. Status
  // and source have parse-specific types, which is why listSummaries cannot be used.
  korvel::ParseRunsListRequest request;
  if (!options.Status.empty()) request.Status = korvel::ParseRunsListRequestStatus(options.Status);
  if (!options.Source.empty()) request.Source = korvel::ParseRunSource(options.Source);
  copyCommon(request, common);
  return runList(context, app, options.List, runsCall(context, client.ParseRuns, std::move(request), parseRow));
}

// Workflow runs have no source.
Result<void> listRuns(korvelx::WorkflowRunKind, const korvel::Context& context, App& app, const Client& client,
                      const runsListOptions& options) {
  KORVEL_TRY(runsListCommon common, parseRunsListCommon(options));
  // options.Source is not read here, and copyCommon skips the source ID because the request has no
  // such field. Both flags are thus ignored without an error, as the command's help says.
  korvel::WorkflowRunsListRequest request;
  if (!options.Status.empty()) request.Status = korvel::WorkflowRunStatus(options.Status);
  // For workflows the processor is the workflow itself, so --using workflow_abc becomes the
  // workflow ID filter.
  request.WorkflowID = unlessEmpty(options.Using);
  copyCommon(request, common);
  return runList(context, app, options.List,
                 runsCall(context, client.WorkflowRuns, std::move(request), workflowSummaryRow));
}

// The client is created before the type is checked, so when both would fail the client's error is
// the one reported.
Result<void> runRunsList(const korvel::Context& context, App& app, const runsListOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(const korvelx::RunKindRow* kind, parseRunKind(options.Type));
  // Known kinds without a listing stop here, ahead of the dispatch. For the edit row, with prefix
  // edr_, the hint reads 'korvel runs get edr_...'.
  if (!kind->Listable) {
    return korvel::Fail(
        fmt::format("listing {} runs is not supported by the API; use 'korvel runs get {}...' for individual {} runs",
                    kind->Kind, kind->Prefix, kind->Kind));
  }
  // A row that has a list operation and no listRuns does not compile.
  Result<void> listed;
  // VisitRunKind turns the kind's run-time name back into a type. The row's Listable flag and the
  // korvelx::Listable concept have to agree: if the flag were true and the concept false, the
  // branch would compile to nothing and the default value of listed would be returned with no rows
  // printed.
  korvelx::VisitRunKind(kind->Kind, [&]<class Kind>(Kind row) {
    if constexpr (korvelx::Listable<Kind>) listed = listRuns(row, context, app, client, options);
  });
  return listed;
}

}  // namespace

CommandDoc newRunsListDoc(App& app) {
  // Shared ownership is needed because Configure and RunE run after this function has returned:
  // the flags write into the record and RunE reads the same one. app is captured by reference and
  // must outlive the document.
  auto options = std::make_shared<runsListOptions>();
  CommandDoc doc;
  doc.Use = "list";
  doc.Summary = "List runs of a given processor type";
  doc.Triggers = {"list runs by processor type", "find recent runs of a workflow", "page through extract runs",
                  "see runs in a batch", "filter runs by status or processor"};
  // The kinds are spelled out by hand here and in the --type help below, while the completions
  // come from the table. A change to a row's Listable flag needs these texts edited as well.
  doc.WhenToUse = dedent(R"(
      Use to enumerate runs of a single type with rich filtering. Pass
      --type extract|parse|classify|split|workflow (edit is not listable; use
      'korvel runs get' for individual edit runs).
  )");
  doc.Details = dedent(R"(
      Most filter flags map directly to documented query parameters on the
      run-list endpoints; the wire shape varies slightly by type (e.g. parse
      runs ignore --using, --sort-by, and --sort; workflow runs ignore
      --source and --source-id).
  )") + "\n\n" + std::string(paginationDoc);
  doc.Examples = {
      {"All extract runs", "korvel runs list --type extract", ""},
      {"Filter by status + processor", "korvel runs list --type extract --using ex_abc --status PROCESSED", ""},
      {"Workflow runs by file name", "korvel runs list --type workflow --using workflow_abc --file-name invoice", ""},
      {"Runs spawned by a workflow", "korvel runs list --type extract --source WORKFLOW_RUN --source-id workflow_run_x",
       ""},
      {"Runs in a batch", "korvel runs list --type extract --batch bpr_xK9mLPq", ""},
      {"Next page", "korvel runs list --type extract --page-token <token-from-previous-response>", ""},
      {"Custom sort", "korvel runs list --type extract --sort-by updatedAt --sort asc", ""},
  };
  doc.Gotchas = {"--type is required.",
                 "Edit runs are not listable; use 'korvel runs get edr_...' for individual edit runs.",
                 "Parse runs ignore --using, --sort-by, and --sort; workflow runs ignore --source and --source-id."};
  doc.SeeAlso = {"runs get", "runs watch", "batches get"};
  doc.Output = {"table", "table"};
  doc.Prints = printsList();
  doc.Args = cmdtree::ArbitraryArgs();
  doc.Configure = [options](cmdtree::Command& command) {
    auto& flags = command.Flags();
    // The flag stores through a raw pointer into options, which stays valid because the closures
    // hold the shared record. Completions only suggest values; the type is checked in runRunsList.
    flags
        .String(&options->Type, "type", 0, "",
                "Run type: extract|parse|classify|split|workflow (edit is not listable; use 'korvel runs get')")
        .MarkRequired()
        .WithCompletions(listableKinds());
    flags
        .String(&options->Status, "status", 0, "",
                "Filter by status (varies by type; workflow also supports NEEDS_REVIEW|REJECTED|CANCELLING; parse "
                "excludes CANCELLED)")
        .WithCompletions(korvelx::RunStatuses());
    flags.String(&options->Using, "using", 0, "", "Filter by processor ID (ex_/cl_/spl_/workflow_; ignored for parse)");
    flags.String(&options->Batch, "batch", 0, "", "Filter by batch run ID (bpr_..., or bpar_... for parse)");
    flags.String(&options->Source, "source", 0, "",
                 "Filter by run source: API|STUDIO|WORKFLOW_RUN|ADMIN|... (ignored for workflow)");
    flags.String(&options->SourceID, "source-id", 0, "",
                 "Filter by source resource ID, e.g. workflow_run_xxx (ignored for workflow)");
    flags.String(&options->FileName, "file-name", 0, "", "Filter to runs whose file name contains this substring");
    output::PagingHelp help;
    help.Max = "Stop after at most N total results, auto-paginating internally (0 = single page, the default)";
    help.Sort = "Sort direction: asc|desc (ignored for parse)";
    help.SortBy = "Sort by: updatedAt|createdAt (server default: updatedAt; ignored for parse)";
    // Binds the paging and sort flags to options->List, which parseRunsListCommon and runList read
    // later. The help texts set above only add what is particular to runs.
    addListFlags(command, options->List, help);
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runRunsList(command.Context(), app, *options);
  };
  return doc;
}

}  // namespace cli
