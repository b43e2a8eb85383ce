// `korvel webhooks endpoints ...`: the receiving URLs of webhook events.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/cli/flag_values.hpp"
#include "internal/cli/prompts.hpp"
#include "internal/cli/render.hpp"
#include "internal/cli/webhooks/family.hpp"
#include "sdk/client/client.hpp"
#include "sdk/enums.hpp"
#include "sdk/webhook_endpoints.hpp"

namespace cli {
namespace {

using korvel::Result;
using korvel::client::Client;

// ---- Advanced delivery flags ----------------------------------------------------

// --header, --payload-format and --url-threshold-bytes of endpoint create and update.
struct webhookAdvancedFlags {
  // One key=value string per --header, still unsplit. parseKVPairs takes them apart in build(), so
  // an error it reports ends the command there and not while the flags are being parsed.
  std::vector<std::string> headers;
  // Empty means that the flag was not given. The text becomes an enum value only in build(), which
  // is also where a failed conversion is reported.
  std::string payloadFormat;
  // Zero doubles as "not given": an explicit --url-threshold-bytes 0 cannot be told from leaving
  // the flag out, and build() sets no threshold in either case.
  std::int64_t urlThresholdBytes = 0;

  // The flags are bound to the addresses of this object's own members, so it has to stay alive and
  // in place until parsing is done. Create and update ensure this by keeping it inside the shared
  // options that their Configure and RunE lambdas hold.
  void attach(cmdtree::Command& command) {
    command.Flags().StringArray(&headers, "header", 0, {}, "Custom delivery header as key=value (repeatable)");
    command.Flags()
        .String(&payloadFormat, "payload-format", 0, "",
                "Payload delivery format: json (default) or url (link-only payload)")
        .WithCompletions(output::enumValues<korvel::WebhookPayloadFormat>());
    command.Flags().Int64(&urlThresholdBytes, "url-threshold-bytes", 0, 0,
                          "When --payload-format=url, swap to URL delivery once the body exceeds this many bytes "
                          "(server default if 0)");
  }

