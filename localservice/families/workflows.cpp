// Workflows, their versions and workflow runs.

#include <algorithm>

#include <fmt/format.h>

#include "localservice/api.hpp"

namespace localservice::workflows {
namespace {

// ---- Workflows and versions ---------------------------------------------------

constexpr std::string_view kStepKinds[] = {"TRIGGER",
                                           "PARSE",
                                           "EXTRACT",
                                           "CLASSIFY",
                                           "SPLIT",
                                           "MERGE_EXTRACT",
                                           "CONDITIONAL",
                                           "CONDITIONAL_EXTRACT",
                                           "EXTERNAL_DATA_VALIDATION",
                                           "WEBHOOK_RESPONSE",
                                           "RULE_VALIDATION",
                                           "HUMAN_REVIEW",
                                           "COLLECT",
                                           "FILE_CONVERSION"};

// Walks the steps in order and stops at the first fault, naming its position, such as
// body.steps[1].name. An empty array passes. It only reads, so callers run it before they store
// anything.
void CheckSteps(const json& steps, const std::string& where) {
  std::vector<std::string> names;
  for (size_t i = 0; i < steps.size(); ++i) {
    std::string at = fmt::format("{}[{}]", where, i);
    const json& step = steps[i];
    if (!step.is_object()) BadRequest(at + ": expected an object");
    const json& type = Get(step, "type");
    if (!type.is_string()) BadRequest(at + ".type: required member is missing");
    // The comparison is exact, so "parse" is refused where "PARSE" passes. A new step type has to
    // be added to kStepKinds before a workflow can use it.
    if (std::find(std::begin(kStepKinds), std::end(kStepKinds), type.get<std::string>()) == std::end(kStepKinds)) {
      BadRequest(fmt::format("{}.type: unknown step type \"{}\"", at, type.get<std::string>()));
    }
    const json& name = Get(step, "name");
    if (!name.is_string() || name.get<std::string>().empty()) BadRequest(at + ".name: required member is missing");
    // Names must be unique within one list. With steps named "a", "b", "a" the error falls on
    // index 2, because names holds just the steps already passed.
    if (std::find(names.begin(), names.end(), name.get<std::string>()) != names.end()) {
      BadRequest(fmt::format("{}.name: step name \"{}\" is used twice", at, name.get<std::string>()));
    }
    names.push_back(name.get<std::string>());
    CheckIsObject(Get(step, "config"), at + ".config");
    // Null is allowed. When next is an array, its entries are not compared with the step names
    // here.
    if (!Get(step, "next").is_null() && !Get(step, "next").is_array()) BadRequest(at + ".next: expected an array");
  }
}

Workflow& FindWorkflow(State& state, const std::string& id) {
  auto it = state.workflows.find(id);
  if (it == state.workflows.end()) NotFound(fmt::format("workflow {} not found", id));
  return it->second;
}

Reply ListWorkflows(State& state, const Call& call) {
  // Without sortBy the list goes by last update.
  bool by_created = QueryEnum(call.query, "sortBy", {"createdAt", "updatedAt"}).value_or("updatedAt") == "createdAt";
  std::vector<Row> rows;
  for (const auto& [id, w] : state.workflows) {
    // Sequence numbers stand in for the timestamps as sort keys. A workflow created at 5 and
    // updated at 9 sorts by 5 under createdAt and by 9 otherwise.
    rows.push_back({by_created ? w.seq : w.updated_seq, WorkflowSummaryRecord(w)});
  }
  return {200, ListPage(std::move(rows), call.query, Ascending(call.query))};
}

Reply CreateWorkflow(State& state, const Call& call) {
  CheckObject(call.body, "body", {{"name", Kind::String, true}, {"steps", Kind::Array}});
  // Steps that are missing or null become an empty array, so draft_steps holds an array from the
  // start and CheckSteps has nothing to reject.
  json steps = Get(call.body, "steps").is_array() ? call.body["steps"] : json::array();
  CheckSteps(steps, "body.steps");
  Workflow w;
  w.id = state.NewId("workflow_");
  w.name = call.body["name"].get<std::string>();
  // Both sequence numbers start equal, which places a workflow that was never updated at its
  // creation point in either sort order.
  w.seq = w.updated_seq = state.NextSeq();
  w.created_at = w.updated_at = w.draft_created_at = NowTimestamp();
  w.draft_steps = std::move(steps);
  std::string id = w.id;
  // The id was copied beforehand because w is moved here; the reply is then built from the stored
  // workflow.
  return {200, WorkflowRecord(state.workflows.emplace(id, std::move(w)).first->second)};
}

Reply RetrieveWorkflow(State& state, const Call& call) {
  return {200, WorkflowRecord(FindWorkflow(state, call.params[0]))};
}

// Changes the name and the draft steps, and leaves the steps of existing versions alone. A body
// with neither member still counts as an update and moves the workflow in the updatedAt order.
Reply UpdateWorkflow(State& state, const Call& call) {
  Workflow& w = FindWorkflow(state, call.params[0]);
  CheckObject(call.body, "body", {{"name", Kind::String}, {"steps", Kind::Array}});
  // The steps are checked before the name is assigned, so a bad list cannot leave a workflow with
  // a new name and old steps.
  if (Get(call.body, "steps").is_array()) CheckSteps(call.body["steps"], "body.steps");
  if (Get(call.body, "name").is_string()) w.name = call.body["name"].get<std::string>();
  // An empty array is taken literally and clears the draft, unlike in CreateVersion, where it
  // means "use the draft".
  if (Get(call.body, "steps").is_array()) w.draft_steps = call.body["steps"];
  w.updated_at = NowTimestamp();
  w.updated_seq = state.NextSeq();
  return {200, WorkflowRecord(w)};
}

Reply ListVersions(State& state, const Call& call) {
  Workflow& w = FindWorkflow(state, call.params[0]);
  std::vector<Row> rows;
  // The version's own sequence number is the sort key, so the order follows creation.
  for (const auto& v : w.versions) rows.push_back({v.seq, VersionRecord(w, &v, false)});
  return {200, ListPage(std::move(rows), call.query, Ascending(call.query))};
}

// Freezes a copy of steps as a new version at the end of w.versions. That position matters,
// because FindVersion takes the last element as the latest one.
Reply CreateVersion(State& state, const Call& call) {
  Workflow& w = FindWorkflow(state, call.params[0]);
  CheckObject(call.body, "body", {{"name", Kind::String}, {"steps", Kind::Array}});
  // Steps from the body win only if the array has entries; missing, null or empty steps fall back
  // to the draft. The draft itself is not changed by steps sent here.
  json steps = Get(call.body, "steps").is_array() && !call.body["steps"].empty() ? call.body["steps"] : w.draft_steps;
  CheckSteps(steps, "body.steps");
  WorkflowVersion v;
  v.id = state.NewId("wfv_");
  // Labels count from 1 within each workflow: with two versions stored, the next label is "3".
  // This holds as long as versions are only appended; removing one would make a label repeat.
  v.version = std::to_string(w.versions.size() + 1);
  if (Get(call.body, "name").is_string()) {
    v.name = call.body["name"].get<std::string>();
    for (const auto& other : w.versions) {
      // Names are optional, and a version without one never equals a given name, so any number of
      // unnamed versions can exist side by side.
      if (other.name == v.name) BadRequest(fmt::format("body.name: version name \"{}\" is taken", *v.name));
    }
  }
  v.steps = std::move(steps);
  v.created_at = NowTimestamp();
  v.seq = state.NextSeq();
  w.versions.push_back(std::move(v));
  // v was moved into the vector, so the record has to be built from the stored element.
  return {200, VersionRecord(w, &w.versions.back(), true)};
}

// A version named by a run or a fetch: "draft", "latest" (the newest deployed
// version, else the draft), a version label or a deployment name.
const WorkflowVersion* FindVersion(const Workflow& w, const std::string& version, bool& draft) {
  draft = false;
  // A null result with draft set means the draft steps apply. For a workflow without versions, "",
  // "latest" and "draft" all end here; once a version exists, only "draft" does.
  if (version == "draft" || ((version.empty() || version == "latest") && w.versions.empty())) {
    draft = true;
    return nullptr;
  }
  // back() is valid because the test above has already dealt with an empty list.
  if (version.empty() || version == "latest") return &w.versions.back();
  for (const auto& v : w.versions) {
    // The internal id is accepted as well. The oldest match wins, since the walk follows creation
    // order.
    if (v.version == version || v.name == version || v.id == version) return &v;
  }
  // No return follows, so this function depends on NotFound leaving by an exception or otherwise
  // never coming back.
  NotFound(fmt::format("version {} of workflow {} not found", version, w.id));
}

Reply RetrieveVersion(State& state, const Call& call) {
  Workflow& w = FindWorkflow(state, call.params[0]);
  // FindVersion reads an empty text as "latest", so without this test a path with an empty version
  // part would return the newest version instead of not found.
  if (call.params[1].empty()) NotFound(fmt::format("version of workflow {} not found", w.id));
  bool draft = false;
  const WorkflowVersion* v = FindVersion(w, call.params[1], draft);
  return {200, VersionRecord(w, v, true)};
}

// ---- Workflow runs ------------------------------------------------------------

void CheckWorkflowReference(const json& body) {
  // Callers must first have checked that workflow is present, because operator[] on a const json
  // needs an existing key.
  CheckObject(body["workflow"], "body.workflow", {{"id", Kind::String, true}, {"version", Kind::String}});
}

// Builds a run that is not yet in the state; the caller adds the file and passes it to AddRun. The
// workflow summary, version record and steps are copied in, so later edits to the workflow do not
// change what the run holds.
Run WorkflowRunFor(State& state, const json& reference) {
  Workflow& w = FindWorkflow(state, reference["id"].get<std::string>());
  bool draft = false;
  const WorkflowVersion* v = FindVersion(w, GetString(reference, "version"), draft);
  Run run = NewRun(state, "workflow");
  run.workflow = WorkflowSummaryRecord(w);
  run.workflow_version = VersionRecord(w, v, false);
  // v is null exactly when the draft was chosen, so the draft steps are the right fallback.
  run.steps = v ? v->steps : w.draft_steps;
  run.processor_id = w.id;
  run.config = json::object();
  return run;
}

// Checks only that the values are texts. The handlers below do not copy the secrets into the run.
void CheckSecrets(const json& item, const std::string& where) {
  const json& secrets = Get(item, "secrets");
  if (!secrets.is_object()) return;
  for (const auto& [key, value] : secrets.items()) {
    if (!value.is_string()) BadRequest(fmt::format("{}.secrets.{}: expected a string", where, key));
  }
}

Reply CreateWorkflowRun(State& state, const Call& call) {
  const json& body = call.body;
  CheckObject(body, "body",
              {{"workflow", Kind::Object, true},
               {"file", Kind::Object, true},
               {"outputs", Kind::Array},
               {"priority", Kind::Integer},
               {"metadata", Kind::Object},
               {"secrets", Kind::Object}});
  CheckWorkflowReference(body);
  CheckPriority(body, "body");
  CheckSecrets(body, "body");
  if (Get(body, "outputs").is_array()) {
    for (size_t i = 0; i < body["outputs"].size(); ++i) {
      CheckObject(body["outputs"][i], fmt::format("body.outputs[{}]", i),
                  {{"processorId", Kind::String, true}, {"output", Kind::Object, true}});
    }
  }
  // From here on lookups can still fail, on the workflow, its version or the file, but the run
  // remains a local until AddRun, so a failure adds no run.
  Run run = WorkflowRunFor(state, body["workflow"]);
  ResolveFile(state, body["file"], "body.file", true, run);
  if (Get(body, "metadata").is_object()) run.metadata = body["metadata"];
  if (Get(body, "outputs").is_array()) run.seeded_outputs = body["outputs"];
  return {200, RunRecord(state, AddRun(state, std::move(run)))};
}

// Works in passes: check every input, resolve every file into a local run, and only then create
// the batch and add the runs. One bad input thus refuses the whole request before a batch or a run
// has been added.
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
  // The workflow and version are resolved once, so all runs of the batch share the same steps.
  Run prototype = WorkflowRunFor(state, body["workflow"]);
  std::vector<Run> runs;
  for (size_t i = 0; i < inputs.size(); ++i) {
    // Each run starts as a copy of the prototype, so file and metadata set for one input do not
    // leak into the next.
    Run run = prototype;
    ResolveFile(state, inputs[i]["file"], fmt::format("body.inputs[{}].file", i), true, run);
    if (Get(inputs[i], "metadata").is_object()) run.metadata = inputs[i]["metadata"];
    runs.push_back(std::move(run));
  }
  Batch& batch = NewBatch(state, "batch_", "workflow");
  for (auto& run : runs) {
    // The batch id has to be set before the run is moved into AddRun. The run's id is then read
    // from AddRun's result, and run_ids keeps the order of the inputs.
    run.batch_id = batch.id;
    batch.run_ids.push_back(AddRun(state, std::move(run)).id);
  }
  return {200, {{"batchId", batch.id}}};
}

// FindRun is given the kind "workflow" along with the id. Metadata is replaced whole, not merged,
// and a body without members still renews the update time and sequence number.
Reply UpdateWorkflowRun(State& state, const Call& call) {
  Run& run = FindRun(state, "workflow", call.params[0]);
  CheckObject(call.body, "body", {{"name", Kind::String}, {"metadata", Kind::Object}});
  if (Get(call.body, "name").is_string()) run.name = call.body["name"].get<std::string>();
  if (Get(call.body, "metadata").is_object()) run.metadata = call.body["metadata"];
  run.updated_at = NowTimestamp();
  run.updated_seq = state.NextSeq();
  return {200, RunRecord(state, run)};
}

}  // namespace

