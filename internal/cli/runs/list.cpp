// `korvel runs list`: the runs of one kind through the one list call. The
// five kinds have five list operations whose query fields differ a little:
// one set of flags is mapped onto each kind's request, and each kind's rows
// become the same four cells (id, status, processor, created).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/cli/render.hpp"
#include "internal/cli/runs/runs.hpp"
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
using output::Row;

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
  std::optional<std::string> BatchID;
  std::optional<std::string> SourceID;
  std::optional<std::string> FileNameContains;
  std::optional<korvel::SortBy> SortBy;
  std::optional<korvel::SortDir> SortDir;
};

std::optional<std::string> unlessEmpty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

Result<std::string> parseRunKind(const std::string& type) {
  std::string kind = korvel::ToLower(type);
  if (korvelx::FindRunKind(kind) != nullptr) return kind;
  std::string kinds;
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
  const output::PagingFlags& paging = options.List.Paging;
  runsListCommon common;
  common.BatchID = unlessEmpty(options.Batch);
  common.SourceID = unlessEmpty(options.SourceID);
  common.FileNameContains = unlessEmpty(options.FileName);
  KORVEL_TRY(common.SortBy, output::parseEnumFlag("--sort-by", paging.SortBy, korvel::NewSortByFromString));
  KORVEL_TRY(common.SortDir, output::parseEnumFlag("--sort", paging.Sort, korvel::NewSortDirFromString));
  return common;
}

// The common fields into a kind's request: each that the request has (parse
// requests have no sort, workflow requests no source ID).
template <class Request>
void copyCommon(Request& request, const runsListCommon& common) {
  request.BatchID = common.BatchID;
  if constexpr (requires { request.SourceID; }) request.SourceID = common.SourceID;
  request.FileNameContains = common.FileNameContains;
  if constexpr (requires { request.SortBy; }) request.SortBy = common.SortBy;
  if constexpr (requires { request.SortDir; }) request.SortDir = common.SortDir;
}

// ---- Rows ------------------------------------------------------------------------

template <class Summary, class Processor>
Row summaryRow(const Summary& run, const std::optional<Processor>& processor) {
  return {run.GetID(), run.GetStatus().String(), processor ? processor->GetName() : "",
          output::relTime(run.GetCreatedAt())};
}

Row extractSummaryRow(const korvel::ExtractRunSummary& run) { return summaryRow(run, run.GetExtractor()); }
Row classifySummaryRow(const korvel::ClassifyRunSummary& run) { return summaryRow(run, run.GetClassifier()); }
Row splitSummaryRow(const korvel::SplitRunSummary& run) { return summaryRow(run, run.GetSplitter()); }

// A parse run has no creation time of its own: its age comes from the
// createdAt member that the record keeps beside its fields.
Row parseRow(const korvel::ParseRun& run) {
  std::string created;
  if (const korvel::ValueMap* extra = run.GetExtraProperties()) {
    if (auto it = extra->find("createdAt"); it != extra->end() && it->second.IsString()) {
      created = output::relTimeFromISO(it->second.AsString());
    }
  }
  return {run.GetID(), run.GetStatus().String(), "", created};
}

Row workflowSummaryRow(const korvel::WorkflowRunSummary& run) {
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
  return output::ListCall(std::move(request),
                          [&context, &runs](const Request& page, const korvel::CallOptions& call) {
                            return runs.List(context, page, call);
                          },
                          cells, {.Headers = kRunHeaders, .EmptyMessage = "No runs."});
}

// Extract, classify and split runs: every filter, the processor under the
// kind's own key.
template <class Request, class Runs, class Cells>
Result<void> listSummaries(const korvel::Context& context, App& app, const Runs& runs,
                           std::optional<std::string> Request::*processor, const runsListOptions& options,
                           Cells cells) {
  KORVEL_TRY(runsListCommon common, parseRunsListCommon(options));
  Request request;
  if (!options.Status.empty()) request.Status = korvel::ProcessorRunStatus(options.Status);
  request.*processor = unlessEmpty(options.Using);
  if (!options.Source.empty()) request.Source = korvel::RunSource(options.Source);
  copyCommon(request, common);
  return runList(context, app, options.List, runsCall(context, runs, std::move(request), cells));
}

