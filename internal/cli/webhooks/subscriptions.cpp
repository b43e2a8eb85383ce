// `korvel webhooks subscriptions ...`: which events of one resource are
// delivered to an endpoint.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/cli/flag_values.hpp"
#include "internal/cli/prompts.hpp"
#include "internal/cli/render.hpp"
#include "internal/cli/webhooks/family.hpp"
#include "internal/korvelx/webhook.hpp"
#include "sdk/client/client.hpp"
#include "sdk/enums.hpp"
#include "sdk/text.hpp"
#include "sdk/webhook_subscriptions.hpp"
#include "sdk/workflows.hpp"

namespace cli {
namespace {

using korvel::Result;
using korvel::client::Client;

// Converts in order and one for one, without looking for duplicates or unknown names. An empty
// input stays an empty list, which create turns into an unset field and update refuses beforehand.
std::vector<korvel::WebhookSubscriptionEventType> toWebhookSubscriptionEvents(const std::vector<std::string>& names) {
  return toEventValues<korvel::WebhookSubscriptionEventType>(names);
}

// ---- webhooks subscriptions list --------------------------------------------------

struct WebhookSubscriptionsListOptions {
  // Empty means no filter on the endpoint. The ID is passed on as typed, with no check of its
  // prefix.
  std::string Endpoint;
  std::string Resource;
  ListOptions List;
};

// Puts the filters and sort direction into one request, then leaves fetching, paging and printing
// to runList. A --sort value that does not parse returns before any subscription is requested.
Result<void> runWebhookSubscriptionsList(const korvel::Context& context, App& app,
                                         const WebhookSubscriptionsListOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  korvel::WebhookSubscriptionsListRequest request;
  // Each filter is set only when given; otherwise the request would ask for an endpoint or
  // resource whose ID is the empty string. The two are independent, so --endpoint whe_x --resource
  // ex_abc fills both fields of the same request.
  if (!options.Endpoint.empty()) request.WebhookEndpointID = options.Endpoint;
  if (!options.Resource.empty()) request.ResourceID = options.Resource;
  KORVEL_TRY(request.SortDir, output::parseEnumFlag("--sort", options.List.Paging.Sort, korvel::NewSortDirFromString));
  return runList(context, app, options.List,
                 output::ListCall(
                     request,
                     [&](const korvel::WebhookSubscriptionsListRequest& page, const korvel::CallOptions& call) {
                       // Uses the page request from the caller, not the one built above, so that
                       // each fetch asks for its own page. The references to client and context
                       // hold only while this function is running, so the fetching has to happen
                       // inside runList.
                       return client.WebhookSubscriptions.List(context, page, call);
                     },
                     [](const korvel::WebhookSubscription& subscription) -> output::TableRow {
                       // The six cells follow the order of Headers below and must be changed
                       // together with them. The events cell gives a count, not the names, to keep
                       // rows short: a subscription with three event types shows "3 events". The
                       // names themselves are in the output of get.
                       return {subscription.GetID(),
                               subscription.GetWebhookEndpointID(),
                               subscription.GetResourceType().String(),
                               subscription.GetResourceID(),
                               fmt::format("{} events", deref(subscription.GetEnabledEvents()).size()),
                               output::relTime(subscription.GetCreatedAt())};
                     },
                     {.Headers = {"id", "endpoint", "type", "resource", "events", "created"},
                      .EmptyMessage = "No webhook subscriptions."}));
}

CommandDoc newWebhookSubscriptionsListDoc(App& app) {
  // Shared by Configure, whose flags write into it, and RunE, which reads it later. Each lambda's
  // copy of the pointer keeps it alive once this builder has returned.
  auto options = std::make_shared<WebhookSubscriptionsListOptions>();
  CommandDoc doc;
  doc.Use = "list";
  doc.Summary = "List webhook subscriptions";
  doc.Triggers = {"list webhook subscriptions", "see what an endpoint is subscribed to",
                  "find which webhook is bound to a resource"};
  doc.WhenToUse = dedent(R"(
      Use to enumerate webhook subscriptions, optionally filtered by their
      endpoint or the resource they're bound to.
  )");
  doc.Details = dedent(R"(
      A subscription binds an endpoint to a specific resource (extractor,
      classifier, splitter, or workflow) and a set of event types. Use
      --endpoint or --resource to filter.
  )") + "\n\n" + std::string(paginationDoc);
  doc.Examples = {
      {"All subscriptions", "korvel webhooks subscriptions list", ""},
      {"By endpoint", "korvel webhooks subscriptions list --endpoint we_abc", ""},
      {"By resource", "korvel webhooks subscriptions list --resource ex_abc", ""},
      {"Next page", "korvel webhooks subscriptions list --page-token <token-from-previous-response>", ""},
  };
  doc.SeeAlso = {"webhooks subscriptions get", "webhooks subscriptions create", "webhooks endpoints list"};
  doc.Output = {"table", "table"};
  doc.Prints = printsList();
  doc.Args = cmdtree::ArbitraryArgs();
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().String(&options->Endpoint, "endpoint", 0, "", "Filter by webhook endpoint ID (we_...)");
    command.Flags().String(&options->Resource, "resource", 0, "",
                           "Filter by resource ID (extractor/classifier/splitter/workflow)");
    // Adds the paging and sort flags to the two filters above. They land in options->List, the
    // same object that the run function passes to runList.
    addListFlags(command, options->List);
  };
  // Runs after parsing, when the shared options already hold the flag values. The positional
  // arguments go unused, which is why the parameter has no name.
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runWebhookSubscriptionsList(command.Context(), app, *options);
  };
  return doc;
}