  // No options when no flag asks for one.
  Result<std::optional<korvel::WebhookAdvancedOptions>> build() const {
    // With all three flags at their defaults the request's AdvancedOptions stay unset, which
    // differs from sending an empty object. An update that passes just --name therefore carries no
    // delivery settings.
    if (headers.empty() && payloadFormat.empty() && urlThresholdBytes == 0) return std::nullopt;
    korvel::WebhookAdvancedOptions options;
    // Headers and payload are filled independently. With --header X-Tenant=acme alone, Headers is
    // set and Payload stays unset; with --payload-format json alone it is the other way round.
    if (!headers.empty()) {
      KORVEL_TRY(options.Headers, parseKVPairs("--header", headers));
    }
    if (!payloadFormat.empty()) {
      // Parsing yields an optional inside the Result. The dereference below counts on a non-empty
      // text giving a value or an error, so it must stay inside the check that payloadFormat is
      // not empty.
      KORVEL_TRY(std::optional<korvel::WebhookPayloadFormat> format,
                 output::parseEnumFlag("--payload-format", payloadFormat, korvel::NewWebhookPayloadFormatFromString));
      korvel::WebhookPayloadOptions payload;
      payload.Format = *format;
      // A threshold needs the url format. "url" with 5000 stores 5000 next to the format, "json"
      // with 5000 fails here, and "url" with 0 leaves URLThresholdBytes unset so that the service
      // applies its own default.
      if (urlThresholdBytes > 0) {
        if (payload.Format.String() != "url") {
          return korvel::Fail("--url-threshold-bytes only applies when --payload-format=url");
        }
        payload.URLThresholdBytes = urlThresholdBytes;
      }
      options.Payload = payload;
    } else if (urlThresholdBytes > 0) {
      // Reached when a threshold was given without any format. The format is not assumed to be
      // url: --url-threshold-bytes 5000 alone is an error, worded differently from the one for a
      // format that does not match.
      return korvel::Fail("--url-threshold-bytes requires --payload-format=url");
    }
    return std::optional(std::move(options));
  }
};

// Wraps the names one for one and in order, keeping duplicates and names this program does not
// know. Empty input gives an empty list, not an unset one, so a caller that wants the field left
// out has to reset it, as create does.
std::vector<korvel::WebhookEndpointEventType> toWebhookEventTypes(const std::vector<std::string>& names) {
  return toEventValues<korvel::WebhookEndpointEventType>(names);
}

// ---- webhooks endpoints list ------------------------------------------------------

struct WebhookEndpointsListOptions {
  std::string Status;
  // Bound by addListFlags and handed whole to runList. Paging.Sort is also read here in the run
  // function, because the sort direction belongs to the request.
  ListOptions List;
};

// Sets the filter and sort direction once, then gives runList the pieces it needs: how to fetch a
// page, how to turn an endpoint into a row, and the table's headings. A --status or --sort value
// that does not parse ends the command before any list request is made.
Result<void> runWebhookEndpointsList(const korvel::Context& context, App& app,
                                     const WebhookEndpointsListOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  korvel::WebhookEndpointsListRequest request;
  KORVEL_TRY(request.Status,
             output::parseEnumFlag("--status", options.Status, korvel::NewWebhookEndpointStatusFromString));
  KORVEL_TRY(request.SortDir, output::parseEnumFlag("--sort", options.List.Paging.Sort, korvel::NewSortDirFromString));
  return runList(context, app, options.List,
                 output::ListCall(
                     request,
                     [&](const korvel::WebhookEndpointsListRequest& page, const korvel::CallOptions& call) {
                       // Sends the page request it is given and not the outer one, so that changes
                       // made between pages reach the service. The client and context are captured
                       // by reference, so the lambda must not be called after this function has
                       // returned.
                       return client.WebhookEndpoints.List(context, page, call);
                     },
                     [](const korvel::WebhookEndpoint& endpoint) -> output::TableRow {
                       // Cells carry no column names, so their order has to match Headers below:
                       // id, name, url, created. Adding or moving a column means changing both
                       // places together.
                       return {endpoint.GetID(), endpoint.GetName(), output::truncate(endpoint.GetURL()),
                               output::relTime(endpoint.GetCreatedAt())};
                     },
                     {.Headers = {"id", "name", "url", "created"}, .EmptyMessage = "No webhook endpoints."}));
}

CommandDoc newWebhookEndpointsListDoc(App& app) {
  // Flag parsing writes into this object and RunE reads it, both after the builder has returned.
  // Configure and RunE each hold a shared_ptr copy, which keeps the flags' targets alive; a plain
  // local struct would leave them dangling.
  auto options = std::make_shared<WebhookEndpointsListOptions>();
  CommandDoc doc;
  doc.Use = "list";
  doc.Summary = "List webhook endpoints";
  doc.Triggers = {"list webhook endpoints in the workspace", "find configured webhook receiver urls",
                  "page through webhook endpoints"};
  doc.WhenToUse = dedent(R"(
      Use to enumerate the receiving URLs configured in the workspace,
      optionally filtered by status.
  )");
  doc.Details = dedent(R"(
      Endpoints are the recipients of webhook events; subscriptions bind an
      endpoint to a specific resource and event set. Use 'korvel webhooks
      subscriptions list' to see what each endpoint is subscribed to.
  )") + "\n\n" + std::string(paginationDoc);
  doc.Examples = {
      {"Basic", "korvel webhooks endpoints list", ""},
      {"Only enabled", "korvel webhooks endpoints list --status enabled", ""},
      {"Next page", "korvel webhooks endpoints list --page-token <token-from-previous-response>", ""},
  };
  doc.SeeAlso = {"webhooks endpoints get", "webhooks endpoints create", "webhooks subscriptions list"};
  doc.Output = {"table", "table"};
  doc.Prints = printsList();
  doc.Args = cmdtree::ArbitraryArgs();
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags()
        .String(&options->Status, "status", 0, "", "Filter by status: enabled|disabled")
        .WithCompletions(output::enumValues<korvel::WebhookEndpointStatus>());
    addListFlags(command, options->List);
  };
  // Unlike the options, app is captured by reference, so it has to outlive every command made from
  // this doc. The other builders here rely on the same rule.
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runWebhookEndpointsList(command.Context(), app, *options);
  };
  return doc;
}

