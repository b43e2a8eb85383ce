// `korvel evaluations ...` (alias `evals`): evaluation sets, the ground-truth
// items inside them, and the runs that score a processor against a set. Each
// command is one call of an evaluation endpoint (a list one per page); nothing
// waits: a run is started here and fetched later by its ID.

#include "internal/cli/evaluations.hpp"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/cli/bodies.hpp"
#include "internal/cli/inputs.hpp"
#include "internal/cli/render.hpp"
#include "sdk/client/client.hpp"

namespace cli {
namespace {

using korvel::Result;
using korvel::client::Client;

// Starts from the general paging help and replaces the text for --sort-by. The two list commands
// of this file share it, as both turn that flag into a value with NewSortByFromString; a newly
// accepted word has to be added to the text by hand.
output::PagingHelp evaluationPagingHelp() {
  output::PagingHelp help;
  help.SortBy = "Sort by: updatedAt|createdAt (server default: updatedAt)";
  return help;
}

// ---- evaluations list -------------------------------------------------------------

struct EvaluationsListOptions {
  // Empty lists the sets of all processors. Otherwise it is sent as typed, with no check here of
  // the ex_, cl_ or spl_ prefix.
  std::string Entity;
  // The paging and sorting values. addListFlags binds them to flags, runEvaluationsList reads the
  // sort order from them, and runList gets the whole record.
  ListOptions List;
};

// Prepares one request and a callback that fetches a page, then leaves the paging to runList. The
// callback changes the page size and the token, while the filter and the sort order stay as set up
// here, so each page belongs to the same query.
Result<void> runEvaluationsList(const korvel::Context& context, App& app, const EvaluationsListOptions& options) {
  // Comes first, so that an error from it ends the command before a client is made or a request is
  // sent.
  KORVEL_TRY(prepareOutput(app));
  KORVEL_TRY(Client client, app.NewClient());
  const output::PagingFlags& paging = options.List.Paging;
  korvel::EvaluationSetsListRequest request;
  // Left unset for an empty flag, so the request carries no filter at all instead of an empty one.
  if (!options.Entity.empty()) request.EntityID = options.Entity;
  // The flag's word becomes a value of the SDK's enum, and the flag name goes along for the
  // message. Both conversions run before the first page is asked for, so a misspelt word costs no
  // request.
  KORVEL_TRY(request.SortBy, output::parseEnumFlag("--sort-by", paging.SortBy, korvel::NewSortByFromString));
  KORVEL_TRY(request.SortDir, output::parseEnumFlag("--sort", paging.Sort, korvel::NewSortDirFromString));
  // The callback holds the request by reference and writes to it on each call. It must therefore
  // not outlive this function, and pages have to be fetched one after another, not side by side.
  auto fetch = [&](const output::PageQuery& query) -> Result<output::FetchedPage> {
    request.MaxPageSize = query.MaxPageSize;
    // An empty token becomes nullopt, so a query that starts at the beginning sends no token. A
    // query with the token abc sets NextPageToken to abc, and the assignment also clears what an
    // earlier call left there.
    request.NextPageToken = query.PageToken.empty() ? std::nullopt : std::optional(query.PageToken);
    KORVEL_TRY(korvel::EvaluationSetsListResponse page, client.EvaluationSets.List(context, request));
    std::vector<output::Row> rows;
    // One row for each set, in the order of the response. Cells are matched to headings by
    // position, here ID, name and creation time, so a new column has to be added both here and in
    // the heading list given to runList.
    for (const korvel::EvaluationSet& set : deref(page.GetData())) {
      rows.push_back({set.GetID(), set.GetName(), output::relTime(set.GetCreatedAt())});
    }
    // The typed page is handed over beside the rows, so it must still be whole at this point. The
    // rows are built for this call alone and can be moved.
    return output::fetchedPage(page, std::move(rows));
  };
  // The headings and the text for an empty list travel together. Errors from the callback and from
  // the output come back through this one result.
  return runList(context, app, options.List, {{"id", "name", "created"}, "No evaluation sets."}, fetch);
}

// The options record is made here but used later, when the command line is parsed and the handler
// runs. Both lambdas hold it through a shared_ptr, which keeps the flag targets alive after this
// function has returned. app is held by reference and has to outlive the document. The other
// documents of this file follow the same plan.
CommandDoc newEvaluationsListDoc(App& app) {
  auto options = std::make_shared<EvaluationsListOptions>();
  CommandDoc doc;
  doc.Use = "list";
  doc.Summary = "List evaluation sets";
  doc.Triggers = {"list evaluation sets in the workspace", "find ground-truth bundles for an extractor",
                  "page through eval sets", "discover evaluation set ids"};
  doc.WhenToUse = dedent(R"(
      Use to discover evs_ IDs of evaluation sets, optionally filtered by
      the processor they're scoped to.
  )");
  // The shared paging text is added after dedent has run, so its own layout has no effect on how
  // much indentation is taken off this literal.
  doc.Details = dedent(R"(
      Filter to those scoped to a specific extractor, classifier, or splitter
      with --entity. Evaluation sets contain ground-truth items used to measure
      processor accuracy via 'korvel evaluations runs get'.
  )") + "\n\n" + std::string(paginationDoc);
  doc.Examples = {
      {"Basic", "korvel evaluations list", ""},
      {"Scoped to one processor", "korvel evaluations list --entity ex_abc --sort-by updatedAt", ""},
      {"Next page", "korvel evaluations list --page-token <token-from-previous-response>", ""},
  };
  doc.SeeAlso = {"evaluations get", "evaluations create"};
  // The first mode is for a terminal and the second for a pipe: people get a table, scripts get
  // JSON. The commands that show one object use JSON for both.
  doc.Output = {"table", "json"};
  doc.Args = cmdtree::ArbitraryArgs();
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().String(&options->Entity, "entity", 0, "",
                           "Filter by extractor/classifier/splitter ID (ex_/cl_/spl_)");
    addListFlags(command, options->List, evaluationPagingHelp());
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runEvaluationsList(command.Context(), app, *options);
  };
  return doc;
}

// ---- evaluations get --------------------------------------------------------------

struct EvaluationsGetOptions {
  std::string ID;
};

// The pattern for a single object in this file: prepare the output, make the client, send one
// request, render the answer whole. It calls prepareRecordOutput where the list commands call
// prepareOutput.
Result<void> runEvaluationsGet(const korvel::Context& context, App& app, const EvaluationsGetOptions& options) {
  KORVEL_TRY(prepareRecordOutput(app));
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(korvel::EvaluationSet set,
             client.EvaluationSets.Retrieve(context, options.ID, korvel::EvaluationSetsRetrieveRequest{}));
  // The mode named here has to agree with doc.Output in the document below, which tells the user
  // what to expect when no mode is given.
  return renderWithDefault(app, set, "json", context);
}

CommandDoc newEvaluationsGetDoc(App& app) {
  auto options = std::make_shared<EvaluationsGetOptions>();
  CommandDoc doc;
  doc.Use = "get <evaluation-set-id>";
  doc.Summary = "Show one evaluation set";
  doc.Triggers = {"show metadata for an evaluation set", "inspect a single eval set",
                  "get the entity scope of an evaluation set"};
  doc.WhenToUse = dedent(R"(
      Use to retrieve metadata for one evaluation set: name, description,
      and the processor it is scoped to. Use 'korvel evaluations items list <id>'
      to see the items it contains.
  )");
  doc.Details = "Returns the full evaluation set object as JSON.";
  doc.Examples = {{"Basic", "korvel evaluations get evs_abc", ""}};
  doc.SeeAlso = {"evaluations list", "evaluations items list", "evaluations runs get"};
  doc.Output = {"json", "json"};
  doc.Args = cmdtree::ExactArgs(1);
  // There are no flags, so this command has no Configure and the record carries just the
  // positional ID from here to the run function.
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runEvaluationsGet(command.Context(), app, *options);
  };
  return doc;
}