// ---- webhooks subscriptions get ---------------------------------------------------

struct WebhookSubscriptionsGetOptions {
  std::string ID;
};

// One call by ID, printed as the service returned it with json as the default format. Errors from
// building the client or from the call return at once, before anything is rendered.
Result<void> runWebhookSubscriptionsGet(const korvel::Context& context, App& app,
                                        const WebhookSubscriptionsGetOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(korvel::WebhookSubscription subscription,
             client.WebhookSubscriptions.Retrieve(context, options.ID, korvel::WebhookSubscriptionsRetrieveRequest{}));
  return renderWithDefault(app, subscription, "json", context);
}

CommandDoc newWebhookSubscriptionsGetDoc(App& app) {
  auto options = std::make_shared<WebhookSubscriptionsGetOptions>();
  CommandDoc doc;
  doc.Use = "get <subscription-id>";
  doc.Summary = "Show one webhook subscription";
  doc.Triggers = {"show one webhook subscription", "inspect a webhook subscription configuration",
                  "see what events fire for a subscription"};
  doc.WhenToUse = dedent(R"(
      Use to retrieve the full configuration of one subscription: endpoint,
      target resource, and the list of enabled event types.
  )");
  doc.Details = "Returns the full webhook subscription object as JSON.";
  doc.Examples = {{"Basic", "korvel webhooks subscriptions get whs_abc", ""}};
  doc.SeeAlso = {"webhooks subscriptions list", "webhooks subscriptions update", "webhooks subscriptions delete"};
  doc.Output = {"json", "json"};
  doc.Prints = printsRecord();
  doc.Args = cmdtree::ExactArgs(1);
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    // Safe to index because ExactArgs(1) admits a single positional argument. This has to come
    // before the run call, which reads the ID from the shared options and does not see args.
    options->ID = args[0];
    return runWebhookSubscriptionsGet(command.Context(), app, *options);
  };
  return doc;
}

// ---- webhooks subscriptions create ------------------------------------------------

struct WebhookSubscriptionsCreateOptions {
  std::string Endpoint;
  std::string Resource;
  // Empty asks for the type to be inferred from Resource. A value given here wins, and the ID is
  // then not looked at for its type.
  std::string ResourceType;
  std::vector<std::string> Events;
};

