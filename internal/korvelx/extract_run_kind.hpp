#pragma once
// The extract row of the run-kind table (run_kinds.hpp): its ID prefix, endpoint
// client and records, the create request with its extractor reference and
// inline configuration, the batch request, and its views.

#include <string_view>

#include "internal/korvelx/inputs.hpp"
#include "sdk/client/client.hpp"
#include "sdk/extract_config.hpp"
#include "sdk/extract_runs.hpp"

// The run record is only named here; a file that reads a run includes
// sdk/runs.hpp.
namespace korvel {
struct ExtractRun;
}  // namespace korvel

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
  // The run as a record.
  static constexpr std::string_view View = "json";
  static constexpr bool FileArtifacts = false;
};

}  // namespace korvelx