// ---- webhooks endpoints get -------------------------------------------------------

struct WebhookEndpointsGetOptions {
  std::string ID;
};

// Makes one retrieve call and prints the object it returns, with json as the default format. A
// failure to build the client or to find the endpoint leaves through KORVEL_TRY, so nothing is
// rendered in that case.
Result<void> runWebhookEndpointsGet(const korvel::Context& context, App& app,
                                    const WebhookEndpointsGetOptions& options) {
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(korvel::WebhookEndpoint endpoint,
             client.WebhookEndpoints.Retrieve(context, options.ID, korvel::WebhookEndpointsRetrieveRequest{}));
  return renderWithDefault(app, endpoint, "json", context);
}

CommandDoc newWebhookEndpointsGetDoc(App& app) {
  auto options = std::make_shared<WebhookEndpointsGetOptions>();
  CommandDoc doc;
  doc.Use = "get <endpoint-id>";
  doc.Summary = "Show one webhook endpoint";
  doc.Triggers = {"show one webhook endpoint", "inspect a webhook receiver url",
                  "see endpoint configuration headers and payload format"};
  doc.WhenToUse = dedent(R"(
      Use to retrieve the full configuration of one endpoint: URL, name,
      status, enabled events, custom headers, payload format, api-version.
  )");
  doc.Details = dedent(R"(
      The signing secret is not included in this response; it is shown only once
      at creation time and cannot be retrieved later. To rotate the secret,
      delete and recreate the endpoint.
  )");
  doc.Examples = {
      {"Basic", "korvel webhooks endpoints get whe_abc", ""},
      {"Just enabled events", "korvel webhooks endpoints get whe_abc --jq '.enabledEvents' -o json", ""},
  };
  doc.Gotchas = {"The signing secret is shown only once at creation; this command does not return it."};
  doc.SeeAlso = {"webhooks endpoints list", "webhooks endpoints update", "webhooks endpoints delete",
                 "webhooks subscriptions list"};
  doc.Output = {"json", "json"};
  doc.Prints = printsRecord();
  doc.Args = cmdtree::ExactArgs(1);
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    // ExactArgs(1) above is what makes args[0] valid. The ID is neither trimmed nor checked for a
    // prefix, so the service decides whether it names an endpoint.
    options->ID = args[0];
    return runWebhookEndpointsGet(command.Context(), app, *options);
  };
  return doc;
}

// ---- webhooks endpoints create ----------------------------------------------------

struct WebhookEndpointsCreateOptions {
  std::string URL;
  std::string Name;
  bool Disabled = false;
  // One element per --events flag, each of which may hold several names separated by commas. They
  // stay joined until the run function splits them.
  std::vector<std::string> Events;
  // Holds the flag's default when the user gives none. The update options have no such field,
  // since the version is fixed at creation.
  std::string APIVersion;
  webhookAdvancedFlags Advanced;
};