// Checks the flags, settles the resource type and only then builds a client. A subscription that
// cannot be described completely is thus refused locally, before anything is created on the
// service.
Result<void> runWebhookSubscriptionsCreate(const korvel::Context& context, App& app,
                                           const WebhookSubscriptionsCreateOptions& options) {
  // Empty text and a missing flag are treated alike. The first gap ends the command, so a call
  // without any flags reports --endpoint alone.
  if (options.Endpoint.empty()) return korvel::Fail("--endpoint is required");
  if (options.Resource.empty()) return korvel::Fail("--resource is required");
  if (options.Events.empty()) return korvel::Fail("--events is required");
  std::string type_text = options.ResourceType;
  // The ID's prefix is consulted only when no type was given. By the help text, ex_abc yields
  // extractor. With --resource-type workflow the same ID is sent as a workflow, because the two
  // are not compared.
  if (type_text.empty()) type_text = korvelx::WebhookSubscriptionResourceTypeFromID(options.Resource);
  // An empty answer means that the prefix was not recognised. Stopping here gives a message that
  // names the ID and the flag to add, instead of passing an empty type on to the enum parser.
  if (type_text.empty()) {
    return korvel::Fail(
        fmt::format("could not infer resource type from {}; pass --resource-type explicitly "
                    "(extractor|classifier|splitter|workflow)",
                    korvel::Quote(options.Resource)));
  }
  // Typed and inferred values take the same route into the enum, so a misspelt --resource-type
  // fails here, before the client is built. The text is known to be non-empty by now, which the
  // dereference of type further down depends on.
  KORVEL_TRY(std::optional<korvel::WebhookSubscriptionResourceType> type,
             output::parseEnumFlag("--resource-type", type_text, korvel::NewWebhookSubscriptionResourceTypeFromString));
  KORVEL_TRY(Client client, app.NewClient());
  korvel::WebhookSubscriptionsCreateRequest request;
  request.WebhookEndpointID = options.Endpoint;
  request.ResourceType = *type;
  request.ResourceID = options.Resource;
  // Repeated flags and comma-separated names are flattened into one list: --events a,b --events c
  // gives a, b and c.
  request.EnabledEvents = toWebhookSubscriptionEvents(splitCSV(options.Events));
  // The earlier check saw the unsplit values, so the list may still turn out empty. The field is
  // then left unset, which is not the same as sending a list without names.
  if (request.EnabledEvents->empty()) request.EnabledEvents = std::nullopt;
  // Not unwrapped by KORVEL_TRY, so that createFailed can put the error into words and point to
  // the list command. That command shows whether the subscription was made when the answer got
  // lost on the way.
  auto made = client.WebhookSubscriptions.Create(context, request);
  if (!made) {
    return korvel::Fail(
        createFailed("", "the webhook subscription", "korvel webhooks subscriptions list", made.error()));
  }
  // A reference into made, which must therefore outlive the render lambda passed to printCreated.
  const korvel::WebhookSubscription& subscription = *made;
  // The subscription already exists at this point, so its ID and the command to fetch it go along
  // with the render step. The last string is empty because nothing in this answer is shown just
  // once, unlike the signing secret of a new endpoint.
  return printCreated(
      app,
      {"webhook subscription " + subscription.GetID(), "korvel webhooks subscriptions get " + subscription.GetID(), ""},
      [&] { return renderWithDefault(app, subscription, "json", context); });
}

CommandDoc newWebhookSubscriptionsCreateDoc(App& app) {
  auto options = std::make_shared<WebhookSubscriptionsCreateOptions>();
  CommandDoc doc;
  doc.Use = "create";
  doc.Summary = "Subscribe an endpoint to events for a specific resource";
  doc.Triggers = {"subscribe an endpoint to webhook events", "create a webhook subscription",
                  "bind a webhook to a workflow or extractor"};
  doc.WhenToUse = dedent(R"(
      Use to bind an existing endpoint to a specific resource (extractor,
      classifier, splitter, or workflow) for a chosen event set.
  )");
  doc.Details = dedent(R"(
      The resource type is auto-detected from the resource ID prefix
      (ex_=extractor, cl_=classifier, spl_=splitter, workflow_=workflow);
      pass --resource-type to override or for unknown prefixes.
  )") + "\n\n" + kEventNames;
  doc.Examples = {
      {"Workflow events",
       "korvel webhooks subscriptions create --endpoint whe_x --resource workflow_abc --events workflow_run.completed",
       ""},
      {"Override resource type",
       "korvel webhooks subscriptions create --endpoint whe_x --resource ex_abc --resource-type extractor --events "
       "extract_run.processed",
       ""},
  };
  doc.Gotchas = {"--endpoint, --resource, and --events are all required.",
                 "Resource type is inferred from the resource ID prefix; unknown prefixes require --resource-type."};
  doc.SeeAlso = {"webhooks endpoints create", "webhooks subscriptions list"};
  doc.Output = {"json", "json"};
  doc.Prints = printsRecord();
  doc.Args = cmdtree::ArbitraryArgs();
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().String(&options->Endpoint, "endpoint", 0, "", "Webhook endpoint ID (required)");
    command.Flags().String(&options->Resource, "resource", 0, "",
                           "Resource ID to scope events to, e.g. workflow_xxx (required)");
    // No default is registered, because empty is the signal for inference. A default such as
    // extractor would switch inference off and mislabel the other kinds of resource.
    command.Flags()
        .String(&options->ResourceType, "resource-type", 0, "",
                "Resource type: extractor|classifier|splitter|workflow (auto-detected from --resource prefix)")
        .WithCompletions(output::enumValues<korvel::WebhookSubscriptionResourceType>());
    // The same help text as for the events of an endpoint, so both commands describe the accepted
    // names alike. That the flag is required is enforced at run time.
    command.Flags().StringArray(&options->Events, "events", 0, {}, kEventsHelp);
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runWebhookSubscriptionsCreate(command.Context(), app, *options);
  };
  return doc;
}

