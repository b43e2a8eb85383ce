#pragma once
// Classifiers: saved classification configurations, each with one editable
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
#define KORVEL_TOPIC classifiers
// Members are written in declaration order, date-times among them.
#define KORVEL_MEMBER_ORDER declared

namespace korvel {

KORVEL_RECORD(ClassifierVersion, (object, "classifier_version"), (ID, "id", required, std::string),
              (Description, "description", optional, std::optional<std::string>),
              (Version, "version", required, std::string), (Config, "config", required, std::optional<ClassifyConfig>),
              (ClassifierID, "classifierId", required, std::string), (CreatedAt, "createdAt", required, Time));

KORVEL_RECORD(Classifier, (object, "classifier"), (ID, "id", required, std::string),
              (Name, "name", required, std::string), (CreatedAt, "createdAt", required, Time),
              (UpdatedAt, "updatedAt", required, Time),
              (DraftVersion, "draftVersion", required, std::optional<ClassifierVersion>));

KORVEL_RECORD(ClassifiersListResponse, (object, "list"),
              (Data, "data", required, std::optional<std::vector<std::optional<ClassifierSummary>>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

KORVEL_RECORD(ClassifierVersionsListResponse, (object, "list"),
              (Data, "data", required, std::optional<std::vector<std::optional<ClassifierVersionSummary>>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

KORVEL_REQUEST(ClassifiersListRequest, KORVEL_WORKSPACE_ID_FIELD,
               (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>),
               (SortBy, query("sortBy"), optional, std::optional<korvel::SortBy>),
               (SortDir, query("sortDir"), optional, std::optional<korvel::SortDir>));

// A new classifier starts as a draft: from a configuration or a copy of
// another classifier's.
KORVEL_REQUEST(ClassifiersCreateRequest, (Name, "name", required, std::string),
               (CloneClassifierID, "cloneClassifierId", optional, std::optional<std::string>),
               (Config, "config", optional, std::optional<ClassifyConfig>));

KORVEL_REQUEST(ClassifiersRetrieveRequest, KORVEL_WORKSPACE_ID_FIELD);

// Changes the draft only; published versions never change.
KORVEL_REQUEST(ClassifiersUpdateRequest, KORVEL_WORKSPACE_ID_FIELD,
               (Name, "name", optional, std::optional<std::string>),
               (Config, "config", optional, std::optional<ClassifyConfig>));

KORVEL_REQUEST(ClassifierVersionsListRequest, KORVEL_WORKSPACE_ID_FIELD,
               (SortDir, query("sortDir"), optional, std::optional<korvel::SortDir>),
               (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>));

// Publishes the draft as a new version, labelled by the release type.
KORVEL_REQUEST(ClassifierVersionsCreateRequest, KORVEL_WORKSPACE_ID_FIELD,
               (ReleaseType, "releaseType", required, korvel::ReleaseType),
               (Description, "description", optional, std::optional<std::string>),
               (Config, "config", optional, std::optional<ClassifyConfig>));

KORVEL_REQUEST(ClassifierVersionsRetrieveRequest, KORVEL_WORKSPACE_ID_FIELD);

}  // namespace korvel

#undef KORVEL_TOPIC
#undef KORVEL_MEMBER_ORDER
