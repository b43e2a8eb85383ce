// The builders and handlers of the resource command family. Every help text is
// a template over the accessor's words; every handler makes one API call (a
// list one per page), prints the answer and ends.

#include "internal/cli/resources/family.hpp"

#include <memory>
#include <utility>

#include <fmt/format.h>

#include "internal/cli/json_sources.hpp"
#include "internal/cli/render.hpp"
#include "internal/cli/resources/resources.hpp"
#include "sdk/classifiers.hpp"
#include "sdk/enums.hpp"
#include "sdk/extractors.hpp"
#include "sdk/files.hpp"
#include "sdk/splitters.hpp"
#include "sdk/text.hpp"
#include "sdk/workflows.hpp"

namespace cli {

// Turns one accessor per kind, holding its words and API calls, into a tree of documented
// commands, and runs those commands. newResourceDocs makes the four accessors and calls doc() on
// each, which nests the list, get, create, update and versions docs. A leaf builder allocates an
// options object that its closures share: flag parsing and positional arguments fill it, then RunE
// hands it with a copy of the accessor to a run function. That function merges and checks the body
// if there is one, opens the client, makes the call and renders the answer. Workflows take their
// own path where versions are created.
korvel::Result<ProcessorListQuery> processorListReqOpts(const listProcessorsOptions& options) {
  ProcessorListQuery query;
  // The two flags are parsed in turn and the first failure returns at once, so when both values
  // are bad only the --sort-by error is reported.
  KORVEL_TRY(query.SortBy, output::parseEnumFlag("--sort-by", options.SortBy, korvel::NewSortByFromString));
  KORVEL_TRY(query.SortDir, output::parseEnumFlag("--sort", options.SortDir, korvel::NewSortDirFromString));
  return query;
}

// Version lists offer no sort field, so this reuses the resource parser with an empty SortBy and
// passes on only the direction.
korvel::Result<ProcessorListQuery> processorVersionListReqOpts(const listProcessorVersionsOptions& options) {
  return processorListReqOpts({"", options.SortDir});
}

// Checks one string field of a request body before it is sent. It succeeds only when the field
// holds a non-empty string equal, case included, to one of the allowed values. A present but
// unknown string and a missing value give different errors, so the user learns whether to correct
// the value or to supply one.
korvel::Result<void> requireJSONEnum(std::string_view body, std::string_view field,
                                     const std::vector<std::string>& allowed) {
  korvel::Value object;
  if (auto read = korvel::FromJSON(body, object); !read) {
    return korvel::Fail(korvel::Error::Prefix("parse body", read.error()));
  }
  // A JSON null body is let through here on purpose: it has no members, so it ends in the "is
  // required" error below, which helps more than a type error. An array, number or string stops
  // here and is named by its JSON type.
  if (!object.IsObject() && !object.IsNull()) {
    return korvel::Fail(fmt::format("parse body: cannot read a JSON {} as an object", jsonTypeName(object)));
  }
  // Find is called only on a real object; for null the member stays empty.
  std::optional<korvel::Value> member = object.IsObject() ? object.Find(field) : std::nullopt;
  // An absent field, an empty string and a value of another type, such as the number 1, all skip
  // this block and are reported as missing.
  if (member && member->IsString() && !member->AsString().empty()) {
    std::string_view value = member->AsString();
    for (const std::string& choice : allowed) {
      if (value == choice) return {};
    }
    std::string choices;
    // The separator goes before each choice except the first, so {"major", "minor"} becomes
    // "major|minor", and a value of "patch" yields "releaseType must be one of: major|minor".
    for (const std::string& choice : allowed) choices += (choices.empty() ? "" : "|") + choice;
    return korvel::Fail(fmt::format("{} must be one of: {}", field, choices));
  }
  // The message names both ways to supply the value: the flag spelling derived by flagName and the
  // JSON spelling for the file. The flag must therefore really be named as flagName derives it, or
  // the advice points to a flag that does not exist.
  return korvel::Fail(fmt::format("{} is required (pass --{} or include {} in --from-file)", field, flagName(field),
                                  korvel::Quote(field)));
}

// Derives a command-line flag name from a camelCase JSON field by putting a dash before each inner
// capital and lowercasing the result: "releaseType" becomes "release-Type", then "release-type".
// Capitals are split one by one, so "fileID" would become "file-i-d".
std::string flagName(std::string_view field) {
  std::string name;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // The i > 0 test keeps a leading capital from producing a leading dash. Only ASCII A to Z
    // count as capitals here.
    if (i > 0 && field[i] >= 'A' && field[i] <= 'Z') name += '-';
    name += field[i];
  }
  return korvel::ToLower(name);
}