Result<void> listExtractRuns(const korvel::Context& context, App& app, const Client& client,
                             const runsListOptions& options) {
  return listSummaries(context, app, client.ExtractRuns, &korvel::ExtractRunsListRequest::ExtractorID, options,
                       extractSummaryRow);
}

Result<void> listClassifyRuns(const korvel::Context& context, App& app, const Client& client,
                              const runsListOptions& options) {
  return listSummaries(context, app, client.ClassifyRuns, &korvel::ClassifyRunsListRequest::ClassifierID, options,
                       classifySummaryRow);
}

Result<void> listSplitRuns(const korvel::Context& context, App& app, const Client& client,
                           const runsListOptions& options) {
  return listSummaries(context, app, client.SplitRuns, &korvel::SplitRunsListRequest::SplitterID, options,
                       splitSummaryRow);
}

// Parse runs have no processor and no sort.
Result<void> listParseRuns(const korvel::Context& context, App& app, const Client& client,
                           const runsListOptions& options) {
  KORVEL_TRY(runsListCommon common, parseRunsListCommon(options));
  korvel::ParseRunsListRequest request;
  if (!options.Status.empty()) request.Status = korvel::ParseRunsListRequestStatus(options.Status);
  if (!options.Source.empty()) request.Source = korvel::ParseRunSource(options.Source);
  copyCommon(request, common);
  return runList(context, app, options.List, runsCall(context, client.ParseRuns, std::move(request), parseRow));
}

// Workflow runs have no source.
Result<void> listWorkflowRuns(const korvel::Context& context, App& app, const Client& client,
                              const runsListOptions& options) {
  KORVEL_TRY(runsListCommon common, parseRunsListCommon(options));
  korvel::WorkflowRunsListRequest request;
  if (!options.Status.empty()) request.Status = korvel::WorkflowRunStatus(options.Status);
  request.WorkflowID = unlessEmpty(options.Using);
  copyCommon(request, common);
  return runList(context, app, options.List,
                 runsCall(context, client.WorkflowRuns, std::move(request), workflowSummaryRow));
}

// The listing of each kind that the run-kind table marks listable.
using RunsLister = Result<void> (*)(const korvel::Context&, App&, const Client&, const runsListOptions&);
const std::pair<std::string_view, RunsLister> kRunsListers[] = {
    {"extract", listExtractRuns}, {"parse", listParseRuns},       {"classify", listClassifyRuns},
    {"split", listSplitRuns},     {"workflow", listWorkflowRuns},
};

Result<void> runRunsList(const korvel::Context& context, App& app, const runsListOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(std::string kind, parseRunKind(options.Type));
  const korvelx::RunKindRow& row = *korvelx::FindRunKind(kind);
  for (const auto& [name, list] : kRunsListers) {
    if (row.Listable && name == kind) return list(context, app, client, options);
  }
  return korvel::Fail(
      fmt::format("listing {} runs is not supported by the API; use 'korvel runs get {}...' for individual {} runs",
                  row.Kind, row.Prefix, row.Kind));
}

}  // namespace

CommandDoc newRunsListDoc(App& app) {
  auto options = std::make_shared<runsListOptions>();
  CommandDoc doc;
  doc.Use = "list";
  doc.Summary = "List runs of a given processor type";
  doc.Triggers = {"list runs by processor type", "find recent runs of a workflow", "page through extract runs",
                  "see runs in a batch", "filter runs by status or processor"};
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
    addListFlags(command, options->List, help);
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runRunsList(command.Context(), app, *options);
  };
  return doc;
}

}  // namespace cli
