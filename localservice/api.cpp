// The API's routes: files, parse, extract, classify, split and edit runs,
// edit schemas and templates, batch runs, the five synchronous calls,
// workflows, their versions and workflow runs; the route table joins those of
// the families in files of their own. Each handler checks its request
// as the real service does and answers with the records of state.hpp.

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "localservice/state.hpp"

namespace localservice {

namespace {

constexpr int64_t kMaxPageSize = 100;
constexpr int64_t kDefaultPageSize = 20;
constexpr size_t kMaxBatchInputs = 1000;

// ---------------------------------------------------------------------------
// Paging: the token is the offset of the next row, opaque to callers.

std::string PageToken(size_t offset) { return Base64Encode(fmt::format("offset:{}", offset)); }

size_t PageOffset(const Query& query) {
  auto token = QueryString(query, "nextPageToken");
  if (!token) return 0;
  std::string decoded;
  size_t offset = 0;
  if (!Base64Decode(*token, decoded) || !decoded.starts_with("offset:") ||
      std::from_chars(decoded.data() + 7, decoded.data() + decoded.size(), offset).ptr !=
          decoded.data() + decoded.size() ||
      decoded.size() == 7) {
    BadRequest(fmt::format("invalid nextPageToken \"{}\"", *token));
  }
  return offset;
}

}  // namespace

json ListPage(std::vector<Row> rows, const Query& query, bool ascending) {
  std::sort(rows.begin(), rows.end(),
            [ascending](const Row& a, const Row& b) { return ascending ? a.order < b.order : a.order > b.order; });
  size_t offset = PageOffset(query);
  size_t size = static_cast<size_t>(QueryInt(query, "maxPageSize", 1, kMaxPageSize).value_or(kDefaultPageSize));
  json data = json::array();
  for (size_t i = offset; i < rows.size() && i < offset + size; ++i) data.push_back(std::move(rows[i].record));
  json list = {{"object", "list"}, {"data", std::move(data)}};
  if (offset + size < rows.size()) list["nextPageToken"] = PageToken(offset + size);
  return list;
}

bool Ascending(const Query& query) { return QueryEnum(query, "sortDir", {"asc", "desc"}).value_or("desc") == "asc"; }

namespace {

// ---------------------------------------------------------------------------
// Request members shared by several routes.

void CheckPriority(const json& body, std::string_view where) {
  const json& priority = Get(body, "priority");
  if (priority.is_number_integer() && (priority.get<int64_t>() < 0 || priority.get<int64_t>() > 100)) {
    BadRequest(fmt::format("{}.priority: must be between 0 and 100", where));
  }
}

std::string UrlName(std::string_view url) {
  size_t end = url.find_first_of("?#");
  url = url.substr(0, end);
  size_t slash = url.rfind('/');
  std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
  return name.empty() || url.find("://") + 3 > slash ? std::string("document") : std::string(name);
}

}  // namespace

void CheckFileRef(const State& state, const json& ref, const std::string& where, bool allow_text) {
  if (!ref.is_object()) BadRequest(where + ": expected an object");
  if (ref.contains("url")) {
    CheckObject(ref, where, {{"url", Kind::String, true}, {"name", Kind::String}, {"settings", Kind::Object}});
    if (ref.contains("settings") && !ref["settings"].is_null()) {
      CheckObject(ref["settings"], where + ".settings", {{"password", Kind::String}});
    }
    std::string url = ref["url"].get<std::string>();
    if (!url.starts_with("http://") && !url.starts_with("https://")) BadRequest(where + ".url: expected an http(s) URL");
  } else if (ref.contains("id")) {
    CheckObject(ref, where, {{"id", Kind::String, true}});
    std::string id = ref["id"].get<std::string>();
    if (!state.files.contains(id)) NotFound(fmt::format("file {} not found", id));
  } else if (ref.contains("text")) {
    if (!allow_text) BadRequest(where + ": this operation takes a file by url or id, not inline text");
    CheckObject(ref, where, {{"text", Kind::String, true}, {"name", Kind::String}});
  } else {
    BadRequest(where + (allow_text ? ": expected a file reference with url, id or text"
                                   : ": expected a file reference with url or id"));
  }
}

namespace {

// Resolves a file reference into the run's input document. URL inputs are not
// fetched (the service is offline): their document is a text naming the URL.
void ResolveFile(State& state, const json& ref, const std::string& where, bool allow_text, Run& run) {
  CheckFileRef(state, ref, where, allow_text);
  const StoredFile* file = nullptr;
  std::string name = GetString(ref, "name");
  if (ref.contains("url")) {
    std::string url = ref["url"].get<std::string>();
    file = &AddFile(state, name.empty() ? UrlName(url) : name, "text/plain",
                    Bytes::Of(fmt::format("Document fetched from {}\n", url)));
  } else if (ref.contains("id")) {
    file = &state.files.find(ref["id"].get<std::string>())->second;
  } else {
    file = &AddFile(state, name.empty() ? "text.txt" : name, "text/plain", Bytes::Of(ref["text"].get<std::string>()));
  }
  run.doc_name = file->name;
  run.doc_content_type = file->content_type;
  run.doc_bytes = file->content;
  run.file = FileSummary(*file);
}

struct ProcessorKind {
  const char* key;     // "extractor"
  const char* prefix;  // "ex_"
  const char* noun;    // "extractor"
};

const ProcessorKind* ProcessorOf(std::string_view kind) {
  static const ProcessorKind extract{"extractor", "ex_", "extractor"};
  static const ProcessorKind classify{"classifier", "cl_", "classifier"};
  static const ProcessorKind split{"splitter", "spl_", "splitter"};
  if (kind == "extract") return &extract;
  if (kind == "classify") return &classify;
  if (kind == "split") return &split;
  return nullptr;
}

// A saved processor is known by its prefix: the processor resources are not
// part of this service, so any well-formed ID stands for one.
void ResolveProcessor(const json& ref, const std::string& where, const ProcessorKind& p, Run& run) {
  CheckObject(ref, where, {{"id", Kind::String, true}, {"version", Kind::String}, {"overrideConfig", Kind::Object}});
  std::string id = ref["id"].get<std::string>();
  if (!id.starts_with(p.prefix) || id.size() == std::string_view(p.prefix).size()) {
    NotFound(fmt::format("{} {} not found", p.noun, id));
  }
  std::string version = GetString(ref, "version");
  std::string label = version.empty() || version == "latest" ? "1.0" : version;
  const std::string epoch = "2026-01-01T00:00:00.000Z";
  run.processor_id = id;
  run.processor = {{"object", p.noun}, {"id", id}, {"name", fmt::format("{} {}", p.noun, id)},
                   {"createdAt", epoch}, {"updatedAt", epoch}};
  run.processor_version = {{"object", fmt::format("{}_version", p.noun)},
                           {"id", fmt::format("{}_v{}", id, label)},
                           {"version", label},
                           {fmt::format("{}Id", p.noun), id},
                           {"createdAt", epoch}};
  run.config = ref.contains("overrideConfig") && ref["overrideConfig"].is_object() ? ref["overrideConfig"] : json::object();
}

// The classifications a classify or split configuration lists; the service
// demands at least one, and one of type "other".
void CheckClassifications(const json& config, const std::string& where, const char* key, bool required) {
  const json& list = Get(config, key);
  if (list.is_null()) {
    if (required) BadRequest(fmt::format("{}.{}: required member is missing", where, key));
    return;
  }
  if (!list.is_array()) BadRequest(fmt::format("{}.{}: expected an array", where, key));
  bool other = false;
  for (size_t i = 0; i < list.size(); ++i) {
    std::string at = fmt::format("{}.{}[{}]", where, key, i);
    if (std::string_view(key) == "splitClassifications") {
      CheckObject(list[i], at, {{"id", Kind::String, true}, {"type", Kind::String, true},
                                {"description", Kind::String, true}, {"identifierKey", Kind::String}});
    } else {
      CheckObject(list[i], at, {{"id", Kind::String, true}, {"type", Kind::String, true},
                                {"description", Kind::String, true}});
    }
    other = other || list[i]["type"] == "other";
  }
  if (!other) BadRequest(fmt::format("{}.{}: must hold an entry whose type is \"other\"", where, key));
}

}  // namespace

void CheckKindConfig(std::string_view kind, const json& config, const std::string& where, bool override_form) {
  CheckIsObject(config, where);
  if (config.is_null()) return;
  if (kind == "extract") {
    const json& schema = Get(config, "schema");
    if (!schema.is_null() && !schema.is_object()) BadRequest(where + ".schema: expected an object");
    if (!override_form && schema.is_null() && !Get(config, "fields").is_array()) {
      BadRequest(where + ".schema: required member is missing");
    }
  } else if (kind == "classify") {
    CheckClassifications(config, where, "classifications", !override_form);
  } else if (kind == "split") {
    CheckClassifications(config, where, "splitClassifications", !override_form);
  }
  for (const char* key : {"parseConfig", "advancedOptions"}) CheckIsObject(Get(config, key), where + "." + key);
}

namespace {

// The processor or the configuration of an extract, classify or split request:
// exactly one of the two.
void ResolveProcessorOrConfig(const json& body, std::string_view kind, Run& run) {
  const ProcessorKind& p = *ProcessorOf(kind);
  bool has_processor = !Get(body, p.key).is_null();
  bool has_config = !Get(body, "config").is_null();
  if (has_processor == has_config) {
    BadRequest(fmt::format("body: give exactly one of \"{}\" and \"config\"", p.key));
  }
  if (has_processor) {
    ResolveProcessor(body[p.key], std::string("body.") + p.key, p, run);
    CheckKindConfig(kind, run.config, std::string("body.") + p.key + ".overrideConfig", true);
  } else {
    CheckKindConfig(kind, body["config"], "body.config", false);
    run.config = body["config"];
  }
}

bool AcceptsText(std::string_view kind) { return kind == "extract" || kind == "classify" || kind == "workflow"; }

Run& FindRun(State& state, std::string_view kind, const std::string& id) {
  auto it = state.runs.find(id);
  if (it == state.runs.end() || it->second.kind != kind) NotFound(fmt::format("{} run {} not found", kind, id));
  return it->second;
}

Run NewRun(State& state, std::string kind) {
  Run run;
  run.kind = std::move(kind);
  run.fetches_to_finish = state.settings.run_fetches;
  return run;
}

// ---------------------------------------------------------------------------
// Files

Reply FilesList(State& state, const Call& call) {
  auto contains = QueryString(call.query, "nameContains");
  std::vector<Row> rows;
  for (const auto& [id, file] : state.files) {
    if (contains && file.name.find(*contains) == std::string::npos) continue;
    rows.push_back({file.seq, FileSummary(file)});
  }
  return {200, ListPage(std::move(rows), call.query, Ascending(call.query))};
}

StoredFile& FindFile(State& state, const std::string& id) {
  auto it = state.files.find(id);
  if (it == state.files.end()) NotFound(fmt::format("file {} not found", id));
  return it->second;
}

Reply FilesRetrieve(State& state, const Call& call) {
  StoredFile& file = FindFile(state, call.params[0]);
  bool raw = QueryBool(call.query, "rawText").value_or(false);
  bool markdown = QueryBool(call.query, "markdown").value_or(false);
  bool html = QueryBool(call.query, "html").value_or(false);
  json record = FileRecord(state, file, true);
  if (raw || markdown || html) {
    json with = json::object();
    for (auto& [key, value] : record.items()) {
      if (key == "metadata") with["contents"] = FileContents(DocumentOf(file), raw, markdown, html);
      with[key] = value;
    }
    record = std::move(with);
  }
  return {200, std::move(record)};
}

Reply FilesDelete(State& state, const Call& call) {
  FindFile(state, call.params[0]);
  state.files.erase(call.params[0]);
  return {200, {{"id", call.params[0]}}};
}

Reply FilesUpload(State& state, const Call& call) {
  bool convert = QueryBool(call.query, "convertToPdf").value_or(false);
  const FormPart* file_part = nullptr;
  const FormPart* password_part = nullptr;
  for (const auto& part : call.parts) {
    const FormPart** slot = part.name == "file" ? &file_part : part.name == "password" ? &password_part : nullptr;
    if (slot == nullptr) BadRequest(fmt::format("unknown form field \"{}\"", part.name));
    if (*slot != nullptr) BadRequest(fmt::format("form field \"{}\" is given more than once", part.name));
    *slot = &part;
  }
  if (file_part == nullptr) BadRequest("form field \"file\" is required");
  if (password_part != nullptr && password_part->filename) BadRequest("form field \"password\" must not be a file");
  std::string name = file_part->filename.value_or("");
  std::string content_type = file_part->content_type.value_or("");
  if (convert && content_type != "application/pdf") {
    // Conversion is simulated: the stored file is named and typed as a PDF.
    size_t dot = name.rfind('.');
    name = (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".pdf";
    content_type = "application/pdf";
  }
  StoredFile& file = AddFile(state, std::move(name), std::move(content_type),
                             Bytes{call.raw_body, file_part->offset, file_part->size});
  return {200, FileRecord(state, file, true)};
}

// ---------------------------------------------------------------------------
// Document runs

Reply ListRuns(State& state, const Call& call, std::string_view kind) {
  auto status = QueryString(call.query, "status");
  auto batch = QueryString(call.query, "batchId");
  auto source = QueryString(call.query, "source");
  auto source_id = QueryString(call.query, "sourceId");
  auto name = QueryString(call.query, "fileNameContains");
  const ProcessorKind* p = ProcessorOf(kind);
  std::optional<std::string> processor;
  if (p) processor = QueryString(call.query, std::string(p->key) + "Id");
  if (kind == "workflow") processor = QueryString(call.query, "workflowId");
  std::string sort_by = kind == "parse" ? "createdAt" : QueryEnum(call.query, "sortBy", {"createdAt", "updatedAt"}).value_or("updatedAt");
  bool ascending = kind == "parse" ? false : Ascending(call.query);
  std::vector<Row> rows;
  for (auto& [id, run] : state.runs) {
    if (run.kind != kind) continue;
    if (status && run.status != *status) continue;
    if (batch && run.batch_id != *batch) continue;
    if (source && run.source != *source) continue;
    if (source_id && run.source_id != *source_id) continue;
    if (name && GetString(run.file, "name").find(*name) == std::string::npos) continue;
    std::string owner = kind == "workflow" ? GetString(run.workflow, "id") : run.processor_id;
    if (processor && owner != *processor) continue;
    rows.push_back({sort_by == "createdAt" ? run.seq : run.updated_seq, RunSummary(state, run)});
  }
  return {200, ListPage(std::move(rows), call.query, ascending)};
}

// A parse run asked for with responseType=url: its output moves behind a link.
json ParseRecordFor(State& state, json record, const Call& call) {
  if (QueryEnum(call.query, "responseType", {"json", "url"}).value_or("json") != "url" || !record.contains("output")) {
    return record;
  }
  auto blob = std::make_shared<const std::string>(record["output"].dump());
  json with = json::object();
  for (auto& [key, value] : record.items()) {
    if (key == "output") {
      with["outputUrl"] = NewLink(state, "", blob, "application/json", state.settings.link_ttl_seconds);
    } else {
      with[key] = value;
    }
  }
  return with;
}

Reply RetrieveRun(State& state, const Call& call, std::string_view kind) {
  Run& run = FindRun(state, kind, call.params[0]);
  FetchRun(state, run);
  json record = RunRecord(state, run);
  if (kind == "parse") record = ParseRecordFor(state, std::move(record), call);
  return {200, std::move(record)};
}

Reply DeleteRun(State& state, const Call& call, std::string_view kind) {
  FindRun(state, kind, call.params[0]);
  state.runs.erase(call.params[0]);
  return {200, {{"id", call.params[0]}}};
}

Reply CancelRunRoute(State& state, const Call& call, std::string_view kind) {
  Run& run = FindRun(state, kind, call.params[0]);
  CancelRun(state, run);
  return {200, RunRecord(state, run)};
}

// The body of a single create (or of a synchronous call, which has no priority).
Run& CreateRun(State& state, const Call& call, std::string_view kind, bool synchronous) {
  const json& body = call.body;
  Run run = NewRun(state, std::string(kind));
  if (const ProcessorKind* p = ProcessorOf(kind)) {
    if (synchronous) {
      CheckObject(body, "body", {{p->key, Kind::Object}, {"config", Kind::Object}, {"file", Kind::Object, true},
                                 {"metadata", Kind::Object}});
    } else {
      CheckObject(body, "body", {{p->key, Kind::Object}, {"config", Kind::Object}, {"file", Kind::Object, true},
                                 {"priority", Kind::Integer}, {"metadata", Kind::Object}});
    }
    CheckPriority(body, "body");
    ResolveProcessorOrConfig(body, kind, run);
  } else if (kind == "parse") {
    CheckObject(body, "body", {{"file", Kind::Object, true}, {"config", Kind::Object}, {"metadata", Kind::Object}});
    run.config = Get(body, "config").is_object() ? body["config"] : json::object();
  } else {  // edit
    CheckObject(body, "body", {{"file", Kind::Object, true}, {"config", Kind::Object}});
    run.config = Get(body, "config").is_object() ? body["config"] : json::object();
    CheckIsObject(Get(run.config, "schema"), "body.config.schema");
  }
  ResolveFile(state, body["file"], "body.file", AcceptsText(kind), run);
  if (Get(body, "metadata").is_object()) run.metadata = body["metadata"];
  if (synchronous) {
    // A synchronous call answers with the finished run.
    run.fetches_to_finish = 0;
  }
  return AddRun(state, std::move(run));
}

Reply CreateRunRoute(State& state, const Call& call, std::string_view kind) {
  return {200, RunRecord(state, CreateRun(state, call, kind, false))};
}

Reply SyncCall(State& state, const Call& call, std::string_view kind) {
  if (kind == "parse") QueryEnum(call.query, "responseType", {"json", "url"});
  json record = RunRecord(state, CreateRun(state, call, kind, true));
  if (kind == "parse") record = ParseRecordFor(state, std::move(record), call);
  return {200, std::move(record)};
}

Batch& NewBatch(State& state, std::string prefix, std::string kind) {
  Batch batch;
  batch.id = state.NewId(prefix);
  batch.kind = std::move(kind);
  batch.seq = state.NextSeq();
  batch.created_at = NowTimestamp();
  batch.fetches_to_finish = state.settings.run_fetches;
  if (!state.settings.run_final_status.empty()) batch.final_status = state.settings.run_final_status;
  std::string id = batch.id;
  return state.batches.emplace(id, std::move(batch)).first->second;
}

void CheckInputs(const json& body) {
  const json& inputs = body["inputs"];
  if (inputs.empty() || inputs.size() > kMaxBatchInputs) {
    BadRequest(fmt::format("body.inputs: must hold between 1 and {} inputs", kMaxBatchInputs));
  }
}

Reply CreateBatchRoute(State& state, const Call& call, std::string_view kind) {
  const json& body = call.body;
  Run prototype = NewRun(state, std::string(kind));
  const ProcessorKind* p = ProcessorOf(kind);
  if (p) {
    CheckObject(body, "body", {{p->key, Kind::Object, true}, {"inputs", Kind::Array, true}, {"priority", Kind::Integer}});
    ResolveProcessor(body[p->key], std::string("body.") + p->key, *p, prototype);
    CheckKindConfig(kind, prototype.config, std::string("body.") + p->key + ".overrideConfig", true);
  } else {
    CheckObject(body, "body", {{"inputs", Kind::Array, true}, {"config", Kind::Object}, {"priority", Kind::Integer}});
    prototype.config = Get(body, "config").is_object() ? body["config"] : json::object();
  }
  CheckPriority(body, "body");
  CheckInputs(body);
  // Check every input before making any run, so a bad input leaves nothing behind.
  const json& inputs = body["inputs"];
  bool text_ok = kind != "split";
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::string at = fmt::format("body.inputs[{}]", i);
    CheckObject(inputs[i], at, {{"file", Kind::Object, true}, {"metadata", Kind::Object}});
    CheckFileRef(state, inputs[i]["file"], at + ".file", text_ok);
  }
  std::vector<Run> runs;
  for (size_t i = 0; i < inputs.size(); ++i) {
    Run run = prototype;
    ResolveFile(state, inputs[i]["file"], fmt::format("body.inputs[{}].file", i), text_ok, run);
    if (Get(inputs[i], "metadata").is_object()) run.metadata = inputs[i]["metadata"];
    runs.push_back(std::move(run));
  }
  Batch& batch = NewBatch(state, kind == "parse" ? "bpar_" : "bpr_", kind == "parse" ? "parse" : "processor");
  for (auto& run : runs) {
    run.batch_id = batch.id;
    batch.run_ids.push_back(AddRun(state, std::move(run)).id);
  }
  if (batch.fetches_to_finish <= 0) FinishBatch(state, batch);
  return {200, BatchRecord(batch)};
}

// ---------------------------------------------------------------------------
// Edit schemas, edit templates and batch runs

Reply GenerateEditSchema(State& state, const Call& call) {
  const json& body = call.body;
  CheckObject(body, "body", {{"file", Kind::Object, true}, {"config", Kind::Object}});
  const json& config = Get(body, "config");
  if (config.is_object()) {
    CheckObject(config, "body.config", {{"inputSchema", Kind::Object}, {"instructions", Kind::String},
                                        {"advancedOptions", Kind::Object}});
  }
  Run scratch;
  ResolveFile(state, body["file"], "body.file", false, scratch);
  Document doc{scratch.doc_name, scratch.doc_bytes.View(), scratch.doc_content_type};
  json detected = EditSchemaFor(doc);
  json response = {{"schema", detected}, {"annotatedSchema", detected}};
  const json& input = Get(config, "inputSchema");
  if (input.is_object()) {
    json schema = input;
    json matches = json::array(), unmatched = json::array(), unused = json::array();
    const json& input_props = Get(input, "properties");
    for (const auto& [key, field] : detected["properties"].items()) {
      if (input_props.is_object() && input_props.contains(key)) {
        matches.push_back({{"inputPath", key}, {"formFieldKey", key}});
      } else {
        unused.push_back(key);
      }
      schema["properties"][key] = field;
    }
    if (input_props.is_object()) {
      for (const auto& [key, field] : input_props.items()) {
        if (!detected["properties"].contains(key)) unmatched.push_back(key);
      }
    }
    response["schema"] = std::move(schema);
    response["mappingResult"] = {{"matches", std::move(matches)}, {"unmatchedInputPaths", std::move(unmatched)},
                                 {"unusedFormFieldKeys", std::move(unused)}};
  }
  return {200, std::move(response)};
}

Reply RetrieveEditTemplate(State& state, const Call& call) {
  auto it = state.edit_templates.find(call.params[0]);
  if (it == state.edit_templates.end()) NotFound(fmt::format("edit template {} not found", call.params[0]));
  return {200, it->second};
}

Reply GetBatchRun(State& state, const Call& call) {
  auto it = state.batches.find(call.params[0]);
  // Workflow batches are found through the workflow-run list, not here.
  if (it == state.batches.end() || it->second.kind == "workflow") {
    NotFound(fmt::format("batch run {} not found", call.params[0]));
  }
  FetchBatch(state, it->second);
  return {200, BatchRecord(it->second)};
}

// ---------------------------------------------------------------------------
// Workflows and versions

constexpr std::string_view kStepKinds[] = {"TRIGGER",     "PARSE",       "EXTRACT",
                                           "CLASSIFY",    "SPLIT",       "MERGE_EXTRACT",
                                           "CONDITIONAL", "CONDITIONAL_EXTRACT", "EXTERNAL_DATA_VALIDATION",
                                           "WEBHOOK_RESPONSE", "RULE_VALIDATION", "HUMAN_REVIEW",
                                           "COLLECT",     "FILE_CONVERSION"};

void CheckSteps(const json& steps, const std::string& where) {
  std::vector<std::string> names;
  for (size_t i = 0; i < steps.size(); ++i) {
    std::string at = fmt::format("{}[{}]", where, i);
    const json& step = steps[i];
    if (!step.is_object()) BadRequest(at + ": expected an object");
    const json& type = Get(step, "type");
    if (!type.is_string()) BadRequest(at + ".type: required member is missing");
    if (std::find(std::begin(kStepKinds), std::end(kStepKinds), type.get<std::string>()) == std::end(kStepKinds)) {
      BadRequest(fmt::format("{}.type: unknown step type \"{}\"", at, type.get<std::string>()));
    }
    const json& name = Get(step, "name");
    if (!name.is_string() || name.get<std::string>().empty()) BadRequest(at + ".name: required member is missing");
    if (std::find(names.begin(), names.end(), name.get<std::string>()) != names.end()) {
      BadRequest(fmt::format("{}.name: step name \"{}\" is used twice", at, name.get<std::string>()));
    }
    names.push_back(name.get<std::string>());
    CheckIsObject(Get(step, "config"), at + ".config");
    if (!Get(step, "next").is_null() && !Get(step, "next").is_array()) BadRequest(at + ".next: expected an array");
  }
}

Workflow& FindWorkflow(State& state, const std::string& id) {
  auto it = state.workflows.find(id);
  if (it == state.workflows.end()) NotFound(fmt::format("workflow {} not found", id));
  return it->second;
}

Reply ListWorkflows(State& state, const Call& call) {
  bool by_created = QueryEnum(call.query, "sortBy", {"createdAt", "updatedAt"}).value_or("updatedAt") == "createdAt";
  std::vector<Row> rows;
  for (const auto& [id, w] : state.workflows) {
    rows.push_back({by_created ? w.seq : w.updated_seq, WorkflowSummaryRecord(w)});
  }
  return {200, ListPage(std::move(rows), call.query, Ascending(call.query))};
}

Reply CreateWorkflow(State& state, const Call& call) {
  CheckObject(call.body, "body", {{"name", Kind::String, true}, {"steps", Kind::Array}});
  json steps = Get(call.body, "steps").is_array() ? call.body["steps"] : json::array();
  CheckSteps(steps, "body.steps");
  Workflow w;
  w.id = state.NewId("workflow_");
  w.name = call.body["name"].get<std::string>();
  w.seq = w.updated_seq = state.NextSeq();
  w.created_at = w.updated_at = w.draft_created_at = NowTimestamp();
  w.draft_steps = std::move(steps);
  std::string id = w.id;
  return {200, WorkflowRecord(state.workflows.emplace(id, std::move(w)).first->second)};
}

Reply RetrieveWorkflow(State& state, const Call& call) { return {200, WorkflowRecord(FindWorkflow(state, call.params[0]))}; }

Reply UpdateWorkflow(State& state, const Call& call) {
  Workflow& w = FindWorkflow(state, call.params[0]);
  CheckObject(call.body, "body", {{"name", Kind::String}, {"steps", Kind::Array}});
  if (Get(call.body, "steps").is_array()) CheckSteps(call.body["steps"], "body.steps");
  if (Get(call.body, "name").is_string()) w.name = call.body["name"].get<std::string>();
  if (Get(call.body, "steps").is_array()) w.draft_steps = call.body["steps"];
  w.updated_at = NowTimestamp();
  w.updated_seq = state.NextSeq();
  return {200, WorkflowRecord(w)};
}

Reply ListVersions(State& state, const Call& call) {
  Workflow& w = FindWorkflow(state, call.params[0]);
  std::vector<Row> rows;
  for (const auto& v : w.versions) rows.push_back({v.seq, VersionRecord(w, &v, false)});
  return {200, ListPage(std::move(rows), call.query, Ascending(call.query))};
}

Reply CreateVersion(State& state, const Call& call) {
  Workflow& w = FindWorkflow(state, call.params[0]);
  CheckObject(call.body, "body", {{"name", Kind::String}, {"steps", Kind::Array}});
  json steps = Get(call.body, "steps").is_array() && !call.body["steps"].empty() ? call.body["steps"] : w.draft_steps;
  CheckSteps(steps, "body.steps");
  WorkflowVersion v;
  v.id = state.NewId("wfv_");
  v.version = std::to_string(w.versions.size() + 1);
  if (Get(call.body, "name").is_string()) {
    v.name = call.body["name"].get<std::string>();
    for (const auto& other : w.versions) {
      if (other.name == v.name) BadRequest(fmt::format("body.name: version name \"{}\" is taken", *v.name));
    }
  }
  v.steps = std::move(steps);
  v.created_at = NowTimestamp();
  v.seq = state.NextSeq();
  w.versions.push_back(std::move(v));
  return {200, VersionRecord(w, &w.versions.back(), true)};
}

// A version named by a run or a fetch: "draft", "latest" (the newest deployed
// version, else the draft), a version label or a deployment name.
const WorkflowVersion* FindVersion(const Workflow& w, const std::string& version, bool& draft) {
  draft = false;
  if (version == "draft" || ((version.empty() || version == "latest") && w.versions.empty())) {
    draft = true;
    return nullptr;
  }
  if (version.empty() || version == "latest") return &w.versions.back();
  for (const auto& v : w.versions) {
    if (v.version == version || v.name == version || v.id == version) return &v;
  }
  NotFound(fmt::format("version {} of workflow {} not found", version, w.id));
}

Reply RetrieveVersion(State& state, const Call& call) {
  Workflow& w = FindWorkflow(state, call.params[0]);
  if (call.params[1].empty()) NotFound(fmt::format("version of workflow {} not found", w.id));
  bool draft = false;
  const WorkflowVersion* v = FindVersion(w, call.params[1], draft);
  return {200, VersionRecord(w, v, true)};
}

// ---------------------------------------------------------------------------
// Workflow runs

void CheckWorkflowReference(const json& body) {
  CheckObject(body["workflow"], "body.workflow", {{"id", Kind::String, true}, {"version", Kind::String}});
}

Run WorkflowRunFor(State& state, const json& reference) {
  Workflow& w = FindWorkflow(state, reference["id"].get<std::string>());
  bool draft = false;
  const WorkflowVersion* v = FindVersion(w, GetString(reference, "version"), draft);
  Run run = NewRun(state, "workflow");
  run.workflow = WorkflowSummaryRecord(w);
  run.workflow_version = VersionRecord(w, v, false);
  run.steps = v ? v->steps : w.draft_steps;
  run.processor_id = w.id;
  run.config = json::object();
  return run;
}

void CheckSecrets(const json& item, const std::string& where) {
  const json& secrets = Get(item, "secrets");
  if (!secrets.is_object()) return;
  for (const auto& [key, value] : secrets.items()) {
    if (!value.is_string()) BadRequest(fmt::format("{}.secrets.{}: expected a string", where, key));
  }
}

Reply CreateWorkflowRun(State& state, const Call& call) {
  const json& body = call.body;
  CheckObject(body, "body", {{"workflow", Kind::Object, true}, {"file", Kind::Object, true}, {"outputs", Kind::Array},
                             {"priority", Kind::Integer}, {"metadata", Kind::Object}, {"secrets", Kind::Object}});
  CheckWorkflowReference(body);
  CheckPriority(body, "body");
  CheckSecrets(body, "body");
  if (Get(body, "outputs").is_array()) {
    for (size_t i = 0; i < body["outputs"].size(); ++i) {
      CheckObject(body["outputs"][i], fmt::format("body.outputs[{}]", i),
                  {{"processorId", Kind::String, true}, {"output", Kind::Object, true}});
    }
  }
  Run run = WorkflowRunFor(state, body["workflow"]);
  ResolveFile(state, body["file"], "body.file", true, run);
  if (Get(body, "metadata").is_object()) run.metadata = body["metadata"];
  return {200, RunRecord(state, AddRun(state, std::move(run)))};
}

Reply CreateWorkflowBatch(State& state, const Call& call) {
  const json& body = call.body;
  CheckObject(body, "body", {{"workflow", Kind::Object, true}, {"inputs", Kind::Array, true}});
  CheckWorkflowReference(body);
  CheckInputs(body);
  const json& inputs = body["inputs"];
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::string at = fmt::format("body.inputs[{}]", i);
    CheckObject(inputs[i], at, {{"file", Kind::Object, true}, {"metadata", Kind::Object}, {"secrets", Kind::Object}});
    CheckSecrets(inputs[i], at);
    CheckFileRef(state, inputs[i]["file"], at + ".file", true);
  }
  Run prototype = WorkflowRunFor(state, body["workflow"]);
  std::vector<Run> runs;
  for (size_t i = 0; i < inputs.size(); ++i) {
    Run run = prototype;
    ResolveFile(state, inputs[i]["file"], fmt::format("body.inputs[{}].file", i), true, run);
    if (Get(inputs[i], "metadata").is_object()) run.metadata = inputs[i]["metadata"];
    runs.push_back(std::move(run));
  }
  Batch& batch = NewBatch(state, "batch_", "workflow");
  for (auto& run : runs) {
    run.batch_id = batch.id;
    batch.run_ids.push_back(AddRun(state, std::move(run)).id);
  }
  return {200, {{"batchId", batch.id}}};
}

Reply UpdateWorkflowRun(State& state, const Call& call) {
  Run& run = FindRun(state, "workflow", call.params[0]);
  CheckObject(call.body, "body", {{"name", Kind::String}, {"metadata", Kind::Object}});
  if (Get(call.body, "name").is_string()) run.name = call.body["name"].get<std::string>();
  if (Get(call.body, "metadata").is_object()) run.metadata = call.body["metadata"];
  run.updated_at = NowTimestamp();
  run.updated_seq = state.NextSeq();
  return {200, RunRecord(state, run)};
}

// ---------------------------------------------------------------------------
// The route table.

// A route handler for one run kind of a handler shared by the kinds.
#define KIND_ROUTE(fn, kind) [](State& s, const Call& c) { return fn(s, c, kind); }

std::vector<std::string_view> RunListQuery(std::string_view processor_key) {
  return {"status", processor_key, "batchId", "sourceId", "source", "fileNameContains",
          "sortBy", "sortDir", "nextPageToken", "maxPageSize"};
}

std::vector<Route> JoinRoutes(std::initializer_list<const std::vector<Route>*> families) {
  std::vector<Route> all;
  for (const auto* family : families) all.insert(all.end(), family->begin(), family->end());
  return all;
}

}  // namespace