// Picks examples that match the flags versionsCreateDoc registers for the noun: workflows get
// --name, the other kinds get --release-type and --description. Change the two together, or the
// help will show flags the command rejects.
std::vector<Example> versionCreateExamples(const std::string& noun, const std::string& plural,
                                           const std::string& example_id) {
  if (noun == "workflow") {
    return {
        {"Named deploy", fmt::format("korvel {} versions create {} --name \"v2-with-review\"", plural, example_id), ""},
        {"From file", fmt::format("korvel {} versions create {} --from-file deploy.json", plural, example_id), ""},
    };
  }
  return {
      {"Minor release",
       fmt::format("korvel {} versions create {} --release-type minor --description \"Added line_items field\"", plural,
                   example_id),
       ""},
      {"From file", fmt::format("korvel {} versions create {} --from-file release.json", plural, example_id), ""},
  };
}

namespace {

using korvel::Result;
using korvel::client::Client;

// A help text written as a dedented raw literal, with the kind's words filled in.
template <class... Args>
std::string fill(std::string_view text, const Args&... args) {
  // The text is dedented before it is filled, so a multi-line argument such as bodyDoc cannot
  // disturb the indentation measured on the literal. Because the format string exists only at run
  // time, the compiler does not check it: a placeholder without an argument throws
  // fmt::format_error when the help is built. A literal brace in the text has to be doubled, while
  // braces inside arguments are left alone.
  return fmt::format(fmt::runtime(dedent(text)), args...);
}

// The workflow choice is made at run time from the noun, not from the template types, so both
// branches compile for all four kinds. A changed noun would silently move workflows to the
// release-type path.
bool isWorkflowKind(const std::string& noun) { return noun == "workflow"; }

// One list serves both the check in runVersionsCreate and the completions of --release-type, so
// the two cannot drift apart. Its order is also the order shown in the error message.
const std::vector<std::string> kReleaseTypes = {"major", "minor"};

// ---- list -------------------------------------------------------------------------

struct ResourceListOptions {
  // Filled by the flags that addListFlags binds in listDoc.
  ListOptions List;
};

template <class Kind>
Result<void> runResourceList(const korvel::Context& context, App& app, const Kind& kind,
                             const ResourceListOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  // The accessor's list function gets the app as well as the client because it does the paging and
  // printing itself; nothing is rendered here.
  return kind.listFn(context, app, client, options.List);
}

// ---- get --------------------------------------------------------------------------

struct ResourceGetOptions {
  std::string ID;
};

template <class Kind>
Result<void> runResourceGet(const korvel::Context& context, App& app, const Kind& kind,
                            const ResourceGetOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(auto record, kind.getFn(context, client, options.ID));
  // "json" is the format used when the user chose none; it has to agree with doc.Output in getDoc,
  // which tells the user the same thing.
  return renderWithDefault(app, record, "json", context);
}

// ---- create and update ------------------------------------------------------------

struct ResourceBodyOptions {
  // Create and update share this struct. Create takes no id, so the field stays empty there.
  std::string ID;  // update only
  std::string FromFile;
  std::string Name;
};

template <class Kind>
Result<void> runResourceCreate(const korvel::Context& context, App& app, const Kind& kind,
                               const ResourceBodyOptions& options) {
  // The keys are JSON field names of the request body, not flag names. The entry is present even
  // when --name was not given, in which case its value is empty.
  const std::map<std::string, std::string> overrides{{"name", options.Name}};
  // The body is read and merged before a client is made, so an unreadable file or malformed input
  // fails without any API call. The input stream is passed along because --from-file accepts "-"
  // for stdin.
  KORVEL_TRY(MergedBody merged, mergeBody(context, options.FromFile, overrides, app.IO.In));
  KORVEL_TRY(Client client, app.NewClient());
  // KORVEL_TRY is not used here because a failed create needs more than the bare error:
  // createFailed wraps it with the matching list command, for example "korvel extractors list",
  // where the user can look at what exists.
  auto record = kind.createFn(context, client, merged.Bytes, *app.IO.ErrOut, merged.AddedByFlags);
  if (!record) {
    return korvel::Fail(
        createFailed("", "the " + kind.noun, fmt::format("korvel {} list", kind.pluralNoun), record.error()));
  }
  const std::string id = record->GetID();
  // Reports the new id with a ready-made get command, such as "korvel extractors get ex_abc", and
  // leaves the rendering of the record to the callback. The callback holds record by reference, so
  // it must run before this function returns.
  return printCreated(app, {kind.noun + " " + id, fmt::format("korvel {} get {}", kind.pluralNoun, id), ""},
                      [&] { return renderWithDefault(app, *record, "json", context); });
}

template <class Kind>
Result<void> runResourceUpdate(const korvel::Context& context, App& app, const Kind& kind,
                               const ResourceBodyOptions& options) {
  const std::map<std::string, std::string> overrides{{"name", options.Name}};
  KORVEL_TRY(MergedBody merged, mergeBody(context, options.FromFile, overrides, app.IO.In));
  KORVEL_TRY(Client client, app.NewClient());
  // Unlike create, a failed update returns the API error unchanged, since the caller already knows
  // the id. The id comes from the command line and travels beside the body, not in it.
  KORVEL_TRY(auto record,
             kind.updateFn(context, client, options.ID, merged.Bytes, *app.IO.ErrOut, merged.AddedByFlags));
  return renderWithDefault(app, record, "json", context);
}

// ---- versions list ----------------------------------------------------------------

struct VersionsListOptions {
  std::string ID;
  // The same paging options as for resources, although versionsListDoc binds them without a text
  // for a sort field.
  ListOptions List;
};

template <class Kind>
Result<void> runVersionsList(const korvel::Context& context, App& app, const Kind& kind,
                             const VersionsListOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  return kind.listVerFn(context, app, client, options.ID, options.List);
}

// ---- versions get -----------------------------------------------------------------

struct VersionsGetOptions {
  std::string ID;
  // Passed on as typed; "draft" has no special case in this code and goes to the version call like
  // "1.0" does.
  std::string Version;
};

template <class Kind>
Result<void> runVersionsGet(const korvel::Context& context, App& app, const Kind& kind,
                            const VersionsGetOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(auto version, kind.getVerFn(context, client, options.ID, options.Version));
  return renderWithDefault(app, version, "json", context);
}

// ---- versions create --------------------------------------------------------------

struct VersionsCreateOptions {
  std::string ID;
  std::string FromFile;
  // Workflows fill this one, the other kinds fill the two below. versionsCreateDoc registers flags
  // only for the fields that apply, so the rest stay empty.
  std::string Name;  // workflows
  std::string ReleaseType;
  std::string Description;
};

template <class Kind>
Result<void> runVersionsCreate(const korvel::Context& context, App& app, const Kind& kind,
                               const VersionsCreateOptions& options) {
  bool workflow = isWorkflowKind(kind.noun);
  // Only the fields that belong to the kind enter the map, so a workflow body gets no releaseType
  // or description from here, and a processor body gets no name.
  std::map<std::string, std::string> overrides;
  if (workflow) {
    overrides = {{"name", options.Name}};
  } else {
    overrides = {{"description", options.Description}, {"releaseType", options.ReleaseType}};
  }
  KORVEL_TRY(MergedBody merged, mergeBody(context, options.FromFile, overrides, app.IO.In));
  // The check runs on the merged bytes rather than on the flag, so a release type from either
  // --release-type or the file satisfies it. It comes before the client is made, so a wrong value
  // costs no request. Workflows have no release type and skip it.
  if (!workflow) KORVEL_TRY(requireJSONEnum(merged.Bytes, "releaseType", kReleaseTypes));
  KORVEL_TRY(Client client, app.NewClient());
  // As in runResourceCreate, the failure is kept in hand so it can be wrapped, here with the
  // command that lists the versions of this same resource.
  auto version = kind.createVerFn(context, client, options.ID, merged.Bytes, *app.IO.ErrOut, merged.AddedByFlags);
  if (!version) {
    return korvel::Fail(createFailed(
        "", "the version", fmt::format("korvel {} versions list {}", kind.pluralNoun, options.ID), version.error()));
  }
  // The version is quoted for the shell in the suggested command because a workflow version is
  // named freely: a name like "v2 with review" would otherwise split into several arguments when
  // pasted. The first text is for reading and keeps it unquoted.
  Created created{fmt::format("version {} of {} {}", version->GetVersion(), kind.noun, options.ID),
                  fmt::format("korvel {} versions get {} {}", kind.pluralNoun, options.ID,
                              output::shellQuote(version->GetVersion())),
                  ""};
  return printCreated(app, created, [&] { return renderWithDefault(app, *version, "json", context); });
}

}  // namespace

