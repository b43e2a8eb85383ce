#pragma once
// The API's routes, one resource family per file of families/ (README.md):
// each handler checks its request as the real service does and answers with
// the records of state.hpp. Here is what the families share: list pages, the
// request members of several routes, file references, processor kinds, and
// runs and batches with the routes that every run kind has.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "localservice/state.hpp"

namespace localservice {

// ---- List pages ----------------------------------------------------------

// A list row and its place in the order: the sequence number of its creation
// or of its last change, which follows the timestamps but never ties.
struct Row {
  int64_t order;
  json record;
};

// Sorts the rows, cuts the page (maxPageSize, nextPageToken) and writes the list.
json ListPage(std::vector<Row> rows, const Query& query, bool ascending);
// sortDir=asc; descending by default.
bool Ascending(const Query& query);

// ---- Request members shared by several routes --------------------------------

// A priority between 0 and 100, when given.
void CheckPriority(const json& body, std::string_view where);
// Checks a file reference as the service reads it; a stored file must exist.
void CheckFileRef(const State& state, const json& ref, const std::string& where, bool allow_text);
// Resolves a file reference into the run's input document. URL inputs are not
// fetched (the service is offline): their document is a text naming the URL.
void ResolveFile(State& state, const json& ref, const std::string& where, bool allow_text, Run& run);
// A batch holds between 1 and 1000 inputs.
void CheckInputs(const json& body);

// ---- Processors ------------------------------------------------------------

struct ProcessorKind {
  const char* key;     // "extractor"
  const char* prefix;  // "ex_"
  const char* noun;    // "extractor"
};

// The processor kind of a run kind ("extract", "classify", "split"); null for the others.
const ProcessorKind* ProcessorOf(std::string_view kind);
// Checks an extract, classify or split configuration; in the override form no
// member is required.
void CheckKindConfig(std::string_view kind, const json& config, const std::string& where, bool override_form);

// ---- Runs and batches ------------------------------------------------------

Run& FindRun(State& state, std::string_view kind, const std::string& id);
Run NewRun(State& state, std::string kind);
Batch& NewBatch(State& state, std::string prefix, std::string kind);
// Whether inputs of the run kind may be inline text.
bool AcceptsText(std::string_view kind);
// A parse run asked for with responseType=url: its output moves behind a link.
json ParseRecordFor(State& state, json record, const Call& call);

// The routes every run kind has.
Reply ListRuns(State& state, const Call& call, std::string_view kind);
Reply RetrieveRun(State& state, const Call& call, std::string_view kind);
Reply DeleteRun(State& state, const Call& call, std::string_view kind);
Reply CancelRunRoute(State& state, const Call& call, std::string_view kind);

// A fixed set of `count` runs of a listable kind (parse, extract, classify,
// split, workflow) for the list commands: run i (0 the newest) is
// PREFIXsetNN, created 20s * 1.28^i ago (seconds to about two weeks), with a
// status, processor, batch, source and file name that cycle with i (see
// api.cpp). Answers one entry per run, newest first, with what a filter
// matches on.
json AddRunSet(State& state, std::string_view kind, int count);

// A route handler for one run kind of a handler shared by the kinds.
#define KIND_ROUTE(fn, kind) [](State& s, const Call& c) { return fn(s, c, kind); }

// ---- Routes ----------------------------------------------------------------

enum class BodyKind { None, Json, OptionalJson, Multipart };

struct Route {
  const char* method;
  const char* pattern;  // "/extract_runs/{id}/cancel"
  BodyKind body;
  std::vector<std::string_view> query;  // the query keys the route takes
  Reply (*handler)(State&, const Call&);
};

// Every family's routes, in the order of the build's list of families.
const std::vector<Route>& ApiRoutes();

}  // namespace localservice
