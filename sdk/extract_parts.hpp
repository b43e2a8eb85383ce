#pragma once
// The parts of an extraction configuration that its current and older forms,
// the older processor API and the outputs share: the field definitions of the
// older form with their enumeration options, the array strategy and the
// spreadsheet ranges.

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/internal/record.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC extract_parts

namespace korvel {

KORVEL_ENUM(ArrayStrategyType);
KORVEL_ENUM(ExtractionFieldType);

// One option of an enumeration field of the older form.
KORVEL_RECORD(Enum, (none), (Value, "value", required, std::string),
              (Description, "description", required, std::string));

// The same shape as Enum, carried by the field results of legacy outputs.
KORVEL_RECORD(EnumOption, (none), (Value, "value", required, std::string),
              (Description, "description", required, std::string));

// A field definition of the older form; child fields nest through schema to
// any depth.
KORVEL_RECORD(ExtractionField, (none), (ID, "id", required, std::string), (Name, "name", required, std::string),
              (Type, "type", required, ExtractionFieldType), (Description, "description", required, std::string),
              (Schema, "schema", optional, std::vector<ExtractionField>),
              (Enum, "enum", optional, std::vector<korvel::Enum>));

KORVEL_RECORD(ArrayStrategy, (none), (Type, "type", required, ArrayStrategyType));

KORVEL_RECORD(ExcelSheetRange, (none), (Start, "start", required, std::int64_t), (End, "end", required, std::int64_t));

}  // namespace korvel

#undef KORVEL_TOPIC
