// The older processor API: processors with a draft and published versions,
// processor runs that move on over fetches as the newer runs do, and the
// older view of the processor batches that the run endpoints create. Every
// answer carries `success` beside its payload.

#include <algorithm>

#include <fmt/format.h>

#include "localservice/api.hpp"

namespace localservice::legacy_processors {

// Serves the older processor API from records of its own in state.legacy, apart from the batches,
// which are read from state.batches and state.runs. Creating a run picks a processor version,
// copies its configuration and the document's details into the run, and stores it. After that,
// fetching the run by ID moves it towards its final status, and its output is computed at the
// moment it finishes. Lists read runs without moving them. Handlers that write make their checks
// before their changes, because an error ends the handler at once and nothing undoes earlier
// changes.
struct LegacyVersion {
  std::string id;
  std::string version;  // "1.0.0", ...
  std::string description;
  json config;
  std::string created_at;
};

// versions holds the published ones in order of publishing, so back() is the newest; the draft is
// kept apart from them. seq is the sort key for the order of creation and updated_seq the one for
// the last change.
struct LegacyProcessor {
  std::string id;
  std::string name;
  std::string type;  // "EXTRACT", "CLASSIFY" or "SPLITTER"
  int64_t seq = 0;
  int64_t updated_seq = 0;
  std::string created_at;
  std::string updated_at;
  LegacyVersion draft;
  std::vector<LegacyVersion> versions;
};

// A run carries its own copy of the processor's name and type, the configuration and the
// document's details, so renaming the processor, changing its draft or deleting the stored file
// leaves its result as it was. file_id is the link back to the stored file and may name one that
// is gone.
struct LegacyRun {
  std::string id;
  std::string processor_id;
  std::string processor_name;
  std::string type;
  std::string version_id;
  json config;
  json metadata;  // null when none was given
  std::string file_id;
  std::string doc_name;
  std::string doc_content_type;
  Bytes doc_bytes;
  int64_t seq = 0;
  int64_t updated_seq = 0;
  std::string created_at;
  std::string updated_at;
  // Goes from PENDING to PROCESSING to the final status, or straight to the final one when the run
  // is synchronous, is cancelled early or needs a single fetch.
  std::string status = "PENDING";
  int fetches = 0;
  // The number of the fetch that finishes the run. Creating a run replaces this value from the
  // settings, and final_status too when the settings name one.
  int fetches_to_finish = 2;
  std::string final_status = "PROCESSED";
  // Stays null for runs that fail or are cancelled as well, and the answers use that to leave out
  // usage.
  json output;  // null until the run has finished
  double credits = 0;
};

}  // namespace localservice::legacy_processors

namespace localservice {

// State holds this through a shared pointer. A std::map keeps its elements in place, so a
// reference to one processor or run stays valid while others are added or removed.
struct LegacyRecords {
  std::map<std::string, legacy_processors::LegacyProcessor, std::less<>> processors;
  std::map<std::string, legacy_processors::LegacyRun, std::less<>> runs;
};

}  // namespace localservice