// ---- Builders ---------------------------------------------------------------------

template <class R, class S, class V, class VS>
CommandDoc processorAccessor<R, S, V, VS>::doc(App& app) const {
  CommandDoc doc;
  doc.Use = pluralNoun;
  doc.Summary = fmt::format("List, inspect, and manage {}", pluralNoun);
  doc.Group = "Resources";
  doc.WhenToUse = fill(R"(
      Use these commands to discover, inspect, create, update, and version
      {} in the workspace.
  )",
                       pluralNoun);
  // The article is capitalized because it opens the sentence; elsewhere it is used as articleFor
  // returns it.
  doc.Details = fill(R"(
      {} {} has a draft (the editable working copy) plus zero or more
      published versions (immutable snapshots). The draft is what 'update'
      changes; 'versions create' publishes the draft as a new immutable
      version.
  )",
                     capitalize(articleFor(noun)), noun);
  doc.Subcommands.push_back(listDoc(app));
  doc.Subcommands.push_back(getDoc(app));
  // Create and update are offered only if the accessor has the matching function. The list, get
  // and version functions are called without such a test, so each kind has to set them.
  if (createFn) doc.Subcommands.push_back(createDoc(app));
  if (updateFn) doc.Subcommands.push_back(updateDoc(app));
  doc.Subcommands.push_back(versionsDoc(app));
  return doc;
}