// ---- evaluations create -----------------------------------------------------------

struct EvaluationsCreateOptions {
  std::string FromFile;
  std::string Name;
  std::string Description;
};

// The body is put together and decoded before the client is made. A file that cannot be read or
// JSON that does not fit the request therefore ends the command with nothing sent.
Result<void> runEvaluationsCreate(const korvel::Context& context, App& app, const EvaluationsCreateOptions& options) {
  KORVEL_TRY(prepareRecordOutput(app));
  // The flags are laid over the body from --from-file, as the help promises. With a body of
  // {"name":"draft","entityId":"ex_abc"} and --name "Q3 invoices", the set is created as Q3
  // invoices for ex_abc. The keys are the JSON names of the API, not those of the flags or of the
  // C++ members.
  KORVEL_TRY(std::string body,
             mergeBody(options.FromFile, {{"name", options.Name}, {"description", options.Description}}, app.IO.In));
  // Decoding into the SDK's request type comes after the merge, so values from the flags and from
  // the file pass through the same step. Error output is handed in separately from the returned
  // error, which keeps standard output for the created set.
  KORVEL_TRY(korvel::EvaluationSetsCreateRequest request,
             decodeBody<korvel::EvaluationSetsCreateRequest>(body, "decode body", *app.IO.ErrOut));
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(korvel::EvaluationSet set, client.EvaluationSets.Create(context, request));
  return renderWithDefault(app, set, "json", context);
}

