#pragma once
// Splitters: saved splitting configurations, each with one editable
// draft and any number of published versions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/classify_split_config.hpp"
#include "sdk/enums.hpp"
#include "sdk/files.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/request_fields.hpp"
#include "sdk/time.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC splitters
// Members are written in declaration order, date-times among them.
#define KORVEL_MEMBER_ORDER declared

namespace korvel {

KORVEL_RECORD(SplitterVersion, (object, "splitter_version"), (ID, "id", required, std::string),
              (Description, "description", optional, std::optional<std::string>),
              (Version, "version", required, std::string), (Config, "config", required, std::optional<SplitConfig>),
              (SplitterID, "splitterId", required, std::string), (CreatedAt, "createdAt", required, Time));

KORVEL_RECORD(Splitter, (object, "splitter"), (ID, "id", required, std::string), (Name, "name", required, std::string),
              (CreatedAt, "createdAt", required, Time), (UpdatedAt, "updatedAt", required, Time),
              (DraftVersion, "draftVersion", required, std::optional<SplitterVersion>));

// Unlike the other pages, `object` is an ordinary member here: any text, or none.
KORVEL_RECORD(SplittersListResponse, (none), (Object, "object", optional, std::optional<std::string>),
              (Data, "data", optional, std::vector<std::optional<SplitterSummary>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

KORVEL_RECORD(SplitterVersionsListResponse, (object, "list"),
              (Data, "data", required, std::optional<std::vector<std::optional<SplitterVersionSummary>>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

KORVEL_REQUEST(SplittersListRequest, KORVEL_WORKSPACE_ID_FIELD,
               (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>),
               (SortBy, query("sortBy"), optional, std::optional<korvel::SortBy>),
               (SortDir, query("sortDir"), optional, std::optional<korvel::SortDir>));

// A new splitter starts as a draft: from a configuration or a copy of
// another splitter's.
KORVEL_REQUEST(SplittersCreateRequest, (Name, "name", required, std::string),
               (CloneSplitterID, "cloneSplitterId", optional, std::optional<std::string>),
               (Config, "config", optional, std::optional<SplitConfig>));

KORVEL_REQUEST(SplittersRetrieveRequest, KORVEL_WORKSPACE_ID_FIELD);

// Changes the draft only; published versions never change.
KORVEL_REQUEST(SplittersUpdateRequest, KORVEL_WORKSPACE_ID_FIELD, (Name, "name", optional, std::optional<std::string>),
               (Config, "config", optional, std::optional<SplitConfig>));

KORVEL_REQUEST(SplitterVersionsListRequest, KORVEL_WORKSPACE_ID_FIELD,
               (SortDir, query("sortDir"), optional, std::optional<korvel::SortDir>),
               (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>));

// Publishes the draft as a new version, labelled by the release type.
KORVEL_REQUEST(SplitterVersionsCreateRequest, KORVEL_WORKSPACE_ID_FIELD,
               (ReleaseType, "releaseType", required, korvel::ReleaseType),
               (Description, "description", optional, std::optional<std::string>),
               (Config, "config", optional, std::optional<SplitConfig>));

KORVEL_REQUEST(SplitterVersionsRetrieveRequest, KORVEL_WORKSPACE_ID_FIELD);

}  // namespace korvel

#undef KORVEL_TOPIC
#undef KORVEL_MEMBER_ORDER