const std::vector<Route>& ApiRoutes() {
  static const std::vector<Route> document_routes = {
      {"GET", "/files", BodyKind::None, {"nameContains", "sortDir", "nextPageToken", "maxPageSize"}, FilesList},
      {"POST", "/files/upload", BodyKind::Multipart, {"convertToPdf"}, FilesUpload},
      {"GET", "/files/{id}", BodyKind::None, {"rawText", "markdown", "html"}, FilesRetrieve},
      {"DELETE", "/files/{id}", BodyKind::None, {}, FilesDelete},

      {"GET", "/parse_runs", BodyKind::None,
       {"status", "batchId", "source", "sourceId", "fileNameContains", "nextPageToken", "maxPageSize"},
       KIND_ROUTE(ListRuns, "parse")},
      {"POST", "/parse_runs", BodyKind::Json, {}, KIND_ROUTE(CreateRunRoute, "parse")},
      {"POST", "/parse_runs/batch", BodyKind::Json, {}, KIND_ROUTE(CreateBatchRoute, "parse")},
      {"GET", "/parse_runs/{id}", BodyKind::None, {"responseType"}, KIND_ROUTE(RetrieveRun, "parse")},
      {"DELETE", "/parse_runs/{id}", BodyKind::None, {}, KIND_ROUTE(DeleteRun, "parse")},

      {"GET", "/extract_runs", BodyKind::None, RunListQuery("extractorId"), KIND_ROUTE(ListRuns, "extract")},
      {"POST", "/extract_runs", BodyKind::Json, {}, KIND_ROUTE(CreateRunRoute, "extract")},
      {"POST", "/extract_runs/batch", BodyKind::Json, {}, KIND_ROUTE(CreateBatchRoute, "extract")},
      {"GET", "/extract_runs/{id}", BodyKind::None, {}, KIND_ROUTE(RetrieveRun, "extract")},
      {"DELETE", "/extract_runs/{id}", BodyKind::None, {}, KIND_ROUTE(DeleteRun, "extract")},
      {"POST", "/extract_runs/{id}/cancel", BodyKind::None, {}, KIND_ROUTE(CancelRunRoute, "extract")},

      {"GET", "/classify_runs", BodyKind::None, RunListQuery("classifierId"), KIND_ROUTE(ListRuns, "classify")},
      {"POST", "/classify_runs", BodyKind::Json, {}, KIND_ROUTE(CreateRunRoute, "classify")},
      {"POST", "/classify_runs/batch", BodyKind::Json, {}, KIND_ROUTE(CreateBatchRoute, "classify")},
      {"GET", "/classify_runs/{id}", BodyKind::None, {}, KIND_ROUTE(RetrieveRun, "classify")},
      {"DELETE", "/classify_runs/{id}", BodyKind::None, {}, KIND_ROUTE(DeleteRun, "classify")},
      {"POST", "/classify_runs/{id}/cancel", BodyKind::None, {}, KIND_ROUTE(CancelRunRoute, "classify")},

      {"GET", "/split_runs", BodyKind::None, RunListQuery("splitterId"), KIND_ROUTE(ListRuns, "split")},
      {"POST", "/split_runs", BodyKind::Json, {}, KIND_ROUTE(CreateRunRoute, "split")},
      {"POST", "/split_runs/batch", BodyKind::Json, {}, KIND_ROUTE(CreateBatchRoute, "split")},
      {"GET", "/split_runs/{id}", BodyKind::None, {}, KIND_ROUTE(RetrieveRun, "split")},
      {"DELETE", "/split_runs/{id}", BodyKind::None, {}, KIND_ROUTE(DeleteRun, "split")},
      {"POST", "/split_runs/{id}/cancel", BodyKind::None, {}, KIND_ROUTE(CancelRunRoute, "split")},

      {"POST", "/edit_runs", BodyKind::Json, {}, KIND_ROUTE(CreateRunRoute, "edit")},
      {"GET", "/edit_runs/{id}", BodyKind::None, {}, KIND_ROUTE(RetrieveRun, "edit")},
      {"DELETE", "/edit_runs/{id}", BodyKind::None, {}, KIND_ROUTE(DeleteRun, "edit")},
      {"POST", "/edit_schemas/generate", BodyKind::Json, {}, GenerateEditSchema},
      {"GET", "/edit_templates/{id}", BodyKind::None, {}, RetrieveEditTemplate},
      {"GET", "/batch_runs/{id}", BodyKind::None, {}, GetBatchRun},

      {"POST", "/parse", BodyKind::Json, {"responseType"}, KIND_ROUTE(SyncCall, "parse")},
      {"POST", "/extract", BodyKind::Json, {}, KIND_ROUTE(SyncCall, "extract")},
      {"POST", "/classify", BodyKind::Json, {}, KIND_ROUTE(SyncCall, "classify")},
      {"POST", "/split", BodyKind::Json, {}, KIND_ROUTE(SyncCall, "split")},
      {"POST", "/edit", BodyKind::Json, {}, KIND_ROUTE(SyncCall, "edit")},

      {"GET", "/workflows", BodyKind::None, {"nextPageToken", "maxPageSize", "sortBy", "sortDir"}, ListWorkflows},
      {"POST", "/workflows", BodyKind::Json, {}, CreateWorkflow},
      {"GET", "/workflows/{id}", BodyKind::None, {}, RetrieveWorkflow},
      {"POST", "/workflows/{id}", BodyKind::OptionalJson, {}, UpdateWorkflow},
      {"GET", "/workflows/{id}/versions", BodyKind::None, {"nextPageToken", "maxPageSize", "sortDir"}, ListVersions},
      {"POST", "/workflows/{id}/versions", BodyKind::OptionalJson, {}, CreateVersion},
      {"GET", "/workflows/{id}/versions/{version}", BodyKind::None, {}, RetrieveVersion},

      {"GET", "/workflow_runs", BodyKind::None,
       {"status", "workflowId", "batchId", "fileNameContains", "sortBy", "sortDir", "nextPageToken", "maxPageSize"},
       KIND_ROUTE(ListRuns, "workflow")},
      {"POST", "/workflow_runs", BodyKind::Json, {}, CreateWorkflowRun},
      {"POST", "/workflow_runs/batch", BodyKind::Json, {}, CreateWorkflowBatch},
      {"GET", "/workflow_runs/{id}", BodyKind::None, {}, KIND_ROUTE(RetrieveRun, "workflow")},
      {"POST", "/workflow_runs/{id}", BodyKind::OptionalJson, {}, UpdateWorkflowRun},
      {"DELETE", "/workflow_runs/{id}", BodyKind::None, {}, KIND_ROUTE(DeleteRun, "workflow")},
      {"POST", "/workflow_runs/{id}/cancel", BodyKind::None, {}, KIND_ROUTE(CancelRunRoute, "workflow")},
  };
  // The resource families that live in files of their own.
  static const std::vector<Route> routes =
      JoinRoutes({&document_routes, &ProcessorRoutes(), &EvaluationRoutes(), &WebhookRoutes()});
  return routes;
}

#undef KIND_ROUTE

}  // namespace localservice