CommandDoc newEvaluationsCreateDoc(App& app) {
  auto options = std::make_shared<EvaluationsCreateOptions>();
  CommandDoc doc;
  doc.Use = "create";
  doc.Summary = "Create an evaluation set";
  doc.Triggers = {"create a new evaluation set", "set up an eval bundle for an extractor",
                  "register a ground-truth set"};
  doc.WhenToUse = dedent(R"(
      Use to create an evaluation set scoped to one extractor, classifier,
      or splitter. The set is created empty; add ground-truth items afterward
      with 'korvel evaluations items create <set-id>'.
  )");
  doc.Details = dedent(R"(
      Pass --from-file with the API body (inline JSON, path, file:// URI, or -
      for stdin); --name and --description override their counterparts in the
      body. The request body is a JSON object:

        - entityId (string, required) — the extractor/classifier/splitter the set
          is scoped to (ex_/cl_/spl_); every item is scored against this processor.
        - name (string, required) — human-readable set name (or pass --name).
        - description (string) — optional notes (or pass --description).
  )");
  doc.Examples = {
      {"From file", "korvel evaluations create --name \"Q3 invoices\" --from-file body.json", ""},
      {"Inline body", "korvel evaluations create --from-file '{\"name\":\"smoke\",\"entityId\":\"ex_abc\"}'", ""},
  };
  doc.Gotchas = {"--name/--description on the CLI override values inside the JSON body.",
                 "The set is created empty; add items via 'korvel evaluations items create' afterward."};
  doc.SeeAlso = {"evaluations list", "evaluations items create"};
  doc.Output = {"json", "json"};
  doc.Args = cmdtree::ArbitraryArgs();
  // None of the three flags is marked as required, since the name may come from the body or from
  // --name. The entityId has no flag of its own, so it has to come from the body.
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().String(&options->FromFile, "from-file", 0, "", "JSON body, path, file:// URI, or '-' for stdin");
    command.Flags().String(&options->Name, "name", 0, "", "Name (overrides body)");
    command.Flags().String(&options->Description, "description", 0, "", "Description (overrides body)");
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runEvaluationsCreate(command.Context(), app, *options);
  };
  return doc;
}

// ---- evaluations items list -------------------------------------------------------

struct EvaluationItemsListOptions {
  // Passed to List as an argument of its own and not stored in the request, so it is the same for
  // each page.
  std::string SetID;
  ListOptions List;
};

// The same plan as runEvaluationsList: one request reused for all pages, with runList in charge of
// the paging. It differs in having no filter and in naming the set on each call.
Result<void> runEvaluationItemsList(const korvel::Context& context, App& app,
                                    const EvaluationItemsListOptions& options) {
  KORVEL_TRY(prepareOutput(app));
  KORVEL_TRY(Client client, app.NewClient());
  const output::PagingFlags& paging = options.List.Paging;
  korvel::EvaluationSetItemsListRequest request;
  KORVEL_TRY(request.SortBy, output::parseEnumFlag("--sort-by", paging.SortBy, korvel::NewSortByFromString));
  KORVEL_TRY(request.SortDir, output::parseEnumFlag("--sort", paging.Sort, korvel::NewSortDirFromString));
  auto fetch = [&](const output::PageQuery& query) -> Result<output::FetchedPage> {
    // Size and token are overwritten on each call, and an empty token is turned into nullopt.
    // Without that reset a token from an earlier page could stay in the reused request.
    request.MaxPageSize = query.MaxPageSize;
    request.NextPageToken = query.PageToken.empty() ? std::nullopt : std::optional(query.PageToken);
    KORVEL_TRY(korvel::EvaluationSetItemsListResponse page,
               client.EvaluationSetItems.List(context, options.SetID, request));
    std::vector<output::Row> rows;
    for (const korvel::EvaluationSetItemSummary& item : deref(page.GetData())) {
      // The file may be absent from an item, so it is tested before its name is read. Such an item
      // still gets a row, with its ID and an empty file cell, which keeps the number of rows equal
      // to the number of items.
      rows.push_back({item.GetID(), item.GetFile() ? item.GetFile()->GetName() : ""});
    }
    return output::fetchedPage(page, std::move(rows));
  };
  // Two headings for the two cells built above; the order has to be the same in both places.
  return runList(context, app, options.List, {{"id", "file"}, "No items."}, fetch);
}

