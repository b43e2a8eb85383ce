#pragma once
// Evaluation set runs: one processor, or a chosen version of it, scored
// against the items of an evaluation set (all of them, or a chosen subset).

#include <optional>
#include <string>
#include <vector>

#include "sdk/enums.hpp"
#include "sdk/files.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/request_fields.hpp"
#include "sdk/time.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC evaluation_set_runs
// Members are written in declaration order, date-times among them.
#define KORVEL_MEMBER_ORDER declared

namespace korvel {

// The processor evaluated and its version. Each member's own constant is the
// discriminant, so it is written once; a kind this library does not know is
// kept as read and written back.
KORVEL_OPEN_TAGGED_UNION(EvaluationSetRunEntity, (Object, "object"), (Extractor, "extractor", ExtractorSummary),
                         (Classifier, "classifier", ClassifierSummary), (Splitter, "splitter", SplitterSummary));
KORVEL_OPEN_TAGGED_UNION(EvaluationSetRunEntityVersion, (Object, "object"),
                         (ExtractorVersion, "extractor_version", ExtractorVersionSummary),
                         (ClassifierVersion, "classifier_version", ClassifierVersionSummary),
                         (SplitterVersion, "splitter_version", SplitterVersionSummary));

// Counts stay absent, not zero, when the service leaves them out.
KORVEL_RECORD(EvaluationSetRunMetrics, (none), (NumFiles, "numFiles", optional, std::optional<double>),
              (NumPages, "numPages", optional, std::optional<double>));

KORVEL_RECORD(EvaluationSetRunOptions, (none),
              (FuzzyMatchFields, "fuzzyMatchFields", optional, std::vector<std::string>),
              (ExcludeFields, "excludeFields", optional, std::vector<std::string>));

KORVEL_RECORD(EvaluationSetRun, (object, "evaluation_set_run"), (ID, "id", required, std::string),
              (EvaluationSetID, "evaluationSetId", required, std::string),
              (Entity, "entity", required, std::optional<EvaluationSetRunEntity>),
              (EntityVersion, "entityVersion", required, std::optional<EvaluationSetRunEntityVersion>),
              (Metrics, "metrics", required, std::optional<EvaluationSetRunMetrics>),
              // The statuses of batch runs: "PENDING", "PROCESSING", "PROCESSED", ...
              (Status, "status", required, BatchRunStatus),
              (Options, "options", required, std::optional<EvaluationSetRunOptions>),
              (CreatedAt, "createdAt", required, Time), (UpdatedAt, "updatedAt", required, Time));

// A plain reference, not a union: the ID tells the kind.
KORVEL_RECORD(EvaluationSetRunsCreateRequestEntity, (none), (ID, "id", required, std::string),
              (Version, "version", optional, std::optional<std::string>));

// Without an entity the service scores the processor the set is for; without
// item IDs, the whole set.
KORVEL_REQUEST(EvaluationSetRunsCreateRequest, KORVEL_WORKSPACE_ID_FIELD,
               (EvaluationSetID, "evaluationSetId", required, std::string),
               (Entity, "entity", optional, std::optional<EvaluationSetRunsCreateRequestEntity>),
               (EvaluationSetItemIDs, "evaluationSetItemIds", optional, std::vector<std::string>));

KORVEL_REQUEST(EvaluationSetRunsRetrieveRequest, KORVEL_WORKSPACE_ID_FIELD);

}  // namespace korvel

#undef KORVEL_TOPIC
#undef KORVEL_MEMBER_ORDER
