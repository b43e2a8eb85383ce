// `korvel evaluations items ...`: the ground-truth items of an evaluation set.

#include "internal/cli/evaluations/family.hpp"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/cli/body_checks.hpp"
#include "internal/cli/json_sources.hpp"
#include "internal/cli/prompts.hpp"
#include "internal/cli/render.hpp"
#include "sdk/client/client.hpp"
#include "sdk/enums.hpp"
#include "sdk/evaluation_sets.hpp"

namespace cli {
namespace {

using korvel::Result;
using korvel::client::Client;

// ---- evaluations items list -------------------------------------------------------

struct EvaluationItemsListOptions {
  // Comes from the positional argument when the command runs, while List is filled through flags
  // bound in Configure. Both have to be in place before runEvaluationItemsList reads them.
  std::string SetID;
  ListOptions List;
};

// Turns the sort flags into a request and hands it to runList with two callbacks, one that fetches
// a page and one that turns an item into a row. The fetch callback captures the local client, the
// context and the options by reference, so it is valid only until this function returns.
Result<void> runEvaluationItemsList(const korvel::Context& context, App& app,
                                    const EvaluationItemsListOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  const output::PagingFlags& paging = options.List.Paging;
  korvel::EvaluationSetItemsListRequest request;
  // A value the parser refuses returns here, before any items are requested. The flag's name goes
  // in beside its text, so it has to match the name the user types.
  KORVEL_TRY(request.SortBy, output::parseEnumFlag("--sort-by", paging.SortBy, korvel::NewSortByFromString));
  // The names are easy to mix up: --sort holds the direction and fills SortDir, while --sort-by
  // holds the field and fills SortBy.
  KORVEL_TRY(request.SortDir, output::parseEnumFlag("--sort", paging.Sort, korvel::NewSortDirFromString));
  return runList(context, app, options.List,
                 output::ListCall(
                     request,
                     [&](const korvel::EvaluationSetItemsListRequest& page, const korvel::CallOptions& call) {
                       // The set ID is an argument of its own and not part of the request, so it
                       // is the same for every page. It is the callback's page that must be sent:
                       // the outer request holds only what was set before paging began.
                       return client.EvaluationSetItems.List(context, options.SetID, page, call);
                     },
                     [](const korvel::EvaluationSetItemSummary& item) -> output::TableRow {
                       // The file is tested before its name is read, so an item without one still
                       // gets a row: esi_a with no file gives {"esi_a", ""}. The cells must stay
                       // in the order of Headers, id and then file.
                       return {item.GetID(), item.GetFile() ? item.GetFile()->GetName() : ""};
                     },
                     {.Headers = {"id", "file"}, .EmptyMessage = "No items."}));
}

CommandDoc newEvaluationItemsListDoc(App& app) {
  // Configure and RunE both hold this pointer, so the flags are written to the same object that
  // the run later reads. Both closures leave with the returned doc: a reference to a local would
  // dangle, and a copy in each closure would lose the parsed flags.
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
  doc.Output = {"table", "table"};
  doc.Prints = printsList();
  // RunE indexes args[0] without looking at the size, so it relies on this count being enforced
  // first.
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) {
    addListFlags(command, options->List, evaluationPagingHelp());
  };
  // The options are kept alive by the captured pointer, but app is held by reference: the App must
  // outlive the doc and the command built from it.
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->SetID = args[0];
    return runEvaluationItemsList(command.Context(), app, *options);
  };
  return doc;
}

// ---- evaluations items get --------------------------------------------------------

struct EvaluationItemsGetOptions {
  // Both IDs are needed to reach one item, the set's first and then the item's. They are plain
  // strings, so swapping them compiles and fails only when the command is used.
  std::string SetID;
  std::string ItemID;
};

// Makes the client, fetches the item and only then renders it. A failure in either of the first
// two steps returns before rendering starts, so no partial item is printed.
Result<void> runEvaluationItemsGet(const korvel::Context& context, App& app, const EvaluationItemsGetOptions& options) {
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
  // Nothing ties this to the "json" default that the run function passes to renderWithDefault, so
  // the two have to be changed together.
  doc.Output = {"json", "json"};
  doc.Prints = printsRecord();
  doc.Args = cmdtree::ExactArgs(2);
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    // The order follows the Use line: for "get evs_abc esi_xyz", args[0] is evs_abc and args[1] is
    // esi_xyz.
    options->SetID = args[0];
    options->ItemID = args[1];
    return runEvaluationItemsGet(command.Context(), app, *options);
  };
  return doc;
}

// ---- evaluations items create -----------------------------------------------------

struct EvaluationItemsCreateOptions {
  std::string SetID;
  // Holds the flag's text as typed, which may be JSON itself, a location or "-". Resolving it is
  // left to mergeBody.
  std::string FromFile;
};