// ---- webhooks subscriptions update ------------------------------------------------

struct WebhookSubscriptionsUpdateOptions {
  std::string ID;
  std::vector<std::string> Events;
};

// Replaces the whole list instead of adding to it: a subscription with events a and b that is
// updated with --events c ends up with c alone. To keep the old names, the user has to pass them
// again.
Result<void> runWebhookSubscriptionsUpdate(const korvel::Context& context, App& app,
                                           const WebhookSubscriptionsUpdateOptions& options) {
  // The event list is the one member an update can carry, and sending it
  // without names would clear it: "" or "," counts as no --events at all.
  std::vector<std::string> events = splitCSV(options.Events);
  // The check follows the split, so it judges the names that would really be sent. It also comes
  // before the client is built, so the refusal needs no connection.
  if (events.empty()) return korvel::Fail("--events is required (server only allows updating enabledEvents)");
  KORVEL_TRY(Client client, app.NewClient());
  korvel::WebhookSubscriptionsUpdateRequest request;
  // Needs no reset to an unset field as in create, since the list is known to hold at least one
  // name here.
  request.EnabledEvents = toWebhookSubscriptionEvents(events);
  KORVEL_TRY(korvel::WebhookSubscription subscription,
             client.WebhookSubscriptions.Update(context, options.ID, request));
  return renderWithDefault(app, subscription, "json", context);
}

CommandDoc newWebhookSubscriptionsUpdateDoc(App& app) {
  auto options = std::make_shared<WebhookSubscriptionsUpdateOptions>();
  CommandDoc doc;
  doc.Use = "update <subscription-id>";
  doc.Summary = "Replace the enabled events on a webhook subscription";
  doc.Triggers = {"update enabled events on a webhook subscription", "change which events fire for a subscription",
                  "replace the event list on a webhook subscription"};
  doc.WhenToUse = dedent(R"(
      Use to change which events a subscription delivers. The bound endpoint
      and resource are immutable; recreate the subscription to change those.
  )");
  doc.Details = dedent(R"(
      The server only allows updating the enabledEvents field; the bound
      endpoint and resource are immutable. To change endpoint or resource,
      delete and recreate the subscription.
  )") + "\n\n" + kEventNames;
  doc.Examples = {{"Replace events",
                   "korvel webhooks subscriptions update whs_abc --events extract_run.processed,extract_run.failed",
                   ""}};
  doc.Gotchas = {"Only enabledEvents is mutable; endpoint and resource are immutable.",
                 "--events is required; passing nothing returns an error rather than clearing the list."};
  doc.SeeAlso = {"webhooks subscriptions get", "webhooks subscriptions list"};
  doc.Output = {"json", "json"};
  doc.Prints = printsRecord();
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) {
    // This writes its own help text instead of using kEventsHelp, to say that the list is a
    // replacement.
    command.Flags().StringArray(&options->Events, "events", 0, {},
                                "Replacement enabled events (comma-separated or repeated; required)");
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    // The ID comes from the one positional argument that ExactArgs(1) requires, while the events
    // were already stored by the flag. Both meet in the shared options that the run function
    // receives.
    options->ID = args[0];
    return runWebhookSubscriptionsUpdate(command.Context(), app, *options);
  };
  return doc;
}