// Works in the order of required flags, advanced flags, client, request. Everything that can be
// refused locally is refused before the call that creates something, so a missing --name or a bad
// --header leaves no endpoint behind.
Result<void> runWebhookEndpointsCreate(const korvel::Context& context, App& app,
                                       const WebhookEndpointsCreateOptions& options) {
  // An empty string counts as missing, so --url "" is refused just like no --url. The checks stop
  // at the first gap: with both the URL and the name absent, only --url is mentioned.
  if (options.URL.empty()) return korvel::Fail("--url is required");
  if (options.Name.empty()) return korvel::Fail("--name is required");
  if (options.Events.empty()) return korvel::Fail("--events is required");
  // The answer holds the only copy of the signing secret: every way of
  // printing it must be known to work before the endpoint exists.
  KORVEL_TRY(std::optional<korvel::WebhookAdvancedOptions> advanced, options.Advanced.build());
  KORVEL_TRY(Client client, app.NewClient());
  korvel::WebhookEndpointsCreateRequest request;
  request.URL = options.URL;
  request.Name = options.Name;
  // Given --events a,b --events c, the option holds "a,b" and "c", and splitting turns them into
  // the three names a, b and c before they are wrapped as event types.
  request.EnabledEvents = toWebhookEventTypes(splitCSV(options.Events));
  // The check at the top looks at the raw flag values, so it does not prove that names remain
  // after splitting. If none do, the field is left unset instead of carrying an empty list.
  if (request.EnabledEvents->empty()) request.EnabledEvents = std::nullopt;
  request.APIVersion = options.APIVersion;
  request.AdvancedOptions = advanced;
  // Status is set for --disabled alone. Without the flag it stays unset and the service picks the
  // starting state, which the flag's help gives as enabled.
  if (options.Disabled) request.Status = korvel::WebhookEndpointStatus("disabled");
  // The Result is kept whole instead of being unwrapped by KORVEL_TRY, because the error is to be
  // reworded. createFailed also receives the list command: after a lost connection, for example,
  // the caller cannot know whether the endpoint was made, and listing answers that.
  auto made = client.WebhookEndpoints.Create(context, request);
  if (!made) {
    return korvel::Fail(createFailed("", "the webhook endpoint", "korvel webhooks endpoints list", made.error()));
  }
  // Refers into made, so made has to stay alive until the render lambda has run and the secret has
  // been looked at below.
  const korvel::WebhookEndpointCreate& created = *made;
  // From here on the endpoint exists, whether or not printing works. That is why printCreated gets
  // its ID, the command that fetches it and the warning about the secret along with the render
  // step. An error from it ends the function before the reminder.
  KORVEL_TRY(printCreated(app,
                          {"webhook endpoint " + created.GetID(), "korvel webhooks endpoints get " + created.GetID(),
                           "its signing secret is not shown again"},
                          [&] { return renderWithDefault(app, created, "json", context); }));
  // The reminder goes to stderr and only to a terminal, so redirected standard output holds
  // nothing but the rendered object. It is skipped when the response has no secret, as there would
  // be nothing above to save.
  if (app.IO.IsStderrTTY() && !created.GetSigningSecret().empty()) {
    *app.IO.ErrOut << "\nSave the signingSecret above; it is not retrievable later.\n";
  }
  return {};
}

CommandDoc newWebhookEndpointsCreateDoc(App& app) {
  auto options = std::make_shared<WebhookEndpointsCreateOptions>();
  CommandDoc doc;
  doc.Use = "create";
  doc.Summary = "Create a webhook endpoint";
  doc.Triggers = {"create a webhook endpoint", "register a webhook receiver url",
                  "add a new webhook receiver to korvel"};
  doc.WhenToUse = dedent(R"(
      Use to register a new receiving URL with Korvel. The signing secret is
      shown only in the response and cannot be retrieved later — store it.
  )");
  doc.Details = dedent(R"(
      Custom delivery headers (e.g. shared secrets, tenant identifiers) can be
      attached via --header key=value. The default payload format is the full
      JSON event body; pass --payload-format=url to swap to a link-only payload
      once the body exceeds --url-threshold-bytes.

      Use 'korvel webhooks verify' to validate incoming payloads against the
      returned signing secret.
  )") + "\n\n" + kEventNames;
  doc.Examples = {
      {"Basic",
       "korvel webhooks endpoints create --url https://hooks.example.com/hook --name prod --events "
       "extract_run.processed,extract_run.failed",
       ""},
      {"With custom headers",
       "korvel webhooks endpoints create --url https://hooks.example.com/hook --name prod --events "
       "extract_run.processed --header X-Tenant=acme --header X-Token=$WT",
       ""},
  };
  doc.Gotchas = {"The signing secret in the response is shown ONLY ONCE; store it securely.",
                 "--url, --name, and --events are all required.",
                 "--url-threshold-bytes only applies when --payload-format=url."};
  doc.SeeAlso = {"webhooks endpoints list", "webhooks subscriptions create", "webhooks verify"};
  doc.Output = {"json", "json"};
  doc.Prints = printsRecord();
  doc.Args = cmdtree::ArbitraryArgs();
  doc.Configure = [options](cmdtree::Command& command) {
    // "Required" is just help text here and in the flags below. The flags are registered with
    // empty defaults, and runWebhookEndpointsCreate does the enforcing.
    command.Flags().String(&options->URL, "url", 0, "", "Receiving URL (required)");
    command.Flags().String(&options->Name, "name", 0, "", "Display name (required)");
    command.Flags().Bool(&options->Disabled, "disabled", 0, false,
                         "Create the endpoint in 'disabled' state (defaults to 'enabled')");
    command.Flags().StringArray(&options->Events, "events", 0, {}, kEventsHelp);
    // A create without --api-version sends this default, so changing it changes the version
    // requested by every such call, including those in users' scripts.
    command.Flags().String(&options->APIVersion, "api-version", 0, "2026-02-09", "API version for events");
    // Update attaches the same struct, so both commands share the names, defaults and combination
    // rules of these flags. A change in webhookAdvancedFlags reaches both.
    options->Advanced.attach(command);
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runWebhookEndpointsCreate(command.Context(), app, *options);
  };
  return doc;
}