CommandDoc newEvaluationItemsListDoc(App& app) {
  auto options = std::make_shared<EvaluationItemsListOptions>();
  CommandDoc doc;
  doc.Use = "list <evaluation-set-id>";
  doc.Summary = "List items in an evaluation set";
  doc.Triggers = {"list items in an evaluation set", "page through eval set ground-truth items",
                  "see what files an eval set contains"};
  doc.WhenToUse = dedent(R"(
      Use to enumerate the ground-truth items in an evaluation set: each item
      pairs a file with its expected output.
  )");
  doc.Details = dedent(R"(
      The set runs every item against a processor version to produce an
      accuracy score.
  )") + "\n\n" + std::string(paginationDoc);
  doc.Examples = {
      {"Basic", "korvel evaluations items list evs_abc", ""},
      {"Next page", "korvel evaluations items list evs_abc --page-token <token-from-previous-response>", ""},
  };
  doc.SeeAlso = {"evaluations get", "evaluations items get", "evaluations items create"};
  doc.Output = {"table", "json"};
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) {
    // There is no flag besides the shared list flags. The reference to options->List has to stay
    // valid until parsing is done, which the captured shared_ptr sees to.
    addListFlags(command, options->List, evaluationPagingHelp());
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    // ExactArgs(1) is what makes args[0] valid, so a missing set ID is turned down before the
    // handler runs.
    options->SetID = args[0];
    return runEvaluationItemsList(command.Context(), app, *options);
  };
  return doc;
}

// ---- evaluations items get --------------------------------------------------------

struct EvaluationItemsGetOptions {
  // Two plain strings that the compiler cannot tell apart. The order is set first and item second
  // throughout: in the usage line, in the assignments from args and in the calls of the client.
  std::string SetID;
  std::string ItemID;
};

// An item is found through its set, so both IDs are needed even though the item has an ID of its
// own. Nothing is changed on the service, and the item is rendered whole with its expected output.
Result<void> runEvaluationItemsGet(const korvel::Context& context, App& app, const EvaluationItemsGetOptions& options) {
  KORVEL_TRY(prepareRecordOutput(app));
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(korvel::EvaluationSetItem item,
             client.EvaluationSetItems.Retrieve(context, options.SetID, options.ItemID,
                                                korvel::EvaluationSetItemsRetrieveRequest{}));
  return renderWithDefault(app, item, "json", context);
}

CommandDoc newEvaluationItemsGetDoc(App& app) {
  auto options = std::make_shared<EvaluationItemsGetOptions>();
  CommandDoc doc;
  doc.Use = "get <evaluation-set-id> <item-id>";
  doc.Summary = "Show one evaluation item";
  doc.Triggers = {"show one evaluation item", "inspect ground-truth for a single eval item",
                  "see the expected output of an eval item"};
  doc.WhenToUse = dedent(R"(
      Use to retrieve a single eval-set item: its file reference and expected
      output (the ground-truth that processor runs are scored against).
  )");
  doc.Details = "Returns the full evaluation item object as JSON.";
  doc.Examples = {{"Basic", "korvel evaluations items get evs_abc esi_xyz", ""}};
  doc.SeeAlso = {"evaluations items list", "evaluations items update", "evaluations items delete"};
  doc.Output = {"json", "json"};
  doc.Args = cmdtree::ExactArgs(2);
  // ExactArgs(2) covers both reads. Their order follows the usage line, so changing one without
  // the other would send the item ID in place of the set ID.
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->SetID = args[0];
    options->ItemID = args[1];
    return runEvaluationItemsGet(command.Context(), app, *options);
  };
  return doc;
}

// ---- evaluations items create -----------------------------------------------------

struct EvaluationItemsCreateOptions {
  std::string SetID;
  std::string FromFile;
};

// One request creates all items of the body; there is no loop here that sends them one at a time.
// The body is read and decoded before the client is made, so a broken file adds nothing to the
// set.
Result<void> runEvaluationItemsCreate(const korvel::Context& context, App& app,
                                      const EvaluationItemsCreateOptions& options) {
  KORVEL_TRY(prepareRecordOutput(app));
  // The list of overrides is empty because this command has no flags for single fields. The body
  // from --from-file is the sole source of the items.
  KORVEL_TRY(std::string body, mergeBody(options.FromFile, {}, app.IO.In));
  KORVEL_TRY(korvel::EvaluationSetItemsCreateRequest request,
             decodeBody<korvel::EvaluationSetItemsCreateRequest>(body, "decode body", *app.IO.ErrOut));
  KORVEL_TRY(Client client, app.NewClient());
  // The answer has a type of its own, an envelope around the created items, and it is rendered
  // without being unwrapped. A --jq filter therefore has to start at evaluationSetItems.
  KORVEL_TRY(korvel::EvaluationSetItemsCreateResponse created,
             client.EvaluationSetItems.Create(context, options.SetID, request));
  return renderWithDefault(app, created, "json", context);
}

