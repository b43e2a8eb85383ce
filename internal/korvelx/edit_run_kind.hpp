#pragma once
// The edit row of the run-kind table (run_kinds.hpp): its ID prefix, endpoint
// client and records, and its views.

#include <string_view>

#include "sdk/client/client.hpp"
#include "sdk/edit_runs.hpp"

// The run record is only named here; a file that reads a run includes
// sdk/runs.hpp.
namespace korvel {
struct EditRun;
}  // namespace korvel

namespace korvelx {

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
  // The status and the filled PDF with the command that downloads it.
  static constexpr std::string_view View = "pretty";
  // The filled PDF.
  static constexpr bool FileArtifacts = true;
};

}  // namespace korvelx
