// Extractors, classifiers and splitters: each is created as a draft, changed
// by updates, and published as immutable versions labelled by release type
// ("major" moves 1.0 to 2.0, "minor" 1.0 to 1.1). The three families differ
// only in the data of their ProcessorFamily.

#include <array>
#include <cctype>

#include <fmt/format.h>

#include "localservice/api.hpp"

namespace localservice {

namespace {

// Serves three families of processors through one set of handlers. The route macros bind each
// handler to an entry of this table, which supplies the ID prefixes, nouns and member names. A
// processor keeps a pointer to its entry, and handlers tell families apart by comparing addresses,
// so entries must be referred to and not copied. Updates change the name or the draft; publishing
// copies the draft into a new version, which nothing here changes afterwards. The order of the
// entries is fixed by the indexes in Routes.
constexpr std::array<ProcessorFamily, 3> kFamilies = {{
    {"extract", "extractor", "ex_", "exv_", "cloneExtractorId", "extractorId"},
    {"classify", "classifier", "cl_", "clv_", "cloneClassifierId", "classifierId"},
    {"split", "splitter", "spl_", "splv_", "cloneSplitterId", "splitterId"},
}};

}  // namespace

// The ID must go on after the prefix, so ex_ alone belongs to no family. Version IDs do not match
// either: exv_ differs from ex_ at the third character. Callers must handle the null result.
const ProcessorFamily* FamilyOfID(std::string_view id) {
  for (const ProcessorFamily& family : kFamilies) {
    if (id.starts_with(family.prefix) && id.size() > family.prefix.size()) return &family;
  }
  return nullptr;
}

// Finds a processor of any family. The prefix supplies the noun even for an unknown ID, so ex_9 is
// reported as an extractor, and an ID without a known prefix as a processor.
Processor& FindProcessor(Resources& resources, const std::string& id) {
  auto it = resources.processors.find(id);
  if (it == resources.processors.end()) {
    const ProcessorFamily* family = FamilyOfID(id);
    NotFound(fmt::format("{} {} not found", family ? family->noun : "processor", id));
  }
  return it->second;
}

json ProcessorSummary(const Processor& processor) {
  return {{"object", processor.family->noun},
          {"id", processor.id},
          {"name", processor.name},
          {"createdAt", processor.created_at},
          {"updatedAt", processor.updated_at}};
}

// The processor's ID goes under the family's own key, such as extractorId, and the description is
// left out when none was given.
json ProcessorVersionSummary(const Processor& processor, const ProcessorVersion& version) {
  json record = {{"object", fmt::format("{}_version", processor.family->noun)}, {"id", version.id}};
  if (version.description) record["description"] = *version.description;
  record["version"] = version.version;
  record[std::string(processor.family->parent_key)] = processor.id;
  record["createdAt"] = version.created_at;
  return record;
}

// The draft answers to draft, and to latest while nothing is published; its ID is not looked up.
// The result refers into the processor, and publishing may move the elements of versions, so it
// must not be held across that.
const ProcessorVersion& FindProcessorVersion(const Processor& processor, std::string_view version) {
  if (version == "draft" || (version == "latest" && processor.versions.empty())) return processor.draft;
  if (version == "latest") return processor.versions.back();
  for (const ProcessorVersion& v : processor.versions) {
    if (v.version == version || v.id == version) return v;
  }
  NotFound(fmt::format("version {} of {} {} not found", version, processor.family->noun, processor.id));
}

namespace processors {
namespace {

// The configuration of a processor created without one.
json DefaultConfig(const ProcessorFamily& family) {
  // Classifiers and splitters start with this one category under the key of their kind. The
  // remaining kind, extract, gets an object schema without properties.
  json other = json::array({{{"id", "other"}, {"type", "other"}, {"description", "any other document"}}});
  if (family.kind == "classify") return {{"classifications", other}};
  if (family.kind == "split") return {{"splitClassifications", other}};
  return {{"schema", {{"type", "object"}, {"properties", json::object()}}}};
}

// A schema property name made of a "key: value" label ("Invoice No." -> "invoice_no").
std::string PropertyName(std::string_view label) {
  // An underscore is added only after a letter or digit, so a run of punctuation gives one and
  // leading punctuation gives none: "P.O. Box" becomes p_o_box. A label without letters or digits
  // gives an empty name, which the caller must skip.
  std::string name;
  for (char c : label) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

// The extraction schema "generated" from sample documents: one text property
// per "key: value" label of the stored files (linked files are not fetched).
json GeneratedConfig(State& state, const json& generate) {
  CheckObject(generate, "body.generate", {{"files", Kind::Array, true}, {"instructions", Kind::String}});
  const json& files = generate["files"];
  if (files.empty()) BadRequest("body.generate.files: must hold at least one file");
  json properties = json::object();
  for (size_t i = 0; i < files.size(); ++i) {
    // Must come before the lookup below, which dereferences the result of find without a test and
    // relies on unknown IDs having been refused here.
    CheckFileRef(state, files[i], fmt::format("body.generate.files[{}]", i), false);
    // References without an ID add no properties, so a request made up of these gives an empty
    // schema.
    if (!files[i].contains("id")) continue;
    const StoredFile& file = state.files.find(files[i]["id"].get<std::string>())->second;
    for (const auto& [key, value] : KeyValueLines(DocumentText(DocumentOf(file)))) {
      std::string name = PropertyName(key);
      // Labels that lead to the same name share one property, and the last one read becomes its
      // description: Total and TOTAL both give total.
      if (!name.empty()) properties[name] = {{"type", "string"}, {"description", key}};
    }
  }
  return {{"schema", {{"type", "object"}, {"properties", std::move(properties)}}}};
}

Processor& FindOfFamily(State& state, const ProcessorFamily& family, const std::string& id) {
  auto it = state.resources.processors.find(id);
  // The address comparison makes a classifier's ID unknown under /extractors, with the same 404 as
  // an ID that does not exist.
  if (it == state.resources.processors.end() || it->second.family != &family) {
    NotFound(fmt::format("{} {} not found", family.noun, id));
  }
  return it->second;
}

json VersionRecord(const Processor& processor, const ProcessorVersion& version) {
  json record = ProcessorVersionSummary(processor, version);
  json with = json::object();
  for (auto& [key, value] : record.items()) {
    // The record is rebuilt so that config is inserted just before the processor's ID; a plain
    // assignment would add it after the members already there.
    if (key == processor.family->parent_key) with["config"] = version.config;
    with[key] = std::move(value);
  }
  return with;
}

json ProcessorRecord(const Processor& processor) {
  json record = ProcessorSummary(processor);
  record["draftVersion"] = VersionRecord(processor, processor.draft);
  return record;
}

// The configuration member of a create, update or version body, checked in full.
void CheckConfig(const ProcessorFamily& family, const json& body) {
  // An absent or null config passes, so callers test for it again before they use it.
  const json& config = Get(body, "config");
  if (!config.is_null()) CheckKindConfig(family.kind, config, "body.config", false);
}

// Sets the time shown and the sequence number used for sorting together. A change that skipped
// this would leave the processor at its old place in lists sorted by updatedAt.
void Touch(State& state, Processor& processor) {
  processor.updated_at = NowTimestamp();
  processor.updated_seq = state.NextSeq();
}

Reply ListProcessors(State& state, const Call& call, const ProcessorFamily& family) {
  // The last change is the default order here, while the older API defaults to creation.
  bool by_created = QueryEnum(call.query, "sortBy", {"createdAt", "updatedAt"}).value_or("updatedAt") == "createdAt";
  std::vector<Row> rows;
  for (const auto& [id, processor] : state.resources.processors) {
    if (processor.family != &family) continue;
    rows.push_back({by_created ? processor.seq : processor.updated_seq, ProcessorSummary(processor)});
  }
  return {200, ListPage(std::move(rows), call.query, Ascending(call.query))};
}

Reply CreateProcessor(State& state, const Call& call, const ProcessorFamily& family) {
  const json& body = call.body;
  // Extractors alone list generate among their members. data() carries no length, so clone_key
  // must end in a null character, as the literals in kFamilies do.
  if (family.kind == "extract") {
    CheckObject(body, "body",
                {{"name", Kind::String, true},
                 {family.clone_key.data(), Kind::String},
                 {"config", Kind::Object},
                 {"generate", Kind::Object}});
  } else {
    CheckObject(body, "body",
                {{"name", Kind::String, true}, {family.clone_key.data(), Kind::String}, {"config", Kind::Object}});
  }
  const json& clone = Get(body, family.clone_key);
  const json& generate = Get(body, "generate");
  int sources = 0;
  // Null members count as not given. More than one source is refused, so the order of the
  // assignments below does not matter, and the default stays when there is none.
  for (const json* source : {&clone, &Get(body, "config"), &generate}) sources += source->is_null() ? 0 : 1;
  if (sources > 1) {
    BadRequest(fmt::format("body: give at most one of \"config\", \"{}\"{}", family.clone_key,
                           family.kind == "extract" ? " and \"generate\"" : ""));
  }
  CheckConfig(family, body);
  json config = DefaultConfig(family);
  if (!Get(body, "config").is_null()) config = body["config"];
  // Takes the configuration of the source's draft; a source of another family is a 404.
  if (!clone.is_null()) config = FindOfFamily(state, family, clone.get<std::string>()).draft.config;
  if (!generate.is_null()) config = GeneratedConfig(state, generate);

  Processor processor;
  processor.family = &family;
  processor.id = state.NewId(family.prefix);
  processor.name = body["name"].get<std::string>();
  processor.seq = processor.updated_seq = state.NextSeq();
  processor.created_at = processor.updated_at = NowTimestamp();
  // The draft has an ID of its own from the start, with the version prefix, such as exv_ for an
  // extractor.
  processor.draft.id = state.NewId(family.version_prefix);
  processor.draft.version = "draft";
  processor.draft.config = std::move(config);
  processor.draft.created_at = processor.created_at;
  processor.draft.seq = processor.seq;
  std::string id = processor.id;
  return {200, ProcessorRecord(state.resources.processors.emplace(id, std::move(processor)).first->second)};
}

Reply RetrieveProcessor(State& state, const Call& call, const ProcessorFamily& family) {
  return {200, ProcessorRecord(FindOfFamily(state, family, call.params[0]))};
}

Reply UpdateProcessor(State& state, const Call& call, const ProcessorFamily& family) {
  Processor& processor = FindOfFamily(state, family, call.params[0]);
  CheckObject(call.body, "body", {{"name", Kind::String}, {"config", Kind::Object}});
  // Checked before the first assignment, so a refused body changes nothing. An accepted one moves
  // updatedAt on even when it gives neither member.
  CheckConfig(family, call.body);
  if (Get(call.body, "name").is_string()) processor.name = call.body["name"].get<std::string>();
  // Replaces the draft's configuration as a whole; published versions hold copies of their own.
  if (Get(call.body, "config").is_object()) processor.draft.config = call.body["config"];
  Touch(state, processor);
  return {200, ProcessorRecord(processor)};
}

// Gives the published versions without the draft, which is part of the processor's record instead.
// Rows sort by the number taken at publishing.
Reply ListProcessorVersions(State& state, const Call& call, const ProcessorFamily& family) {
  const Processor& processor = FindOfFamily(state, family, call.params[0]);
  std::vector<Row> rows;
  for (const ProcessorVersion& version : processor.versions) {
    rows.push_back({version.seq, ProcessorVersionSummary(processor, version)});
  }
  return {200, ListPage(std::move(rows), call.query, Ascending(call.query))};
}

// Publishes the draft; a configuration given with it becomes the draft's first.
Reply CreateProcessorVersion(State& state, const Call& call, const ProcessorFamily& family) {
  Processor& processor = FindOfFamily(state, family, call.params[0]);
  const json& body = call.body;
  CheckObject(body, "body",
              {{"releaseType", Kind::String, true}, {"description", Kind::String}, {"config", Kind::Object}});
  std::string release = body["releaseType"].get<std::string>();
  if (release != "major" && release != "minor") {
    BadRequest(fmt::format("body.releaseType: expected \"major\" or \"minor\", got \"{}\"", release));
  }
  CheckConfig(family, body);
  // The draft takes the given configuration before the version copies it, so the two agree after
  // publishing. The older API leaves its draft alone here.
  if (Get(body, "config").is_object()) processor.draft.config = body["config"];
  // From 1.4, major gives 2.0 and minor gives 1.5. The counters live on the processor, so earlier
  // labels need not be parsed.
  if (release == "major") {
    ++processor.major;
    processor.minor = 0;
  } else {
    ++processor.minor;
  }
  ProcessorVersion version;
  version.id = state.NewId(family.version_prefix);
  version.version = fmt::format("{}.{}", processor.major, processor.minor);
  if (Get(body, "description").is_string()) version.description = body["description"].get<std::string>();
  version.config = processor.draft.config;
  version.created_at = NowTimestamp();
  version.seq = state.NextSeq();
  processor.versions.push_back(std::move(version));
  // Publishing counts as a change of the processor, so its place in lists sorted by updatedAt
  // changes too.
  Touch(state, processor);
  return {200, VersionRecord(processor, processor.versions.back())};
}

Reply RetrieveProcessorVersion(State& state, const Call& call, const ProcessorFamily& family) {
  const Processor& processor = FindOfFamily(state, family, call.params[0]);
  // The second placeholder may hold a version number, a version ID, draft or latest.
  return {200, VersionRecord(processor, FindProcessorVersion(processor, call.params[1]))};
}

// Fits a handler with three parameters to the two that a route passes. The lambda captures
// nothing, so index must be a constant and not a local variable.
#define FAMILY_ROUTE(fn, index) [](State& s, const Call& c) { return fn(s, c, kFamilies[index]); }
// Expands to the seven routes of one family, without a trailing comma, which the place of use
// adds. path must be a string literal, because "/{id}" is joined to it by literal concatenation.
#define FAMILY_ROUTES(path, index)                                                                            \
  {"GET",                                                                                                     \
   path,                                                                                                      \
   BodyKind::None,                                                                                            \
   {"nextPageToken", "maxPageSize", "sortBy", "sortDir"},                                                     \
   FAMILY_ROUTE(ListProcessors, index)},                                                                      \
      {"POST", path, BodyKind::Json, {}, FAMILY_ROUTE(CreateProcessor, index)},                               \
      {"GET", path "/{id}", BodyKind::None, {}, FAMILY_ROUTE(RetrieveProcessor, index)},                      \
      {"POST", path "/{id}", BodyKind::Json, {}, FAMILY_ROUTE(UpdateProcessor, index)},                       \
      {"GET",                                                                                                 \
       path "/{id}/versions",                                                                                 \
       BodyKind::None,                                                                                        \
       {"sortDir", "nextPageToken", "maxPageSize"},                                                           \
       FAMILY_ROUTE(ListProcessorVersions, index)},                                                           \
      {"POST", path "/{id}/versions", BodyKind::Json, {}, FAMILY_ROUTE(CreateProcessorVersion, index)}, {     \
    "GET", path "/{id}/versions/{version}", BodyKind::None, {}, FAMILY_ROUTE(RetrieveProcessorVersion, index) \
  }

}  // namespace

// Each index must pick the kFamilies entry that belongs to its path: 0 for extract, 1 for
// classify, 2 for split. A wrong one would serve another family's processors there.
std::vector<Route> Routes() {
  return {
      FAMILY_ROUTES("/extractors", 0),
      FAMILY_ROUTES("/classifiers", 1),
      FAMILY_ROUTES("/splitters", 2),
  };
}

#undef FAMILY_ROUTES
#undef FAMILY_ROUTE

}  // namespace processors
}  // namespace localservice