CommandDoc newEvaluationItemsCreateDoc(App& app) {
  auto options = std::make_shared<EvaluationItemsCreateOptions>();
  CommandDoc doc;
  doc.Use = "create <evaluation-set-id>";
  doc.Summary = "Add one or more items to an evaluation set (bulk create)";
  doc.Triggers = {"add items to an evaluation set", "bulk create eval set items",
                  "register ground-truth pairs for a processor"};
  doc.WhenToUse = dedent(R"(
      Use to add one or more items to an evaluation set in a single request.
      This is the only create endpoint; there is no per-item POST.
  )");
  doc.Details = dedent(R"(
      The body must match the server's bulk schema:

          {"items":[{"fileId":"file_xxx","expectedOutput":{...}}, ...]}

      --from-file accepts inline JSON, a plain path, an absolute file:// URI, or
      - for stdin. The response wraps the created items in
      {"evaluationSetItems":[...]}; this command surfaces that envelope verbatim.
  )");
  doc.Examples = {
      {"From file", "korvel evaluations items create evs_abc --from-file items.json", ""},
      {"From stdin", "cat items.json | korvel evaluations items create evs_abc --from-file -", ""},
  };
  doc.Gotchas = {"--from-file is required (no inline-flag form for items).",
                 "Body must use the bulk shape {items: [...]}; per-item POST is not supported."};
  doc.SeeAlso = {"evaluations items list", "evaluations create"};
  doc.Output = {"json", "json"};
  doc.Args = cmdtree::ExactArgs(1);
  // MarkRequired applies to the flag that String has just returned, so it has to stay in this
  // chain. Without it the command could reach the run function with no source for the body, since
  // no other flag supplies one.
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags()
        .String(&options->FromFile, "from-file", 0, "", "JSON bulk body, path, file:// URI, or '-' for stdin")
        .MarkRequired();
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->SetID = args[0];
    return runEvaluationItemsCreate(command.Context(), app, *options);
  };
  return doc;
}

// ---- evaluations items update -----------------------------------------------------

struct EvaluationItemsUpdateOptions {
  std::string SetID;
  std::string ItemID;
  std::string FromFile;
};

// The counterpart of the create command for one existing item: the same reading and decoding of
// the body, but a request type of its own and the item's ID beside that of the set.
Result<void> runEvaluationItemsUpdate(const korvel::Context& context, App& app,
                                      const EvaluationItemsUpdateOptions& options) {
  KORVEL_TRY(prepareRecordOutput(app));
  // No overrides, as in items create. The IDs are taken from the arguments and not looked for in
  // the body.
  KORVEL_TRY(std::string body, mergeBody(options.FromFile, {}, app.IO.In));
  KORVEL_TRY(korvel::EvaluationSetItemsUpdateRequest request,
             decodeBody<korvel::EvaluationSetItemsUpdateRequest>(body, "decode body", *app.IO.ErrOut));
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(korvel::EvaluationSetItem item,
             client.EvaluationSetItems.Update(context, options.SetID, options.ItemID, request));
  // What is shown is the item from the service's answer and not the body that was sent, so the
  // user sees the state after the update.
  return renderWithDefault(app, item, "json", context);
}

CommandDoc newEvaluationItemsUpdateDoc(App& app) {
  auto options = std::make_shared<EvaluationItemsUpdateOptions>();
  CommandDoc doc;
  doc.Use = "update <evaluation-set-id> <item-id>";
  doc.Summary = "Update an evaluation item";
  doc.Triggers = {"update the expected output of an eval item", "patch a ground-truth eval item",
                  "change an evaluation set item"};
  doc.WhenToUse = dedent(R"(
      Use to update one item in an evaluation set, typically to change the
      expected output as the ground truth evolves.
  )");
  doc.Details = dedent(R"(
      --from-file accepts inline JSON, a plain path, an absolute file:// URI,
      or - for stdin.
  )");
  doc.Examples = {{"Basic", "korvel evaluations items update evs_abc esi_xyz --from-file patch.json", ""}};
  doc.SeeAlso = {"evaluations items get", "evaluations items list"};
  doc.Output = {"json", "json"};
  doc.Args = cmdtree::ExactArgs(2);
  // The body is required here too: the two IDs say which item is meant, but nothing besides this
  // file says what to change.
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags()
        .String(&options->FromFile, "from-file", 0, "", "JSON patch body, path, file:// URI, or '-' for stdin")
        .MarkRequired();
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->SetID = args[0];
    options->ItemID = args[1];
    return runEvaluationItemsUpdate(command.Context(), app, *options);
  };
  return doc;
}

// ---- evaluations items delete -----------------------------------------------------

struct EvaluationItemsDeleteOptions {
  std::string SetID;
  std::string ItemID;
  // Starts as false, so a record whose flag was not touched stands for a user who has not agreed
  // to the deletion in advance.
  bool Yes = false;
};