template <class R, class S, class V, class VS>
CommandDoc processorAccessor<R, S, V, VS>::listDoc(App& app) const {
  // The options live on the heap because the closures below outlast this call. Configure binds the
  // flags to this object and RunE reads the same one; copying the CommandDoc copies the pointers,
  // so the two stay connected.
  auto options = std::make_shared<ResourceListOptions>();
  // A reference to the member, good only while the doc is being built. The closures take their own
  // copy of the accessor instead of capturing this name.
  const std::string& plural = pluralNoun;
  CommandDoc doc;
  doc.Use = "list";
  doc.Summary = fmt::format("List {}", plural);
  doc.Triggers = {fmt::format("list {} in the workspace", plural), fmt::format("page through {}", plural),
                  fmt::format("find {} ids", plural), fmt::format("discover available {}", plural)};
  doc.WhenToUse = fill(R"(
      Use to discover {} by ID, optionally sorted by createdAt or updatedAt.
      The ID column feeds 'korvel {} get <id>'.
  )",
                       plural, plural);
  // The arguments follow the placeholders in order: the shared pagination text, then the noun,
  // then the plural for the command.
  doc.Details = fill(R"(
      Sorted by updatedAt descending by default. By default, returns the
      first page (--limit, default 20). When more pages exist, the response's
      nextPageToken (and a stderr hint on TTYs) tells you the token to pass
      to --page-token to fetch the next page.

      {}

      The {} ID column is the input for `korvel {} get <id>`.
  )",
                     paginationDoc, noun, plural);
  doc.Examples = {
      {"Basic", fmt::format("korvel {} list", plural), ""},
      {"Sort by createdAt", fmt::format("korvel {} list --sort-by createdAt", plural), ""},
      {"Next page", fmt::format("korvel {} list --page-token <token-from-previous-response>", plural), ""},
      {"First five IDs", fmt::format("korvel {} list -o id | head -5", plural), ""},
      {"Just IDs via jq", fmt::format("korvel {} list --jq '.data[].id' -o raw", plural), ""},
  };
  doc.SeeAlso = {plural + " get", plural + " create", runVerb};
  doc.Output = {"table", "table"};
  doc.Prints = printsList();
  // Extra words after "list" are accepted, and the handler below ignores its argument list.
  doc.Args = cmdtree::ArbitraryArgs();
  // The sort text is set only for resource lists; versionsListDoc calls addListFlags without a
  // help object.
  doc.Configure = [options](cmdtree::Command& command) {
    output::PagingHelp help;
    help.SortBy = "Sort by: updatedAt|createdAt (server default: updatedAt)";
    addListFlags(command, options->List, help);
  };
  // The accessor is copied into the closure because newResourceDocs calls doc() on a temporary: a
  // captured this pointer would dangle before the command ran. The app is captured by reference
  // and must outlive the command tree.
  doc.RunE = [&app, kind = *this, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runResourceList(command.Context(), app, kind, *options);
  };
  return doc;
}