// ---- webhooks endpoints update ----------------------------------------------------

struct WebhookEndpointsUpdateOptions {
  std::string ID;
  std::string URL;
  std::string Name;
  // Two switches give three states: enable, disable, or neither, which leaves the status out of
  // the request. A single boolean could not express the last one.
  bool Enable = false;
  bool Disable = false;
  std::vector<std::string> Events;
  webhookAdvancedFlags Advanced;
};

// The URL and name are copied only when non-empty and the status only when a switch was given, so
// those fields stay unset otherwise. It follows that --name "" cannot blank a name: it is treated
// as if the flag were absent.
Result<void> runWebhookEndpointsUpdate(const korvel::Context& context, App& app,
                                       const WebhookEndpointsUpdateOptions& options) {
  // Without this check the second of the two status assignments below would win, and --enable
  // --disable would silently disable the endpoint.
  if (options.Enable && options.Disable) return korvel::Fail("--enable and --disable are mutually exclusive");
  KORVEL_TRY(std::optional<korvel::WebhookAdvancedOptions> advanced, options.Advanced.build());
  KORVEL_TRY(Client client, app.NewClient());
  korvel::WebhookEndpointsUpdateRequest request;
  request.AdvancedOptions = advanced;
  if (!options.URL.empty()) request.URL = options.URL;
  if (!options.Name.empty()) request.Name = options.Name;
  if (options.Enable) request.Status = korvel::WebhookEndpointStatus("enabled");
  if (options.Disable) request.Status = korvel::WebhookEndpointStatus("disabled");
  request.EnabledEvents = toWebhookEventTypes(splitCSV(options.Events));
  KORVEL_TRY(korvel::WebhookEndpoint endpoint, client.WebhookEndpoints.Update(context, options.ID, request));
  return renderWithDefault(app, endpoint, "json", context);
}

CommandDoc newWebhookEndpointsUpdateDoc(App& app) {
  auto options = std::make_shared<WebhookEndpointsUpdateOptions>();
  CommandDoc doc;
  doc.Use = "update <endpoint-id>";
  doc.Summary = "Update mutable fields on a webhook endpoint";
  doc.Triggers = {"update a webhook endpoint", "change the url or events on a webhook endpoint",
                  "enable or disable a webhook endpoint"};
  doc.WhenToUse = dedent(R"(
      Use to change mutable fields on an existing endpoint. Pass only the
      flags you want to change; omitted fields are left untouched.
  )");
  doc.Details = dedent(R"(
      The api-version field cannot be updated; create a new endpoint to
      migrate.

      Setting --header replaces the entire custom-headers map; pass each header
      to keep, plus any new ones. The server does not support clearing all
      custom headers via --header. To remove every custom header, recreate the
      endpoint without --header instead.

      --events replaces the full enabled-events list.
  )") + "\n\n" + kEventNames;
  doc.Examples = {
      {"Change URL", "korvel webhooks endpoints update whe_abc --url https://hooks.example.com/hook", ""},
      {"Disable", "korvel webhooks endpoints update whe_abc --disable", ""},
      {"Replace events", "korvel webhooks endpoints update whe_abc --events extract_run.processed,extract_run.failed",
       ""},
  };
  doc.Gotchas = {"--enable and --disable are mutually exclusive.",
                 "api-version is immutable; create a new endpoint to migrate.",
                 "--header replaces the entire custom-headers map; include each header to keep."};
  doc.SeeAlso = {"webhooks endpoints get", "webhooks endpoints list"};
  doc.Output = {"json", "json"};
  doc.Prints = printsRecord();
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().String(&options->URL, "url", 0, "", "New receiving URL");
    command.Flags().String(&options->Name, "name", 0, "", "New display name");
    command.Flags().Bool(&options->Enable, "enable", 0, false, "Set status to 'enabled'");
    command.Flags().Bool(&options->Disable, "disable", 0, false, "Set status to 'disabled'");
    command.Flags().StringArray(&options->Events, "events", 0, {}, "Replace enabled events list");
    options->Advanced.attach(command);
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runWebhookEndpointsUpdate(command.Context(), app, *options);
  };
  return doc;
}

