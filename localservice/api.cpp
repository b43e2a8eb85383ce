// What the API's resource families share, and the table of their routes.

#include "localservice/api.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

// Written by the build from its list of resource families (CMakeLists.txt).
#include "localservice/families.hpp"

namespace localservice {

namespace {

constexpr int64_t kMaxPageSize = 100;
constexpr int64_t kDefaultPageSize = 20;
constexpr size_t kMaxBatchInputs = 1000;

// The page token is the offset of the next row, opaque to callers.
std::string PageToken(size_t offset) { return Base64Encode(fmt::format("offset:{}", offset)); }

size_t PageOffset(const Query& query) {
  auto token = QueryString(query, "nextPageToken");
  if (!token) return 0;
  std::string decoded;
  size_t offset = 0;
  // The prefix test comes before the parse because the parse starts 7 bytes in. Parsing must stop
  // exactly at the end, so "offset:20x" is refused. The length test catches a bare "offset:",
  // where an empty parse also stops at the end.
  if (!Base64Decode(*token, decoded) || !decoded.starts_with("offset:") ||
      std::from_chars(decoded.data() + 7, decoded.data() + decoded.size(), offset).ptr !=
          decoded.data() + decoded.size() ||
      decoded.size() == 7) {
    BadRequest(fmt::format("invalid nextPageToken \"{}\"", *token));
  }
  return offset;
}

std::string UrlName(std::string_view url) {
  size_t end = url.find_first_of("?#");
  url = url.substr(0, end);
  size_t slash = url.rfind('/');
  std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
  return name.empty() || url.find("://") + 3 > slash ? std::string("document") : std::string(name);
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
    // Entries of a split configuration may carry an identifierKey besides the three members both
    // forms require.
    if (std::string_view(key) == "splitClassifications") {
      CheckObject(list[i], at,
                  {{"id", Kind::String, true},
                   {"type", Kind::String, true},
                   {"description", Kind::String, true},
                   {"identifierKey", Kind::String}});
    } else {
      CheckObject(list[i], at,
                  {{"id", Kind::String, true}, {"type", Kind::String, true}, {"description", Kind::String, true}});
    }
    // The entry's shape is checked before this line, which reads "type" without testing that it is
    // there.
    other = other || list[i]["type"] == "other";
  }
  // An empty array ends up here as well, since no entry has set the flag.
  if (!other) BadRequest(fmt::format("{}.{}: must hold an entry whose type is \"other\"", where, key));
}

}  // namespace

// ---- List pages ----------------------------------------------------------

json ListPage(std::vector<Row> rows, const Query& query, bool ascending) {
  std::sort(rows.begin(), rows.end(),
            [ascending](const Row& a, const Row& b) { return ascending ? a.order < b.order : a.order > b.order; });
  // The offset counts rows of the sorted, filtered list. The token holds nothing else, so a caller
  // must repeat its filters and sort order for the next page to follow on from this one.
  size_t offset = PageOffset(query);
  size_t size = static_cast<size_t>(QueryInt(query, "maxPageSize", 1, kMaxPageSize).value_or(kDefaultPageSize));
  json data = json::array();
  // An offset past the end yields an empty page, not an error.
  for (size_t i = offset; i < rows.size() && i < offset + size; ++i) data.push_back(std::move(rows[i].record));
  json list = {{"object", "list"}, {"data", std::move(data)}};
  // With 45 rows and pages of 20, the tokens stand for offsets 20 and 40; the third page holds 5
  // rows and has no token, because 60 is not below 45.
  if (offset + size < rows.size()) list["nextPageToken"] = PageToken(offset + size);
  return list;
}

bool Ascending(const Query& query) { return QueryEnum(query, "sortDir", {"asc", "desc"}).value_or("desc") == "asc"; }

// ---- Request members shared by several routes --------------------------------

void CheckPriority(const json& body, std::string_view where) {
  const json& priority = Get(body, "priority");
  // Both ends, 0 and 100, are allowed. A priority that is absent or not an integer is passed over
  // here.
  if (priority.is_number_integer() && (priority.get<int64_t>() < 0 || priority.get<int64_t>() > 100)) {
    BadRequest(fmt::format("{}.priority: must be between 0 and 100", where));
  }
}

