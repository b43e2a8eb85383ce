#pragma once
// The workflow row of the run-kind table (run_kinds.hpp): its ID prefix, endpoint
// client and records, the batch request, and its views.

#include <string_view>

#include "internal/korvelx/inputs.hpp"
#include "sdk/client/client.hpp"
#include "sdk/workflow_runs.hpp"

namespace korvelx {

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
  // The status and the table of its steps.
  static constexpr std::string_view View = "pretty";
  // The files of its step runs.
  static constexpr bool FileArtifacts = true;
};

}  // namespace korvelx