template <class R, class S, class V, class VS>
CommandDoc processorAccessor<R, S, V, VS>::getDoc(App& app) const {
  auto options = std::make_shared<ResourceGetOptions>();
  const std::string& plural = pluralNoun;
  CommandDoc doc;
  doc.Use = fmt::format("get <{}-id>", noun);
  doc.Summary = fmt::format("Show one {} by ID", noun);
  doc.Triggers = {fmt::format("show one {} by id", noun),
                  fmt::format("inspect {} {} configuration", articleFor(noun), noun),
                  fmt::format("get {} name and metadata", noun)};
  doc.WhenToUse = fill(R"(
      Use to retrieve full details for one {}, including its current
      draft and deployed-version metadata.
  )",
                       noun);
  doc.Details = fill(R"(
      Use `korvel {} versions list <id>` to enumerate historical versions, or
      `korvel {} versions get <id> <version>` to inspect a specific one.
  )",
                     plural, plural);
  doc.Examples = {
      {"Basic", fmt::format("korvel {} get {}", plural, exampleID), ""},
      {"Just the name", fmt::format("korvel {} get {} --jq '.name' -o raw", plural, exampleID), ""},
  };
  doc.SeeAlso = {plural + " list", plural + " versions list", plural + " update"};
  doc.Output = {"json", "json"};
  doc.Prints = printsRecord();
  // Guarantees that args[0] exists when RunE reads it without a check of its own. There is no
  // Configure step, as this command adds no flags.
  doc.Args = cmdtree::ExactArgs(1);
  doc.RunE = [&app, kind = *this, options](cmdtree::Command& command, const cmdtree::Args& args) {
    // Positional arguments are known only at run time, so they are stored here, just before the
    // handler reads the options.
    options->ID = args[0];
    return runResourceGet(command.Context(), app, kind, *options);
  };
  return doc;
}

template <class R, class S, class V, class VS>
CommandDoc processorAccessor<R, S, V, VS>::createDoc(App& app) const {
  auto options = std::make_shared<ResourceBodyOptions>();
  const std::string& plural = pluralNoun;
  std::string article = articleFor(noun);
  CommandDoc doc;
  doc.Use = "create";
  doc.Summary = fmt::format("Create {} {}", article, noun);
  doc.Triggers = {fmt::format("create a new {}", noun), fmt::format("register {} {} in the workspace", article, noun),
                  fmt::format("set up a fresh {} draft", noun)};
  doc.WhenToUse = fill(R"(
      Use to create {} {} in the current workspace. The new {} starts as
      a draft (no published version); use 'korvel {} versions create' once
      you're ready to deploy.
  )",
                       article, noun, noun, plural);
  // bodyDoc is inserted as an argument, so the braces of its JSON sample are printed as they are
  // and not taken for placeholders.
  doc.Details = fill(R"(
      Pass --from-file with the full API body (inline JSON, path, file:// URI, or
      - for stdin); --name overrides any name in the body.

      {}

      To clone the shape of an existing {} instead of authoring the body by hand,
      dump one and edit it (use "draft" for the working copy, or a published
      version like "1.0"):

          korvel {} versions get <existing-id> draft > template.json

      Then edit and pass via --from-file.
  )",
                     bodyDoc, noun, plural);
  // The noun doubles as the sample file name. For extractors the first example reads: korvel
  // extractors create --from-file extractor.json --name "My extractor". The stdin example names
  // the file first, so its arguments come in the opposite order.
  doc.Examples = {
      {"From file with name", fmt::format("korvel {} create --from-file {}.json --name \"My {}\"", plural, noun, noun),
       ""},
      {"From stdin", fmt::format("cat {}.json | korvel {} create --from-file -", noun, plural), ""},
  };
  doc.Gotchas = {"--from-file is required to provide the API body.",
                 "The new resource starts as a draft; publish via 'versions create' to deploy."};
  doc.SeeAlso = {plural + " list", plural + " update", plural + " versions create"};
  doc.Output = {"json", "json"};
  doc.Prints = printsRecord();
  doc.Args = cmdtree::ArbitraryArgs();
  // The flags write straight into the shared options. Binding a local struct instead would leave
  // them writing to freed memory after this builder returns.
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().String(&options->FromFile, "from-file", 0, "", "JSON body, path, file:// URI, or '-' for stdin");
    command.Flags().String(&options->Name, "name", 0, "", "Name (overrides body)");
  };
  doc.RunE = [&app, kind = *this, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runResourceCreate(command.Context(), app, kind, *options);
  };
  return doc;
}

