#pragma once
// The configurable resources of the service: extractors, classifiers and
// splitters with their drafts and published versions, evaluation sets with
// their items and runs, and webhook endpoints with their subscriptions. Their
// routes are the families processors, evaluations and webhooks (families/).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "localservice/wire.hpp"

namespace localservice {

// One of the three kinds of saved processor.
struct ProcessorFamily {
  std::string_view kind;            // "extract": the kind of its runs and configurations
  std::string_view noun;            // "extractor": its `object` and its name in messages
  std::string_view prefix;          // "ex_"
  std::string_view version_prefix;  // "exv_"
  std::string_view clone_key;       // "cloneExtractorId"
  std::string_view parent_key;      // "extractorId", in its version records
};

// The family whose prefix the ID has, or null.
const ProcessorFamily* FamilyOfID(std::string_view id);

struct ProcessorVersion {
  std::string id;
  std::string version;  // "draft", or a published label such as "1.0"
  std::optional<std::string> description;
  json config;
  std::string created_at;
  int64_t seq = 0;
};

struct Processor {
  const ProcessorFamily* family = nullptr;
  std::string id;
  std::string name;
  int64_t seq = 0;
  int64_t updated_seq = 0;
  std::string created_at;
  std::string updated_at;
  ProcessorVersion draft;
  std::vector<ProcessorVersion> versions;  // published, oldest first
  int major = 0;
  int minor = 0;
};

struct EvaluationItem {
  std::string id;
  json file;  // the FileSummary of the stored file
  json expected_output;
  int64_t seq = 0;
  int64_t updated_seq = 0;
};

struct EvaluationSet {
  std::string id;
  std::string name;
  std::string description;
  std::string entity_id;  // the processor it is scored for
  int64_t seq = 0;
  int64_t updated_seq = 0;
  std::string created_at;
  std::string updated_at;
  std::vector<EvaluationItem> items;  // in the order created
};

struct EvaluationRun {
  std::string id;
  std::string set_id;
  json entity;          // the processor summary
  json entity_version;  // its version summary
  json metrics;
  std::string status = "PENDING";
  int fetches = 0;
  int fetches_to_finish = 2;
  std::string final_status = "PROCESSED";
  std::string created_at;
  std::string updated_at;
  int64_t seq = 0;
};

struct WebhookEndpoint {
  std::string id;
  std::string url;
  std::string name;
  std::string status;
  json enabled_events;
  std::string api_version;
  json advanced_options;  // null when none were given
  std::string signing_secret;
  std::string created_at;
  int64_t seq = 0;
};

struct WebhookSubscription {
  std::string id;
  std::string endpoint_id;
  std::string resource_type;
  std::string resource_id;
  json enabled_events;
  std::string created_at;
  int64_t seq = 0;
};

struct Resources {
  std::map<std::string, Processor, std::less<>> processors;
  std::map<std::string, EvaluationSet, std::less<>> evaluation_sets;
  std::map<std::string, EvaluationRun, std::less<>> evaluation_runs;
  std::map<std::string, WebhookEndpoint, std::less<>> webhook_endpoints;
  std::map<std::string, WebhookSubscription, std::less<>> webhook_subscriptions;
};

// A stored processor; a 404 naming the family of the ID when there is none.
Processor& FindProcessor(Resources& resources, const std::string& id);
// The summaries that runs, lists and evaluations carry.
json ProcessorSummary(const Processor& processor);
json ProcessorVersionSummary(const Processor& processor, const ProcessorVersion& version);
// "draft", "latest" (the newest published version, else the draft), a
// published label or a version ID; a 404 for anything else.
const ProcessorVersion& FindProcessorVersion(const Processor& processor, std::string_view version);

}  // namespace localservice