// The deletion itself is wrapped in a callback and handed to deleteWithConfirm, which also gets
// the Yes flag. The confirmation is thus kept in one shared place, and this function says just how
// an item is removed.
Result<void> runEvaluationItemsDelete(const korvel::Context& context, App& app,
                                      const EvaluationItemsDeleteOptions& options) {
  KORVEL_TRY(prepareOutput(app));
  // The item ID comes in as a parameter, while the set ID is taken from the captured options. The
  // client is made inside, so no client exists until deleteWithConfirm decides to call this; an
  // error from NewClient also comes up at that point.
  auto remove = [&](const korvel::Context& delete_context, const std::string& item_id) -> Result<void> {
    KORVEL_TRY(Client client, app.NewClient());
    KORVEL_TRY(client.EvaluationSetItems.Delete(delete_context, options.SetID, item_id,
                                                korvel::EvaluationSetItemsDeleteRequest{}));
    return {};
  };
  // The words "evaluation item" and the ID are passed along to say what is being deleted. The
  // callback refers to locals of this function, which is sound as long as it is called before this
  // call returns.
  return deleteWithConfirm(context, app, "evaluation item", options.ItemID, options.Yes, remove);
}

CommandDoc newEvaluationItemsDeleteDoc(App& app) {
  auto options = std::make_shared<EvaluationItemsDeleteOptions>();
  CommandDoc doc;
  doc.Use = "delete <evaluation-set-id> <item-id>";
  doc.Summary = "Delete an evaluation item";
  doc.Triggers = {"delete an evaluation item", "remove a ground-truth eval item", "shrink an evaluation set"};
  doc.WhenToUse = dedent(R"(
      Use to remove one item from an evaluation set. The set is left in
      place; only that ground-truth pair is deleted.
  )");
  doc.Details = std::string(deleteConfirmationDoc);
  doc.Examples = {
      {"With prompt", "korvel evaluations items delete evs_abc esi_xyz", ""},
      {"Skip confirmation", "korvel evaluations items delete evs_abc esi_xyz --yes", ""},
  };
  doc.Gotchas = {std::string(deleteConfirmationGotcha)};
  doc.SeeAlso = {"evaluations items list", "evaluations items get"};
  // No mode for either kind of output, since a deletion has no object to show. It also fits the
  // run function, which uses prepareOutput and renders nothing itself.
  doc.Output = {"none", "none"};
  doc.Args = cmdtree::ExactArgs(2);
  // addYesFlag is given the member of the shared record, so the answer from the command line is
  // what runEvaluationItemsDelete later passes on.
  doc.Configure = [options](cmdtree::Command& command) { addYesFlag(command, options->Yes); };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->SetID = args[0];
    options->ItemID = args[1];
    return runEvaluationItemsDelete(command.Context(), app, *options);
  };
  return doc;
}

// A group within a group: it has no RunE, so korvel evaluations items does nothing by itself and
// leads to the commands listed below.
CommandDoc newEvaluationItemsDoc(App& app) {
  CommandDoc doc;
  doc.Use = "items";
  doc.Summary = "Manage items inside an evaluation set";
  doc.WhenToUse = dedent(R"(
      Use this group to list, inspect, create, update, or delete the items
      inside an evaluation set. Items pair files with their expected outputs.
  )");
  doc.Details = dedent(R"(
      Each item is a {file, expectedOutput} pair. Items are scored by
      evaluation runs against a processor version; their expected outputs are
      the ground truth.
  )");
  // A new command for items has to be added to this list, or its document would be built by nobody
  // and the command would not exist. The children are copied in, and each copy still shares its
  // options record with its handlers.
  doc.Subcommands = {newEvaluationItemsListDoc(app), newEvaluationItemsGetDoc(app), newEvaluationItemsCreateDoc(app),
                     newEvaluationItemsUpdateDoc(app), newEvaluationItemsDeleteDoc(app)};
  return doc;
}

// ---- evaluations runs create ------------------------------------------------------

struct EvaluationRunsCreateOptions {
  std::string SetID;
  std::string FromFile;
  std::string Entity;
  // Has a meaning only beside Entity; runEvaluationRunsCreate refuses it alone, because a version
  // without a processor says nothing.
  std::string EntityVersion;
  // Empty leaves the choice of items to the body or, when that names none either, to the service.
  std::vector<std::string> Items;
};