template <class R, class S, class V, class VS>
CommandDoc processorAccessor<R, S, V, VS>::updateDoc(App& app) const {
  // Same options type as create, but a separate object, so flags given to one command cannot show
  // up in the other.
  auto options = std::make_shared<ResourceBodyOptions>();
  const std::string& plural = pluralNoun;
  std::string article = articleFor(noun);
  CommandDoc doc;
  doc.Use = fmt::format("update <{}-id>", noun);
  doc.Summary = fmt::format("Update an existing {}", noun);
  doc.Triggers = {fmt::format("update {} {} draft", article, noun),
                  fmt::format("change {} {} configuration", article, noun),
                  fmt::format("rename or patch {} {}", article, noun)};
  doc.WhenToUse = fill(R"(
      Use to update an existing {}'s draft config. Updates apply to the
      draft version only; they do NOT affect already-deployed versions. Use
      'korvel {} versions create' to publish the updated draft as a new
      version.
  )",
                       noun, plural);
  doc.Details = fill(R"(
      Pass --from-file with a full or partial JSON body (inline JSON, path,
      file:// URI, or - for stdin); --name overrides any name in the body.

      {}
  )",
                     bodyDoc);
  doc.Examples = {
      {"From patch file", fmt::format("korvel {} update {} --from-file patch.json", plural, exampleID), ""},
      {"Rename only", fmt::format("korvel {} update {} --name \"New name\"", plural, exampleID), ""},
  };
  doc.Gotchas = {"Updates apply only to the draft; deployed versions are immutable.",
                 "To deploy the updated draft, use 'versions create' afterward."};
  doc.SeeAlso = {plural + " get", plural + " versions create"};
  doc.Output = {"json", "json"};
  doc.Prints = printsRecord();
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().String(&options->FromFile, "from-file", 0, "",
                           "JSON patch body, path, file:// URI, or '-' for stdin");
    command.Flags().String(&options->Name, "name", 0, "", "New name (overrides body)");
  };
  // The id is positional and the rest comes from flags, so by the time the handler runs all three
  // fields of the options are settled.
  doc.RunE = [&app, kind = *this, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runResourceUpdate(command.Context(), app, kind, *options);
  };
  return doc;
}

template <class R, class S, class V, class VS>
CommandDoc processorAccessor<R, S, V, VS>::versionsDoc(App& app) const {
  std::string article = articleFor(noun);
  CommandDoc doc;
  doc.Use = "versions";
  doc.Summary = fmt::format("List or inspect versions of {} {}", article, noun);
  doc.WhenToUse = fill(R"(
      Use this group to enumerate published versions of {} {}, inspect a
      specific version's config, or publish a new version from the current
      draft.
  )",
                       article, noun);
  doc.Details = fill(R"(
      Versions are immutable snapshots of {} {}'s config. The draft is the
      editable working copy and is not a version.
  )",
                     article, noun);
  // This node only groups: it has no RunE of its own. All three children are added without testing
  // the accessor, in contrast to create and update in doc().
  doc.Subcommands = {versionsListDoc(app), versionsGetDoc(app), versionsCreateDoc(app)};
  return doc;
}

