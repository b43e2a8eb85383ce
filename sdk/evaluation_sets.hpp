#pragma once
// Evaluation sets and their items: ground truth against which one extractor,
// classifier or splitter is scored. A set is created empty for one processor
// and filled with items in bulk; each item pairs a stored file with the output
// the processor is expected to give for it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/enums.hpp"
#include "sdk/files.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/provided_outputs.hpp"
#include "sdk/request_fields.hpp"
#include "sdk/time.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC evaluation_sets
// Members are written in declaration order, date-times among them.
#define KORVEL_MEMBER_ORDER declared

namespace korvel {

// The processor a set is scored for. Each member's own constant is the
// discriminant, so it is written once. An entity of a kind this library does
// not know is kept as read and written back.
KORVEL_OPEN_TAGGED_UNION(EvaluationSetEntity, (Object, "object"), (Extractor, "extractor", ExtractorSummary),
                         (Classifier, "classifier", ClassifierSummary), (Splitter, "splitter", SplitterSummary));

// Set IDs begin with "evs_".
KORVEL_RECORD(EvaluationSet, (object, "evaluation_set"), (ID, "id", required, std::string),
              (Name, "name", required, std::string), (Description, "description", required, std::string),
              (Entity, "entity", required, std::optional<EvaluationSetEntity>),
              (CreatedAt, "createdAt", required, Time), (UpdatedAt, "updatedAt", required, Time));

KORVEL_RECORD(EvaluationSetsListResponse, (object, "list"),
              (Data, "data", required, std::optional<std::vector<std::optional<EvaluationSet>>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

KORVEL_RECORD(EvaluationSetItem, (object, "evaluation_set_item"), (ID, "id", required, std::string),
              (EvaluationSetID, "evaluationSetId", required, std::string),
              (File, "file", required, std::optional<FileSummary>),
              (ExpectedOutput, "expectedOutput", required, std::optional<ProvidedProcessorOutput>));

// The row of an item list: the item without its expected output.
KORVEL_RECORD(EvaluationSetItemSummary, (object, "evaluation_set_item"), (ID, "id", required, std::string),
              (File, "file", required, std::optional<FileSummary>));

KORVEL_RECORD(EvaluationSetItemsListResponse, (object, "list"),
              (Data, "data", required, std::optional<std::vector<std::optional<EvaluationSetItemSummary>>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

// The expected output takes the shape of the set's processor: an extraction
// value, a classification or a list of splits.
KORVEL_RECORD(EvaluationSetItemsCreateRequestItemsItem, (none), (FileID, "fileId", required, std::string),
              (ExpectedOutput, "expectedOutput", required, std::optional<ProvidedProcessorOutput>));

KORVEL_RECORD(EvaluationSetItemsCreateResponse, (none),
              (EvaluationSetItems, "evaluationSetItems", required, std::optional<std::vector<EvaluationSetItem>>));

KORVEL_RECORD(EvaluationSetItemsDeleteResponse, (none), (ID, "id", required, std::string));

KORVEL_REQUEST(EvaluationSetsListRequest, KORVEL_WORKSPACE_ID_FIELD,
               (EntityID, query("entityId"), optional, std::optional<std::string>),
               (SortBy, query("sortBy"), optional, std::optional<korvel::SortBy>),
               (SortDir, query("sortDir"), optional, std::optional<korvel::SortDir>),
               (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>));

KORVEL_REQUEST(EvaluationSetsCreateRequest, (Name, "name", required, std::string),
               (Description, "description", optional, std::optional<std::string>),
               (EntityID, "entityId", required, std::string));

KORVEL_REQUEST(EvaluationSetsRetrieveRequest, KORVEL_WORKSPACE_ID_FIELD);

KORVEL_REQUEST(EvaluationSetItemsListRequest, KORVEL_WORKSPACE_ID_FIELD,
               (SortBy, query("sortBy"), optional, std::optional<korvel::SortBy>),
               (SortDir, query("sortDir"), optional, std::optional<korvel::SortDir>),
               (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>));

// Items are created only in bulk.
KORVEL_REQUEST(EvaluationSetItemsCreateRequest, KORVEL_WORKSPACE_ID_FIELD,
               (Items, "items", required, std::optional<std::vector<EvaluationSetItemsCreateRequestItemsItem>>));

KORVEL_REQUEST(EvaluationSetItemsRetrieveRequest, KORVEL_WORKSPACE_ID_FIELD);

// Replaces the expected output; an unset one is sent as null.
KORVEL_REQUEST(EvaluationSetItemsUpdateRequest, KORVEL_WORKSPACE_ID_FIELD,
               (ExpectedOutput, "expectedOutput", required, std::optional<ProvidedProcessorOutput>));

KORVEL_REQUEST(EvaluationSetItemsDeleteRequest, KORVEL_WORKSPACE_ID_FIELD);

}  // namespace korvel

#undef KORVEL_TOPIC
#undef KORVEL_MEMBER_ORDER
