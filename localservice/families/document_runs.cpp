// Parse, extract, classify, split and edit runs, their batches, the five
// synchronous calls, edit schemas and edit templates.

#include <fmt/format.h>

#include "localservice/api.hpp"

namespace localservice::document_runs {
namespace {

// ---- Processors and configurations ------------------------------------------

// A saved processor is known by its prefix: the processor resources are not
// part of this service, so any well-formed ID stands for one.
void ResolveProcessor(const json& ref, const std::string& where, const ProcessorKind& p, Run& run) {
  // The read-only lookup of "id" below needs that key to exist, so this check with "id" marked as
  // required has to come first.
  CheckObject(ref, where, {{"id", Kind::String, true}, {"version", Kind::String}, {"overrideConfig", Kind::Object}});
  std::string id = ref["id"].get<std::string>();
  // An ID equal to the bare prefix is refused as well, since nothing would be left after it to
  // tell one processor from another.
  if (!id.starts_with(p.prefix) || id.size() == std::string_view(p.prefix).size()) {
    NotFound(fmt::format("{} {} not found", p.noun, id));
  }
  std::string version = GetString(ref, "version");
  // A missing version and "latest" both become "1.0", while any other text is kept as given. With
  // ID X and no version, the version record below gets the ID X_v1.0 and the version 1.0.
  std::string label = version.empty() || version == "latest" ? "1.0" : version;
  // Both records use one fixed time instead of the clock, so the same reference gives the same
  // processor data in every run.
  const std::string epoch = "2026-01-01T00:00:00.000Z";
  run.processor_id = id;
  run.processor = {{"object", p.noun},
                   {"id", id},
                   {"name", fmt::format("{} {}", p.noun, id)},
                   {"createdAt", epoch},
                   {"updatedAt", epoch}};
  run.processor_version = {{"object", fmt::format("{}_version", p.noun)},
                           {"id", fmt::format("{}_v{}", id, label)},
                           {"version", label},
                           {fmt::format("{}Id", p.noun), id},
                           {"createdAt", epoch}};
  // No settings are looked up for the processor, so the run's configuration is just the override.
  // A missing or null override becomes an empty object, which lets later code treat run.config as
  // an object.
  run.config =
      ref.contains("overrideConfig") && ref["overrideConfig"].is_object() ? ref["overrideConfig"] : json::object();
}

// The processor or the configuration of an extract, classify or split request:
// exactly one of the two.
void ResolveProcessorOrConfig(const json& body, std::string_view kind, Run& run) {
  // The pointer is followed without a test, so callers may only pass a kind that ProcessorOf
  // knows. CreateRun makes sure of this by testing the pointer before it calls here.
  const ProcessorKind& p = *ProcessorOf(kind);
  // A key set to null counts as absent, so a body with a processor and "config": null is accepted
  // as a processor request.
  bool has_processor = !Get(body, p.key).is_null();
  bool has_config = !Get(body, "config").is_null();
  // The two flags are equal when both members are given and when neither is, so one comparison
  // refuses both cases.
  if (has_processor == has_config) {
    BadRequest(fmt::format("body: give exactly one of \"{}\" and \"config\"", p.key));
  }
  if (has_processor) {
    ResolveProcessor(body[p.key], std::string("body.") + p.key, p, run);
    // This runs after ResolveProcessor because it checks the run.config that call filled in. The
    // last argument is true for an override on a processor and false for a configuration that
    // stands alone.
    CheckKindConfig(kind, run.config, std::string("body.") + p.key + ".overrideConfig", true);
  } else {
    CheckKindConfig(kind, body["config"], "body.config", false);
    run.config = body["config"];
  }
}

// ---- Runs, synchronous calls and batches ----------------------------------------

// The body of a single create (or of a synchronous call, which has no priority).
Run& CreateRun(State& state, const Call& call, std::string_view kind, bool synchronous) {
  // The run stays a local value until AddRun at the end, so a body that fails a check is not added
  // to the stored runs. The reference returned is to the run AddRun hands back, which the callers
  // turn into a record.
  const json& body = call.body;
  Run run = NewRun(state, std::string(kind));
  // Kinds with a processor share this branch. Of the others, "parse" is tested by name and
  // anything left is treated as an edit, so a new kind without a processor needs its own branch
  // before that last one.
  if (const ProcessorKind* p = ProcessorOf(kind)) {
    if (synchronous) {
      CheckObject(
          body, "body",
          {{p->key, Kind::Object}, {"config", Kind::Object}, {"file", Kind::Object, true}, {"metadata", Kind::Object}});
    } else {
      CheckObject(body, "body",
                  {{p->key, Kind::Object},
                   {"config", Kind::Object},
                   {"file", Kind::Object, true},
                   {"priority", Kind::Integer},
                   {"metadata", Kind::Object}});
    }
    CheckPriority(body, "body");
    ResolveProcessorOrConfig(body, kind, run);
  } else if (kind == "parse") {
    CheckObject(body, "body", {{"file", Kind::Object, true}, {"config", Kind::Object}, {"metadata", Kind::Object}});
    // The configuration is optional here, unlike in the processor branch, and a missing or null
    // one becomes an empty object.
    run.config = Get(body, "config").is_object() ? body["config"] : json::object();
  } else {  // edit
    CheckObject(body, "body", {{"file", Kind::Object, true}, {"config", Kind::Object}});
    run.config = Get(body, "config").is_object() ? body["config"] : json::object();
    // Only edits have their configuration's "schema" looked at in this function, and it is checked
    // before the file is resolved.
    CheckIsObject(Get(run.config, "schema"), "body.config.schema");
  }
  // The file comes after the body checks, which have made sure that "file" is there. AcceptsText
  // decides by kind whether the file may be given as text.
  ResolveFile(state, body["file"], "body.file", AcceptsText(kind), run);
  if (Get(body, "metadata").is_object()) run.metadata = body["metadata"];
  // This has to be set before AddRun, because the local run is moved away there and later changes
  // to it would not reach the stored one.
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
  // The result is dropped, so the call is here only for its check. It comes before CreateRun so
  // that a bad query value is met before a run is stored.
  if (kind == "parse") QueryEnum(call.query, "responseType", {"json", "url"});
  json record = RunRecord(state, CreateRun(state, call, kind, true));
  // Only parse records go through this step, which gets the call as well because the answer can
  // depend on its responseType query.
  if (kind == "parse") record = ParseRecordFor(state, std::move(record), call);
  return {200, std::move(record)};
}

Reply CreateBatchRoute(State& state, const Call& call, std::string_view kind) {
  const json& body = call.body;
  // The processor and configuration are worked out once on this run, and each input then starts
  // from a copy of it. Only the file, the metadata and the batch ID are filled in per input.
  Run prototype = NewRun(state, std::string(kind));
  const ProcessorKind* p = ProcessorOf(kind);
  // A batch for a processor kind must name a processor and cannot give a bare configuration, while
  // a parse batch takes an optional configuration.
  if (p) {
    CheckObject(body, "body",
                {{p->key, Kind::Object, true}, {"inputs", Kind::Array, true}, {"priority", Kind::Integer}});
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
  // Of the kinds routed here, split is the one that refuses text input. The same flag goes to the
  // check and to the later resolving, so both passes apply one rule.
  bool text_ok = kind != "split";
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::string at = fmt::format("body.inputs[{}]", i);
    CheckObject(inputs[i], at, {{"file", Kind::Object, true}, {"metadata", Kind::Object}});
    CheckFileRef(state, inputs[i]["file"], at + ".file", text_ok);
  }
  // The runs are gathered in a local list first, so the batch is not created until every input has
  // been resolved.
  std::vector<Run> runs;
  for (size_t i = 0; i < inputs.size(); ++i) {
    Run run = prototype;
    ResolveFile(state, inputs[i]["file"], fmt::format("body.inputs[{}].file", i), text_ok, run);
    if (Get(inputs[i], "metadata").is_object()) run.metadata = inputs[i]["metadata"];
    runs.push_back(std::move(run));
  }
  // Parse batches get their own ID prefix and kind, and all the processor kinds share the other
  // pair.
  Batch& batch = NewBatch(state, kind == "parse" ? "bpar_" : "bpr_", kind == "parse" ? "parse" : "processor");
  for (auto& run : runs) {
    // The batch ID is set before the run is moved into the state. The run's own ID is read from
    // the stored run that AddRun returns, because the local one has been moved from by then.
    run.batch_id = batch.id;
    batch.run_ids.push_back(AddRun(state, std::move(run)).id);
  }
  // With no fetches to wait for, the batch is finished before its record is built. This must
  // follow the loop, so that run_ids already lists every run.
  if (batch.fetches_to_finish <= 0) FinishBatch(state, batch);
  return {200, BatchRecord(batch)};
}

// ---- Edit schemas, edit templates and batch runs -------------------------------

Reply GenerateEditSchema(State& state, const Call& call) {
  const json& body = call.body;
  CheckObject(body, "body", {{"file", Kind::Object, true}, {"config", Kind::Object}});
  const json& config = Get(body, "config");
  if (config.is_object()) {
    CheckObject(config, "body.config",
                {{"inputSchema", Kind::Object}, {"instructions", Kind::String}, {"advancedOptions", Kind::Object}});
  }
  // This run only holds the resolved file and is never added to the state. It must outlive doc,
  // whose bytes are a view into the data it holds.
  Run scratch;
  ResolveFile(state, body["file"], "body.file", false, scratch);
  Document doc{scratch.doc_name, scratch.doc_bytes.View(), scratch.doc_content_type};
  json detected = EditSchemaFor(doc);
  // Without an input schema both members hold the detected schema. With one, only "schema" is
  // replaced further down, and "annotatedSchema" stays as detected.
  json response = {{"schema", detected}, {"annotatedSchema", detected}};
  const json& input = Get(config, "inputSchema");
  if (input.is_object()) {
    // The merge goes into a copy, so the tests against input_props keep seeing the caller's own
    // properties while detected fields are being added. If the input has a and b and the form has
    // b and c, the match is b, the unmatched path is a, the unused key is c, and the merged schema
    // holds a, b and c.
    json schema = input;
    json matches = json::array(), unmatched = json::array(), unused = json::array();
    const json& input_props = Get(input, "properties");
    for (const auto& [key, field] : detected["properties"].items()) {
      // Keys must be equal character for character here, with no use of NormalizeKey, so a
      // difference in case or blanks makes two separate fields.
      if (input_props.is_object() && input_props.contains(key)) {
        matches.push_back({{"inputPath", key}, {"formFieldKey", key}});
      } else {
        unused.push_back(key);
      }
      // This runs for matched and unused keys alike. On a match the detected field replaces the
      // caller's definition, and an input without "properties" gains that member here.
      schema["properties"][key] = field;
    }
    if (input_props.is_object()) {
      for (const auto& [key, field] : input_props.items()) {
        if (!detected["properties"].contains(key)) unmatched.push_back(key);
      }
    }
    response["schema"] = std::move(schema);
    response["mappingResult"] = {{"matches", std::move(matches)},
                                 {"unmatchedInputPaths", std::move(unmatched)},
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
  // A workflow batch gets the same answer as an unknown ID, so the reply does not reveal that the
  // ID exists.
  auto it = state.batches.find(call.params[0]);
  // Workflow batches are found through the workflow-run list, not here.
  if (it == state.batches.end() || it->second.kind == "workflow") {
    NotFound(fmt::format("batch run {} not found", call.params[0]));
  }
  // The fetch is counted before the record is built, so the reply shows the batch as this very
  // request left it.
  FetchBatch(state, it->second);
  return {200, BatchRecord(it->second)};
}

std::vector<std::string_view> RunListQuery(std::string_view processor_key) {
  // The extract, classify and split lists share these names and differ only in the processor key.
  // The result holds views, so the key passed in must outlive it, which the string literals in
  // Routes do.
  return {"status",           processor_key, "batchId", "sourceId",      "source",
          "fileNameContains", "sortBy",      "sortDir", "nextPageToken", "maxPageSize"};
}

}  // namespace

std::vector<Route> Routes() {
  // KIND_ROUTE ties a shared handler to one kind, and that string picks the branch in CreateRun
  // and the text rule in CreateBatchRoute. Parse runs have no cancel route, and edit runs have no
  // list, batch or cancel route.
  return {
      {"GET",
       "/parse_runs",
       BodyKind::None,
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
  };
}

}  // namespace localservice::document_runs
