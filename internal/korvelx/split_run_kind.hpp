#pragma once
// The split row of the run-kind table (run_kinds.hpp): its ID prefix, endpoint
// client and records, the create request with its splitter reference and
// inline configuration, the batch request, and its views.

#include <string_view>

#include "internal/korvelx/inputs.hpp"
#include "sdk/classify_split_config.hpp"
#include "sdk/client/client.hpp"
#include "sdk/split_runs.hpp"

// The run record is only named here; a file that reads a run includes
// sdk/runs.hpp.
namespace korvel {
struct SplitRun;
}  // namespace korvel

namespace korvelx {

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
  static constexpr std::string_view View = "table";
  // One stored file per segment.
  static constexpr bool FileArtifacts = true;
};

}  // namespace korvelx
