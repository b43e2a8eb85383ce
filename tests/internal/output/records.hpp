#pragma once
// A stored-file row and a list page of the shapes the library's list
// responses take, for the output and paging tests.

#include <optional>
#include <string>
#include <vector>

#include "sdk/internal/codec.hpp"
#include "sdk/internal/record.hpp"

namespace korvel::fixtures {

KORVEL_RECORD(OutputTestFile, (object, "file"), (ID, "id", required, std::string),
              (Name, "name", optional, std::optional<std::string>), (Size, "size", required, std::int64_t),
              (CreatedAt, "createdAt", required, Time));
KORVEL_RECORD(OutputTestPage, (object, "list"), (Data, "data", required, std::vector<OutputTestFile>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));
// A page and a figure written after it.
KORVEL_RECORD(OutputTestBundle, (none), (Page, "page", required, OutputTestPage),
              (Score, "score", optional, std::optional<double>));

}  // namespace korvel::fixtures
