// Evaluation sets, their items and their runs. A set is scored for one stored
// processor; its items pair a stored file with an expected output in the shape
// of that processor's kind, which is checked member by member. A run scores a
// processor of the set's kind against the set's items and moves on over
// fetches like a document run.

#include <algorithm>

#include <fmt/format.h>

#include "localservice/api.hpp"

namespace localservice::evaluations {
namespace {

// This is the upper limit for one CreateItems call, not for a set, which can grow past it over
// several calls.
constexpr size_t kMaxItemsPerCall = 1000;

// The reference is to the stored set, so handlers change it in place. NotFound must not return,
// since the line after it follows the iterator.
EvaluationSet& FindSet(State& state, const std::string& id) {
  auto it = state.resources.evaluation_sets.find(id);
  if (it == state.resources.evaluation_sets.end()) NotFound(fmt::format("evaluation set {} not found", id));
  return it->second;
}

EvaluationItem& FindItem(EvaluationSet& set, const std::string& id) {
  // Items are searched one by one and only within the given set, so an item's ID under another
  // set's path is not found. The reference points into the vector and is no longer valid once
  // items are added or removed.
  auto it = std::find_if(set.items.begin(), set.items.end(), [&](const EvaluationItem& i) { return i.id == id; });
  if (it == set.items.end()) NotFound(fmt::format("evaluation set item {} not found in evaluation set {}", id, set.id));
  return *it;
}

// The set's processor as its entity; processors are never deleted, so it is found.
json EntityOf(State& state, const EvaluationSet& set) {
  // The summary is built anew for each record, so a set shows its processor as it is now. An
  // evaluation run instead keeps the summary taken when it was created.
  return ProcessorSummary(FindProcessor(state.resources, set.entity_id));
}

json SetRecord(State& state, const EvaluationSet& set) {
  return {{"object", "evaluation_set"},
          {"id", set.id},
          {"name", set.name},
          {"description", set.description},
          {"entity", EntityOf(state, set)},
          {"createdAt", set.created_at},
          {"updatedAt", set.updated_at}};
}

json ItemRecord(const EvaluationSet& set, const EvaluationItem& item) {
  // The item does not know its set, so the caller passes both. This record carries the expected
  // output, which the rows of ListItems leave out.
  return {{"object", "evaluation_set_item"},
          {"id", item.id},
          {"evaluationSetId", set.id},
          {"file", item.file},
          {"expectedOutput", item.expected_output}};
}

void Touch(State& state, EvaluationSet& set) {
  // The timestamp is what clients see, while updated_seq is the value ListSets sorts by, so the
  // two have to change together. Call this after any change to a set's items.
  set.updated_at = NowTimestamp();
  set.updated_seq = state.NextSeq();
}

// An expected output in the shape of the kind's output: an extraction value,
// a classification or a list of splits, with nothing else.
void CheckExpectedOutput(std::string_view kind, const json& output, const std::string& where) {
  // Anything other than "extract" and "classify" is checked as a split. CreateSet keeps this sound
  // by accepting only the ID of an extractor, classifier or splitter.
  if (kind == "extract") {
    CheckObject(output, where, {{"value", Kind::Object, true}});
  } else if (kind == "classify") {
    CheckObject(output, where, {{"id", Kind::String, true}, {"type", Kind::String, true}});
  } else {
    CheckObject(output, where, {{"splits", Kind::Array, true}});
    const json& splits = output["splits"];
    for (size_t i = 0; i < splits.size(); ++i) {
      std::string at = fmt::format("{}.splits[{}]", where, i);
      CheckObject(splits[i], at,
                  {{"classificationId", Kind::String, true},
                   {"type", Kind::String, true},
                   {"startPage", Kind::Integer, true},
                   {"endPage", Kind::Integer, true}});
      // The numbers are read only after CheckObject has required both as integers. Pages count
      // from 1 and a split may cover a single page, so 2 to 2 passes, while 0 to 1 and 3 to 2 are
      // refused.
      int64_t start = splits[i]["startPage"].get<int64_t>(), end = splits[i]["endPage"].get<int64_t>();
      if (start < 1 || end < start) BadRequest(at + ": expected 1 <= startPage <= endPage");
    }
  }
}

std::string_view KindOf(State& state, const EvaluationSet& set) {
  // The set stores only its processor's ID, so the kind is taken from that processor's family each
  // time it is needed.
  return FindProcessor(state.resources, set.entity_id).family->kind;
}

// ---------------------------------------------------------------------------
// Sets

Reply ListSets(State& state, const Call& call) {
  auto entity = QueryString(call.query, "entityId");
  // Sets are sorted by last update unless "createdAt" is asked for, whereas ListItems sorts by
  // creation by default.
  bool by_created = QueryEnum(call.query, "sortBy", {"createdAt", "updatedAt"}).value_or("updatedAt") == "createdAt";
  std::vector<Row> rows;
  for (const auto& [id, set] : state.resources.evaluation_sets) {
    if (entity && set.entity_id != *entity) continue;
    // Rows are sorted by sequence number and not by timestamp, so two sets changed within the same
    // clock tick still have a definite order.
    rows.push_back({by_created ? set.seq : set.updated_seq, SetRecord(state, set)});
  }
  return {200, ListPage(std::move(rows), call.query, Ascending(call.query))};
}

Reply CreateSet(State& state, const Call& call) {
  const json& body = call.body;
  CheckObject(body, "body",
              {{"name", Kind::String, true}, {"description", Kind::String}, {"entityId", Kind::String, true}});
  std::string entity = body["entityId"].get<std::string>();
  // An ID that belongs to no processor family is a bad request. One that does, but names no stored
  // processor, is left for FindProcessor to report.
  if (FamilyOfID(entity) == nullptr) {
    BadRequest(
        fmt::format("body.entityId: expected the ID of an extractor, classifier or splitter, got \"{}\"", entity));
  }
  // The result is not used. The call makes sure the processor exists before the set is made, which
  // EntityOf and KindOf rely on later.
  FindProcessor(state.resources, entity);
  EvaluationSet set;
  set.id = state.NewId("evs_");
  set.name = body["name"].get<std::string>();
  set.description = GetString(body, "description");
  set.entity_id = std::move(entity);
  // Both numbers start out equal, so a new set takes the same place in either sort order until
  // something touches it.
  set.seq = set.updated_seq = state.NextSeq();
  set.created_at = set.updated_at = NowTimestamp();
  // The key is a separate copy because the set, along with its own ID, is moved into the map in
  // the same call.
  std::string id = set.id;
  return {200, SetRecord(state, state.resources.evaluation_sets.emplace(id, std::move(set)).first->second)};
}

Reply RetrieveSet(State& state, const Call& call) { return {200, SetRecord(state, FindSet(state, call.params[0]))}; }

// ---------------------------------------------------------------------------
// Items

Reply ListItems(State& state, const Call& call) {
  const EvaluationSet& set = FindSet(state, call.params[0]);
  bool by_created = QueryEnum(call.query, "sortBy", {"createdAt", "updatedAt"}).value_or("createdAt") == "createdAt";
  std::vector<Row> rows;
  for (const EvaluationItem& item : set.items) {
    // A list row carries only the item's ID and file, and RetrieveItem gives the expected output.
    rows.push_back({by_created ? item.seq : item.updated_seq,
                    {{"object", "evaluation_set_item"}, {"id", item.id}, {"file", item.file}}});
  }
  return {200, ListPage(std::move(rows), call.query, Ascending(call.query))};
}

// Every item is checked before any is made, so a bad one leaves nothing behind.
Reply CreateItems(State& state, const Call& call) {
  EvaluationSet& set = FindSet(state, call.params[0]);
  CheckObject(call.body, "body", {{"items", Kind::Array, true}});
  const json& items = call.body["items"];
  // Both ends are allowed, so 1 and 1000 items pass while 0 and 1001 are refused.
  if (items.empty() || items.size() > kMaxItemsPerCall) {
    BadRequest(fmt::format("body.items: must hold between 1 and {} items", kMaxItemsPerCall));
  }
  // All items of a set share the kind of its processor, so it is looked up once before the loop.
  std::string_view kind = KindOf(state, set);
  for (size_t i = 0; i < items.size(); ++i) {
    std::string at = fmt::format("body.items[{}]", i);
    CheckObject(items[i], at, {{"fileId", Kind::String, true}, {"expectedOutput", Kind::Object, true}});
    std::string file_id = items[i]["fileId"].get<std::string>();
    // The second loop follows the result of find without a test, and this check is what makes that
    // valid.
    if (!state.files.contains(file_id)) NotFound(fmt::format("file {} not found", file_id));
    CheckExpectedOutput(kind, items[i]["expectedOutput"], at + ".expectedOutput");
  }
  json created = json::array();
  for (const json& given : items) {
    EvaluationItem item;
    item.id = state.NewId("evsi_");
    // The item keeps the summary made at this moment. CreateEvaluationRun later reads the page
    // count from it and does not go back to the stored file.
    item.file = FileSummary(state.files.find(given["fileId"].get<std::string>())->second);
    item.expected_output = given["expectedOutput"];
    item.seq = item.updated_seq = state.NextSeq();
    set.items.push_back(std::move(item));
    // The record is built from the element in the vector, because the local item has just been
    // moved from.
    created.push_back(ItemRecord(set, set.items.back()));
  }
  // The set is touched once for the whole call and after the items, so its update number is drawn
  // later than theirs.
  Touch(state, set);
  return {200, {{"evaluationSetItems", std::move(created)}}};
}

Reply RetrieveItem(State& state, const Call& call) {
  // The parameters follow the order of the path, with the set first and the item second.
  EvaluationSet& set = FindSet(state, call.params[0]);
  return {200, ItemRecord(set, FindItem(set, call.params[1]))};
}

Reply UpdateItem(State& state, const Call& call) {
  EvaluationSet& set = FindSet(state, call.params[0]);
  EvaluationItem& item = FindItem(set, call.params[1]);
  CheckObject(call.body, "body", {{"expectedOutput", Kind::Object, true}});
  // The new output is checked in full before it is assigned, so a refused update leaves the item
  // as it was. The item's file cannot be changed here.
  CheckExpectedOutput(KindOf(state, set), call.body["expectedOutput"], "body.expectedOutput");
  item.expected_output = call.body["expectedOutput"];
  // The item and its set each keep an update number, and both lists can sort by it, so a change to
  // an item has to move both.
  item.updated_seq = state.NextSeq();
  Touch(state, set);
  return {200, ItemRecord(set, item)};
}

Reply DeleteItem(State& state, const Call& call) {
  EvaluationSet& set = FindSet(state, call.params[0]);
  // The ID is copied because erase_if moves elements while it compares them, and a reference into
  // the vector could change partway through. FindItem also reports an unknown item before anything
  // is removed.
  const std::string id = FindItem(set, call.params[1]).id;
  std::erase_if(set.items, [&](const EvaluationItem& i) { return i.id == id; });
  Touch(state, set);
  return {200, {{"id", id}}};
}

// ---------------------------------------------------------------------------
// Runs

json EvaluationRunRecord(const EvaluationRun& run) {
  // The entity, version and metrics are those stored when the run was created, so later changes to
  // the set do not alter this record. The options are always an empty object.
  return {{"object", "evaluation_set_run"},
          {"id", run.id},
          {"evaluationSetId", run.set_id},
          {"entity", run.entity},
          {"entityVersion", run.entity_version},
          {"metrics", run.metrics},
          {"status", run.status},
          {"options", json::object()},
          {"createdAt", run.created_at},
          {"updatedAt", run.updated_at}};
}

Reply CreateEvaluationRun(State& state, const Call& call) {
  const json& body = call.body;
  CheckObject(
      body, "body",
      {{"evaluationSetId", Kind::String, true}, {"entity", Kind::Object}, {"evaluationSetItemIds", Kind::Array}});
  EvaluationSet& set = FindSet(state, body["evaluationSetId"].get<std::string>());
  const Processor& scoped = FindProcessor(state.resources, set.entity_id);
  // A pointer is used because the request may name another processor, while scoped stays as the
  // one whose family must match.
  const Processor* processor = &scoped;
  // This holds unless the request's entity gives a version, so naming another processor alone also
  // scores its latest one.
  std::string version = "latest";
  if (const json& entity = Get(body, "entity"); entity.is_object()) {
    CheckObject(entity, "body.entity", {{"id", Kind::String, true}, {"version", Kind::String}});
    processor = &FindProcessor(state.resources, entity["id"].get<std::string>());
    // Families are compared by address, which asks whether both processors refer to the same
    // family object.
    if (processor->family != scoped.family) {
      BadRequest(fmt::format("body.entity.id: evaluation set {} scores {}s, not {}s", set.id, scoped.family->noun,
                             processor->family->noun));
    }
    if (entity.contains("version")) version = entity["version"].get<std::string>();
  }
  const ProcessorVersion& scored_version = FindProcessorVersion(*processor, version);

  // These pointers lead into set.items, so nothing in this function may add or remove items while
  // they are in use.
  std::vector<const EvaluationItem*> items;
  // A missing, null or empty list of IDs means the whole set. In a given list an unknown ID stops
  // the request, and a repeated one is counted again in both metrics.
  if (const json& ids = Get(body, "evaluationSetItemIds"); ids.is_array() && !ids.empty()) {
    for (size_t i = 0; i < ids.size(); ++i) {
      if (!ids[i].is_string()) BadRequest(fmt::format("body.evaluationSetItemIds[{}]: expected a string", i));
      items.push_back(&FindItem(set, ids[i].get<std::string>()));
    }
  } else {
    for (const EvaluationItem& item : set.items) items.push_back(&item);
  }
  // Only an empty set can get here with no items, because a list of IDs that isn't empty has added
  // at least one.
  if (items.empty()) BadRequest(fmt::format("body.evaluationSetId: evaluation set {} has no items to score", set.id));
  double pages = 0;
  for (const EvaluationItem* item : items) {
    const json& count = Get(Get(item->file, "metadata"), "pageCount");
    // A file without a numeric page count is taken as one page. Three items with 3 pages, no count
    // and 2 pages give a total of 6.
    pages += count.is_number() ? count.get<double>() : 1;
  }

  EvaluationRun run;
  run.id = state.NewId("evsr_");
  run.set_id = set.id;
  run.entity = ProcessorSummary(*processor);
  run.entity_version = ProcessorVersionSummary(*processor, scored_version);
  run.metrics = {{"numFiles", items.size()}, {"numPages", pages}};
  run.fetches_to_finish = state.settings.run_fetches;
  // When the setting is empty, the run keeps the final status it was constructed with.
  if (!state.settings.run_final_status.empty()) run.final_status = state.settings.run_final_status;
  run.seq = state.NextSeq();
  run.created_at = run.updated_at = NowTimestamp();
  // With zero fetches to wait for, the run is answered as finished at once. Otherwise it keeps its
  // initial status until RetrieveEvaluationRun moves it on.
  if (run.fetches_to_finish <= 0) run.status = run.final_status;
  std::string id = run.id;
  return {200, EvaluationRunRecord(state.resources.evaluation_runs.emplace(id, std::move(run)).first->second)};
}

// Each fetch moves a run on: PROCESSING, then its final status.
Reply RetrieveEvaluationRun(State& state, const Call& call) {
  auto it = state.resources.evaluation_runs.find(call.params[0]);
  if (it == state.resources.evaluation_runs.end()) {
    NotFound(fmt::format("evaluation set run {} not found", call.params[0]));
  }
  EvaluationRun& run = it->second;
  // A run in any other status is finished, so fetching it again changes neither its status nor its
  // update time.
  if (run.status == "PENDING" || run.status == "PROCESSING") {
    ++run.fetches;
    // The fetch is counted before the comparison, so the current request is included. With
    // fetches_to_finish at 2, the first fetch answers PROCESSING and the second the final status,
    // and with 1 the first fetch already finishes the run.
    run.status = run.fetches >= run.fetches_to_finish ? run.final_status : "PROCESSING";
    run.updated_at = NowTimestamp();
  }
  return {200, EvaluationRunRecord(run)};
}

}  // namespace

std::vector<Route> Routes() {
  // Paths with {item} fill a second parameter, which the item handlers read as params[1]. Updating
  // an item is a POST on its own path, and creating items is a POST on the list.
  return {
      {"GET",
       "/evaluation_sets",
       BodyKind::None,
       {"entityId", "sortBy", "sortDir", "nextPageToken", "maxPageSize"},
       ListSets},
      {"POST", "/evaluation_sets", BodyKind::Json, {}, CreateSet},
      {"GET", "/evaluation_sets/{id}", BodyKind::None, {}, RetrieveSet},
      {"GET",
       "/evaluation_sets/{id}/items",
       BodyKind::None,
       {"sortBy", "sortDir", "nextPageToken", "maxPageSize"},
       ListItems},
      {"POST", "/evaluation_sets/{id}/items", BodyKind::Json, {}, CreateItems},
      {"GET", "/evaluation_sets/{id}/items/{item}", BodyKind::None, {}, RetrieveItem},
      {"POST", "/evaluation_sets/{id}/items/{item}", BodyKind::Json, {}, UpdateItem},
      {"DELETE", "/evaluation_sets/{id}/items/{item}", BodyKind::None, {}, DeleteItem},
      {"POST", "/evaluation_set_runs", BodyKind::Json, {}, CreateEvaluationRun},
      {"GET", "/evaluation_set_runs/{id}", BodyKind::None, {}, RetrieveEvaluationRun},
  };
}

}  // namespace localservice::evaluations
