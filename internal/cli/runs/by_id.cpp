// The calls of each kind of run by its name.

#include "internal/cli/runs/by_id.hpp"

#include <string_view>

namespace cli {

const RunByIDCalls* runByIDCalls(std::string_view kind) {
  for (const RunByIDCalls* calls :
       {&kExtractRunByID, &kParseRunByID, &kClassifyRunByID, &kSplitRunByID, &kWorkflowRunByID, &kEditRunByID}) {
    if (calls->Kind == kind) return calls;
  }
  return nullptr;
}

}  // namespace cli