void CheckFileRef(const State& state, const json& ref, const std::string& where, bool allow_text) {
  if (!ref.is_object()) BadRequest(where + ": expected an object");
  // The first of url, id and text that is present decides which form the reference is checked
  // against.
  if (ref.contains("url")) {
    CheckObject(ref, where, {{"url", Kind::String, true}, {"name", Kind::String}, {"settings", Kind::Object}});
    // An explicit null counts as no settings.
    if (ref.contains("settings") && !ref["settings"].is_null()) {
      CheckObject(ref["settings"], where + ".settings", {{"password", Kind::String}});
    }
    std::string url = ref["url"].get<std::string>();
    if (!url.starts_with("http://") && !url.starts_with("https://"))
      BadRequest(where + ".url: expected an http(s) URL");
  } else if (ref.contains("id")) {
    CheckObject(ref, where, {{"id", Kind::String, true}});
    std::string id = ref["id"].get<std::string>();
    // ResolveFile relies on this check when it looks the file up again by its id.
    if (!state.files.contains(id)) NotFound(fmt::format("file {} not found", id));
  } else if (ref.contains("text")) {
    if (!allow_text) BadRequest(where + ": this operation takes a file by url or id, not inline text");
    CheckObject(ref, where, {{"text", Kind::String, true}, {"name", Kind::String}});
  } else {
    BadRequest(where + (allow_text ? ": expected a file reference with url, id or text"
                                   : ": expected a file reference with url or id"));
  }
}

void ResolveFile(State& state, const json& ref, const std::string& where, bool allow_text, Run& run) {
  // Has to come first: the branches below read the members without testing their presence or type.
  CheckFileRef(state, ref, where, allow_text);
  const StoredFile* file = nullptr;
  std::string name = GetString(ref, "name");
  if (ref.contains("url")) {
    std::string url = ref["url"].get<std::string>();
    // Nothing is fetched. The content is one line of plain text that names the URL, and a name in
    // the reference wins over the one taken from the URL.
    file = &AddFile(state, name.empty() ? UrlName(url) : name, "text/plain",
                    Bytes::Of(fmt::format("Document fetched from {}\n", url)));
  } else if (ref.contains("id")) {
    // The result of find is used without a test, because CheckFileRef has just refused unknown
    // ids.
    file = &state.files.find(ref["id"].get<std::string>())->second;
  } else {
    file = &AddFile(state, name.empty() ? "text.txt" : name, "text/plain", Bytes::Of(ref["text"].get<std::string>()));
  }
  // Whichever form the reference had, the run gets its document from a StoredFile, so later code
  // need not know the form.
  run.doc_name = file->name;
  run.doc_content_type = file->content_type;
  run.doc_bytes = file->content;
  run.file = FileSummary(*file);
}

void CheckInputs(const json& body) {
  // The body is const, so this lookup requires that "inputs" is present; the caller must have
  // checked that before.
  const json& inputs = body["inputs"];
  if (inputs.empty() || inputs.size() > kMaxBatchInputs) {
    BadRequest(fmt::format("body.inputs: must hold between 1 and {} inputs", kMaxBatchInputs));
  }
}

// ---- Processors ------------------------------------------------------------

const ProcessorKind* ProcessorOf(std::string_view kind) {
  // The entries are static, so the returned pointers stay valid. Kinds without a processor here,
  // such as "parse" and "workflow", give null, which callers have to expect.
  static const ProcessorKind extract{"extractor", "ex_", "extractor"};
  static const ProcessorKind classify{"classifier", "cl_", "classifier"};
  static const ProcessorKind split{"splitter", "spl_", "splitter"};
  if (kind == "extract") return &extract;
  if (kind == "classify") return &classify;
  if (kind == "split") return &split;
  return nullptr;
}