namespace localservice::legacy_processors {
namespace {

// Creates the records on first use, so state.legacy may be null until a request of this API needs
// it. Go through this function rather than the pointer.
LegacyRecords& Legacy(State& state) {
  if (!state.legacy) state.legacy = std::make_shared<LegacyRecords>();
  return *state.legacy;
}

// With the key "versions" the answer is {"success": true, "versions": ...}. Paged lists build
// theirs in PageOf, which may add a page token.
json Answer(std::string_view key, json payload) { return {{"success", true}, {key, std::move(payload)}}; }

// ---------------------------------------------------------------------------
// Configurations

const char* ClassificationsKey(std::string_view type) {
  // Any type but SPLITTER gets the classifier's key, so callers must sort out EXTRACT first.
  return type == "SPLITTER" ? "splitClassifications" : "classifications";
}

// An absent or null list passes, since a configuration may leave it out; a present one must be an
// array whose entries have the three string members. The index goes into the error path, so a bad
// second entry is reported as body.config.classifications[1].
void CheckCategories(const json& config, const std::string& where, const char* key) {
  const json& list = Get(config, key);
  if (list.is_null()) return;
  if (!list.is_array()) BadRequest(fmt::format("{}.{}: expected an array", where, key));
  for (size_t i = 0; i < list.size(); ++i) {
    CheckObject(list[i], fmt::format("{}.{}[{}]", where, key, i),
                {{"id", Kind::String, true}, {"type", Kind::String, true}, {"description", Kind::String, true}});
  }
}

// A configuration names its kind in `type`, which must be the processor's.
void CheckConfig(const json& config, const std::string& where, std::string_view processor_type) {
  if (!config.is_object()) BadRequest(where + ": expected an object");
  std::string type = GetString(config, "type");
  if (type != "EXTRACT" && type != "CLASSIFY" && type != "SPLITTER") {
    BadRequest(where + ".type: must be EXTRACT, CLASSIFY or SPLITTER");
  }
  // An empty processor_type skips the comparison. Otherwise a well-formed EXTRACT configuration is
  // still refused for a CLASSIFY processor, because a run chooses how to produce its output by the
  // processor's type and would look for members the configuration does not have.
  if (!processor_type.empty() && type != processor_type) {
    BadRequest(fmt::format("{}.type: the processor's kind is {}", where, processor_type));
  }
  for (const char* key : {"advancedOptions", "parser"}) CheckIsObject(Get(config, key), where + "." + key);
  if (type == "EXTRACT") {
    CheckIsObject(Get(config, "schema"), where + ".schema");
    // The entries of fields are not checked here; FieldsOutput later reads the name, id and type
    // of each.
    const json& fields = Get(config, "fields");
    if (!fields.is_null() && !fields.is_array()) BadRequest(where + ".fields: expected an array");
  } else {
    CheckCategories(config, where, ClassificationsKey(type));
  }
}

// A CLASSIFY processor starts as {"type": "CLASSIFY", "classifications": []} and an EXTRACT one
// with an empty fields array, which makes MakeOutput fall back on the schema.
json EmptyConfig(std::string_view type) {
  json config = {{"type", type}};
  config[type == "EXTRACT" ? "fields" : ClassificationsKey(type)] = json::array();
  return config;
}

// ---------------------------------------------------------------------------
// Processors and versions

// The record with the ID, or a 404 that names it.
template <class Map>
typename Map::mapped_type& FindIn(Map& records, const std::string& id, std::string_view noun) {
  // Uses find rather than operator[], which would create an empty record for an unknown ID.
  auto it = records.find(id);
  if (it == records.end()) NotFound(fmt::format("{} {} not found", noun, id));
  return it->second;
}

LegacyProcessor& FindProcessor(State& state, const std::string& id) {
  return FindIn(Legacy(state).processors, id, "processor");
}

// Name and type come from the processor, not the version, so a rename also shows in the records of
// versions published before it.
json ProcessorVersionRecord(const LegacyProcessor& p, const LegacyVersion& v) {
  json record = {{"object", "document_processor_version"},
                 {"id", v.id},
                 {"processorId", p.id},
                 {"processorName", p.name},
                 {"processorType", p.type},
                 {"version", v.version}};
  // An empty description stands for none, and the member is then left out rather than sent empty.
  if (!v.description.empty()) record["description"] = v.description;
  record["config"] = v.config;
  record["createdAt"] = v.created_at;
  record["updatedAt"] = v.created_at;
  return record;
}

json ProcessorRecord(const LegacyProcessor& p) {
  return {{"object", "document_processor"},
          {"id", p.id},
          {"name", p.name},
          {"type", p.type},
          {"createdAt", p.created_at},
          {"updatedAt", p.updated_at},
          {"draftVersion", ProcessorVersionRecord(p, p.draft)}};
}

// The form used in lists: published versions shrink to ID and number, and the draft is left out,
// so a processor that was never published shows an empty array.
json ProcessorRow(const LegacyProcessor& p) {
  json versions = json::array();
  for (const auto& v : p.versions) versions.push_back({{"id", v.id}, {"version", v.version}});
  return {{"object", "document_processor"},
          {"id", p.id},
          {"name", p.name},
          {"type", p.type},
          {"versions", std::move(versions)},
          {"createdAt", p.created_at},
          {"updatedAt", p.updated_at}};
}

// The version a run or a fetch names: "draft", "latest" (the newest published
// one, else the draft), or a version's text or ID.
const LegacyVersion& FindVersion(const LegacyProcessor& p, std::string_view name) {
  // The draft is found under the name draft, under its ID, and as latest while nothing is
  // published. The result refers into p, and publishing may move the elements of versions, so it
  // must not be held across a push_back.
  if (name == "draft") return p.draft;
  // With 1.0.0 and then 1.1.0 published, an empty name and latest both give 1.1.0. The test for an
  // empty vector must come first, as back() needs an element.
  if (name.empty() || name == "latest") return p.versions.empty() ? p.draft : p.versions.back();
  for (const auto& v : p.versions) {
    if (v.version == name || v.id == name) return v;
  }
  if (p.draft.id == name) return p.draft;
  NotFound(fmt::format("version {} of processor {} not found", name, p.id));
}

// One page of rows, in the order of creation or of the last change, as the
// newer lists page; the older answer holds them under `key`.
template <class Record, class ToRow>
json PageOf(const std::vector<const Record*>& records, const Query& query, std::string_view key, ToRow to_row) {
  // Creation order is the default. The chosen sequence number becomes the sort key of each row;
  // ordering and cutting the page are left to ListPage.
  bool by_update = QueryEnum(query, "sortBy", {"createdAt", "updatedAt"}).value_or("createdAt") == "updatedAt";
  std::vector<Row> rows;
  for (const Record* r : records) rows.push_back({by_update ? r->updated_seq : r->seq, to_row(*r)});
  json list = ListPage(std::move(rows), query, Ascending(query));
  // ListPage answers in the newer shape, so the rows move from data to the older key, such as
  // processors, and the token is copied only when there is one.
  json answer = {{"success", true}, {key, std::move(list["data"])}};
  if (list.contains("nextPageToken")) answer["nextPageToken"] = list["nextPageToken"];
  return answer;
}

Reply ListProcessors(State& state, const Call& call) {
  auto type = QueryEnum(call.query, "type", {"EXTRACT", "CLASSIFY", "SPLITTER"});
  // Pointers into the map are enough, as PageOf turns them into rows before the handler returns
  // and nothing is erased meanwhile.
  std::vector<const LegacyProcessor*> matching;
  for (const auto& [id, p] : Legacy(state).processors) {
    if (!type || p.type == *type) matching.push_back(&p);
  }
  return {200, PageOf(matching, call.query, "processors", ProcessorRow)};
}

// The draft's configuration is the body's config if given, else that of the clone source's draft,
// else an empty one for the type. The code works through these in reverse, each replacing the one
// before.
Reply CreateProcessor(State& state, const Call& call) {
  const json& body = call.body;
  CheckObject(body, "body",
              {{"name", Kind::String, true},
               {"type", Kind::String, true},
               {"cloneProcessorId", Kind::String},
               {"config", Kind::Object}});
  std::string name = body["name"].get<std::string>();
  std::string type = body["type"].get<std::string>();
  if (name.empty()) BadRequest("body.name: must not be empty");
  if (type != "EXTRACT" && type != "CLASSIFY" && type != "SPLITTER") {
    BadRequest("body.type: must be EXTRACT, CLASSIFY or SPLITTER");
  }
  json config = EmptyConfig(type);
  // The source must exist and be of the same type even when config then replaces what was cloned.
  // Its published versions are not copied.
  if (body.contains("cloneProcessorId") && body["cloneProcessorId"].is_string()) {
    const LegacyProcessor& source = FindProcessor(state, body["cloneProcessorId"].get<std::string>());
    if (source.type != type)
      BadRequest(fmt::format("body.cloneProcessorId: processor {} is no {} processor", source.id, type));
    config = source.draft.config;
  }
  if (Get(body, "config").is_object()) {
    CheckConfig(body["config"], "body.config", type);
    config = body["config"];
  }
  LegacyProcessor p;
  p.id = state.NewId("proc_");
  p.name = std::move(name);
  p.type = std::move(type);
  p.seq = p.updated_seq = state.NextSeq();
  p.created_at = p.updated_at = NowTimestamp();
  p.draft = LegacyVersion{state.NewId("pv_"), "draft", "", std::move(config), p.created_at};
  // The key is a copy of its own, so it does not depend on p, which the emplace call moves from.
  std::string id = p.id;
  const LegacyProcessor& stored = Legacy(state).processors.emplace(id, std::move(p)).first->second;
  return {200, Answer("processor", ProcessorRecord(stored))};
}

// The checks, the one for an empty name included, come before the first assignment, so a refused
// request leaves the processor untouched. An accepted one counts as a change even if it gives
// neither member: updated_at and updated_seq still move on.
Reply UpdateProcessor(State& state, const Call& call) {
  LegacyProcessor& p = FindProcessor(state, call.params[0]);
  CheckObject(call.body, "body", {{"name", Kind::String}, {"config", Kind::Object}});
  if (Get(call.body, "config").is_object()) CheckConfig(call.body["config"], "body.config", p.type);
  if (Get(call.body, "name").is_string()) {
    if (call.body["name"].get<std::string>().empty()) BadRequest("body.name: must not be empty");
    p.name = call.body["name"].get<std::string>();
  }
  // Replaces the draft's configuration as a whole. Published versions and existing runs hold
  // copies of their own and do not change.
  if (Get(call.body, "config").is_object()) p.draft.config = call.body["config"];
  p.updated_at = NowTimestamp();
  p.updated_seq = state.NextSeq();
  return {200, Answer("processor", ProcessorRecord(p))};
}

// The draft comes first, then the published versions from oldest to newest, without paging.
Reply ListProcessorVersions(State& state, const Call& call) {
  const LegacyProcessor& p = FindProcessor(state, call.params[0]);
  json versions = json::array({ProcessorVersionRecord(p, p.draft)});
  for (const auto& v : p.versions) versions.push_back(ProcessorVersionRecord(p, v));
  return {200, Answer("versions", std::move(versions))};
}

// Publishing bumps the newest published version by the release type.
std::string NextVersion(const LegacyProcessor& p, std::string_view release) {
  // From 1.2.3, major gives 2.0.0, minor 1.3.0 and patch 1.2.4. With nothing published the count
  // starts at 0.0.0, so the first version is 1.0.0, 0.1.0 or 0.0.1. A release word other than
  // major or minor counts as patch, so the caller must check it first.
  int major = 0, minor = 0, patch = 0;
  if (!p.versions.empty()) std::sscanf(p.versions.back().version.c_str(), "%d.%d.%d", &major, &minor, &patch);
  if (release == "major") return fmt::format("{}.0.0", major + 1);
  if (release == "minor") return fmt::format("{}.{}.0", major, minor + 1);
  return fmt::format("{}.{}.{}", major, minor, patch + 1);
}

Reply PublishProcessorVersion(State& state, const Call& call) {
  LegacyProcessor& p = FindProcessor(state, call.params[0]);
  const json& body = call.body;
  CheckObject(body, "body",
              {{"releaseType", Kind::String, true}, {"description", Kind::String}, {"config", Kind::Object}});
  std::string release = body["releaseType"].get<std::string>();
  if (release != "major" && release != "minor" && release != "patch") {
    BadRequest("body.releaseType: must be major, minor or patch");
  }
  // A configuration given with the request goes into the published version alone; the draft keeps
  // its own.
  json config = p.draft.config;
  if (Get(body, "config").is_object()) {
    CheckConfig(body["config"], "body.config", p.type);
    config = body["config"];
  }
  // The new version is built in full before push_back runs, so NextVersion still finds the
  // previous newest version at back(). Appending keeps the publishing order that NextVersion and
  // latest rely on.
  p.versions.push_back(LegacyVersion{state.NewId("pv_"), NextVersion(p, release), GetString(body, "description"),
                                     std::move(config), NowTimestamp()});
  return {200, Answer("processorVersion", ProcessorVersionRecord(p, p.versions.back()))};
}

Reply GetProcessorVersion(State& state, const Call& call) {
  const LegacyProcessor& p = FindProcessor(state, call.params[0]);
  // FindVersion would take both names to mean the newest version, so they are turned away
  // beforehand. draft, a version number and a version ID still work.
  if (call.params[1].empty() || call.params[1] == "latest") {
    NotFound(fmt::format("version \"{}\" of processor {} not found", call.params[1], p.id));
  }
  return {200, Answer("version", ProcessorVersionRecord(p, FindVersion(p, call.params[1])))};
}

// ---------------------------------------------------------------------------
// Runs

Document DocumentOfRun(const LegacyRun& run) {
  // Built from the run's own members and not from state.files, so a run can still finish after its
  // stored file is deleted.
  return Document{run.doc_name, run.doc_bytes.View(), run.doc_content_type};
}

// The extracted values of a configuration's fields, one field result each.
json FieldsOutput(const Document& doc, const json& fields) {
  auto pairs = KeyValueLines(DocumentText(doc));
  json output = json::object();
  for (const auto& field : fields) {
    std::string name = GetString(field, "name");
    json value = nullptr;
    for (const auto& [key, found] : pairs) {
      // Both names go through NormalizeKey, so differences that it evens out do not prevent a
      // match. The first matching line wins: with two lines for Total, the earlier value is taken.
      if (NormalizeKey(key) == NormalizeKey(name)) {
        value = found;
        break;
      }
    }
    // A field without a match is still listed, with a null value and confidence 0. Results are
    // keyed by field name, so of two fields with the same name the later replaces the earlier.
    output[name] = {{"id", GetString(field, "id")},
                    {"type", GetString(field, "type")},
                    {"value", value},
                    {"confidence", value.is_null() ? 0.0 : 1.0},
                    {"references", json::array()}};
  }
  return output;
}

// The older citations give their page as a number.
json WithPageNumbers(json output) {
  for (auto& [field, metadata] : output["metadata"].items()) {
    for (auto& citation : metadata["citations"]) {
      // A page of {"number": 2} becomes 2; a page that is no object stays as it is. The json
      // assignment takes its argument by value, so number is copied before the object that holds
      // it is replaced.
      if (citation["page"].is_object()) citation["page"] = citation["page"]["number"];
    }
  }
  return output;
}

// The run's type picks the path, and the output is made from what the run itself holds, so later
// changes to the processor have no effect on it.
json MakeOutput(const LegacyRun& run) {
  Document doc = DocumentOfRun(run);
  if (run.type == "CLASSIFY") {
    // CheckCategories lets a missing list pass, so an empty array is used in its place.
    const json& list = Get(run.config, "classifications");
    return ClassifyOutput(doc, list.is_array() ? list : json::array());
  }
  if (run.type == "SPLITTER") {
    const json& list = Get(run.config, "splitClassifications");
    json splits = json::array();
    for (auto& segment : SplitDocument(doc, list.is_array() ? list : json::array())) {
      // Segments are not stored as files of their own here.
      segment.item["fileId"] = "";
      splits.push_back(std::move(segment.item));
    }
    return {{"splits", std::move(splits)}, {"isExternal", false}};
  }
  // Fields win over a schema when both are given. A missing or empty fields array leads to
  // extraction by schema, whose citations then need their pages turned into numbers.
  const json& fields = Get(run.config, "fields");
  if (fields.is_array() && !fields.empty()) return FieldsOutput(doc, fields);
  return WithPageNumbers(ExtractOutput(doc, Get(run.config, "schema")));
}

// Sets the final status and, unless the run failed or was cancelled, computes the output and one
// credit per page, so a document of three pages costs 3. It does not test for a run that has
// already finished; FetchLegacyRun and CancelProcessorRun do that before calling.
void FinishLegacyRun(State& state, LegacyRun& run, const std::string& status) {
  run.status = status;
  run.updated_at = NowTimestamp();
  run.updated_seq = state.NextSeq();
  if (status != "FAILED" && status != "CANCELLED") {
    run.output = MakeOutput(run);
    run.credits = static_cast<double>(DocumentPages(DocumentOfRun(run)).size());
  }
}

void FetchLegacyRun(State& state, LegacyRun& run) {
  // Further fetches of a finished run neither count nor change updated_at.
  if (IsFinalStatus(run.status)) return;
  // With fetches_to_finish at 2, the first fetch counts 1 and turns PENDING into PROCESSING, and
  // the second counts 2 and finishes the run. With 3, the second fetch changes nothing but the
  // counter.
  if (++run.fetches >= run.fetches_to_finish) {
    FinishLegacyRun(state, run, run.final_status);
  } else if (run.status != "PROCESSING") {
    run.status = "PROCESSING";
    run.updated_at = NowTimestamp();
    run.updated_seq = state.NextSeq();
  }
}

json ProcessorRunRecord(State& state, const LegacyRun& run) {
  json record = {{"object", "document_processor_run"},
                 {"id", run.id},
                 {"processorId", run.processor_id},
                 {"processorVersionId", run.version_id},
                 {"processorName", run.processor_name},
                 {"status", run.status},
                 {"output", run.output}};
  // The reason and message are read from the settings when the answer is made; the run does not
  // store them.
  if (run.status == "FAILED") {
    record["failureReason"] = state.settings.failure_reason;
    record["failureMessage"] = state.settings.failure_message;
  }
  if (!run.metadata.is_null()) record["metadata"] = run.metadata;
  record["reviewed"] = false;
  record["edited"] = false;
  record["edits"] = json::object();
  record["type"] = run.type;
  record["config"] = run.config;
  json files = json::array();
  // Looked up at answer time, so a file deleted since the run was created gives an empty files
  // array while the output remains.
  if (auto it = state.files.find(run.file_id); it != state.files.end())
    files.push_back(FileRecord(state, it->second, true));
  record["files"] = std::move(files);
  record["mergedProcessors"] = json::array();
  record["url"] = fmt::format("{}/_local/dashboard/{}", state.base_url, run.id);
  if (!run.output.is_null()) record["usage"] = {{"credits", run.credits}};
  return record;
}

// Rows of the list leave out output, configuration and files, which the fetch of a single run
// gives.
json ProcessorRunSummary(const LegacyRun& run) {
  json record = {{"id", run.id},
                 {"status", run.status},
                 {"processorId", run.processor_id},
                 {"processorName", run.processor_name},
                 {"processorVersionId", run.version_id},
                 {"type", run.type},
                 {"createdAt", run.created_at},
                 {"updatedAt", run.updated_at}};
  if (!run.output.is_null()) record["usage"] = {{"credits", run.credits}};
  return record;
}

LegacyRun& FindLegacyRun(State& state, const std::string& id) {
  return FindIn(Legacy(state).runs, id, "processor run");
}

// The document of a run: a stored file, a URL (not fetched: its document
// names it) or raw text; exactly one of them.
const StoredFile& RunDocument(State& state, const json& body) {
  const json& file = Get(body, "file");
  const json& raw_text = Get(body, "rawText");
  // Equal results mean that both members are missing or both are given, and either way the request
  // is refused.
  if (file.is_null() == raw_text.is_null()) BadRequest("body: give exactly one of file and rawText");
  // Raw text becomes a stored file too, so the run has a file ID to refer to.
  if (raw_text.is_string()) return AddFile(state, "raw_text.txt", "text/plain", Bytes::Of(raw_text.get<std::string>()));
  CheckObject(file, "body.file", {{"fileName", Kind::String}, {"fileUrl", Kind::String}, {"fileId", Kind::String}});
  std::string name = GetString(file, "fileName");
  // A fileId takes precedence: fileUrl is then not looked at, and the file keeps its stored name
  // whatever fileName says.
  if (file.contains("fileId") && file["fileId"].is_string()) {
    auto it = state.files.find(file["fileId"].get<std::string>());
    if (it == state.files.end()) NotFound(fmt::format("file {} not found", file["fileId"].get<std::string>()));
    return it->second;
  }
  std::string url = GetString(file, "fileUrl");
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    BadRequest("body.file: expected a fileId or an http(s) fileUrl");
  }
  // Without a fileName the new file is called document.txt. Its text is a single line that names
  // the URL.
  return AddFile(state, name.empty() ? "document.txt" : name, "text/plain",
                 Bytes::Of(fmt::format("Document fetched from {}\n", url)));
}

Reply CreateProcessorRun(State& state, const Call& call) {
  const json& body = call.body;
  CheckObject(body, "body",
              {{"processorId", Kind::String, true},
               {"version", Kind::String},
               {"file", Kind::Object},
               {"rawText", Kind::String},
               {"sync", Kind::Boolean},
               {"priority", Kind::Integer},
               {"metadata", Kind::Object},
               {"config", Kind::Object}});
  const json& priority = Get(body, "priority");
  // Both ends are allowed, so 0 and 100 pass and 101 is refused. A missing priority skips the
  // test.
  if (priority.is_number_integer() && (priority.get<int64_t>() < 0 || priority.get<int64_t>() > 100)) {
    BadRequest("body.priority: must be between 0 and 100");
  }
  const LegacyProcessor& p = FindProcessor(state, body["processorId"].get<std::string>());
  const LegacyVersion& version = FindVersion(p, GetString(body, "version"));
  if (Get(body, "config").is_object()) CheckConfig(body["config"], "body.config", p.type);
  // Comes after the other checks because it may add a stored file; a request refused earlier
  // leaves none behind.
  const StoredFile& file = RunDocument(state, body);

  LegacyRun run;
  run.id = state.NewId("dpr_");
  run.processor_id = p.id;
  run.processor_name = p.name;
  run.type = p.type;
  run.version_id = version.id;
  // A configuration in the body replaces the version's as a whole, without merging. Either way the
  // run gets a copy, so later changes to the draft do not reach it.
  run.config = Get(body, "config").is_object() ? body["config"] : version.config;
  if (Get(body, "metadata").is_object()) run.metadata = body["metadata"];
  run.file_id = file.id;
  run.doc_name = file.name;
  run.doc_content_type = file.content_type;
  run.doc_bytes = file.content;
  run.seq = run.updated_seq = state.NextSeq();
  run.created_at = run.updated_at = NowTimestamp();
  run.fetches_to_finish = state.settings.run_fetches;
  // An empty setting keeps the default, PROCESSED.
  if (!state.settings.run_final_status.empty()) run.final_status = state.settings.run_final_status;
  std::string id = run.id;
  // From here on the stored run is the one to finish and report, as the local one has been moved
  // from. A fetch count of 0 or less finishes it at once, just as sync does.
  LegacyRun& stored = Legacy(state).runs.emplace(id, std::move(run)).first->second;
  // A synchronous run answers once it has finished.
  if (Get(body, "sync") == true || stored.fetches_to_finish <= 0) FinishLegacyRun(state, stored, stored.final_status);
  return {200, Answer("processorRun", ProcessorRunRecord(state, stored))};
}

// Ignores case, byte by byte, so INVOICE.pdf contains invoice; an empty part is contained in any
// text. The cast to unsigned char is needed because tolower is undefined for negative char values
// other than EOF.
bool Contains(std::string_view text, std::string_view part) {
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  return lower(text).find(lower(part)) != std::string::npos;
}

// A run must pass each filter that is given. The statuses are those left by the last fetch or
// cancellation, as listing does not move runs on.
Reply ListProcessorRuns(State& state, const Call& call) {
  const Query& q = call.query;
  auto status = QueryString(q, "status");
  auto processor_id = QueryString(q, "processorId");
  auto processor_type = QueryEnum(q, "processorType", {"EXTRACT", "CLASSIFY", "SPLITTER"});
  // The other three sources are valid values too, but they match no run here, so they give an
  // empty list rather than an error.
  auto source = QueryEnum(q, "source", {"API", "BATCH", "WORKFLOW_RUN", "EVALUATION"});
  auto source_id = QueryString(q, "sourceId");
  auto name = QueryString(q, "fileNameContains");
  std::vector<const LegacyRun*> matching;
  for (const auto& [id, run] : Legacy(state).runs) {
    if (status && run.status != *status) continue;
    if (processor_id && run.processor_id != *processor_id) continue;
    if (processor_type && run.type != *processor_type) continue;
    // Every run here was started through the API and has no source ID.
    if ((source && *source != "API") || (source_id && !source_id->empty())) continue;
    if (name && !Contains(run.doc_name, *name)) continue;
    matching.push_back(&run);
  }
  return {200, PageOf(matching, q, "processorRuns", ProcessorRunSummary)};
}

Reply GetProcessorRun(State& state, const Call& call) {
  LegacyRun& run = FindLegacyRun(state, call.params[0]);
  // The run moves on before the record is made, so the answer shows the status that this very
  // fetch has brought about.
  FetchLegacyRun(state, run);
  return {200, Answer("processorRun", ProcessorRunRecord(state, run))};
}

Reply DeleteProcessorRun(State& state, const Call& call) {
  // Called for its 404. The run's stored file is not deleted with it.
  FindLegacyRun(state, call.params[0]);
  Legacy(state).runs.erase(call.params[0]);
  return {200,
          {{"success", true},
           {"documentProcessorRunId", call.params[0]},
           {"message", fmt::format("Processor run {} deleted.", call.params[0])}}};
}

Reply CancelProcessorRun(State& state, const Call& call) {
  // Cancelling does not count as a fetch, and a run that had finished answers with its outcome
  // rather than with an error.
  LegacyRun& run = FindLegacyRun(state, call.params[0]);
  // A run that has finished keeps its outcome.
  if (!IsFinalStatus(run.status)) FinishLegacyRun(state, run, "CANCELLED");
  return {200, Answer("processorRun", ProcessorRunRecord(state, run))};
}

// ---------------------------------------------------------------------------
// Batches: the processor batches of the run endpoints ("bpr_"), seen the
// older way.

Reply GetBatchProcessorRun(State& state, const Call& call) {
  auto it = state.batches.find(call.params[0]);
  // Batches of other kinds are kept in the same map, so one of them is reported as not found here.
  if (it == state.batches.end() || it->second.kind != "processor") {
    NotFound(fmt::format("batch processor run {} not found", call.params[0]));
  }
  Batch& batch = it->second;
  // Comes before the record is built, so the status given below is the one after this fetch.
  FetchBatch(state, batch);
  json processor = nullptr, version = nullptr;
  double pages = 0;
  for (const auto& run_id : batch.run_ids) {
    auto run = state.runs.find(run_id);
    // A run that is gone adds no pages, though numFiles and runCount still count it.
    if (run == state.runs.end()) continue;
    // The batch answers with the processor and version of its first run that is still present.
    if (processor.is_null()) {
      processor = run->second.processor;
      version = run->second.processor_version;
    }
    pages += static_cast<double>(
        DocumentPages(Document{run->second.doc_name, run->second.doc_bytes.View(), run->second.doc_content_type})
            .size());
  }
  json record = {{"object", "batch_processor_run"},
                 {"id", batch.id},
                 {"processorId", GetString(processor, "id")},
                 {"processorVersionId", GetString(version, "id")},
                 {"processorName", GetString(processor, "name")},
                 {"metrics", {{"numFiles", static_cast<double>(batch.run_ids.size())}, {"numPages", pages}}},
                 {"status", batch.status},
                 {"source", "API"},
                 {"runCount", static_cast<int64_t>(batch.run_ids.size())},
                 {"options", json::object()},
                 {"createdAt", batch.created_at},
                 {"updatedAt", batch.created_at}};
  return {200, Answer("batchProcessorRun", std::move(record))};
}

}  // namespace