// The request is built in layers: first the body from --from-file, if there is one, then the
// positional set ID, then the flags. Later layers win, so their order must be kept. All of it
// happens before the client is made, and the run is returned as created, without waiting for its
// scores.
Result<void> runEvaluationRunsCreate(const korvel::Context& context, App& app,
                                     const EvaluationRunsCreateOptions& options) {
  KORVEL_TRY(prepareRecordOutput(app));
  korvel::EvaluationSetRunsCreateRequest request;
  // The body is optional here, unlike in items create, since the set ID alone is enough to start a
  // run. Reading is skipped for an empty flag, and the request then stays as it was default-built.
  if (!options.FromFile.empty()) {
    KORVEL_TRY(std::string body, readJSONFile(options.FromFile, "--from-file", app.IO.In));
    // The decoded body replaces the whole request and is not merged into it. Anything set on the
    // request before this line would be lost, which is why the set ID and the flags are applied
    // afterwards.
    KORVEL_TRY(request, decodeBody<korvel::EvaluationSetRunsCreateRequest>(body, "--from-file", *app.IO.ErrOut));
  }
  // Assigned without a condition, so an ID in the body gives way to the one on the command line.
  // With evs_abc as the argument and evs_old in the file, the run is created for evs_abc.
  request.EvaluationSetID = options.SetID;
  // --entity replaces the whole entity of the body, not just its ID. If the file holds ex_a with
  // version 2.0 and the flag says ex_b, the request carries ex_b with no version, so a version
  // belonging to another processor is not carried over.
  if (!options.Entity.empty()) {
    korvel::EvaluationSetRunsCreateRequestEntity entity;
    entity.ID = options.Entity;
    if (!options.EntityVersion.empty()) entity.Version = options.EntityVersion;
    request.Entity = std::move(entity);
  } else if (!options.EntityVersion.empty()) {
    // Reached when a version is given without --entity, even if the body names a processor. The
    // flag would have no ID to go with, so the command stops before a client is made.
    return korvel::Fail("--entity-version requires --entity");
  }
  // The list from --item takes the place of the one in the body and is not added to it. A file
  // with esi_a and a flag with esi_b evaluates esi_b alone; without the flag the list from the
  // file stays.
  if (!options.Items.empty()) request.EvaluationSetItemIDs = options.Items;
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(korvel::EvaluationSetRun run, client.EvaluationSetRuns.Create(context, request));
  // The run may still be in progress at this point. What matters in the output is its ID, which
  // evaluations runs get takes later to show the results.
  return renderWithDefault(app, run, "json", context);
}

CommandDoc newEvaluationRunsCreateDoc(App& app) {
  auto options = std::make_shared<EvaluationRunsCreateOptions>();
  CommandDoc doc;
  doc.Use = "create <evaluation-set-id>";
  doc.Summary = "Start an evaluation set run";
  doc.Triggers = {"run an evaluation set against a processor", "trigger an evaluation set run",
                  "score a processor version on ground truth", "start an eval run to measure accuracy",
                  "kick off an evaluation run from the cli"};
  doc.WhenToUse = dedent(R"(
      Use to trigger an evaluation run that scores a processor version against
      an evaluation set's ground-truth items — for example, to gate a deploy in
      CI on accuracy. Inspect the results afterward with 'korvel evaluations runs
      get <run-id>'.
  )");
  doc.Details = dedent(R"(
      Pass the evaluation set ID as the positional argument. By default the run
      scores the processor the set is scoped to; pass --entity (and optionally
      --entity-version) to evaluate a specific processor or version, and --item to
      restrict the run to a subset of the set's items.

      --from-file supplies the full request body (inline JSON, path, file:// URI,
      or '-' for stdin) for fields not covered by flags; the positional set ID and
      any flags override the file. Runs are asynchronous — poll the returned run ID
      with 'korvel evaluations runs get'.
  )");
  doc.Examples = {
      {"Whole set, default entity", "korvel evaluations runs create evs_abc", ""},
      {"Pin a processor version", "korvel evaluations runs create evs_abc --entity ex_abc --entity-version 2.0", ""},
      {"Subset of items", "korvel evaluations runs create evs_abc --item esi_a --item esi_b", ""},
  };
  doc.Gotchas = {"--entity-version requires --entity (a version with no processor ID is rejected).",
                 "Runs are asynchronous; this prints the created run, then poll 'korvel evaluations runs get "
                 "<run-id>' for accuracy metrics."};
  doc.SeeAlso = {"evaluations runs get", "evaluations get", "evaluations items create"};
  doc.Output = {"json", "json"};
  doc.Args = cmdtree::ExactArgs(1);
  // Nothing is marked as required, as each of these flags narrows or replaces something that has a
  // default. That --entity-version needs --entity is checked in the run function and not by the
  // flags.
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().String(&options->FromFile, "from-file", 0, "",
                           "JSON body, path, file:// URI, or '-' for stdin (flags override)");
    command.Flags().String(&options->Entity, "entity", 0, "",
                           "Processor ID to evaluate (defaults to the set's scoped entity)");
    command.Flags().String(&options->EntityVersion, "entity-version", 0, "",
                           "Processor version to evaluate (requires --entity)");
    // May be given several times, and the values are gathered in order: --item esi_a --item esi_b
    // yields a list of two. The default is an empty list, which the run function takes as no
    // restriction.
    command.Flags().StringArray(&options->Items, "item", 0, {},
                                "Restrict the run to specific evaluation item IDs (repeatable)");
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->SetID = args[0];
    return runEvaluationRunsCreate(command.Context(), app, *options);
  };
  return doc;
}

