#pragma once
// Extractors: saved extraction configurations. An extractor has one editable
// draft and any number of published versions, immutable snapshots of the draft
// that runs and evaluations name by their label or "draft".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/enums.hpp"
#include "sdk/extract_config.hpp"
#include "sdk/file_refs.hpp"
#include "sdk/files.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/request_fields.hpp"
#include "sdk/time.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC extractors
// Members are written in declaration order, date-times among them.
#define KORVEL_MEMBER_ORDER declared

namespace korvel {

KORVEL_RECORD(ExtractorVersion, (object, "extractor_version"), (ID, "id", required, std::string),
              (Description, "description", optional, std::optional<std::string>),
              (Version, "version", required, std::string), (Config, "config", required, std::optional<ExtractConfig>),
              (ExtractorID, "extractorId", required, std::string), (CreatedAt, "createdAt", required, Time));

KORVEL_RECORD(Extractor, (object, "extractor"), (ID, "id", required, std::string),
              (Name, "name", required, std::string), (CreatedAt, "createdAt", required, Time),
              (UpdatedAt, "updatedAt", required, Time),
              (DraftVersion, "draftVersion", required, std::optional<ExtractorVersion>));

KORVEL_RECORD(ExtractorsListResponse, (object, "list"),
              (Data, "data", required, std::optional<std::vector<std::optional<ExtractorSummary>>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

KORVEL_RECORD(ExtractorVersionsListResponse, (object, "list"),
              (Data, "data", required, std::optional<std::vector<std::optional<ExtractorVersionSummary>>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

// A sample document that the service derives a schema from.
KORVEL_UNION(ExtractorsCreateRequestGenerateFilesItem, KORVEL_FILE_FROM_URL_OR_ID);

KORVEL_RECORD(ExtractorsCreateRequestGenerate, (none),
              (Files, "files", required, std::optional<std::vector<ExtractorsCreateRequestGenerateFilesItem>>),
              (Instructions, "instructions", optional, std::optional<std::string>));

KORVEL_REQUEST(ExtractorsListRequest, KORVEL_WORKSPACE_ID_FIELD,
               (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>),
               (SortBy, query("sortBy"), optional, std::optional<korvel::SortBy>),
               (SortDir, query("sortDir"), optional, std::optional<korvel::SortDir>));

// A new extractor starts as a draft: from a configuration, a copy of another
// extractor's, or one generated from sample documents.
KORVEL_REQUEST(ExtractorsCreateRequest, (Name, "name", required, std::string),
               (CloneExtractorID, "cloneExtractorId", optional, std::optional<std::string>),
               (Config, "config", optional, std::optional<ExtractConfigJSON>),
               (Generate, "generate", optional, std::optional<ExtractorsCreateRequestGenerate>));

KORVEL_REQUEST(ExtractorsRetrieveRequest, KORVEL_WORKSPACE_ID_FIELD);

// Changes the draft only; published versions never change.
KORVEL_REQUEST(ExtractorsUpdateRequest, KORVEL_WORKSPACE_ID_FIELD, (Name, "name", optional, std::optional<std::string>),
               (Config, "config", optional, std::optional<ExtractConfigJSON>));

KORVEL_REQUEST(ExtractorVersionsListRequest, KORVEL_WORKSPACE_ID_FIELD,
               (SortDir, query("sortDir"), optional, std::optional<korvel::SortDir>),
               (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>));

// Publishes the draft as a new version, labelled by the release type.
KORVEL_REQUEST(ExtractorVersionsCreateRequest, KORVEL_WORKSPACE_ID_FIELD,
               (ReleaseType, "releaseType", required, korvel::ReleaseType),
               (Description, "description", optional, std::optional<std::string>),
               (Config, "config", optional, std::optional<ExtractConfigJSON>));

KORVEL_REQUEST(ExtractorVersionsRetrieveRequest, KORVEL_WORKSPACE_ID_FIELD);

}  // namespace korvel

#undef KORVEL_TOPIC
#undef KORVEL_MEMBER_ORDER
