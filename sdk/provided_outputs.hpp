#pragma once
// The outputs that a caller provides itself, in the shape of the processor
// they stand for: the ground truth of evaluations and the pre-computed
// outputs of workflow steps. What runs produce is in sdk/outputs.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/internal/record.hpp"
#include "sdk/value.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC provided_outputs

namespace korvel {

KORVEL_RECORD(ProvidedExtractOutput, (none), (Value, "value", optional_keep_empty, std::optional<ValueMap>));

KORVEL_RECORD(ProvidedClassifyOutput, (none), (ID, "id", required, std::string), (Type, "type", required, std::string));

KORVEL_RECORD(ProvidedSplitOutputSplitsItem, (none), (ClassificationID, "classificationId", required, std::string),
              (Type, "type", required, std::string), (StartPage, "startPage", required, std::int64_t),
              (EndPage, "endPage", required, std::int64_t));

KORVEL_RECORD(ProvidedSplitOutput, (none),
              (Splits, "splits", required, std::optional<std::vector<ProvidedSplitOutputSplitsItem>>));

// An output that the caller supplies, in the shape of the processor it stands
// for.
KORVEL_UNION(ProvidedProcessorOutput, (ProvidedExtractOutput, keys("value"), ProvidedExtractOutput),
             (ProvidedClassifyOutput, keys("id", "type"), ProvidedClassifyOutput),
             (ProvidedSplitOutput, keys("splits"), ProvidedSplitOutput));

}  // namespace korvel

#undef KORVEL_TOPIC