// ---- evaluations runs get ---------------------------------------------------------

struct EvaluationRunsGetOptions {
  // The ID of a run and not of a set, although both commands under runs take one positional ID:
  // create expects the set, get expects the run it returned.
  std::string ID;
};

// Fetches the run once and shows its present state, whether or not it has finished. There is no
// wait here, so a script that needs the final metrics has to repeat the command and look at the
// status.
Result<void> runEvaluationRunsGet(const korvel::Context& context, App& app, const EvaluationRunsGetOptions& options) {
  KORVEL_TRY(prepareRecordOutput(app));
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(korvel::EvaluationSetRun run,
             client.EvaluationSetRuns.Retrieve(context, options.ID, korvel::EvaluationSetRunsRetrieveRequest{}));
  return renderWithDefault(app, run, "json", context);
}

CommandDoc newEvaluationRunsGetDoc(App& app) {
  auto options = std::make_shared<EvaluationRunsGetOptions>();
  CommandDoc doc;
  doc.Use = "get <run-id>";
  doc.Summary = "Show one evaluation run";
  doc.Triggers = {"show one evaluation run", "inspect eval set run results", "see accuracy metrics for a processor",
                  "fetch evaluation run by id"};
  doc.WhenToUse = dedent(R"(
      Use to inspect the per-item results, accuracy metrics, and any diffs
      an evaluation run produced.
  )");
  doc.Details = dedent(R"(
      The server route is /evaluation_set_runs/{run-id} (no eval-set ID
      needed in the path).

      The command prints the run as the service returns it: its status, the
      per-item results, the accuracy metrics and any diffs the run produced.
  )");
  doc.Examples = {
      {"Basic", "korvel evaluations runs get esr_abc", ""},
      {"Just accuracy", "korvel evaluations runs get esr_abc --jq '.metrics' -o raw", ""},
  };
  doc.SeeAlso = {"evaluations get", "evaluations items list"};
  doc.Output = {"json", "json"};
  doc.Args = cmdtree::ExactArgs(1);
  // The same steps as in the other get commands: ExactArgs(1) makes args[0] valid, and the shared
  // record carries it to the run function.
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runEvaluationRunsGet(command.Context(), app, *options);
  };
  return doc;
}

// A group without a handler of its own. Its two children form a sequence for the user, because the
// ID printed by create is the argument of get.
CommandDoc newEvaluationRunsDoc(App& app) {
  CommandDoc doc;
  doc.Use = "runs";
  doc.Summary = "Create and inspect evaluation runs";
  doc.WhenToUse = dedent(R"(
      Use this group to trigger evaluation runs and inspect their results.
      'create <set-id>' scores a processor version against the set's ground-truth
      items; 'get <run-id>' returns per-item results and accuracy metrics.
  )");
  doc.Details = dedent(R"(
      Listing evaluation runs is not yet exposed via the external API; capture
      the run ID printed by 'create' (or from the dashboard) and pass it to 'get'.
  )");
  // There is no list command among the children, so a run ID that was not kept cannot be found
  // again through this group.
  doc.Subcommands = {newEvaluationRunsCreateDoc(app), newEvaluationRunsGetDoc(app)};
  return doc;
}

}  // namespace

// Builds the whole tree of the evaluation commands and is the one function here visible outside
// the file; the rest sits in the unnamed namespace. The calls nest, so when it returns, the
// documents of all levels exist, but no flag has been bound and no handler has run.
CommandDoc newEvaluationsDoc(App& app) {
  CommandDoc doc;
  doc.Use = "evaluations";
  doc.Summary = "Manage evaluation sets and items";
  doc.Aliases = {"evals"};
  doc.Group = "Resources";
  doc.WhenToUse = dedent(R"(
      Use these commands to manage evaluation sets (named bundles of
      ground-truth items used to measure processor accuracy), the items inside
      them, and the runs that score a processor against them. Trigger a run with
      'korvel evaluations runs create' and inspect results with
      'korvel evaluations runs get'.
  )");
  doc.Details = dedent(R"(
      An evaluation set is scoped to one extractor, classifier, or splitter.
      Each item in the set pairs a file with its expected output. Running the
      set against a processor version produces an evaluation run with per-field
      accuracy/precision/recall metrics.
  )");
  // Commands on sets stand directly under evaluations, while items and runs are groups with a
  // level of their own. So evaluations create makes a set, and evaluations items create fills it.
  doc.Subcommands = {newEvaluationsListDoc(app), newEvaluationsGetDoc(app), newEvaluationsCreateDoc(app),
                     newEvaluationItemsDoc(app), newEvaluationRunsDoc(app)};
  return doc;
}

}  // namespace cli