// Path parts reach the handlers in order: for /workflows/{id}/versions/{version}, params[0] is the
// workflow and params[1] the version. POST /workflow_runs/batch also fits the {id} pattern, so its
// row stands before that one; keep the order if matching goes from top to bottom. KIND_ROUTE rows
// reuse run handlers shared between kinds, here given "workflow".
std::vector<Route> Routes() {
  return {
      {"GET", "/workflows", BodyKind::None, {"nextPageToken", "maxPageSize", "sortBy", "sortDir"}, ListWorkflows},
      {"POST", "/workflows", BodyKind::Json, {}, CreateWorkflow},
      {"GET", "/workflows/{id}", BodyKind::None, {}, RetrieveWorkflow},
      {"POST", "/workflows/{id}", BodyKind::OptionalJson, {}, UpdateWorkflow},
      {"GET", "/workflows/{id}/versions", BodyKind::None, {"nextPageToken", "maxPageSize", "sortDir"}, ListVersions},
      {"POST", "/workflows/{id}/versions", BodyKind::OptionalJson, {}, CreateVersion},
      {"GET", "/workflows/{id}/versions/{version}", BodyKind::None, {}, RetrieveVersion},

      {"GET",
       "/workflow_runs",
       BodyKind::None,
       {"status", "workflowId", "batchId", "fileNameContains", "sortBy", "sortDir", "nextPageToken", "maxPageSize"},
       KIND_ROUTE(ListRuns, "workflow")},
      {"POST", "/workflow_runs", BodyKind::Json, {}, CreateWorkflowRun},
      {"POST", "/workflow_runs/batch", BodyKind::Json, {}, CreateWorkflowBatch},
      {"GET", "/workflow_runs/{id}", BodyKind::None, {}, KIND_ROUTE(RetrieveRun, "workflow")},
      {"POST", "/workflow_runs/{id}", BodyKind::OptionalJson, {}, UpdateWorkflowRun},
      {"DELETE", "/workflow_runs/{id}", BodyKind::None, {}, KIND_ROUTE(DeleteRun, "workflow")},
      {"POST", "/workflow_runs/{id}/cancel", BodyKind::None, {}, KIND_ROUTE(CancelRunRoute, "workflow")},
  };
}

}  // namespace localservice::workflows