// The override form may leave out members that a full configuration must have, but those it does
// hold are checked the same way.
void CheckKindConfig(std::string_view kind, const json& config, const std::string& where, bool override_form) {
  CheckIsObject(config, where);
  if (config.is_null()) return;
  if (kind == "extract") {
    const json& schema = Get(config, "schema");
    if (!schema.is_null() && !schema.is_object()) BadRequest(where + ".schema: expected an object");
    // A full extract configuration may do without a schema if it has a "fields" array instead.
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

// ---- Runs and batches ------------------------------------------------------

bool AcceptsText(std::string_view kind) { return kind == "extract" || kind == "classify" || kind == "workflow"; }

Run& FindRun(State& state, std::string_view kind, const std::string& id) {
  auto it = state.runs.find(id);
  // A run of another kind is reported just like a missing one, so an id works only under the
  // routes of its own kind.
  if (it == state.runs.end() || it->second.kind != kind) NotFound(fmt::format("{} run {} not found", kind, id));
  return it->second;
}

// Fills in only the kind and the number of fetches. The caller still has to set the id, sequence
// numbers and timestamps and put the run into state.runs.
Run NewRun(State& state, std::string kind) {
  Run run;
  run.kind = std::move(kind);
  run.fetches_to_finish = state.settings.run_fetches;
  return run;
}

Batch& NewBatch(State& state, std::string prefix, std::string kind) {
  Batch batch;
  batch.id = state.NewId(prefix);
  batch.kind = std::move(kind);
  batch.seq = state.NextSeq();
  batch.created_at = NowTimestamp();
  batch.fetches_to_finish = state.settings.run_fetches;
  // With no status in the settings, the batch keeps its own default.
  if (!state.settings.run_final_status.empty()) batch.final_status = state.settings.run_final_status;
  // The key is copied beforehand so that it does not depend on the batch being moved in the same
  // call.
  std::string id = batch.id;
  return state.batches.emplace(id, std::move(batch)).first->second;
}

Reply ListRuns(State& state, const Call& call, std::string_view kind) {
  auto status = QueryString(call.query, "status");
  auto batch = QueryString(call.query, "batchId");
  auto source = QueryString(call.query, "source");
  auto source_id = QueryString(call.query, "sourceId");
  auto name = QueryString(call.query, "fileNameContains");
  const ProcessorKind* p = ProcessorOf(kind);
  std::optional<std::string> processor;
  // The parameter's name is built from the processor's key: "extract" reads "extractorId". For
  // "parse" no name applies and the filter stays unset.
  if (p) processor = QueryString(call.query, std::string(p->key) + "Id");
  if (kind == "workflow") processor = QueryString(call.query, "workflowId");
  std::string sort_by =
      kind == "parse" ? "createdAt" : QueryEnum(call.query, "sortBy", {"createdAt", "updatedAt"}).value_or("updatedAt");
  // Parse runs are listed newest first by creation; sortBy and sortDir are not read for them.
  bool ascending = kind == "parse" ? false : Ascending(call.query);
  std::vector<Row> rows;
  // A run must pass all the filters that were given; an absent one lets it through.
  for (auto& [id, run] : state.runs) {
    if (run.kind != kind) continue;
    if (status && run.status != *status) continue;
    if (batch && run.batch_id != *batch) continue;
    if (source && run.source != *source) continue;
    if (source_id && run.source_id != *source_id) continue;
    // The match is on part of the name and depends on upper and lower case.
    if (name && GetString(run.file, "name").find(*name) == std::string::npos) continue;
    std::string owner = kind == "workflow" ? GetString(run.workflow, "id") : run.processor_id;
    if (processor && owner != *processor) continue;
    // Sorts by sequence numbers and not by the timestamps, so runs stamped with the same time
    // still have a definite order.
    rows.push_back({sort_by == "createdAt" ? run.seq : run.updated_seq, RunSummary(state, run)});
  }
  return {200, ListPage(std::move(rows), call.query, ascending)};
}

// Fills the state with a fixed pattern of runs for the list routes. It works in passes: settle the
// ids, create the runs, mark some as changed, then report them. Status, processor, batch and
// source all follow from a run's index, so the same count gives the same pattern.
json AddRunSet(State& state, std::string_view kind, int count) {
  struct SetKind {
    std::string_view kind, prefix, processor_prefix, batch_id;
    std::vector<std::string_view> statuses;
  };
  // The empty processor prefix of "parse" is what makes the loop below skip the processor.
  static const SetKind kinds[] = {
      {"extract", "exr_", "ex_", "bpr_set", {"PROCESSED", "PROCESSED", "FAILED", "PROCESSING", "CANCELLED"}},
      {"classify", "clr_", "cl_", "bpr_set", {"PROCESSED", "PROCESSED", "FAILED", "PROCESSING", "CANCELLED"}},
      {"split", "splr_", "spl_", "bpr_set", {"PROCESSED", "PROCESSED", "FAILED", "PROCESSING", "CANCELLED"}},
      {"parse", "pr_", "", "bpar_set", {"PROCESSED", "PROCESSED", "FAILED", "PROCESSING"}},
      {"workflow",
       "workflow_run_",
       "workflow_",
       "batch_set",
       {"PROCESSED", "NEEDS_REVIEW", "FAILED", "PROCESSING", "REJECTED"}},
  };
  const SetKind* set = nullptr;
  for (const SetKind& k : kinds) {
    if (k.kind == kind) set = &k;
  }
  // The code below uses set without a test, so it depends on BadRequest not returning.
  if (set == nullptr) BadRequest(fmt::format("kind: {} runs are not listed", kind));
  if (count < 1 || count > 200) BadRequest("count: must be between 1 and 200");
  static constexpr const char* kSources[] = {"API", "STUDIO", "WORKFLOW_RUN"};
  static constexpr const char* kProcessorNames[] = {"Invoices", "Receipts"};
  // Read once, so that the ages of all runs are counted from the same moment.
  const auto now = std::chrono::system_clock::now();
  const std::string epoch = "2026-01-01T00:00:00.000Z";
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) {
    // The ids depend only on kind and index, such as "exr_set00", so a second set of the same kind
    // clashes while the first is still there.
    ids.push_back(fmt::format("{}set{:02}", set->prefix, i));
    // Refused before anything is made, so a clash leaves no part of a set behind.
    if (state.runs.contains(ids.back())) BadRequest(fmt::format("run {} exists already", ids.back()));
  }
  // Oldest first, so that the creation order follows the timestamps.
  for (int i = count - 1; i >= 0; --i) {
    Run run = NewRun(state, std::string(kind));
    run.id = ids[static_cast<size_t>(i)];
    run.seq = run.updated_seq = state.NextSeq();
    // Past the first 45 (seconds to about two weeks) each run is a day older
    // than the one before: the growth alone would leave the calendar's range
    // within a set of 200.
    const auto age = std::chrono::seconds(std::llround(20 * std::pow(1.28, std::min(i, 44)))) +
                     std::chrono::days(std::max(0, i - 44));
    // Index 0 is 20 seconds old, index 1 about 26, index 44 about twelve days, and index 50 six
    // days more than that.
    run.created_at = run.updated_at = TimestampAt(now - age);
    // The statuses repeat along the index: with a list of five, 2 and 7 are FAILED; with the four
    // of "parse", 2 and 6 are.
    run.status = std::string(set->statuses[static_cast<size_t>(i) % set->statuses.size()]);
    run.final_status = "PROCESSED";
    run.failure_reason = state.settings.failure_reason;
    run.failure_message = state.settings.failure_message;
    run.config = json::object();
    // Even and odd indexes share out the two processors. The id suffix and the file name below use
    // the same parity, so "Invoices" goes with "set_a" and "invoice-00.pdf".
    const std::string name = kProcessorNames[i % 2];
    if (!set->processor_prefix.empty()) {
      run.processor_id = fmt::format("{}set_{}", set->processor_prefix, i % 2 == 0 ? "a" : "b");
      if (kind == "workflow") {
        run.workflow = {{"object", "workflow"},
                        {"id", run.processor_id},
                        {"name", name},
                        {"createdAt", epoch},
                        {"updatedAt", epoch}};
        run.workflow_version = {
            {"object", "workflow_version"}, {"id", run.processor_id + "_v1"}, {"version", "1"}, {"createdAt", epoch}};
        run.steps = json::array();
      } else {
        // The pointer is not tested: only "extract", "classify" and "split" get here, and
        // ProcessorOf knows all three. A new kind with a processor prefix in the table above needs
        // an entry there too.
        const ProcessorKind& p = *ProcessorOf(kind);
        run.processor = {
            {"object", p.noun}, {"id", run.processor_id}, {"name", name}, {"createdAt", epoch}, {"updatedAt", epoch}};
        run.processor_version = {{"object", fmt::format("{}_version", p.noun)},
                                 {"id", run.processor_id + "_v1.0"},
                                 {"version", "1.0"},
                                 {fmt::format("{}Id", p.noun), run.processor_id},
                                 {"createdAt", epoch}};
      }
    }
    // Indexes 0, 3, 6 and so on share one batch id; the others keep the default.
    if (i % 3 == 0) run.batch_id = std::string(set->batch_id);
    if (kind != "workflow") {
      run.source = kSources[i % 3];
      // Only indexes 2, 5, 8 and so on come from a workflow run, and only they name a source id.
      if (run.source == "WORKFLOW_RUN") run.source_id = "workflow_run_set";
    }
    const StoredFile& file = AddFile(state, fmt::format("{}-{:02}.pdf", i % 2 == 0 ? "invoice" : "receipt", i),
                                     "application/pdf", Bytes::Of("%PDF-1.4\n"));
    run.doc_name = file.name;
    run.doc_content_type = file.content_type;
    run.doc_bytes = file.content;
    run.file = FileSummary(file);
    state.runs.emplace(run.id, std::move(run));
  }
  // Every fifth run changed a moment ago, so the order by last change is not
  // the order of creation.
  json entries = json::array();
  // Needs a pass of its own: the sequence numbers drawn here must come after those of all the
  // created runs. Indexes 4, 9, 14 and so on are touched, in that order.
  for (int i = 0; i < count; ++i) {
    Run& run = state.runs.at(ids[static_cast<size_t>(i)]);
    if (i % 5 == 4) {
      run.updated_seq = state.NextSeq();
      run.updated_at = NowTimestamp();
    }
  }
  // Reports the runs by index, newest creation first, after the changes above. "updatedOrder" is
  // the number ListRuns sorts by for "updatedAt", so a caller can work out the expected order.
  for (int i = 0; i < count; ++i) {
    const Run& run = state.runs.at(ids[static_cast<size_t>(i)]);
    entries.push_back({{"id", run.id},
                       {"status", run.status},
                       {"processorId", run.processor_id},
                       {"batchId", run.batch_id},
                       {"source", kind == "workflow" ? "" : run.source},
                       {"sourceId", run.source_id},
                       {"fileName", run.doc_name},
                       {"createdAt", run.created_at},
                       {"updatedAt", run.updated_at},
                       {"updatedOrder", run.updated_seq}});
  }
  return entries;
}

json ParseRecordFor(State& state, json record, const Call& call) {
  // The record goes back unchanged unless links were asked for and there is an output to link to.
  if (QueryEnum(call.query, "responseType", {"json", "url"}).value_or("json") != "url" || !record.contains("output")) {
    return record;
  }
  // The output is written compactly, and invalid UTF-8 is replaced where dump would otherwise
  // throw.
  auto blob =
      std::make_shared<const std::string>(record["output"].dump(-1, ' ', false, json::error_handler_t::replace));
  json with = json::object();
  // Copies the record member by member, putting "outputUrl" in place of "output".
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
  // Comes before the record is built, so that the answer shows whatever this fetch changes in the
  // run.
  FetchRun(state, run);
  json record = RunRecord(state, run);
  if (kind == "parse") record = ParseRecordFor(state, std::move(record), call);
  return {200, std::move(record)};
}

Reply DeleteRun(State& state, const Call& call, std::string_view kind) {
  // Called for its check alone: an unknown id, or one of another kind, is refused before anything
  // is erased.
  FindRun(state, kind, call.params[0]);
  state.runs.erase(call.params[0]);
  return {200, {{"id", call.params[0]}}};
}

Reply CancelRunRoute(State& state, const Call& call, std::string_view kind) {
  Run& run = FindRun(state, kind, call.params[0]);
  CancelRun(state, run);
  // Built after the cancel, so the answer reflects the run as CancelRun left it.
  return {200, RunRecord(state, run)};
}

// ---- The route table ---------------------------------------------------------

#define FAMILY_(family)        \
  namespace family {           \
  std::vector<Route> Routes(); \
  }
// Declares a Routes() function in a namespace for each listed family. A family added to the
// build's list must define that function, or the program does not link.
LOCALSERVICE_FAMILIES_(FAMILY_)
#undef FAMILY_

const std::vector<Route>& ApiRoutes() {
  // Built on the first call and kept from then on; the language runs this initialiser once even if
  // several threads arrive together. Routes stand in the order of the family list.
  static const std::vector<Route> routes = [] {
    std::vector<Route> all;
#define FAMILY_(family) \
  for (Route & route : family::Routes()) all.push_back(std::move(route));
    LOCALSERVICE_FAMILIES_(FAMILY_)
#undef FAMILY_
    return all;
  }();
  return routes;
}

}  // namespace localservice
