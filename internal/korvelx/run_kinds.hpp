#pragma once
// The six kinds of run, one row each: the ID prefix, the endpoint client and
// its request records (retrieve, cancel, delete, list, batch; for the three
// processor kinds also the create request with its processor reference and
// inline configuration), the views the command line has for the kind, and
// whether its runs leave files behind. OverrideConfig is what --patch decodes
// into, for a run and a batch alike.
// Every command that takes a run ID or submits a batch reads this table, and
// so do RunKindFromID and CanCancel (runs.hpp); a kind without an operation
// has `void` for its request.
//
//   VisitRunKind("split", [&](auto row) {
//     using Kind = decltype(row);
//     auto run = RetrieveRun<Kind>(context, client, id);
//   });

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "internal/korvelx/inputs.hpp"
#include "internal/korvelx/runs.hpp"
#include "sdk/classify_runs.hpp"
#include "sdk/classify_split_config.hpp"
#include "sdk/client/client.hpp"
#include "sdk/edit_runs.hpp"
#include "sdk/extract_config.hpp"
#include "sdk/extract_runs.hpp"
#include "sdk/parse_runs.hpp"
#include "sdk/runs.hpp"
#include "sdk/split_runs.hpp"
#include "sdk/workflow_runs.hpp"

namespace korvelx {

struct ExtractRunKind {
  static constexpr std::string_view Kind = "extract";
  static constexpr std::string_view Prefix = "exr_";
  static constexpr auto Runs = &korvel::client::Client::ExtractRuns;
  using Run = korvel::ExtractRun;
  using RetrieveRequest = korvel::ExtractRunsRetrieveRequest;
  using CancelRequest = korvel::ExtractRunsCancelRequest;
  using DeleteRequest = korvel::ExtractRunsDeleteRequest;
  using ListRequest = korvel::ExtractRunsListRequest;
  using CreateRequest = korvel::ExtractRunsCreateRequest;
  using CreateReference = korvel::ExtractRunsCreateRequestExtractor;
  using Config = korvel::ExtractConfigJSON;
  static constexpr auto CreateProcessor = &CreateRequest::Extractor;
  static constexpr auto BuildFile = BuildExtractFile;
  using BatchRequest = korvel::ExtractRunsCreateBatchRequest;
  using BatchItem = korvel::ExtractRunsCreateBatchRequestInputsItem;
  using BatchReference = korvel::ExtractRunsCreateBatchRequestExtractor;
  using OverrideConfig = korvel::ExtractOverrideConfigJSON;
  static constexpr auto BatchProcessor = &BatchRequest::Extractor;
  static constexpr auto BuildBatchFile = BuildExtractBatchFile;
  static constexpr bool TableView = false;
  static constexpr bool MarkdownView = false;
  static constexpr bool FileArtifacts = false;
};

struct ParseRunKind {
  static constexpr std::string_view Kind = "parse";
  static constexpr std::string_view Prefix = "pr_";
  static constexpr auto Runs = &korvel::client::Client::ParseRuns;
  using Run = korvel::ParseRun;
  using RetrieveRequest = korvel::ParseRunsRetrieveRequest;
  using CancelRequest = void;
  using DeleteRequest = korvel::ParseRunsDeleteRequest;
  using ListRequest = korvel::ParseRunsListRequest;
  using BatchRequest = korvel::ParseRunsCreateBatchRequest;
  using BatchItem = korvel::ParseRunsCreateBatchRequestInputsItem;
  static constexpr auto BuildBatchFile = BuildParseBatchFile;
  static constexpr bool TableView = false;
  // The chunks, joined, as markdown.
  static constexpr bool MarkdownView = true;
  static constexpr bool FileArtifacts = false;
};

struct ClassifyRunKind {
  static constexpr std::string_view Kind = "classify";
  static constexpr std::string_view Prefix = "clr_";
  static constexpr auto Runs = &korvel::client::Client::ClassifyRuns;
  using Run = korvel::ClassifyRun;
  using RetrieveRequest = korvel::ClassifyRunsRetrieveRequest;
  using CancelRequest = korvel::ClassifyRunsCancelRequest;
  using DeleteRequest = korvel::ClassifyRunsDeleteRequest;
  using ListRequest = korvel::ClassifyRunsListRequest;
  using CreateRequest = korvel::ClassifyRunsCreateRequest;
  using CreateReference = korvel::ClassifyRunsCreateRequestClassifier;
  using Config = korvel::ClassifyConfig;
  static constexpr auto CreateProcessor = &CreateRequest::Classifier;
  static constexpr auto BuildFile = BuildClassifyFile;
  using BatchRequest = korvel::ClassifyRunsCreateBatchRequest;
  using BatchItem = korvel::ClassifyRunsCreateBatchRequestInputsItem;
  using BatchReference = korvel::ClassifyRunsCreateBatchRequestClassifier;
  using OverrideConfig = korvel::ClassifyOverrideConfig;
  static constexpr auto BatchProcessor = &BatchRequest::Classifier;
  static constexpr auto BuildBatchFile = BuildClassifyBatchFile;
  static constexpr bool TableView = false;
  static constexpr bool MarkdownView = false;
  static constexpr bool FileArtifacts = false;
};

struct SplitRunKind {
  static constexpr std::string_view Kind = "split";
  static constexpr std::string_view Prefix = "splr_";
  static constexpr auto Runs = &korvel::client::Client::SplitRuns;
  using Run = korvel::SplitRun;
  using RetrieveRequest = korvel::SplitRunsRetrieveRequest;
  using CancelRequest = korvel::SplitRunsCancelRequest;
  using DeleteRequest = korvel::SplitRunsDeleteRequest;
  using ListRequest = korvel::SplitRunsListRequest;
  using CreateRequest = korvel::SplitRunsCreateRequest;
  using CreateReference = korvel::SplitRunsCreateRequestSplitter;
  using Config = korvel::SplitConfig;
  static constexpr auto CreateProcessor = &CreateRequest::Splitter;
  static constexpr auto BuildFile = BuildSplitFile;
  using BatchRequest = korvel::SplitRunsCreateBatchRequest;
  using BatchItem = korvel::SplitRunsCreateBatchRequestInputsItem;
  using BatchReference = korvel::SplitRunsCreateBatchRequestSplitter;
  using OverrideConfig = korvel::SplitOverrideConfig;
  static constexpr auto BatchProcessor = &BatchRequest::Splitter;
  static constexpr auto BuildBatchFile = BuildSplitBatchFile;
  // The segment table.
  static constexpr bool TableView = true;
  static constexpr bool MarkdownView = false;
  // One stored file per segment.
  static constexpr bool FileArtifacts = true;
};

struct WorkflowRunKind {
  static constexpr std::string_view Kind = "workflow";
  static constexpr std::string_view Prefix = "workflow_run_";
  static constexpr auto Runs = &korvel::client::Client::WorkflowRuns;
  using Run = korvel::WorkflowRun;
  using RetrieveRequest = korvel::WorkflowRunsRetrieveRequest;
  using CancelRequest = korvel::WorkflowRunsCancelRequest;
  using DeleteRequest = korvel::WorkflowRunsDeleteRequest;
  using ListRequest = korvel::WorkflowRunsListRequest;
  using BatchRequest = korvel::WorkflowRunsCreateBatchRequest;
  using BatchItem = korvel::WorkflowRunsCreateBatchRequestInputsItem;
  static constexpr auto BuildBatchFile = BuildWorkflowBatchFile;
  static constexpr bool TableView = false;
  static constexpr bool MarkdownView = false;
  // The files of its step runs.
  static constexpr bool FileArtifacts = true;
};

struct EditRunKind {
  static constexpr std::string_view Kind = "edit";
  static constexpr std::string_view Prefix = "edr_";
  static constexpr auto Runs = &korvel::client::Client::EditRuns;
  using Run = korvel::EditRun;
  using RetrieveRequest = korvel::EditRunsRetrieveRequest;
  using CancelRequest = void;
  using DeleteRequest = korvel::EditRunsDeleteRequest;
  using ListRequest = void;
  using BatchRequest = void;
  static constexpr bool TableView = false;
  static constexpr bool MarkdownView = false;
  // The filled PDF.
  static constexpr bool FileArtifacts = true;
};

// The rows in the order RunKindFromID tests their prefixes.
using RunKinds = std::tuple<ExtractRunKind, ParseRunKind, ClassifyRunKind, SplitRunKind, WorkflowRunKind, EditRunKind>;

template <class Kind>
inline constexpr bool Cancellable = !std::is_void_v<typename Kind::CancelRequest>;
template <class Kind>
inline constexpr bool Listable = !std::is_void_v<typename Kind::ListRequest>;

// Calls `visit` with the row of the kind named `kind` (a value of its type);
// false when no row has that name.
template <class Visit>
bool VisitRunKind(std::string_view kind, Visit&& visit) {
  return std::apply([&](auto... rows) { return ((rows.Kind == kind ? (visit(rows), true) : false) || ...); },
                    RunKinds{});
}

template <class Kind>
const auto& EndpointOf(const korvel::client::Client& client) {
  return client.*Kind::Runs;
}

template <class Kind>
korvel::Result<typename Kind::Run> RetrieveRun(const korvel::Context& context, const korvel::client::Client& client,
                                               const std::string& id,
                                               const typename Kind::RetrieveRequest& request = {}) {
  return EndpointOf<Kind>(client).Retrieve(context, id, request);
}

template <class Kind>
  requires(Cancellable<Kind>)
korvel::Result<void> CancelRun(const korvel::Context& context, const korvel::client::Client& client,
                               const std::string& id) {
  KORVEL_TRY(EndpointOf<Kind>(client).Cancel(context, id, typename Kind::CancelRequest{}));
  return {};
}

template <class Kind>
korvel::Result<void> DeleteRun(const korvel::Context& context, const korvel::client::Client& client,
                               const std::string& id) {
  KORVEL_TRY(EndpointOf<Kind>(client).Delete(context, id, typename Kind::DeleteRequest{}));
  return {};
}

// Polls the run until its status is final (PollForRun); `on_update` sees every fetched record.
template <class Kind>
korvel::Result<typename Kind::Run> WaitForRun(const korvel::Context& context, const korvel::client::Client& client,
                                              const std::string& id, std::chrono::nanoseconds interval,
                                              std::chrono::nanoseconds max_interval, std::chrono::nanoseconds timeout,
                                              const std::function<void(const typename Kind::Run&)>& on_update = {}) {
  return PollRetrievedRun<typename Kind::Run, typename Kind::RetrieveRequest>(
      context, EndpointOf<Kind>(client), id, interval, max_interval, timeout, on_update);
}

}  // namespace korvelx
