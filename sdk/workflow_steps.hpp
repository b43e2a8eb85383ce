#pragma once
// One step of a workflow's graph: a tagged union on "type" over fourteen step
// kinds, with their configurations and the next entries through which a step
// routes to further steps. The library carries the graph and judges nothing of
// it: names, routes, formulas and which kinds may follow which are the
// service's rules.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/internal/record.hpp"
#include "sdk/parse_config.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC workflow_steps

namespace korvel {

// Values the service defines; any string passes through unchanged.
KORVEL_ENUM(ConditionalStepDefinitionConfigConditionsItemOperation);  // EQUALS, GTE, LTE, IS_NULL, CONTAINS, NO_OP
KORVEL_ENUM(ConditionalStepDefinitionConfigConditionsItemType);
KORVEL_ENUM(RuleValidationNextEntryResult);  // pass, fail
KORVEL_ENUM(MergeExtractStepDefinitionConfigMergeOrder);
KORVEL_ENUM(ExternalDataValidationStepDefinitionConfigFailureBehavior);
KORVEL_ENUM(ExternalDataValidationStepDefinitionConfigRequestOptionsMethod);
KORVEL_ENUM(ExternalDataValidationStepDefinitionConfigRequestOptionsContentType);
KORVEL_ENUM(FileConversionStepDefinitionConfigFailureBehavior);

// ---- Next entries: each names its target step by its "name" ----------------------

KORVEL_RECORD(SimpleNextEntry, (none), (Step, "step", required, std::string));

// CLASSIFY and SPLIT: the IDs are those of the processor's configuration, not its labels.
KORVEL_RECORD(ClassificationNextEntry, (none), (Step, "step", required, std::string),
              (ClassificationID, "classificationId", required, std::string));

KORVEL_RECORD(ConditionalNextEntry, (none), (Step, "step", required, std::string),
              (ConditionID, "conditionId", required, std::string));

KORVEL_RECORD(RuleValidationNextEntry, (none), (Step, "step", required, std::string),
              (Result, "result", required, RuleValidationNextEntryResult));

// ---- Processor references ---------------------------------------------------------

// Version: "latest", "draft" or a pinned version such as "0.1". Classifiers and
// splitters refuse "latest" at the service, since classification IDs belong to
// one version; the library sends what it is given.
#define KORVEL_PROCESSOR_REF_(Record) \
  KORVEL_RECORD(Record, (none), (ID, "id", required, std::string), (Version, "version", required, std::string))
KORVEL_PROCESSOR_REF_(ExtractorRef);
KORVEL_PROCESSOR_REF_(ClassifierRef);
KORVEL_PROCESSOR_REF_(SplitterRef);
#undef KORVEL_PROCESSOR_REF_

// ---- Configurations ---------------------------------------------------------------

// Without parse settings the service derives them from the processors downstream.
KORVEL_RECORD(ParseStepDefinitionConfig, (none),
              (ParseConfig, "parseConfig", optional, std::optional<korvel::ParseConfig>));

KORVEL_RECORD(ExtractStepDefinitionConfig, (none), (Extractor, "extractor", required, std::optional<ExtractorRef>));

KORVEL_RECORD(ClassifyStepDefinitionConfig, (none), (Classifier, "classifier", required, std::optional<ClassifierRef>));

KORVEL_RECORD(SplitStepDefinitionConfig, (none), (Splitter, "splitter", required, std::optional<SplitterRef>));

KORVEL_RECORD(MergeExtractStepDefinitionConfig, (none),
              (MergeOrder, "mergeOrder", optional, std::optional<MergeExtractStepDefinitionConfigMergeOrder>));

// Formula references such as "{{stepName.output.*}}" and "{{metadata.*}}" are
// resolved by the service.
KORVEL_RECORD(ConditionalExtractStepDefinitionConfigRulesItem, (none),
              (Name, "name", optional, std::optional<std::string>), (Formula, "formula", required, std::string),
              (Extractor, "extractor", required, std::optional<ExtractorRef>));

KORVEL_RECORD(ConditionalExtractStepDefinitionConfig, (none),
              (Rules, "rules", required, std::optional<std::vector<ConditionalExtractStepDefinitionConfigRulesItem>>));

// The outside endpoint that the service (not this library) calls.
KORVEL_RECORD(ExternalDataValidationStepDefinitionConfigRequestOptions, (none), (URL, "url", required, std::string),
              (Method, "method", required, ExternalDataValidationStepDefinitionConfigRequestOptionsMethod),
              (Headers, "headers", optional, std::map<std::string, std::string>),
              (ContentType, "contentType", optional,
               std::optional<ExternalDataValidationStepDefinitionConfigRequestOptionsContentType>));

KORVEL_RECORD(ExternalDataValidationStepDefinitionConfig, (none),
              (RequestOptions, "requestOptions", required,
               std::optional<ExternalDataValidationStepDefinitionConfigRequestOptions>),
              (FailureBehavior, "failureBehavior", optional,
               std::optional<ExternalDataValidationStepDefinitionConfigFailureBehavior>));

KORVEL_RECORD(FileConversionStepDefinitionConfig, (none),
              (FailureBehavior, "failureBehavior", optional,
               std::optional<FileConversionStepDefinitionConfigFailureBehavior>));

// A condition's "type" is an ordinary field; it never selects a step kind.
KORVEL_RECORD(ConditionalStepDefinitionConfigConditionsItem, (none), (ID, "id", required, std::string),
              (Type, "type", required, ConditionalStepDefinitionConfigConditionsItemType),
              (Operation, "operation", optional, std::optional<ConditionalStepDefinitionConfigConditionsItemOperation>),
              (LeftOperand, "leftOperand", optional, std::optional<std::string>),
              (RightOperand, "rightOperand", optional, std::optional<std::string>));

KORVEL_RECORD(ConditionalStepDefinitionConfig, (none),
              (Conditions, "conditions", required,
               std::optional<std::vector<ConditionalStepDefinitionConfigConditionsItem>>));

KORVEL_RECORD(RuleValidationStepDefinitionConfigRulesItem, (none), (Name, "name", required, std::string),
              (Formula, "formula", required, std::string),
              (Description, "description", optional, std::optional<std::string>));

KORVEL_RECORD(RuleValidationStepDefinitionConfig, (none),
              (Rules, "rules", required, std::optional<std::vector<RuleValidationStepDefinitionConfigRulesItem>>));

// ---- Step kinds -------------------------------------------------------------------
// No kind has a field for "type": the union writes it, and a decoded member
// keeps it among its extra properties, which are never written.

#define KORVEL_STEP_(Record, NextEntry) \
  KORVEL_RECORD(Record, (none), (Name, "name", required, std::string), (Next, "next", optional, std::vector<NextEntry>))
#define KORVEL_CONFIGURED_STEP_(Record, StepConfig, NextEntry)           \
  KORVEL_RECORD(Record, (none), (Name, "name", required, std::string),   \
                (Config, "config", optional, std::optional<StepConfig>), \
                (Next, "next", optional, std::vector<NextEntry>))

KORVEL_STEP_(TriggerStepDefinition, SimpleNextEntry);
KORVEL_STEP_(HumanReviewStepDefinition, SimpleNextEntry);
KORVEL_STEP_(CollectStepDefinition, SimpleNextEntry);
// The terminal step: it routes nowhere.
KORVEL_RECORD(WebhookResponseStepDefinition, (none), (Name, "name", required, std::string));
// The one kind whose configuration is written as null when absent.
KORVEL_RECORD(ConditionalStepDefinition, (none), (Name, "name", required, std::string),
              (Config, "config", required, std::optional<ConditionalStepDefinitionConfig>),
              (Next, "next", optional, std::vector<ConditionalNextEntry>));
KORVEL_CONFIGURED_STEP_(RuleValidationStepDefinition, RuleValidationStepDefinitionConfig, RuleValidationNextEntry);

KORVEL_CONFIGURED_STEP_(ParseStepDefinition, ParseStepDefinitionConfig, SimpleNextEntry);
KORVEL_CONFIGURED_STEP_(ExtractStepDefinition, ExtractStepDefinitionConfig, SimpleNextEntry);
KORVEL_CONFIGURED_STEP_(ClassifyStepDefinition, ClassifyStepDefinitionConfig, ClassificationNextEntry);
KORVEL_CONFIGURED_STEP_(SplitStepDefinition, SplitStepDefinitionConfig, ClassificationNextEntry);
KORVEL_CONFIGURED_STEP_(MergeExtractStepDefinition, MergeExtractStepDefinitionConfig, SimpleNextEntry);
KORVEL_CONFIGURED_STEP_(ConditionalExtractStepDefinition, ConditionalExtractStepDefinitionConfig, SimpleNextEntry);
KORVEL_CONFIGURED_STEP_(ExternalDataValidationStepDefinition, ExternalDataValidationStepDefinitionConfig,
                        SimpleNextEntry);
KORVEL_CONFIGURED_STEP_(FileConversionStepDefinition, FileConversionStepDefinitionConfig, SimpleNextEntry);

#undef KORVEL_STEP_
#undef KORVEL_CONFIGURED_STEP_

// A step of a kind this library does not know is kept as read and written back
// unchanged, so a graph from a newer service still prints and can be sent on.
KORVEL_OPEN_TAGGED_UNION(WorkflowStepDefinition, (Type, "type"), (Trigger, "TRIGGER", TriggerStepDefinition),
                         (Parse, "PARSE", ParseStepDefinition), (Extract, "EXTRACT", ExtractStepDefinition),
                         (Classify, "CLASSIFY", ClassifyStepDefinition), (Split, "SPLIT", SplitStepDefinition),
                         (MergeExtract, "MERGE_EXTRACT", MergeExtractStepDefinition),
                         (Conditional, "CONDITIONAL", ConditionalStepDefinition),
                         (ConditionalExtract, "CONDITIONAL_EXTRACT", ConditionalExtractStepDefinition),
                         (ExternalDataValidation, "EXTERNAL_DATA_VALIDATION", ExternalDataValidationStepDefinition),
                         (WebhookResponse, "WEBHOOK_RESPONSE", WebhookResponseStepDefinition),
                         (RuleValidation, "RULE_VALIDATION", RuleValidationStepDefinition),
                         (HumanReview, "HUMAN_REVIEW", HumanReviewStepDefinition),
                         (Collect, "COLLECT", CollectStepDefinition),
                         (FileConversion, "FILE_CONVERSION", FileConversionStepDefinition));

}  // namespace korvel

#undef KORVEL_TOPIC
