// Stored files, runs and workflows: how records are made, how a run's status
// moves over successive fetches, and the JSON forms the API answers with.

#include <algorithm>

#include <fmt/format.h>

#include "localservice/state.hpp"

namespace localservice {

// The size is read from the new buffer because text has been moved from by then. Copies of the
// result share this one buffer through the shared pointer.
Bytes Bytes::Of(std::string text) {
  auto buffer = std::make_shared<const std::string>(std::move(text));
  return Bytes{buffer, 0, buffer->size()};
}

std::string State::NewId(std::string_view prefix) { return fmt::format("{}{}", prefix, RandomHex(8)); }

// ---------------------------------------------------------------------------
// Files

std::string FileTypeFor(std::string_view name, std::string_view content_type) {
  // Either the content type or the extension is enough, and the tests run in order: "notes.pdf"
  // sent as text/plain is a PDF, and "scan.png" with an unknown content type is an IMAGE. Office
  // files are known by extension alone and return it as their type.
  std::string ext;
  if (size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    for (char c : name.substr(dot + 1)) ext += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (content_type == "application/pdf" || ext == "PDF") return "PDF";
  if (content_type.starts_with("image/") || ext == "PNG" || ext == "JPG" || ext == "JPEG" || ext == "TIFF")
    return "IMAGE";
  if (content_type.starts_with("text/") || ext == "TXT" || ext == "MD" || ext == "CSV") return "TEXT";
  if (ext == "DOCX" || ext == "XLSX" || ext == "PPTX") return ext;
  return "OTHER";
}

// Returns the stored record itself, so callers can set further fields, such as the parent file,
// after the call.
StoredFile& AddFile(State& state, std::string name, std::string content_type, Bytes content) {
  StoredFile file;
  file.id = state.NewId("file_");
  // The type must be worked out before name and content_type are moved from.
  file.type = FileTypeFor(name, content_type);
  file.name = std::move(name);
  file.content_type = std::move(content_type);
  file.content = std::move(content);
  file.seq = state.NextSeq();
  file.created_at = file.updated_at = NowTimestamp();
  // The key is a separate copy, so it does not depend on when the record's own id is moved.
  std::string id = file.id;
  return state.files.emplace(id, std::move(file)).first->second;
}

Document DocumentOf(const StoredFile& file) { return Document{file.name, file.content.View(), file.content_type}; }

std::string NewLink(State& state, std::string file_id, std::shared_ptr<const std::string> blob,
                    std::string content_type, int64_t ttl_seconds) {
  // Links are made on every fetch of a file; expired ones are dropped now and then.
  if (state.links.size() >= 4096 && state.links.size() % 4096 == 0) {
    // This full scan runs only when the map holds a nonzero multiple of 4096 links, which spares
    // most calls its cost. Links that are still valid survive it.
    auto now = std::chrono::steady_clock::now();
    std::erase_if(state.links, [now](const auto& entry) { return entry.second.expires <= now; });
  }
  // The token is both the map key and the tail of the returned URL. Expiry is measured on the
  // steady clock, so a change of the system time does not lengthen or shorten a link's life.
  std::string token = RandomHex(16);
  state.links[token] = Link{std::move(file_id), std::move(blob), std::move(content_type),
                            std::chrono::steady_clock::now() + std::chrono::seconds(ttl_seconds)};
  return fmt::format("{}/_local/storage/{}", state.base_url, token);
}

namespace {

// The pages are counted anew from the content each time a record is built; the count is not stored
// on the file. parentSplit appears only on files that carry split details.
json FileMetadata(const StoredFile& file) {
  json metadata = {{"pageCount", static_cast<double>(DocumentPages(DocumentOf(file)).size())}};
  if (!file.parent_split.is_null()) metadata["parentSplit"] = file.parent_split;
  return metadata;
}

}  // namespace

// Has the same members as FileRecord without a link, so it needs no state and leaves the link
// table alone.
json FileSummary(const StoredFile& file) {
  json record = {{"object", "file"}, {"id", file.id}, {"name", file.name}, {"type", file.type}};
  if (!file.parent_file_id.empty()) record["parentFileId"] = file.parent_file_id;
  record["metadata"] = FileMetadata(file);
  record["createdAt"] = file.created_at;
  record["updatedAt"] = file.updated_at;
  return record;
}

// With with_link set, and for a file that has a link, each call stores a new link in the state.
// Reading a file this way is therefore not free of side effects.
json FileRecord(State& state, const StoredFile& file, bool with_link) {
  json record = {{"object", "file"}, {"id", file.id}, {"name", file.name}, {"type", file.type}};
  if (with_link && file.has_link) {
    record["presignedUrl"] = NewLink(state, file.id, nullptr, "", state.settings.link_ttl_seconds);
  }
  if (!file.parent_file_id.empty()) record["parentFileId"] = file.parent_file_id;
  record["metadata"] = FileMetadata(file);
  record["createdAt"] = file.created_at;
  record["updatedAt"] = file.updated_at;
  return record;
}

// ---------------------------------------------------------------------------
// Runs

bool IsFinalStatus(std::string_view status) {
  // Final is defined by exclusion: any status other than these three, such as NEEDS_REVIEW or
  // REJECTED, stops a run or batch from moving on. A new intermediate status has to be added here,
  // or fetches would leave it unchanged.
  return status != "PENDING" && status != "PROCESSING" && status != "CANCELLING";
}

namespace {

// Stem and Extension cut at the same dot, so joined they give the name back: "a.tar.gz" becomes
// "a.tar" and ".gz". A name whose only dot is its first character, such as ".env", is all stem.
std::string Stem(std::string_view name) {
  size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

std::string Extension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string() : std::string(name.substr(dot));
}

Document DocumentOf(const Run& run) { return Document{run.doc_name, run.doc_bytes.View(), run.doc_content_type}; }

std::string DashboardUrl(const State& state, const Run& run) {
  return fmt::format("{}/_local/dashboard/{}", state.base_url, run.id);
}

// Used by both classify and split runs, and by workflow steps of those kinds, when their
// configuration holds no array of classifications.
json DefaultClassifications() {
  return json::array({{{"id", "other"}, {"type", "other"}, {"description", "any other document"}}});
}

// The configuration member a run reads. A run of a saved processor holds its
// per-run override as its configuration: the saved one is not known here.
const json& ConfigMember(const Run& run, std::string_view key) { return Get(run.config, key); }

// Zero fetches to finish makes AddRun complete the child before it returns, so its output can be
// read at once. The fixed final status keeps the configured run_final_status from applying to
// children. The document bytes are shared with the parent.
Run ChildRun(const Run& parent, std::string kind, json config) {
  Run child;
  child.kind = std::move(kind);
  child.doc_name = parent.doc_name;
  child.doc_content_type = parent.doc_content_type;
  child.doc_bytes = parent.doc_bytes;
  child.file = parent.file;
  child.config = std::move(config);
  child.source = "WORKFLOW_RUN";
  child.source_id = parent.id;
  child.fetches_to_finish = 0;
  child.final_status = "PROCESSED";
  return child;
}

// The output that the run's creator supplied for the step's processor, or null.
json SeededOutput(const Run& run, const json& step_config) {
  // The three keys are tried in order, and an id without a matching seed moves on to the next key.
  // Among seeds with the same processor id the first one wins.
  for (const char* key : {"extractor", "classifier", "splitter"}) {
    std::string id = GetString(Get(step_config, key), "id");
    if (id.empty()) continue;
    for (const auto& seed : run.seeded_outputs) {
      if (GetString(seed, "processorId") == id) return Get(seed, "output");
    }
  }
  return nullptr;
}

// The status a step run reports: a review step holds the run's review outcome.
std::string StepRunStatus(const Run& run, std::string_view type) {
  if (type == "HUMAN_REVIEW" && (run.status == "NEEDS_REVIEW" || run.status == "REJECTED")) return run.status;
  return "PROCESSED";
}

// Ids are derived from the run id and the step's position, so a step keeps its id from the
// progress view to the final one. For run "workflow_run_ab12" and index 0 they are "wsr_ab12_1"
// and "step_1". The index counts all steps of the workflow, including those that report nothing.
json StepRunBase(const Run& run, const json& step, size_t index, std::string status, json files) {
  std::string type = GetString(step, "type");
  return {{"object", "workflow_step_run"},
          {"id", fmt::format("wsr_{}_{}", run.id.substr(run.id.rfind('_') + 1), index + 1)},
          {"workflowRunId", run.id},
          {"status", std::move(status)},
          {"files", std::move(files)},
          {"step",
           {{"object", "workflow_step"},
            {"id", fmt::format("step_{}", index + 1)},
            {"name", GetString(step, "name")},
            {"type", type}}},
          {"stepType", type}};
}

// Adds a child run to the state for the step kinds that have one, so a second call for the same
// step would create another child. When run is itself an entry of state.runs, as it is when AddRun
// finishes it, that container must keep references valid across insertions.
json StepRunRecord(State& state, Run& run, const json& step, size_t index) {
  std::string type = GetString(step, "type");
  const json& step_config = Get(step, "config");
  json files = json::array({run.file});
  json result;
  // A seeded step is not run: its child run carries the supplied output.
  json seed = SeededOutput(run, step_config);
  auto child = [&](std::string kind, json config) -> Run& {
    Run& made = AddRun(state, ChildRun(run, std::move(kind), std::move(config)));
    // The child has already finished, so its generated output exists here. The seed is laid over
    // it key by key: top-level members it names are replaced and the others stay.
    if (seed.is_object()) made.output.update(seed);
    return made;
  };
  if (type == "PARSE") {
    Run& r =
        child("parse", Get(step_config, "parseConfig").is_object() ? Get(step_config, "parseConfig") : json::object());
    result = {{"parseRun", RunRecord(state, r)}};
  } else if (type == "EXTRACT" || type == "CONDITIONAL_EXTRACT" || type == "MERGE_EXTRACT") {
    // An extract run's configuration always holds its schema; a step without
    // one extracts by the schema that accepts anything.
    json config = {{"schema", Get(step_config, "schema").is_object() ? Get(step_config, "schema") : json::object()}};
    Run& r = child("extract", std::move(config));
    result = {{"extractRun", RunRecord(state, r)}};
    // A merge step reports its single extract run the same way, with an empty list of merged
    // extractors beside it.
    if (type == "MERGE_EXTRACT") result = {{"mergedExtractors", json::array()}, {"extractRun", RunRecord(state, r)}};
  } else if (type == "CLASSIFY") {
    json classifications = Get(step_config, "classifications");
    Run& r = child("classify",
                   {{"classifications", classifications.is_array() ? classifications : DefaultClassifications()}});
    result = {{"classifyRun", RunRecord(state, r)}};
  } else if (type == "SPLIT") {
    json classifications = Get(step_config, "splitClassifications");
    Run& r = child("split",
                   {{"splitClassifications", classifications.is_array() ? classifications : DefaultClassifications()}});
    // A split step lists the files it produced in place of the input file. Blank segments have an
    // empty fileId, which finds no stored file, so they are left out; ids from a seeded output
    // that match no stored file are left out too.
    files = json::array();
    for (const auto& split : r.output["splits"]) {
      std::string id = GetString(split, "fileId");
      if (auto it = state.files.find(id); it != state.files.end()) files.push_back(FileSummary(it->second));
    }
    result = {{"splitRun", RunRecord(state, r)}};
  } else if (type == "RULE_VALIDATION") {
    // No rule is evaluated: the step reports an empty list and a pass. The external validation
    // below likewise gives a fixed response without calling anything.
    result = {{"rules", json::array()}, {"allPassed", true}};
  } else if (type == "EXTERNAL_DATA_VALIDATION") {
    result = {{"response", {{"status", 200}, {"data", json::object()}}}};
  }
  json record = StepRunBase(run, step, index, StepRunStatus(run, type), std::move(files));
  // A review step matches no branch above, so its record has no result member.
  if (!result.is_null()) record["result"] = std::move(result);
  return record;
}

// Step kinds that report a step run; a trigger reports a null entry, and the
// other control kinds report nothing.
bool ReportsStepRun(std::string_view type) {
  // A kind listed here also needs a branch in StepRunRecord, or its record will come out without a
  // result.
  for (std::string_view k : {"PARSE", "EXTRACT", "CLASSIFY", "SPLIT", "MERGE_EXTRACT", "CONDITIONAL_EXTRACT",
                             "RULE_VALIDATION", "EXTERNAL_DATA_VALIDATION", "HUMAN_REVIEW"}) {
    if (type == k) return true;
  }
  return false;
}

// Fills output, usage and metrics by kind; FinishRun calls it at most once per run, guarded by
// outputs_made. That matters because split and edit runs store new files here and workflow runs
// store child runs, all of which a second call would duplicate.
void MakeOutputs(State& state, Run& run) {
  Document doc = DocumentOf(run);
  double pages = static_cast<double>(DocumentPages(doc).size());
  // One credit per page is the default; the workflow branch below replaces it.
  run.usage = {{"credits", pages}, {"totalCredits", pages}};
  if (run.kind == "parse") {
    run.output = ParseOutput(doc, run.config);
    run.metrics = {{"processingTimeMs", 12.5}, {"pageCount", pages}};
  } else if (run.kind == "extract") {
    run.output = ExtractOutput(doc, ConfigMember(run, "schema"));
  } else if (run.kind == "classify") {
    const json& classifications = ConfigMember(run, "classifications");
    run.output = ClassifyOutput(doc, classifications.is_array() ? classifications : DefaultClassifications());
  } else if (run.kind == "split") {
    const json& classifications = ConfigMember(run, "splitClassifications");
    json splits = json::array();
    for (auto& segment : SplitDocument(doc, classifications.is_array() ? classifications : DefaultClassifications())) {
      json item = std::move(segment.item);
      // A segment of type "invoice" from page 1 to 2 is named "invoice pages 1-2".
      item["name"] = fmt::format("{} pages {}-{}", GetString(item, "type"), item["startPage"].get<int>(),
                                 item["endPage"].get<int>());
      item["fileId"] = "";
      // A blank segment is still listed among the splits, but gets no file and keeps the empty
      // fileId.
      if (!segment.blank) {
        // A text document is cut into its pages; other documents cannot be cut
        // here, so each segment's file holds the whole input.
        std::string content = IsText(doc) ? segment.text : std::string(doc.bytes);
        // For "bundle.pdf" and an invoice segment on pages 1 to 2, the file is named
        // "bundle_invoice_1-2.pdf". It keeps the input's extension and content type, so
        // FileTypeFor gives it a matching type.
        StoredFile& file =
            AddFile(state,
                    fmt::format("{}_{}_{}-{}{}", Stem(run.doc_name), GetString(item, "type"),
                                item["startPage"].get<int>(), item["endPage"].get<int>(), Extension(run.doc_name)),
                    run.doc_content_type, Bytes::Of(std::move(content)));
        file.parent_file_id = GetString(run.file, "id");
        // These details are copied from the segment and later shown as parentSplit in the file's
        // metadata.
        file.parent_split = {{"id", item["id"]},
                             {"type", item["type"]},
                             {"identifier", item["identifier"]},
                             {"startPage", item["startPage"]},
                             {"endPage", item["endPage"]}};
        item["fileId"] = file.id;
      }
      splits.push_back(std::move(item));
    }
    run.output = {{"splits", std::move(splits)}, {"isExternal", false}};
  } else if (run.kind == "edit") {
    json values = FilledValues(doc, run.config);
    json output = json::object();
    // A run that fills nothing produces no filled PDF.
    if (!values.empty()) {
      StoredFile& filled = AddFile(state, Stem(run.doc_name) + "_filled.pdf", "application/pdf",
                                   Bytes::Of(FilledPdf(run.doc_name, values)));
      filled.parent_file_id = GetString(run.file, "id");
      // This link is made once and kept in the output, so later fetches of the run return the same
      // URL, and its 900 seconds count from the moment the run finished.
      output["editedFile"] = {{"id", filled.id}, {"presignedUrl", NewLink(state, filled.id, nullptr, "", 900)}};
    }
    output["filledValues"] = values;
    run.output = std::move(output);
    const json& properties = Get(Get(run.config, "schema"), "properties");
    // A properties object in the configuration decides the count, even when it is empty; otherwise
    // the fields are those of the schema derived from the document.
    int64_t fields = properties.is_object() ? static_cast<int64_t>(properties.size())
                                            : static_cast<int64_t>(EditSchemaFor(doc)["properties"].size());
    // The times are fixed figures, not measurements; detection, annotation and filling add up to
    // the total: 5 + 5 + 10 = 20.
    run.metrics = {{"processingTimeMs", 20.0},
                   {"pageCount", static_cast<int64_t>(pages)},
                   {"fieldCount", fields},
                   {"fieldsDetectedCount", fields},
                   {"fieldsAnnotatedCount", static_cast<int64_t>(values.size())},
                   {"fieldDetectionTimeMs", 5.0},
                   {"fieldAnnotationTimeMs", 5.0},
                   {"fieldFillingTimeMs", 10.0}};
  } else if (run.kind == "workflow") {
    json step_runs = json::array();
    // Entries are appended in step order. Because some kinds add none, an entry's place in
    // step_runs can differ from its step's index, which is why i is passed on.
    for (size_t i = 0; i < run.steps.size(); ++i) {
      std::string type = GetString(run.steps[i], "type");
      if (type == "TRIGGER") {
        step_runs.push_back(nullptr);
      } else if (ReportsStepRun(type)) {
        step_runs.push_back(StepRunRecord(state, run, run.steps[i], i));
      }
    }
    run.step_runs = std::move(step_runs);
    // A workflow costs one credit per step, whatever the page count; three steps give 3. This
    // usage has no totalCredits member, so readers must not expect one.
    run.usage = {{"credits", static_cast<double>(run.steps.size())}};
  }
  run.outputs_made = true;
}

}  // namespace

// Fills in id, sequence numbers and times, then stores the run and returns the stored entry. The
// kind must be one of the six in the table, since at() throws for any other.
Run& AddRun(State& state, Run run) {
  static const std::map<std::string, std::string, std::less<>> prefixes = {
      {"parse", "pr_"},   {"extract", "exr_"}, {"classify", "clr_"},
      {"split", "splr_"}, {"edit", "edr_"},    {"workflow", "workflow_run_"}};
  run.id = state.NewId(prefixes.at(run.kind));
  run.seq = run.updated_seq = state.NextSeq();
  run.created_at = run.updated_at = NowTimestamp();
  // The final status is taken from the run itself if set, then from the settings, and last from
  // the default: PROCESSED, or NEEDS_REVIEW for a workflow with a review step.
  if (run.final_status.empty()) {
    run.final_status = state.settings.run_final_status;
    if (run.final_status.empty()) {
      run.final_status = "PROCESSED";
      if (run.kind == "workflow") {
        for (const auto& step : run.steps) {
          if (GetString(step, "type") == "HUMAN_REVIEW") run.final_status = "NEEDS_REVIEW";
        }
      }
    }
  }
  // Edit runs have no pending state: they start processing at once.
  run.status = run.kind == "edit" ? "PROCESSING" : "PENDING";
  std::string id = run.id;
  Run& stored = state.runs.emplace(id, std::move(run)).first->second;
  // A run that needs no fetches is finished before the caller sees it. For a workflow this calls
  // AddRun again for its child runs, which finish the same way.
  if (stored.fetches_to_finish <= 0) FinishRun(state, stored, stored.final_status);
  return stored;
}

void FinishRun(State& state, Run& run, const std::string& status) {
  // The status must be set before MakeOutputs, because a workflow's review step copies it through
  // StepRunStatus.
  run.status = status;
  run.updated_at = NowTimestamp();
  run.updated_seq = state.NextSeq();
  if (status == "FAILED") {
    // A reason or message already set on the run wins over the configured one.
    if (run.failure_reason.empty()) run.failure_reason = state.settings.failure_reason;
    if (run.failure_message.empty()) run.failure_message = state.settings.failure_message;
  } else if (status != "CANCELLED" && !run.outputs_made) {
    // Failed and cancelled runs get no outputs here. The flag keeps a run that already has its
    // outputs from producing them twice.
    MakeOutputs(state, run);
  }
}

// Each fetch moves an unfinished run one step, so progress depends on the number of fetches and
// not on time. With fetches_to_finish at 3, the first fetch gives PROCESSING, the second changes
// only the counter and the third finishes the run. At 1, a pending run goes straight to its final
// status.
void FetchRun(State& state, Run& run) {
  if (IsFinalStatus(run.status)) return;
  if (run.status == "CANCELLING") {
    // A cancelled workflow ends at its next fetch, however many fetches it still had to go.
    FinishRun(state, run, "CANCELLED");
    return;
  }
  ++run.fetches;
  if (run.fetches >= run.fetches_to_finish) {
    FinishRun(state, run, run.final_status);
  } else if (run.status != "PROCESSING") {
    // The update time and sequence number change only with the status, so repeated fetches of a
    // processing run do not make it look newly updated.
    run.status = "PROCESSING";
    run.updated_at = NowTimestamp();
    run.updated_seq = state.NextSeq();
  }
}

void CancelRun(State& state, Run& run) {
  // Cancelling is best-effort: a run that has finished keeps its outcome.
  if (IsFinalStatus(run.status)) return;
  // Workflow runs show CANCELLING until the next FetchRun completes the cancellation; other kinds
  // are cancelled at once.
  if (run.kind == "workflow") {
    run.status = "CANCELLING";
    run.updated_at = NowTimestamp();
    run.updated_seq = state.NextSeq();
  } else {
    FinishRun(state, run, "CANCELLED");
  }
}

namespace {

void PutFailure(json& record, const Run& run) {
  if (run.status == "FAILED") {
    record["failureReason"] = run.failure_reason;
    record["failureMessage"] = run.failure_message;
  }
}

// The step runs of a workflow run still processing: one more step has started
// with every fetch, the latest one processing, those before it done.
json ProgressStepRuns(const Run& run) {
  json entries = json::array();
  // Pending and cancelling runs, and runs that ended without outputs, report an empty list.
  if (run.status != "PROCESSING") return entries;
  std::vector<size_t> reporting;
  for (size_t i = 0; i < run.steps.size(); ++i) {
    // Only steps that yield an entry are counted, but their original indexes are kept so that ids
    // match those of the finished run.
    if (ReportsStepRun(GetString(run.steps[i], "type")) || GetString(run.steps[i], "type") == "TRIGGER") {
      reporting.push_back(i);
    }
  }
  // Negative counts are raised to zero before the cast, which would otherwise make them huge. With
  // four reporting steps and two fetches, two entries are shown: the first PROCESSED, the second
  // PROCESSING.
  size_t started = std::min(reporting.size(), static_cast<size_t>(std::max(run.fetches, 0)));
  for (size_t n = 0; n < started; ++n) {
    const json& step = run.steps[reporting[n]];
    if (GetString(step, "type") == "TRIGGER") {
      entries.push_back(nullptr);
      continue;
    }
    entries.push_back(
        StepRunBase(run, step, reporting[n], n + 1 == started ? "PROCESSING" : "PROCESSED", json::array({run.file})));
  }
  return entries;
}

// The status test hides outputs made before a run was set to FAILED. Workflow runs keep their
// results in step_runs and not in output, so their records test outputs_made directly.
bool HasOutput(const Run& run) { return run.outputs_made && !run.output.is_null() && run.status != "FAILED"; }

// Any kind other than extract and classify gives "splitter"; RunRecord has already returned for
// parse, edit and workflow runs when it calls this.
const char* ProcessorKey(std::string_view kind) {
  return kind == "extract" ? "extractor" : kind == "classify" ? "classifier" : "splitter";
}

}  // namespace

// Builds the full record without changing the run; the state is used only for the dashboard URL.
// Parse, edit and workflow runs each have their own set of members and return early, while
// extract, classify and split runs share the last part.
json RunRecord(State& state, const Run& run) {
  json record = {{"object", run.kind + "_run"}, {"id", run.id}};
  if (run.kind == "parse") {
    if (!run.batch_id.empty()) record["batchId"] = run.batch_id;
    record["file"] = run.file;
    record["status"] = run.status;
    PutFailure(record, run);
    if (HasOutput(run)) {
      record["output"] = run.output;
      record["metrics"] = run.metrics;
    }
    record["config"] = run.config;
    if (HasOutput(run)) record["usage"] = run.usage;
    record["createdAt"] = run.created_at;
    return record;
  }
  if (run.kind == "edit") {
    record["file"] = run.file;
    record["status"] = run.status;
    PutFailure(record, run);
    record["config"] = run.config;
    // Edit records always have an output member, null until there is one; the other kinds with an
    // output leave the member out.
    record["output"] = HasOutput(run) ? run.output : json(nullptr);
    if (HasOutput(run)) {
      record["metrics"] = run.metrics;
      record["usage"] = run.usage;
    }
    return record;
  }
  if (run.kind == "workflow") {
    record["workflow"] = run.workflow;
    record["workflowVersion"] = run.workflow_version;
    record["dashboardUrl"] = DashboardUrl(state, run);
    record["status"] = run.status;
    // A workflow always reports a metadata object, while the shared part below omits metadata that
    // is null.
    record["metadata"] = run.metadata.is_null() ? json::object() : run.metadata;
    if (!run.batch_id.empty()) record["batchId"] = run.batch_id;
    record["files"] = json::array({run.file});
    PutFailure(record, run);
    record["initialRunAt"] = run.created_at;
    record["reviewed"] = false;
    record["startTime"] = run.created_at;
    // FetchRun and CancelRun leave a final run untouched, so its last update is the moment it
    // finished.
    if (IsFinalStatus(run.status)) record["endTime"] = run.updated_at;
    // Until the outputs exist, the step runs are simulated from the fetch count; afterwards the
    // stored ones, with their results, are returned.
    record["stepRuns"] = run.outputs_made ? run.step_runs : ProgressStepRuns(run);
    if (run.outputs_made) record["usage"] = run.usage;
    if (!run.name.empty()) record["name"] = run.name;
    return record;
  }
  // Extract, classify and split runs.
  record["status"] = run.status;
  if (HasOutput(run)) record["output"] = run.output;
  // Both members hold the same value, in line with the fixed false for reviewed and edited below.
  if (HasOutput(run) && run.kind == "extract") record["initialOutput"] = run.output;
  PutFailure(record, run);
  if (!run.metadata.is_null()) record["metadata"] = run.metadata;
  record["reviewed"] = false;
  record["edited"] = false;
  record["config"] = run.config;
  // An extract run reports the configuration it ran by, which holds a schema
  // (or, in the older form, fields) even where the request named only a
  // saved extractor.
  if (run.kind == "extract" && record["config"].is_object() && !record["config"].contains("schema") &&
      !record["config"].contains("fields")) {
    // Only the record's copy gains the empty schema; the run's own configuration stays as
    // requested.
    record["config"]["schema"] = json::object();
  }
  if (!run.processor.is_null()) {
    // For an extract run this writes "extractor" and, next, "extractorVersion".
    record[ProcessorKey(run.kind)] = run.processor;
    record[std::string(ProcessorKey(run.kind)) + "Version"] = run.processor_version;
  }
  record["file"] = run.file;
  record["dashboardUrl"] = DashboardUrl(state, run);
  if (HasOutput(run)) record["usage"] = run.usage;
  record["createdAt"] = run.created_at;
  record["updatedAt"] = run.updated_at;
  return record;
}

// A shorter form of RunRecord that leaves out output and configuration. Parse runs are the
// exception and return their full record.
json RunSummary(State& state, const Run& run) {
  if (run.kind == "parse") return RunRecord(state, run);
  json record = {{"object", run.kind + "_run"}, {"id", run.id}};
  if (run.kind == "workflow") {
    record["status"] = run.status;
    record["workflow"] = run.workflow;
    record["workflowVersion"] = run.workflow_version;
    record["dashboardUrl"] = DashboardUrl(state, run);
    record["initialRunAt"] = run.created_at;
    record["startTime"] = run.created_at;
    if (IsFinalStatus(run.status)) record["endTime"] = run.updated_at;
    if (!run.batch_id.empty()) record["batchId"] = run.batch_id;
    record["createdAt"] = run.created_at;
    record["updatedAt"] = run.updated_at;
    // The outputs_made test must come first: usage is filled only by MakeOutputs, and reading a
    // missing key of a const json value is undefined.
    if (run.outputs_made) record["usage"] = {{"credits", run.usage["credits"]}};
    return record;
  }
  if (!run.processor.is_null()) {
    record[ProcessorKey(run.kind)] = run.processor;
    record[std::string(ProcessorKey(run.kind)) + "Version"] = run.processor_version;
  }
  record["status"] = run.status;
  PutFailure(record, run);
  if (!run.metadata.is_null()) record["metadata"] = run.metadata;
  record["reviewed"] = false;
  record["edited"] = false;
  record["file"] = run.file;
  record["dashboardUrl"] = DashboardUrl(state, run);
  // Reading totalCredits is possible here because workflow runs, whose usage lacks it, have
  // already returned.
  if (HasOutput(run))
    record["usage"] = {{"credits", run.usage["credits"]}, {"totalCredits", run.usage["totalCredits"]}};
  record["createdAt"] = run.created_at;
  record["updatedAt"] = run.updated_at;
  return record;
}

json BatchRecord(const Batch& batch) {
  return {{"object", "batch_run"},
          {"id", batch.id},
          {"status", batch.status},
          {"runCount", static_cast<int64_t>(batch.run_ids.size())},
          {"createdAt", batch.created_at}};
}

// A batch counts its own fetches and leaves its runs alone until the last one. With
// fetches_to_finish at 3, two fetches report PROCESSING and the third finishes the batch and its
// runs.
void FetchBatch(State& state, Batch& batch) {
  if (IsFinalStatus(batch.status)) return;
  ++batch.fetches;
  if (batch.fetches < batch.fetches_to_finish) {
    batch.status = "PROCESSING";
    return;
  }
  FinishBatch(state, batch);
}

void FinishBatch(State& state, Batch& batch) {
  batch.status = batch.final_status;
  // A finished batch has finished runs: each ends with its own final status.
  for (const auto& id : batch.run_ids) {
    // Ids without a stored run are skipped, and runs that have already ended keep their outcome.
    // Finishing a workflow run adds child runs to state.runs during this loop, which is harmless
    // to the iteration because it walks the batch's own id list.
    auto it = state.runs.find(id);
    if (it != state.runs.end() && !IsFinalStatus(it->second.status)) {
      FinishRun(state, it->second, it->second.final_status);
    }
  }
}

// ---------------------------------------------------------------------------
// Workflows

json WorkflowSummaryRecord(const Workflow& workflow) {
  return {{"object", "workflow"},
          {"id", workflow.id},
          {"name", workflow.name},
          {"createdAt", workflow.created_at},
          {"updatedAt", workflow.updated_at}};
}

// A null version stands for the draft, whose steps and creation time live on the workflow itself
// and whose id is the workflow id with "_draft" added. Steps are included only on request, which
// keeps listings short.
json VersionRecord(const Workflow& workflow, const WorkflowVersion* version, bool with_steps) {
  json record = {{"object", "workflow_version"}};
  if (version == nullptr) {
    record["id"] = workflow.id + "_draft";
    record["version"] = "draft";
    if (with_steps) record["steps"] = workflow.draft_steps;
    record["createdAt"] = workflow.draft_created_at;
    return record;
  }
  record["id"] = version->id;
  record["version"] = version->version;
  // An unnamed version has no name member at all, rather than a null one.
  if (version->name) record["name"] = *version->name;
  if (with_steps) record["steps"] = version->steps;
  record["createdAt"] = version->created_at;
  return record;
}

// Extends the summary with the draft and its steps; published versions are not part of this
// record.
json WorkflowRecord(const Workflow& workflow) {
  json record = WorkflowSummaryRecord(workflow);
  record["draftVersion"] = VersionRecord(workflow, nullptr, true);
  return record;
}

}  // namespace localservice
