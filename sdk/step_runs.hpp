#pragma once
// The runs of the individual steps of a workflow run, one record for each of
// the eight step kinds that report a run. The union of them, StepRun, is
// declared with the workflow run (sdk/workflow_runs.hpp), which holds them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/box.hpp"
#include "sdk/files.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/value.hpp"

// A result holds the run of its step's kind in a Box, which names the run
// only. The unit that compiles this topic's tables reads the runs and so needs
// their records whole; a file that reads a result's run includes sdk/runs.hpp.
#ifdef KORVEL_DEFINES_step_runs
#include "sdk/runs.hpp"
#endif

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC step_runs

namespace korvel {

// Values the service defines; any string passes through unchanged.
KORVEL_ENUM(StepRunBaseStatus);
KORVEL_ENUM(RuleValidationResultRulesItemFailureReason);

// ---- Results --------------------------------------------------------------------------

struct ParseRun;
struct ExtractRun;
struct ClassifyRun;
struct SplitRun;

KORVEL_RECORD(ParseResult, (none), (ParseRun, "parseRun", required, Box<korvel::ParseRun>));
KORVEL_RECORD(ExtractResult, (none), (ExtractRun, "extractRun", required, Box<korvel::ExtractRun>));
KORVEL_RECORD(ClassifyResult, (none), (ClassifyRun, "classifyRun", required, Box<korvel::ClassifyRun>));
KORVEL_RECORD(SplitResult, (none), (SplitRun, "splitRun", required, Box<korvel::SplitRun>));
// The run of the extractor that the step's formula rules chose.
KORVEL_RECORD(ConditionalExtractResult, (none), (ExtractRun, "extractRun", required, Box<korvel::ExtractRun>));

KORVEL_RECORD(MergeExtractResultMergedExtractorsItem, (none), (ID, "id", required, std::string),
              (VersionID, "versionId", required, std::string), (Name, "name", required, std::string));
KORVEL_RECORD(MergeExtractResult, (none),
              (MergedExtractors, "mergedExtractors", required,
               std::optional<std::vector<MergeExtractResultMergedExtractorsItem>>),
              (ExtractRun, "extractRun", required, Box<korvel::ExtractRun>));

KORVEL_RECORD(RuleValidationResultRulesItem, (none), (Name, "name", required, std::string),
              (Valid, "valid", required, bool), (ValidArray, "validArray", optional, std::vector<bool>),
              (FailureReason, "failureReason", optional, std::optional<RuleValidationResultRulesItemFailureReason>),
              (Error, "error", optional, std::optional<std::string>));
KORVEL_RECORD(RuleValidationResult, (none),
              (Rules, "rules", required, std::optional<std::vector<RuleValidationResultRulesItem>>),
              (AllPassed, "allPassed", required, bool));

// Later steps read the answer's members through this step's output.
KORVEL_RECORD(ExternalDataValidationResultResponse, (none), (Status, "status", required, std::int64_t),
              (Data, "data", required, std::optional<ValueMap>));
KORVEL_RECORD(ExternalDataValidationResult, (none),
              (Response, "response", required, std::optional<ExternalDataValidationResultResponse>));

// ---- Step runs ------------------------------------------------------------------------

// The workflow step that a step run executes; its "type" is a plain string of
// the service and has no getter.
#define KORVEL_STEP_RUN_(Kind)                                                                   \
  KORVEL_RECORD(Kind##StepRunStep, (object, "workflow_step"), (ID, "id", required, std::string), \
                (Name, "name", required, std::string),                                           \
                (Type, "type", optional | no_getter, std::optional<std::string>));               \
  KORVEL_RECORD(Kind##StepRun, (object, "workflow_step_run"), (ID, "id", required, std::string), \
                (WorkflowRunID, "workflowRunId", required, std::string),                         \
                (Status, "status", required, StepRunBaseStatus),                                 \
                (Files, "files", required, std::optional<std::vector<FileSummary>>),             \
                (Step, "step", required, std::optional<Kind##StepRunStep>),                      \
                (Result, "result", optional, std::optional<Kind##Result>))
KORVEL_STEP_RUN_(Parse);
KORVEL_STEP_RUN_(Extract);
KORVEL_STEP_RUN_(Classify);
KORVEL_STEP_RUN_(Split);
KORVEL_STEP_RUN_(MergeExtract);
KORVEL_STEP_RUN_(ConditionalExtract);
KORVEL_STEP_RUN_(RuleValidation);
KORVEL_STEP_RUN_(ExternalDataValidation);
#undef KORVEL_STEP_RUN_

}  // namespace korvel

#undef KORVEL_TOPIC