// ---- webhooks endpoints delete ----------------------------------------------------

struct WebhookEndpointsDeleteOptions {
  std::string ID;
  // Set by --yes and passed on to deleteWebhookResource, which does the confirming. Nothing in
  // this command prompts by itself.
  bool Yes = false;
};

// Supplies what is particular to endpoints: the noun, the ID and the call to make. The shared
// helper confirms first, then builds the client and passes it to the lambda, which is why no
// client is created here.
Result<void> runWebhookEndpointsDelete(const korvel::Context& context, App& app,
                                       const WebhookEndpointsDeleteOptions& options) {
  return deleteWebhookResource(
      context, app, "webhook endpoint", options.ID, options.Yes,
      [](const korvel::Context& ctx, const Client& client, const std::string& id) -> Result<void> {
        // An error is passed back to the helper. A success is reduced to an empty Result, since
        // the command has nothing to print.
        KORVEL_TRY(client.WebhookEndpoints.Delete(ctx, id, korvel::WebhookEndpointsDeleteRequest{}));
        return {};
      });
}

CommandDoc newWebhookEndpointsDeleteDoc(App& app) {
  auto options = std::make_shared<WebhookEndpointsDeleteOptions>();
  CommandDoc doc;
  doc.Use = "delete <endpoint-id>";
  doc.Summary = "Delete a webhook endpoint";
  doc.Triggers = {"delete a webhook endpoint", "remove a webhook receiver url", "unregister a webhook destination"};
  doc.WhenToUse = dedent(R"(
      Use to permanently delete an endpoint. All subscriptions bound to it
      are deleted along with it; future events for those resources will not
      fire on this endpoint or any other.
  )");
  doc.Details = std::string(deleteConfirmationDoc);
  doc.Examples = {
      {"With prompt", "korvel webhooks endpoints delete whe_abc", ""},
      {"Skip confirmation", "korvel webhooks endpoints delete whe_abc --yes", ""},
  };
  doc.Gotchas = {"Deletion cascades to subscriptions; events for bound resources stop firing.",
                 std::string(deleteConfirmationGotcha)};
  doc.SeeAlso = {"webhooks endpoints list", "webhooks subscriptions list"};
  doc.Output = {"none", "none"};
  doc.Prints = printsNothing();
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) { addYesFlag(command, options->Yes); };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runWebhookEndpointsDelete(command.Context(), app, *options);
  };
  return doc;
}

}  // namespace

// The group has no flags and no RunE of its own; the work lies in the docs gathered under
// Subcommands. Each of those keeps a reference to app, so app must outlive the returned doc, and a
// new subcommand has to be added to that list to belong to the group.
CommandDoc newWebhookEndpointsDoc(App& app) {
  CommandDoc doc;
  doc.Use = "endpoints";
  doc.Summary = "Manage webhook endpoints (the receiving URLs)";
  doc.WhenToUse = dedent(R"(
      Use this group to list, inspect, create, update, or delete the
      receiving URLs that webhook events deliver to.
  )");
  doc.Details = dedent(R"(
      An endpoint is a destination URL plus its delivery configuration
      (headers, payload format, API version). Subscriptions bind endpoints to
      resources.
  )");
  doc.Subcommands = {newWebhookEndpointsListDoc(app), newWebhookEndpointsGetDoc(app), newWebhookEndpointsCreateDoc(app),
                     newWebhookEndpointsUpdateDoc(app), newWebhookEndpointsDeleteDoc(app)};
  return doc;
}

}  // namespace cli
