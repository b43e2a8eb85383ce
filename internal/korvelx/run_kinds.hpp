#pragma once
// The six kinds of run, one row each (extract_run_kind.hpp and its five
// siblings): the ID prefix, the endpoint client and its request records
// (retrieve, cancel, delete, list, batch; for the three processor kinds also
// the create request with its processor reference and inline configuration),
// the views the command line has for the kind, and whether its runs leave
// files behind. OverrideConfig is what --patch decodes into, for a run and a
// batch alike. A file that starts or submits runs of one kind includes that
// row alone. What needs only a kind's name, prefix or flags reads the plain
// rows made from this table (RunKindRows, FindRunKind and RunKindOfID in
// runs.hpp); what acts on a run of a kind known only at run time visits the
// table here: RetrieveFileArtifacts (files.hpp) and the runs commands. The
// calls on a run through its row are in run_calls.hpp.
//
//   VisitRunKind("split", [&](auto row) {
//     using Kind = decltype(row);
//     auto run = RetrieveRun<Kind>(context, client, id);
//   });

#include <string_view>
#include <tuple>

#include "internal/korvelx/classify_run_kind.hpp"
#include "internal/korvelx/edit_run_kind.hpp"
#include "internal/korvelx/extract_run_kind.hpp"
#include "internal/korvelx/parse_run_kind.hpp"
#include "internal/korvelx/split_run_kind.hpp"
#include "internal/korvelx/workflow_run_kind.hpp"

namespace korvelx {

// The rows in the order RunKindFromID tests their prefixes.
using RunKinds = std::tuple<ExtractRunKind, ParseRunKind, ClassifyRunKind, SplitRunKind, WorkflowRunKind, EditRunKind>;

// Calls `visit` with the row of the kind named `kind` (a value of its type);
// false when no row has that name.
template <class Visit>
bool VisitRunKind(std::string_view kind, Visit&& visit) {
  return std::apply([&](auto... rows) { return ((rows.Kind == kind ? (visit(rows), true) : false) || ...); },
                    RunKinds{});
}

}  // namespace korvelx
