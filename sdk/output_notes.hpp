#pragma once
// What an output's field results carry beside their values: the notes of the
// model and the review agent, and the places in the document a value was
// read from. The outputs of both processor APIs hold them.

#include <optional>
#include <string>
#include <vector>

#include "sdk/internal/record.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC output_notes

namespace korvel {

// A note attached to an output. The review agent adds kinds besides
// "reasoning", so any type read is kept and written back; an insight built in
// code is a reasoning note.
KORVEL_RECORD(Insight, (any_type, "reasoning"), (Content, "content", required, std::string));

KORVEL_RECORD(ExtractionFieldResultReferenceBoundingBoxesItem, (none), (Top, "top", required, double),
              (Left, "left", required, double), (Bottom, "bottom", required, double),
              (Right, "right", required, double));

KORVEL_RECORD(ExtractionFieldResultReference, (none), (ID, "id", required, std::string),
              (FieldName, "fieldName", required, std::string), (Page, "page", required, double),
              (BoundingBoxes, "boundingBoxes", required,
               std::optional<std::vector<ExtractionFieldResultReferenceBoundingBoxesItem>>));

}  // namespace korvel

#undef KORVEL_TOPIC