// ---- webhooks subscriptions delete ------------------------------------------------

struct WebhookSubscriptionsDeleteOptions {
  std::string ID;
  // Carries --yes to deleteWebhookResource. It starts out false, so the user has to ask for the
  // confirmation to be skipped.
  bool Yes = false;
};

// Differs from the deletion of an endpoint in the noun, which tells the user what is being
// removed, and in the service call. Confirmation and client creation stay in the shared helper, so
// a change to either applies to both commands.
Result<void> runWebhookSubscriptionsDelete(const korvel::Context& context, App& app,
                                           const WebhookSubscriptionsDeleteOptions& options) {
  return deleteWebhookResource(
      context, app, "webhook subscription", options.ID, options.Yes,
      [](const korvel::Context& ctx, const Client& client, const std::string& id) -> Result<void> {
        // Works with the context, client and ID that the helper passes in, and captures nothing.
        // Any error goes back through the helper; success carries no value.
        KORVEL_TRY(client.WebhookSubscriptions.Delete(ctx, id, korvel::WebhookSubscriptionsDeleteRequest{}));
        return {};
      });
}

CommandDoc newWebhookSubscriptionsDeleteDoc(App& app) {
  auto options = std::make_shared<WebhookSubscriptionsDeleteOptions>();
  CommandDoc doc;
  doc.Use = "delete <subscription-id>";
  doc.Summary = "Delete a webhook subscription";
  doc.Triggers = {"delete a webhook subscription", "remove a webhook event binding",
                  "stop a webhook from firing for a resource"};
  doc.WhenToUse = dedent(R"(
      Use to remove the binding between an endpoint and a resource. The
      endpoint itself is left in place; only this subscription is deleted.
  )");
  doc.Details = dedent(R"(
      After deletion, no further events for that resource fire on this
      endpoint.
  )") + "\n\n" + std::string(deleteConfirmationDoc);
  doc.Examples = {
      {"With prompt", "korvel webhooks subscriptions delete whs_abc", ""},
      {"Skip confirmation", "korvel webhooks subscriptions delete whs_abc --yes", ""},
  };
  doc.Gotchas = {"The endpoint stays; only this resource binding is removed.", std::string(deleteConfirmationGotcha)};
  doc.SeeAlso = {"webhooks subscriptions list", "webhooks endpoints get"};
  doc.Output = {"none", "none"};
  doc.Prints = printsNothing();
  doc.Args = cmdtree::ExactArgs(1);
  // Binds --yes to the shared options, so the pointer captured here and the one in RunE must refer
  // to the same object.
  doc.Configure = [options](cmdtree::Command& command) { addYesFlag(command, options->Yes); };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runWebhookSubscriptionsDelete(command.Context(), app, *options);
  };
  return doc;
}

}  // namespace

// Collects the subcommands and adds no behaviour of its own. They hold app by reference, so it has
// to live as long as the returned doc is in use.
CommandDoc newWebhookSubscriptionsDoc(App& app) {
  CommandDoc doc;
  doc.Use = "subscriptions";
  doc.Summary = "Manage webhook subscriptions (resource-scoped event filters)";
  doc.WhenToUse = dedent(R"(
      Use this group to bind specific resources (extractors, classifiers,
      splitters, workflows) to webhook endpoints with a configured event set.
  )");
  doc.Details = dedent(R"(
      A subscription is the {endpoint, resource, events} triple that decides
      which events fire for which resources at which destinations.
  )");
  // Each builder makes its own options object, so flags with the same name, such as --events of
  // create and update, do not share storage.
  doc.Subcommands = {newWebhookSubscriptionsListDoc(app), newWebhookSubscriptionsGetDoc(app),
                     newWebhookSubscriptionsCreateDoc(app), newWebhookSubscriptionsUpdateDoc(app),
                     newWebhookSubscriptionsDeleteDoc(app)};
  return doc;
}

}  // namespace cli
