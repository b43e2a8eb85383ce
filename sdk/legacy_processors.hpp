#pragma once
// Processors of the older processor API and their versions: a processor is a
// named configuration with one draft, and publishing the draft makes a
// version. Every answer carries `success` beside its payload.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/internal/record.hpp"
#include "sdk/legacy_config.hpp"
#include "sdk/request_fields.hpp"
#include "sdk/time.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC legacy_processors
// Members are written in declaration order, date-times among them.
#define KORVEL_MEMBER_ORDER declared

namespace korvel {

KORVEL_ENUM(ProcessorListRequestSortBy);
KORVEL_ENUM(ProcessorListRequestSortDir);
KORVEL_ENUM(ProcessorVersionCreateRequestReleaseType);

KORVEL_RECORD(LegacyProcessorVersion, (none), (Object, "object", required, std::string),
              (ID, "id", required, std::string), (ProcessorID, "processorId", required, std::string),
              (ProcessorName, "processorName", optional, std::optional<std::string>),
              (ProcessorType, "processorType", required, LegacyProcessorType),
              (Description, "description", optional, std::optional<std::string>),
              (Version, "version", required, std::string),
              (Config, "config", required, std::optional<LegacyProcessorVersionConfig>),
              (CreatedAt, "createdAt", required, Time), (UpdatedAt, "updatedAt", required, Time));

KORVEL_RECORD(LegacyProcessor, (none), (Object, "object", required, std::string), (ID, "id", required, std::string),
              (Name, "name", required, std::string), (Type, "type", required, LegacyProcessorType),
              (CreatedAt, "createdAt", required, Time), (UpdatedAt, "updatedAt", required, Time),
              (DraftVersion, "draftVersion", required, std::optional<LegacyProcessorVersion>));

KORVEL_RECORD(LegacyListProcessorsProcessorVersion, (none), (ID, "id", required, std::string),
              (Version, "version", required, std::string));

// A row of the processor list: the versions in short instead of the draft.
KORVEL_RECORD(LegacyListProcessorsProcessor, (object, "document_processor"), (ID, "id", required, std::string),
              (Name, "name", required, std::string), (Type, "type", required, LegacyProcessorType),
              (Versions, "versions", required, std::optional<std::vector<LegacyListProcessorsProcessorVersion>>),
              (CreatedAt, "createdAt", required, Time), (UpdatedAt, "updatedAt", required, Time));

// The only list of this API that pages; the version list answers whole.
KORVEL_RECORD(LegacyListProcessorsResponse, (success), (Warning, "warning", optional, std::optional<std::string>),
              (Processors, "processors", required, std::optional<std::vector<LegacyListProcessorsProcessor>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

KORVEL_RECORD(ProcessorCreateResponse, (none), (Success, "success", required, bool),
              (Processor, "processor", required, std::optional<LegacyProcessor>));

KORVEL_RECORD(ProcessorUpdateResponse, (none), (Success, "success", required, bool),
              (Processor, "processor", required, std::optional<LegacyProcessor>));

KORVEL_RECORD(ProcessorVersionListResponse, (none), (Success, "success", required, bool),
              (Versions, "versions", required, std::optional<std::vector<LegacyProcessorVersion>>));

KORVEL_RECORD(ProcessorVersionCreateResponse, (none), (Success, "success", required, bool),
              (ProcessorVersion, "processorVersion", required, std::optional<LegacyProcessorVersion>));

KORVEL_RECORD(ProcessorVersionGetResponse, (none), (Success, "success", required, bool),
              (Version, "version", required, std::optional<LegacyProcessorVersion>));

KORVEL_REQUEST(ProcessorListRequest, KORVEL_WORKSPACE_ID_FIELD,
               (Type, query("type"), optional, std::optional<LegacyProcessorType>),
               (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>),
               (SortBy, query("sortBy"), optional, std::optional<ProcessorListRequestSortBy>),
               (SortDir, query("sortDir"), optional, std::optional<ProcessorListRequestSortDir>));

// Acts on the account's own workspace: the request has no workspace field.
KORVEL_REQUEST(ProcessorCreateRequest, (Name, "name", required, std::string),
               (Type, "type", required, LegacyProcessorType),
               (CloneProcessorID, "cloneProcessorId", optional, std::optional<std::string>),
               (Config, "config", optional, std::optional<ProcessorCreateRequestConfig>));

KORVEL_REQUEST(ProcessorUpdateRequest, KORVEL_WORKSPACE_ID_FIELD, (Name, "name", optional, std::optional<std::string>),
               (Config, "config", optional, std::optional<ProcessorUpdateRequestConfig>));

// Publishes the draft, optionally with a configuration of its own.
KORVEL_REQUEST(ProcessorVersionCreateRequest, KORVEL_WORKSPACE_ID_FIELD,
               (ReleaseType, "releaseType", required, ProcessorVersionCreateRequestReleaseType),
               (Description, "description", optional, std::optional<std::string>),
               (Config, "config", optional, std::optional<ProcessorVersionCreateRequestConfig>));

KORVEL_REQUEST(ProcessorVersionListRequest, KORVEL_WORKSPACE_ID_FIELD);

KORVEL_REQUEST(ProcessorVersionGetRequest, KORVEL_WORKSPACE_ID_FIELD);

}  // namespace korvel

#undef KORVEL_TOPIC
#undef KORVEL_MEMBER_ORDER