// Placeholders fill call.params from left to right, so {id} is params[0] and {version} is
// params[1]. The names in braces after the body kind are the query parameters of the route; a
// filter added to a handler needs its name there as well.
std::vector<Route> Routes() {
  return {
      {"GET",
       "/processors",
       BodyKind::None,
       {"type", "nextPageToken", "maxPageSize", "sortBy", "sortDir"},
       ListProcessors},
      {"POST", "/processors", BodyKind::Json, {}, CreateProcessor},
      {"POST", "/processors/{id}", BodyKind::OptionalJson, {}, UpdateProcessor},
      {"GET", "/processors/{id}/versions", BodyKind::None, {}, ListProcessorVersions},
      {"POST", "/processors/{id}/publish", BodyKind::Json, {}, PublishProcessorVersion},
      {"GET", "/processors/{id}/versions/{version}", BodyKind::None, {}, GetProcessorVersion},

      {"GET",
       "/processor_runs",
       BodyKind::None,
       {"status", "processorId", "processorType", "sourceId", "source", "fileNameContains", "sortBy", "sortDir",
        "nextPageToken", "maxPageSize"},
       ListProcessorRuns},
      {"POST", "/processor_runs", BodyKind::Json, {}, CreateProcessorRun},
      {"GET", "/processor_runs/{id}", BodyKind::None, {}, GetProcessorRun},
      {"DELETE", "/processor_runs/{id}", BodyKind::None, {}, DeleteProcessorRun},
      {"POST", "/processor_runs/{id}/cancel", BodyKind::None, {}, CancelProcessorRun},

      {"GET", "/batch_processor_runs/{id}", BodyKind::None, {}, GetBatchProcessorRun},
  };
}

}  // namespace localservice::legacy_processors