// Works from the cheap steps to the lasting one: read the body, decode it, make the client, then
// send one request for the whole batch. A body that cannot be read or decoded ends the command
// before a client exists, so nothing has been created at that point.
Result<void> runEvaluationItemsCreate(const korvel::Context& context, App& app,
                                      const EvaluationItemsCreateOptions& options) {
  // No values are passed to merge over the body, so its content comes from --from-file. The app's
  // input stream goes along for the "-" form.
  KORVEL_TRY(MergedBody merged, mergeBody(context, options.FromFile, {}, app.IO.In));
  KORVEL_TRY(korvel::EvaluationSetItemsCreateRequest request,
             decodeBody<korvel::EvaluationSetItemsCreateRequest>(merged.Bytes, "decode body", *app.IO.ErrOut));
  KORVEL_TRY(Client client, app.NewClient());
  // The result is kept instead of being unwrapped by KORVEL_TRY, because a failed create needs
  // more than its error: the items may have been added although the reply was lost. createFailed
  // is therefore given the list command, "korvel evaluations items list evs_abc" for the set
  // evs_abc, as the place to look before a retry.
  auto made = client.EvaluationSetItems.Create(context, options.SetID, request);
  if (!made) {
    return korvel::Fail(createFailed("", "the items", "korvel evaluations items list " + options.SetID, made.error()));
  }
  // Refers into made and is not a copy. The render callback below captures it by reference, so
  // made has to live until printCreated returns.
  const korvel::EvaluationSetItemsCreateResponse& created = *made;
  // The items exist from here on, whatever becomes of the output. Rendering is passed as a
  // callback together with what was made and where to find it, since running the command again
  // after a failed print could add the items twice.
  return printCreated(
      app, {"the items added to evaluation set " + options.SetID, "korvel evaluations items list " + options.SetID, ""},
      [&] { return renderWithDefault(app, created, "json", context); });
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
  // The IDs sit inside the response's array, so the path visits each element: a batch that made
  // esi_a and esi_b yields both. It has to follow the envelope that is printed.
  doc.Prints = printsRecord().IdentifiedBy(".evaluationSetItems[].id");
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) {
    // The body has no other source. Marking the flag as required keeps the empty default of an
    // omitted flag from reaching mergeBody.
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

// Takes the same steps as the create, but a failed request is returned as it is: the call
// addresses an item that already has an ID, so there is no new record for the user to look for.
Result<void> runEvaluationItemsUpdate(const korvel::Context& context, App& app,
                                      const EvaluationItemsUpdateOptions& options) {
  KORVEL_TRY(MergedBody merged, mergeBody(context, options.FromFile, {}, app.IO.In));
  // The update has a request type of its own, for one item. A bulk body with an items array
  // belongs to the create command.
  KORVEL_TRY(korvel::EvaluationSetItemsUpdateRequest request,
             decodeBody<korvel::EvaluationSetItemsUpdateRequest>(merged.Bytes, "decode body", *app.IO.ErrOut));
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(korvel::EvaluationSetItem item,
             client.EvaluationSetItems.Update(context, options.SetID, options.ItemID, request));
  // Shows the item as the service returned it, not the patch that was sent.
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
  doc.Prints = printsRecord();
  doc.Args = cmdtree::ExactArgs(2);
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
  // False unless the flag sets it, so asking first is the default.
  bool Yes = false;
};

// Packs the deletion into a callback and leaves it to deleteWithConfirm whether to run it. The
// helper is given the item's ID but not the set's, which reaches the request only through the
// capture.
Result<void> runEvaluationItemsDelete(const korvel::Context& context, App& app,
                                      const EvaluationItemsDeleteOptions& options) {
  auto remove = [&](const korvel::Context& delete_context, const std::string& item_id) -> Result<void> {
    // The client is made inside the callback, so a deletion that is not carried out never needs
    // one.
    KORVEL_TRY(Client client, app.NewClient());
    KORVEL_TRY(client.EvaluationSetItems.Delete(delete_context, options.SetID, item_id,
                                                korvel::EvaluationSetItemsDeleteRequest{}));
    return {};
  };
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
  doc.Output = {"none", "none"};
  doc.Prints = printsNothing();
  doc.Args = cmdtree::ExactArgs(2);
  doc.Configure = [options](cmdtree::Command& command) { addYesFlag(command, options->Yes); };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->SetID = args[0];
    options->ItemID = args[1];
    return runEvaluationItemsDelete(command.Context(), app, *options);
  };
  return doc;
}

}  // namespace

// The one way into these commands from outside, as the builders above are in the anonymous
// namespace. The group sets no RunE of its own; the work is in its subcommands.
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
  // A new items command has to be added here to be reachable. Each builder makes its own options
  // object, so commands share the App but no flag values.
  doc.Subcommands = {newEvaluationItemsListDoc(app), newEvaluationItemsGetDoc(app), newEvaluationItemsCreateDoc(app),
                     newEvaluationItemsUpdateDoc(app), newEvaluationItemsDeleteDoc(app)};
  return doc;
}

}  // namespace cli
