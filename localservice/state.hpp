#pragma once
// The service's state, held in memory: stored files, runs, batches,
// workflows, edit templates, short-lived download links and the settings the
// control API changes. One mutex in the server guards all of it.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "localservice/documents.hpp"
#include "localservice/multipart.hpp"
#include "localservice/resources.hpp"
#include "localservice/wire.hpp"

namespace localservice {

// A slice of a shared buffer: an upload's content stays inside the request
// body that carried it instead of being copied out.
struct Bytes {
  std::shared_ptr<const std::string> buffer;
  size_t offset = 0;
  size_t size = 0;

  static Bytes Of(std::string text);
  std::string_view View() const { return buffer ? std::string_view(*buffer).substr(offset, size) : std::string_view(); }
};

// How a stored file's download link answers.
enum class LinkMode { Ok, Forbidden, NotFound, Slow, Large };

struct StoredFile {
  std::string id;
  std::string name;
  std::string type;
  std::string content_type;
  std::string parent_file_id;
  json parent_split;  // null when the file was not cut from another
  Bytes content;
  int64_t seq = 0;
  std::string created_at;
  std::string updated_at;
  LinkMode link_mode = LinkMode::Ok;
  uint64_t large_size = 0;  // bytes a Large or Slow link serves when set
  bool has_link = true;     // false: the record carries no presignedUrl
};

struct Run {
  std::string kind;  // "parse", "extract", "classify", "split", "edit", "workflow"
  std::string id;
  int64_t seq = 0;
  int64_t updated_seq = 0;  // orders runs by their last change, finer than the timestamps
  std::string created_at;
  std::string updated_at;
  std::string status;
  int fetches = 0;
  int fetches_to_finish = 2;
  std::string final_status;
  std::string failure_reason;
  std::string failure_message;
  bool outputs_made = false;

  // The input document and what the request asked.
  std::string doc_name;
  std::string doc_content_type;
  Bytes doc_bytes;
  json file;  // FileSummary of the input
  json config;
  json processor;          // extractor, classifier or splitter summary; null when a config was given
  json processor_version;  // its version summary
  std::string processor_id;
  json metadata;  // null when none was given
  std::string batch_id;
  std::string source = "API";
  std::string source_id;

  // Made when the run finishes successfully.
  json output;
  json usage;
  json metrics;

  // Workflow runs.
  json workflow;
  json workflow_version;
  json steps;
  json step_runs = json::array();
  json seeded_outputs = json::array();  // the create request's outputs: [{processorId, output}]
  std::string name;
};

struct Batch {
  std::string id;
  std::string kind;  // "processor" (extract, classify, split), "parse" or "workflow"
  int64_t seq = 0;
  std::string created_at;
  std::string status = "PENDING";
  int fetches = 0;
  int fetches_to_finish = 2;
  std::string final_status = "PROCESSED";
  std::vector<std::string> run_ids;
};

struct WorkflowVersion {
  std::string id;
  std::string version;  // "1", "2", ...
  std::optional<std::string> name;
  json steps;
  std::string created_at;
  int64_t seq = 0;
};

struct Workflow {
  std::string id;
  std::string name;
  int64_t seq = 0;
  int64_t updated_seq = 0;
  std::string created_at;
  std::string updated_at;
  json draft_steps = json::array();
  std::string draft_created_at;
  std::vector<WorkflowVersion> versions;
};

// A short-lived download link: a stored file, or a blob such as a parse
// output fetched with responseType=url.
struct Link {
  std::string file_id;
  std::shared_ptr<const std::string> blob;
  std::string content_type;
  std::chrono::steady_clock::time_point expires;
};

struct Settings {
  bool nested_errors = false;
  int run_fetches = 2;
  std::string
      run_final_status;  // empty: each kind's own (PROCESSED, or NEEDS_REVIEW for a workflow with a review step)
  std::string failure_reason = "PROCESSING_ERROR";
  std::string failure_message = "The document could not be processed.";
  int64_t link_ttl_seconds = 3600;
};

// The older processor API's processors and runs (families/legacy_processors.cpp).
struct LegacyRecords;

struct State {
  std::string base_url;  // http://127.0.0.1:PORT
  Settings settings;
  int64_t next_seq = 1;
  std::map<std::string, StoredFile, std::less<>> files;
  std::map<std::string, Run, std::less<>> runs;
  std::map<std::string, Batch, std::less<>> batches;
  std::map<std::string, Workflow, std::less<>> workflows;
  std::map<std::string, json, std::less<>> edit_templates;
  std::map<std::string, Link, std::less<>> links;
  // Processors, evaluations and webhooks (resources.hpp).
  Resources resources;
  // Made on first use.
  std::shared_ptr<LegacyRecords> legacy;

  // A fresh ID with the resource's prefix ("exr_", "file_").
  std::string NewId(std::string_view prefix);
  int64_t NextSeq() { return next_seq++; }
};

// One API request as a handler sees it.
struct Call {
  std::vector<std::string> params;  // path parameters, percent-decoded
  Query query;
  json body;  // the JSON body; an empty object when the route takes none
  std::vector<FormPart> parts;
  std::shared_ptr<const std::string> raw_body;
};

struct Reply {
  int status = 200;
  json body;
};

// Files.
StoredFile& AddFile(State& state, std::string name, std::string content_type, Bytes content);
json FileRecord(State& state, const StoredFile& file, bool with_link);
json FileSummary(const StoredFile& file);
std::string NewLink(State& state, std::string file_id, std::shared_ptr<const std::string> blob,
                    std::string content_type, int64_t ttl_seconds);
Document DocumentOf(const StoredFile& file);
std::string FileTypeFor(std::string_view name, std::string_view content_type);

// Runs: creation, the status a fetch moves on, cancellation and the JSON forms.
bool IsFinalStatus(std::string_view status);
Run& AddRun(State& state, Run run);
void FetchRun(State& state, Run& run);
void FinishRun(State& state, Run& run, const std::string& status);
void CancelRun(State& state, Run& run);
json RunRecord(State& state, const Run& run);
json RunSummary(State& state, const Run& run);
json BatchRecord(const Batch& batch);
void FetchBatch(State& state, Batch& batch);
void FinishBatch(State& state, Batch& batch);

// Workflows.
json WorkflowRecord(const Workflow& workflow);
json WorkflowSummaryRecord(const Workflow& workflow);
json VersionRecord(const Workflow& workflow, const WorkflowVersion* version, bool with_steps);

}  // namespace localservice
