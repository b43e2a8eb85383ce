#pragma once
// The parse row of the run-kind table (run_kinds.hpp): its ID prefix, endpoint
// client and records, the batch request, and its views.

#include <string_view>

#include "internal/korvelx/inputs.hpp"
#include "sdk/client/client.hpp"
#include "sdk/parse_runs.hpp"

namespace korvelx {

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
  // The chunks, joined, as markdown.
  static constexpr std::string_view View = "markdown";
  static constexpr bool FileArtifacts = false;
};

}  // namespace korvelx