template <class R, class S, class V, class VS>
CommandDoc processorAccessor<R, S, V, VS>::versionsListDoc(App& app) const {
  // Holds the id next to the paging options, since a version list always belongs to one resource.
  auto options = std::make_shared<VersionsListOptions>();
  const std::string& plural = pluralNoun;
  std::string article = articleFor(noun);
  CommandDoc doc;
  doc.Use = fmt::format("list <{}-id>", noun);
  doc.Summary = fmt::format("List versions of {} {}", article, noun);
  doc.Triggers = {fmt::format("list versions of {} {}", article, noun), fmt::format("see published {} versions", noun),
                  fmt::format("page through historical {} versions", noun)};
  doc.WhenToUse = fill(R"(
      Use to enumerate every published version of {} {}. Sort defaults to
      descending by createdAt (newest first).
  )",
                       article, noun);
  doc.Details = fill(R"(
      Versions are immutable snapshots of {} {}'s config; the row labeled "draft"
      is the editable working copy.

      {}
  )",
                     article, noun, paginationDoc);
  doc.Examples = {
      {"Basic", fmt::format("korvel {} versions list {}", plural, exampleID), ""},
      {"Next page",
       fmt::format("korvel {} versions list {} --page-token <token-from-previous-response>", plural, exampleID), ""},
      {"Just version numbers",
       fmt::format("korvel {} versions list {} --jq '.data[].version' -o raw", plural, exampleID), ""},
  };
  doc.SeeAlso = {plural + " get", plural + " versions get"};
  doc.Output = {"table", "table"};
  doc.Prints = printsList();
  doc.Args = cmdtree::ExactArgs(1);
  // With no PagingHelp passed, the defaults of addListFlags apply, and the texts stay free of the
  // resource sort fields.
  doc.Configure = [options](cmdtree::Command& command) { addListFlags(command, options->List); };
  doc.RunE = [&app, kind = *this, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runVersionsList(command.Context(), app, kind, *options);
  };
  return doc;
}

template <class R, class S, class V, class VS>
CommandDoc processorAccessor<R, S, V, VS>::versionsGetDoc(App& app) const {
  auto options = std::make_shared<VersionsGetOptions>();
  const std::string& plural = pluralNoun;
  CommandDoc doc;
  doc.Use = fmt::format("get <{}-id> <version>", noun);
  doc.Summary = fmt::format("Show one {} version", noun);
  doc.Triggers = {fmt::format("show one {} version config", noun), fmt::format("inspect a specific {} version", noun),
                  fmt::format("clone {} {} version into a snapshot", articleFor(noun), noun)};
  doc.WhenToUse = fill(R"(
      Use to retrieve the full config for a published {} version, or pass
      "draft" as the version to inspect the working copy.
  )",
                       noun);
  // The clone advice rests on the handler rendering JSON by default: redirected to a file, the
  // output can be handed to --from-file.
  doc.Details = fill(R"(
      The output is the canonical JSON shape used by `korvel {} versions create --from-file`,
      so this command is also useful for cloning a known-good version into a
      new one.
  )",
                     plural);
  doc.Examples = {
      {"Specific version", fmt::format("korvel {} versions get {} 1.0", plural, exampleID), ""},
      {"Draft", fmt::format("korvel {} versions get {} draft", plural, exampleID), ""},
      {"Snapshot to file", fmt::format("korvel {} versions get {} 1.0 > snapshot.json", plural, exampleID), ""},
  };
  doc.SeeAlso = {plural + " versions list", plural + " versions create"};
  doc.Output = {"json", "json"};
  doc.Prints = printsRecord();
  // Both the id and the version are required, so args[0] and args[1] can be read below without a
  // bounds check.
  doc.Args = cmdtree::ExactArgs(2);
  doc.RunE = [&app, kind = *this, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    options->Version = args[1];
    return runVersionsGet(command.Context(), app, kind, *options);
  };
  return doc;
}

