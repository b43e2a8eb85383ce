#pragma once
// The classify row of the run-kind table (run_kinds.hpp): its ID prefix, endpoint
// client and records, the create request with its classifier reference and
// inline configuration, the batch request, and its views.

#include <string_view>

#include "internal/korvelx/inputs.hpp"
#include "sdk/classify_runs.hpp"
#include "sdk/classify_split_config.hpp"
#include "sdk/client/client.hpp"

// The run record is only named here; a file that reads a run includes
// sdk/runs.hpp.
namespace korvel {
struct ClassifyRun;
}  // namespace korvel

namespace korvelx {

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
  // The classification and its reasoning.
  static constexpr std::string_view View = "pretty";
  static constexpr bool FileArtifacts = false;
};

}  // namespace korvelx