template <class R, class S, class V, class VS>
CommandDoc processorAccessor<R, S, V, VS>::versionsCreateDoc(App& app) const {
  auto options = std::make_shared<VersionsCreateOptions>();
  const std::string& plural = pluralNoun;
  std::string article = articleFor(noun);
  // Computed once and used for the help text and for the flags, so the two agree.
  // runVersionsCreate repeats the same test on its copy of the accessor.
  bool workflow = isWorkflowKind(noun);
  CommandDoc doc;
  doc.Use = fmt::format("create <{}-id>", noun);
  doc.Summary = fmt::format("Publish a new version of {} {}", article, noun);
  doc.Triggers = {fmt::format("publish a new {} version", noun),
                  fmt::format("deploy {} {} draft as a version", article, noun),
                  fmt::format("release {} {} as major or minor", article, noun)};
  doc.WhenToUse = fill(R"(
      Use to publish the current draft of {} {} as a new immutable version.
      For workflows, this is a named deploy; for processors, a major/minor
      release.
  )",
                       article, noun);
  // Both detail texts go through dedent alone, not fill, because they contain no words of the kind
  // to insert. Adding a placeholder here would print it literally.
  if (workflow) {
    doc.Details = dedent(R"(
        Deploy a new workflow version. Workflows version differently from
        processors: each deploy is a named snapshot rather than a major/minor bump.
        Pass --from-file with the API body (inline JSON, path, file:// URI, or - for
        stdin), or use --name to name the deployed version.

        Once deployed, refer to the version by its name in korvel run --version.
    )");
    doc.Gotchas = {"Workflows use named deploys; do not pass --release-type.",
                   "Once deployed, the name is how 'korvel run --version' refers to the deploy."};
  } else {
    doc.Details = dedent(R"(
        Publish a new version of the draft.

        Pass --release-type major|minor (or provide the full API body via --from-file
        which must include releaseType). Use --description to record what changed.

        Versions are immutable: future updates create new versions; past versions
        remain reachable via the version number. Workflow versioning differs (uses
        named deploys instead of major/minor); see `korvel workflows versions create --help`.
    )");
    doc.Gotchas = {"--release-type is required unless provided in the JSON body (must be 'major' or 'minor').",
                   "Versions are immutable; future updates create new versions, not edits."};
  }
  doc.Examples = versionCreateExamples(noun, plural, exampleID);
  doc.SeeAlso = {plural + " update", plural + " versions list"};
  doc.Output = {"json", "json"};
  doc.Prints = printsRecord();
  doc.Args = cmdtree::ExactArgs(1);
  // The bool is captured by value because this closure runs after the builder has returned.
  doc.Configure = [options, workflow](cmdtree::Command& command) {
    command.Flags().String(&options->FromFile, "from-file", 0, "", "JSON body, path, file:// URI, or '-' for stdin");
    // Returning early keeps --release-type and --description off the workflow command, so giving
    // them there is an unknown flag instead of a value that is silently dropped.
    if (workflow) {
      command.Flags().String(&options->Name, "name", 0, "", "Name for the deployed workflow version (overrides body)");
      return;
    }
    // The default is empty, not "minor", so leaving the flag out can be told from choosing a
    // value, and requireJSONEnum can then demand one if the body has none either.
    command.Flags()
        .String(&options->ReleaseType, "release-type", 0, "",
                "Release type: major|minor (required unless provided by --from-file)")
        .WithCompletions(kReleaseTypes);
    command.Flags().String(&options->Description, "description", 0, "",
                           "Description for the new version (overrides body)");
  };
  doc.RunE = [&app, kind = *this, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runVersionsCreate(command.Context(), app, kind, *options);
  };
  return doc;
}

// The member templates are defined in this source file, so other translation units can link to
// them only through these instantiations. A new kind needs its own line here, or its doc() call
// elsewhere fails to link. They have to stay below the definitions they instantiate.
template struct processorAccessor<korvel::Extractor, korvel::ExtractorSummary, korvel::ExtractorVersion,
                                  korvel::ExtractorVersionSummary>;
template struct processorAccessor<korvel::Classifier, korvel::ClassifierSummary, korvel::ClassifierVersion,
                                  korvel::ClassifierVersionSummary>;
template struct processorAccessor<korvel::Splitter, korvel::SplitterSummary, korvel::SplitterVersion,
                                  korvel::SplitterVersionSummary>;
template struct processorAccessor<korvel::Workflow, korvel::WorkflowSummary, korvel::WorkflowVersion,
                                  korvel::WorkflowVersionSummary>;

// Builds the body help that an accessor carries in its words: a fixed frame with name and config,
// followed by the field list of the kind. Only the field list varies, so the kinds that use this
// share one wording.
std::string processorBodyDoc(std::string_view config_fields) {
  std::string text =
      "The request body is a JSON object:\n\n"
      "    { \"name\": \"<name>\", \"config\": { … } }\n\n"
      "The config object accepts these fields:\n\n";
  // The field text is appended unchanged after a blank line, so it must bring its own indentation
  // and line breaks.
  text += config_fields;
  return text;
}

// Builds the docs of the four kinds, in the order of the list below. Each accessor is a temporary
// that is gone once this statement ends; the returned docs stay usable because their closures own
// copies of it. They do refer to app, which the caller has to keep alive.
std::vector<CommandDoc> newResourceDocs(App& app) {
  return {extractorAccessor().doc(app), classifierAccessor().doc(app), splitterAccessor().doc(app),
          workflowAccessor().doc(app)};
}

}  // namespace cli
