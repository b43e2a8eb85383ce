// `korvel webhooks ...`: webhook endpoints (the receiving URLs), their
// subscriptions to the events of one resource, and the offline check of a
// delivery's signature.
//
// Each verb is an options record, a run function taking (context, App,
// options) and a document whose flags bind into the options; README.md has the
// checklist. Event names travel as typed: the service decides which it knows.

#include "internal/cli/webhooks.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/cli/bodies.hpp"
#include "internal/cli/inputs.hpp"
#include "internal/cli/palette.hpp"
#include "internal/cli/render.hpp"
#include "internal/korvelx/webhook.hpp"
#include "sdk/client/client.hpp"
#include "sdk/text.hpp"

namespace cli {
namespace {

using korvel::Result;
using korvel::client::Client;

// Read by runWebhooksVerify when --secret is empty, and named in its error. The help and details
// of the verify command spell the same name out by hand, so a rename has to change those texts
// too.
constexpr std::string_view kWebhookSecretEnv = "KORVEL_WEBHOOK_SECRET";

// The closing block of the details of every command that takes --events.
const std::string kEventNames = dedent(R"(
    Valid --events values:

      Run completion:
        parse_run.processed, parse_run.failed,
        extract_run.processed, extract_run.failed,
        classify_run.processed, classify_run.failed,
        split_run.processed, split_run.failed,
        edit_run.processed, edit_run.failed
      Batch completion:
        batch_parse_run.processed, batch_parse_run.failed,
        batch_processor_run.processed, batch_processor_run.failed
      Workflow runs:
        workflow_run.completed, workflow_run.failed, workflow_run.needs_review,
        workflow_run.rejected, workflow_run.cancelled, workflow_run.step_run.processed
      Extractor lifecycle:
        extractor.created, extractor.updated, extractor.deleted,
        extractor.draft.updated, extractor.version.published
      Classifier lifecycle:
        classifier.created, classifier.updated, classifier.deleted,
        classifier.draft.updated, classifier.version.published
      Splitter lifecycle:
        splitter.created, splitter.updated, splitter.deleted,
        splitter.draft.updated, splitter.version.published
      Workflow lifecycle:
        workflow.created, workflow.deployed, workflow.deleted
)");

// Shared by the two create commands. The update commands carry their own text, because there the
// list replaces one that exists.
const std::string kEventsHelp = "Enabled events (comma-separated or repeated; required)";

// Builds one event value per name through the vector's range constructor, so order and duplicates
// are kept and no name is checked. EventType must be constructible from a std::string. An empty
// list gives an empty vector, not an absent one; what that means for the request is up to the
// caller.
template <class EventType>
std::vector<EventType> toEventValues(const std::vector<std::string>& names) {
  return std::vector<EventType>(names.begin(), names.end());
}

// Endpoints and subscriptions have separate event types in the SDK, so the same typed names need
// two conversions; this one serves endpoint requests.
std::vector<korvel::WebhookEndpointEventType> toWebhookEventTypes(const std::vector<std::string>& names) {
  return toEventValues<korvel::WebhookEndpointEventType>(names);
}

// Serves subscription requests. Splitting at commas has to happen before the call, since "a,b"
// would otherwise become a single event value.
std::vector<korvel::WebhookSubscriptionEventType> toWebhookSubscriptionEvents(const std::vector<std::string>& names) {
  return toEventValues<korvel::WebhookSubscriptionEventType>(names);
}

// Deletion does its own confirmation and builds the client only once it goes ahead.
Result<void> deleteWebhookResource(const korvel::Context& context, App& app, const std::string& noun,
                                   const std::string& id, bool yes,
                                   const std::function<Result<void>(const korvel::Context&, const Client&,
                                                                    const std::string&)>& remove) {
  // Output settings are prepared before the question is asked, so a failure here ends the command
  // with nothing confirmed and nothing deleted.
  KORVEL_TRY(prepareOutput(app));
  // The callback holds app and remove by reference, so it must run before this function returns
  // and must not be stored. A failure to build the client surfaces after the confirmation, not
  // before it.
  return deleteWithConfirm(context, app, noun, id, yes,
                           [&app, &remove](const korvel::Context& ctx, const std::string& target) -> Result<void> {
                             KORVEL_TRY(Client client, app.NewClient());
                             return remove(ctx, client, target);
                           });
}

// ---- Advanced delivery flags ----------------------------------------------------

// --header, --payload-format and --url-threshold-bytes of endpoint create and update.
struct webhookAdvancedFlags {
  // Raw key=value texts, one for each use of --header; build turns them into the header map
  // through parseKVPairs.
  std::vector<std::string> headers;
  std::string payloadFormat;
  // 0 stands for no threshold, so a typed 0 cannot be told apart from a missing flag; both leave
  // the member unset.
  std::int64_t urlThresholdBytes = 0;

  // Registers the flags with pointers to this object's members, so the object must stay at one
  // address until the command line has been parsed. Endpoint create and update embed it in an
  // options record held by a shared_ptr, which gives it that fixed address.
  void attach(cmdtree::Command& command) {
    command.Flags().StringArray(&headers, "header", 0, {}, "Custom delivery header as key=value (repeatable)");
    command.Flags().String(&payloadFormat, "payload-format", 0, "",
                           "Payload delivery format: json (default) or url (link-only payload)");
    command.Flags().Int64(&urlThresholdBytes, "url-threshold-bytes", 0, 0,
                          "When --payload-format=url, swap to URL delivery once the body exceeds this many bytes "
                          "(server default if 0)");
  }

  // No options when no flag asks for one.
  Result<std::optional<korvel::WebhookAdvancedOptions>> build() const {
    // An absent result leaves AdvancedOptions unset in the request, instead of sending an object
    // with nothing in it.
    if (headers.empty() && payloadFormat.empty() && urlThresholdBytes == 0) return std::nullopt;
    korvel::WebhookAdvancedOptions options;
    if (!headers.empty()) {
      KORVEL_TRY(options.Headers, parseKVPairs("--header", headers));
    }
    // The format is parsed first because the threshold check compares the parsed value with "url".
    // With url and 1024 the payload carries both; with json and 1024 the build fails; with url and
    // 0 only the format is set.
    if (!payloadFormat.empty()) {
      KORVEL_TRY(std::optional<korvel::WebhookPayloadFormat> format,
                 output::parseEnumFlag("--payload-format", payloadFormat, korvel::NewWebhookPayloadFormatFromString));
      korvel::WebhookPayloadOptions payload;
      // payloadFormat is not empty in this branch, and the dereference relies on that: a
      // successful parse is taken to hold a value.
      payload.Format = *format;
      if (urlThresholdBytes > 0) {
        if (payload.Format.String() != "url") {
          return korvel::Fail("--url-threshold-bytes only applies when --payload-format=url");
        }
        payload.URLThresholdBytes = urlThresholdBytes;
      }
      options.Payload = payload;
    } else if (urlThresholdBytes > 0) {
      // Reached when a threshold comes without a format, for example 1024 alone. It is refused
      // rather than taken to imply url, because the format would otherwise stay at its default,
      // which the flag help gives as json.
      return korvel::Fail("--url-threshold-bytes requires --payload-format=url");
    }
    return std::optional(std::move(options));
  }
};

// ---- webhooks endpoints list ------------------------------------------------------

struct WebhookEndpointsListOptions {
  // Empty means that no status filter is sent.
  std::string Status;
  ListOptions List;
};

// Output settings and both enum flags are dealt with before a client is created, so a mistyped
// --status fails without a request. The paging is left to runList, which calls fetch for a page;
// fetch fills in size and token, asks the service and turns the answer into table rows.
Result<void> runWebhookEndpointsList(const korvel::Context& context, App& app,
                                     const WebhookEndpointsListOptions& options) {
  KORVEL_TRY(prepareOutput(app));
  korvel::WebhookEndpointsListRequest request;
  KORVEL_TRY(request.Status,
             output::parseEnumFlag("--status", options.Status, korvel::NewWebhookEndpointStatusFromString));
  KORVEL_TRY(request.SortDir, output::parseEnumFlag("--sort", options.List.Paging.Sort, korvel::NewSortDirFromString));
  KORVEL_TRY(Client client, app.NewClient());
  // Captures the request by reference and reuses it for each page: status and sort direction stay
  // as set above, while size and token are overwritten. The lambda refers to locals of this
  // function, so it must not outlive the runList call.
  auto fetch = [&](const output::PageQuery& query) -> Result<output::FetchedPage> {
    request.MaxPageSize = query.MaxPageSize;
    // An empty token becomes an absent member, so a request with no earlier page to continue from
    // carries no token instead of an empty string.
    request.NextPageToken = query.PageToken.empty() ? std::nullopt : std::optional(query.PageToken);
    KORVEL_TRY(korvel::WebhookEndpointsListResponse page, client.WebhookEndpoints.List(context, request));
    std::vector<output::Row> rows;
    for (const korvel::WebhookEndpoint& endpoint : deref(page.GetData())) {
      // The cells must keep the order of the column names given to runList below. The shortened
      // URL and the relative time are for the table; the page itself is handed to fetchedPage
      // beside the rows.
      rows.push_back({endpoint.GetID(), endpoint.GetName(), output::truncate(endpoint.GetURL()),
                      output::relTime(endpoint.GetCreatedAt())});
    }
    return output::fetchedPage(page, std::move(rows));
  };
  // Column names and the text for an empty listing travel together; a new column needs a cell at
  // the same position in fetch.
  return runList(context, app, options.List, {{"id", "name", "url", "created"}, "No webhook endpoints."}, fetch);
}

// The options live in a shared_ptr captured by value in both callbacks, because these run after
// this function has returned: Configure binds flags to the record's members, and RunE reads them
// once parsing has filled them. app is held by reference and must outlive the document. The other
// verbs follow the same pattern, without Configure where a command has no flags of its own.
CommandDoc newWebhookEndpointsListDoc(App& app) {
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
  doc.Output = {"table", "json"};
  // Stray words after the command are accepted and have no effect, since RunE does not look at its
  // arguments.
  doc.Args = cmdtree::ArbitraryArgs();
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().String(&options->Status, "status", 0, "", "Filter by status: enabled|disabled");
    addListFlags(command, options->List);
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runWebhookEndpointsList(command.Context(), app, *options);
  };
  return doc;
}

// ---- webhooks endpoints get -------------------------------------------------------

struct WebhookEndpointsGetOptions {
  // Filled by RunE from the first argument, so it is empty until the command runs.
  std::string ID;
};

// Passes the ID on as typed, with no check of its form, so a malformed one is for the service to
// refuse. JSON is the fallback here, where the list commands show a table, because a single record
// has more members than a row could hold.
Result<void> runWebhookEndpointsGet(const korvel::Context& context, App& app,
                                    const WebhookEndpointsGetOptions& options) {
  KORVEL_TRY(prepareRecordOutput(app));
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(korvel::WebhookEndpoint endpoint,
             client.WebhookEndpoints.Retrieve(context, options.ID, korvel::WebhookEndpointsRetrieveRequest{}));
  return renderWithDefault(app, endpoint, "json", context);
}

// The ID is the only input of its own, so there is no Configure, and the shared record exists just
// to hand that ID to the run function.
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
  // This is what makes args[0] in RunE valid; allowing fewer arguments would need a check there.
  doc.Args = cmdtree::ExactArgs(1);
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runWebhookEndpointsGet(command.Context(), app, *options);
  };
  return doc;
}

// ---- webhooks endpoints create ----------------------------------------------------

struct WebhookEndpointsCreateOptions {
  std::string URL;
  std::string Name;
  // Can only turn the status to disabled; when false, the request's status stays unset.
  bool Disabled = false;
  std::vector<std::string> Events;
  // Starts empty and takes its default from the registration of --api-version. Code that fills
  // this record without going through the flags has to set it, as the run function copies it into
  // the request unconditionally.
  std::string APIVersion;
  webhookAdvancedFlags Advanced;
};

// Order matters here, as nothing in this function undoes the create call. The required values, the
// output settings and the advanced flags are all dealt with first, so what can fail on local input
// fails while no endpoint exists; the steps after the call only report its answer.
Result<void> runWebhookEndpointsCreate(const korvel::Context& context, App& app,
                                       const WebhookEndpointsCreateOptions& options) {
  if (options.URL.empty()) return korvel::Fail("--url is required");
  if (options.Name.empty()) return korvel::Fail("--name is required");
  if (options.Events.empty()) return korvel::Fail("--events is required");
  // The answer holds the only copy of the signing secret: every way of
  // printing it must be known to work before the endpoint exists.
  KORVEL_TRY(prepareRecordOutput(app));
  // Bad flag combinations end the command here: a threshold without the url format, or a header
  // that parseKVPairs refuses, leaves nothing created.
  KORVEL_TRY(std::optional<korvel::WebhookAdvancedOptions> advanced, options.Advanced.build());
  KORVEL_TRY(Client client, app.NewClient());
  korvel::WebhookEndpointsCreateRequest request;
  request.URL = options.URL;
  request.Name = options.Name;
  // Splitting lets one --events hold several names and also be repeated: "a,b" followed by "c"
  // gives three values in that order.
  request.EnabledEvents = toWebhookEventTypes(splitCSV(options.Events));
  // The assignment above has set the member, so the dereference is valid. An empty list becomes an
  // absent member, so this request does not carry an empty array.
  if (request.EnabledEvents->empty()) request.EnabledEvents = std::nullopt;
  request.APIVersion = options.APIVersion;
  request.AdvancedOptions = advanced;
  // The enabled state is not sent explicitly: without --disabled the member stays unset and the
  // choice is left to the service.
  if (options.Disabled) request.Status = korvel::WebhookEndpointStatus("disabled");
  KORVEL_TRY(korvel::WebhookEndpointCreate created, client.WebhookEndpoints.Create(context, request));
  // The endpoint exists by now, so a printing failure must not read like a failed create, which
  // would invite a second attempt and a second endpoint. The prefix gives the ID, which the user
  // needs to find or delete the endpoint whose secret was not shown.
  if (auto printed = renderWithDefault(app, created, "json", context); !printed) {
    return korvel::Fail(korvel::Error::Prefix(
        fmt::format("webhook endpoint {} was created, but printing it failed", created.GetID()), printed.error()));
  }
  // The reminder goes to standard error, and only when that is a terminal, so it does not mix with
  // the JSON record or end up in the logs of a script. It is also skipped when the answer holds no
  // secret to save.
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
  doc.Args = cmdtree::ArbitraryArgs();
  // "Required" is only help text on these flags; the check is in runWebhookEndpointsCreate. A
  // missing one therefore gets that function's message rather than the parser's, and a flag given
  // as empty text is refused in the same way.
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().String(&options->URL, "url", 0, "", "Receiving URL (required)");
    command.Flags().String(&options->Name, "name", 0, "", "Display name (required)");
    command.Flags().Bool(&options->Disabled, "disabled", 0, false,
                         "Create the endpoint in 'disabled' state (defaults to 'enabled')");
    command.Flags().StringArray(&options->Events, "events", 0, {}, kEventsHelp);
    command.Flags().String(&options->APIVersion, "api-version", 0, "2026-02-09", "API version for events");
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
  // Two switches instead of one value, so that giving neither can mean that no status is sent.
  bool Enable = false;
  bool Disable = false;
  std::vector<std::string> Events;
  webhookAdvancedFlags Advanced;
};

// The URL, name, status and advanced options go into the request only when their flags were used.
// Contradictory switches and bad advanced flags are refused before a client is created, so such a
// command sends nothing.
Result<void> runWebhookEndpointsUpdate(const korvel::Context& context, App& app,
                                       const WebhookEndpointsUpdateOptions& options) {
  KORVEL_TRY(prepareRecordOutput(app));
  // Without this check --disable would win silently, because its assignment comes second below.
  if (options.Enable && options.Disable) return korvel::Fail("--enable and --disable are mutually exclusive");
  // The headers sent are just those on this command line. By the command's details the service
  // puts them in place of the stored map, and nothing here fetches the old ones to merge them.
  KORVEL_TRY(std::optional<korvel::WebhookAdvancedOptions> advanced, options.Advanced.build());
  KORVEL_TRY(Client client, app.NewClient());
  korvel::WebhookEndpointsUpdateRequest request;
  request.AdvancedOptions = advanced;
  // Empty text counts as a flag not given, so --url "" does not set the member, and neither the
  // URL nor the name can be blanked through this command.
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
  doc.Args = cmdtree::ExactArgs(1);
  // There is no --api-version here, unlike in create, since the details give that field as one
  // that cannot be updated. The advanced flags come from the same attach call as in create, so
  // both commands accept the same three.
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
  // Set by --yes and handed to deleteWithConfirm, to go ahead without asking.
  bool Yes = false;
};

// Supplies only what differs between the two delete commands: the noun for the messages and the
// SDK call. Output settings, confirmation and client creation are handled in
// deleteWebhookResource, so a change to that order affects subscriptions as well.
Result<void> runWebhookEndpointsDelete(const korvel::Context& context, App& app,
                                       const WebhookEndpointsDeleteOptions& options) {
  return deleteWebhookResource(
      context, app, "webhook endpoint", options.ID, options.Yes,
      [](const korvel::Context& ctx, const Client& client, const std::string& id) -> Result<void> {
        // The service's answer is dropped and success is an empty result, which matches the "none"
        // output declared in the document.
        KORVEL_TRY(client.WebhookEndpoints.Delete(ctx, id, korvel::WebhookEndpointsDeleteRequest{}));
        return {};
      });
}

// The confirmation text and its gotcha come from shared constants, and --yes from a shared helper,
// so that both delete commands here word and handle the question alike. Only the cascade to
// subscriptions is particular to endpoints.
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
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) { addYesFlag(command, options->Yes); };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runWebhookEndpointsDelete(command.Context(), app, *options);
  };
  return doc;
}

// ---- webhooks subscriptions list --------------------------------------------------

struct WebhookSubscriptionsListOptions {
  // Both filters are optional and can be combined; an empty one is left out of the request.
  std::string Endpoint;
  std::string Resource;
  ListOptions List;
};

// The two filters are plain IDs that go to the service unchecked; only --sort is parsed against
// known values before the client is created. As in the endpoint listing, runList drives the paging
// and fetch serves one page per call.
Result<void> runWebhookSubscriptionsList(const korvel::Context& context, App& app,
                                         const WebhookSubscriptionsListOptions& options) {
  KORVEL_TRY(prepareOutput(app));
  korvel::WebhookSubscriptionsListRequest request;
  if (!options.Endpoint.empty()) request.WebhookEndpointID = options.Endpoint;
  if (!options.Resource.empty()) request.ResourceID = options.Resource;
  KORVEL_TRY(request.SortDir, output::parseEnumFlag("--sort", options.List.Paging.Sort, korvel::NewSortDirFromString));
  KORVEL_TRY(Client client, app.NewClient());
  // One request object serves all pages, so a later page is asked for with the same filters and
  // sort direction as the first; only size and token change between calls.
  auto fetch = [&](const output::PageQuery& query) -> Result<output::FetchedPage> {
    request.MaxPageSize = query.MaxPageSize;
    request.NextPageToken = query.PageToken.empty() ? std::nullopt : std::optional(query.PageToken);
    KORVEL_TRY(korvel::WebhookSubscriptionsListResponse page, client.WebhookSubscriptions.List(context, request));
    std::vector<output::Row> rows;
    for (const korvel::WebhookSubscription& subscription : deref(page.GetData())) {
      // Six cells in the order of the six column names below. Events appear as a count, so a
      // subscription with two of them reads "2 events"; their names are in the full record, which
      // the get command prints.
      rows.push_back({subscription.GetID(), subscription.GetWebhookEndpointID(),
                      subscription.GetResourceType().String(), subscription.GetResourceID(),
                      fmt::format("{} events", deref(subscription.GetEnabledEvents()).size()),
                      output::relTime(subscription.GetCreatedAt())});
    }
    return output::fetchedPage(page, std::move(rows));
  };
  return runList(context, app, options.List,
                 {{"id", "endpoint", "type", "resource", "events", "created"}, "No webhook subscriptions."}, fetch);
}

// paginationDoc in the details belongs with addListFlags in Configure: one explains the paging
// flags that the other registers, so a command should use both or neither.
CommandDoc newWebhookSubscriptionsListDoc(App& app) {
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
  doc.Output = {"table", "json"};
  doc.Args = cmdtree::ArbitraryArgs();
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().String(&options->Endpoint, "endpoint", 0, "", "Filter by webhook endpoint ID (we_...)");
    command.Flags().String(&options->Resource, "resource", 0, "",
                           "Filter by resource ID (extractor/classifier/splitter/workflow)");
    addListFlags(command, options->List);
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runWebhookSubscriptionsList(command.Context(), app, *options);
  };
  return doc;
}

// ---- webhooks subscriptions get ---------------------------------------------------

struct WebhookSubscriptionsGetOptions {
  std::string ID;
};

// Preparing the output first means that a failure there costs no request. The whole record is
// printed, so the event names that the listing reduces to a count can be read here.
Result<void> runWebhookSubscriptionsGet(const korvel::Context& context, App& app,
                                        const WebhookSubscriptionsGetOptions& options) {
  KORVEL_TRY(prepareRecordOutput(app));
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(korvel::WebhookSubscription subscription,
             client.WebhookSubscriptions.Retrieve(context, options.ID,
                                                  korvel::WebhookSubscriptionsRetrieveRequest{}));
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
  doc.Args = cmdtree::ExactArgs(1);
  // The argument is written into the shared record before the run function reads it. That function
  // thus has one source for its input and does not depend on the command line types.
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runWebhookSubscriptionsGet(command.Context(), app, *options);
  };
  return doc;
}

// ---- webhooks subscriptions create ------------------------------------------------

struct WebhookSubscriptionsCreateOptions {
  std::string Endpoint;
  std::string Resource;
  // Empty means that the type is to be worked out from the resource ID.
  std::string ResourceType;
  std::vector<std::string> Events;
};

// Goes from cheap checks to costly steps: required flags, then the resource type, then client and
// request. The type is the one value that may be derived: an explicit --resource-type wins,
// otherwise the ID decides, and the command stops when neither gives one.
Result<void> runWebhookSubscriptionsCreate(const korvel::Context& context, App& app,
                                           const WebhookSubscriptionsCreateOptions& options) {
  KORVEL_TRY(prepareRecordOutput(app));
  if (options.Endpoint.empty()) return korvel::Fail("--endpoint is required");
  if (options.Resource.empty()) return korvel::Fail("--resource is required");
  if (options.Events.empty()) return korvel::Fail("--events is required");
  std::string type_text = options.ResourceType;
  // The ID is consulted only when no type was typed, which is how --resource-type overrides it. By
  // the prefixes in the command's details, ex_abc gives extractor and workflow_abc gives workflow.
  if (type_text.empty()) type_text = korvelx::WebhookSubscriptionResourceTypeFromID(options.Resource);
  if (type_text.empty()) {
    // An ID that yields no type is an error and not a guess, because the request needs a type
    // beside the ID. The message lists the accepted words, so the user can repeat the command
    // without looking them up.
    return korvel::Fail(fmt::format(
        "could not infer resource type from {}; pass --resource-type explicitly (extractor|classifier|splitter|workflow)",
        korvel::Quote(options.Resource)));
  }
  // Typed and inferred text take the same path, so an inferred word has to be one that the SDK's
  // parser knows too. type_text is not empty at this point, and the dereference of type below
  // depends on that.
  KORVEL_TRY(std::optional<korvel::WebhookSubscriptionResourceType> type,
             output::parseEnumFlag("--resource-type", type_text, korvel::NewWebhookSubscriptionResourceTypeFromString));
  KORVEL_TRY(Client client, app.NewClient());
  korvel::WebhookSubscriptionsCreateRequest request;
  request.WebhookEndpointID = options.Endpoint;
  request.ResourceType = *type;
  request.ResourceID = options.Resource;
  // Nothing here compares the events with the resource type: a splitter event on an extractor is
  // sent as typed, and judging it is left to the service.
  request.EnabledEvents = toWebhookSubscriptionEvents(splitCSV(options.Events));
  // As in endpoint creation, a list without names is sent as an absent member and not as an empty
  // array.
  if (request.EnabledEvents->empty()) request.EnabledEvents = std::nullopt;
  KORVEL_TRY(korvel::WebhookSubscription subscription, client.WebhookSubscriptions.Create(context, request));
  return renderWithDefault(app, subscription, "json", context);
}

// The prefixes in the details are plain text describing what WebhookSubscriptionResourceTypeFromID
// recognises. When that function learns a new prefix, the list here has to be extended by hand,
// and so does the list of types in the run function's error.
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
  doc.Args = cmdtree::ArbitraryArgs();
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().String(&options->Endpoint, "endpoint", 0, "", "Webhook endpoint ID (required)");
    command.Flags().String(&options->Resource, "resource", 0, "",
                           "Resource ID to scope events to, e.g. workflow_xxx (required)");
    command.Flags().String(&options->ResourceType, "resource-type", 0, "",
                           "Resource type: extractor|classifier|splitter|workflow (auto-detected from --resource "
                           "prefix)");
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
  // Raw flag values, each of which may still hold several names separated by commas.
  std::vector<std::string> Events;
};

// The event check precedes the output and client steps, so a command without real names stops at
// once. The list sent replaces the stored one and nothing is merged: to add "c" to a subscription
// that has "a" and "b", all three must be given.
Result<void> runWebhookSubscriptionsUpdate(const korvel::Context& context, App& app,
                                           const WebhookSubscriptionsUpdateOptions& options) {
  // The event list is the one member an update can carry, and sending it
  // without names would clear it: "" or "," counts as no --events at all.
  std::vector<std::string> events = splitCSV(options.Events);
  if (events.empty()) return korvel::Fail("--events is required (server only allows updating enabledEvents)");
  KORVEL_TRY(prepareRecordOutput(app));
  KORVEL_TRY(Client client, app.NewClient());
  korvel::WebhookSubscriptionsUpdateRequest request;
  // Uses the list that passed the check above instead of splitting the flags again, so what was
  // tested is what is sent.
  request.EnabledEvents = toWebhookSubscriptionEvents(events);
  KORVEL_TRY(korvel::WebhookSubscription subscription,
             client.WebhookSubscriptions.Update(context, options.ID, request));
  return renderWithDefault(app, subscription, "json", context);
}

// Offers no flags for the endpoint or the resource, because the service takes only the event list
// in an update. The way to change those is to delete the subscription and create another, as the
// details say.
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
                   "korvel webhooks subscriptions update whs_abc --events extract_run.processed,extract_run.failed", ""}};
  doc.Gotchas = {"Only enabledEvents is mutable; endpoint and resource are immutable.",
                 "--events is required; passing nothing returns an error rather than clearing the list."};
  doc.SeeAlso = {"webhooks subscriptions get", "webhooks subscriptions list"};
  doc.Output = {"json", "json"};
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().StringArray(&options->Events, "events", 0, {},
                                "Replacement enabled events (comma-separated or repeated; required)");
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runWebhookSubscriptionsUpdate(command.Context(), app, *options);
  };
  return doc;
}

// ---- webhooks subscriptions delete ------------------------------------------------

struct WebhookSubscriptionsDeleteOptions {
  std::string ID;
  bool Yes = false;
};

// Uses the same frame as endpoint deletion with another noun and SDK call. The lambda captures
// nothing: client and ID arrive as parameters, because the client does not exist until the
// deletion goes ahead.
Result<void> runWebhookSubscriptionsDelete(const korvel::Context& context, App& app,
                                           const WebhookSubscriptionsDeleteOptions& options) {
  return deleteWebhookResource(
      context, app, "webhook subscription", options.ID, options.Yes,
      [](const korvel::Context& ctx, const Client& client, const std::string& id) -> Result<void> {
        KORVEL_TRY(client.WebhookSubscriptions.Delete(ctx, id, korvel::WebhookSubscriptionsDeleteRequest{}));
        return {};
      });
}

// The texts stress that the endpoint stays, since this is the narrow counterpart of endpoint
// deletion, whose own texts say that it takes the subscriptions along.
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
  doc.Gotchas = {"The endpoint stays; only this resource binding is removed.",
                 std::string(deleteConfirmationGotcha)};
  doc.SeeAlso = {"webhooks subscriptions list", "webhooks endpoints get"};
  doc.Output = {"none", "none"};
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options](cmdtree::Command& command) { addYesFlag(command, options->Yes); };
  // Flag parsing has already set Yes when this runs; the ID is added here, and both go on in the
  // same record.
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    options->ID = args[0];
    return runWebhookSubscriptionsDelete(command.Context(), app, *options);
  };
  return doc;
}

// ---- webhooks verify --------------------------------------------------------------

// A webhook body: "-" is standard input, anything else a file, read whole
// without a size limit (the signature covers every byte).
Result<std::string> readBody(const korvel::Context& context, const App& app, const std::string& path) {
  // A real file named "-" can still be read as "./-", which does not match this test.
  if (path == "-") return readAllInput(context, app);
  // Binary mode keeps line endings as they are on every platform, which matters because one
  // altered byte changes the signature. The unique_ptr closes the file on each return path, and it
  // does not call fclose when fopen returned null.
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return korvel::Fail(fmt::format("open {}: {}", path, std::strerror(errno)));
  std::string data;
  // Reads in pieces of up to 65536 bytes: a file of 70000 bytes arrives as 65536 and then 4464.
  // Appending by count keeps zero bytes in the body. The loop ends on a count of 0, which end of
  // file and a read error have in common, hence the ferror test after it.
  char buffer[65536];
  while (std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get())) data.append(buffer, count);
  // A folder opens but does not read: its error, not an empty body.
  if (std::ferror(file.get())) return korvel::Fail(fmt::format("read {}: {}", path, std::strerror(errno)));
  return data;
}

struct WebhooksVerifyOptions {
  std::string Secret;
  // Signature and Timestamp are not checked in the run function: their flags are marked required,
  // and the values go to the verifier as given.
  std::string Signature;
  std::string Timestamp;
  // This default and that of MaxAge are repeated where the flags are registered, so a change has
  // to be made in both places.
  std::string BodyFile = "-";
  cmdtree::Duration MaxAge = std::chrono::minutes(5);
};

// Works offline: no client is created, and the secret, the two header values and the body are all
// it needs. The verdict is carried by the returned result, so a script can rely on success or
// failure, while the marked lines for a reader go to standard error and nothing is written to
// standard output.
Result<void> runWebhooksVerify(const korvel::Context& context, App& app, const WebhooksVerifyOptions& options) {
  // --secret wins over the environment, and an empty --secret counts as missing. The name is
  // converted because the constant is a string_view, while Getenv is given a std::string.
  std::string secret = options.Secret.empty() ? app.Getenv(std::string(kWebhookSecretEnv)) : options.Secret;
  // Tested before the body is read, so a missing secret is reported at once and not after waiting
  // for standard input to end.
  if (secret.empty()) {
    return korvel::Fail(fmt::format("signing secret required (--secret or {} env)", kWebhookSecretEnv));
  }
  KORVEL_TRY(std::string body, readBody(context, app, options.BodyFile));
  palette colors = paletteFor(app.IO);
  // The body goes in exactly as read. By the scheme in the command's details, timestamp 100 and
  // body {} are signed as "v0:100:{}", so a newline that an editor adds to a saved body is enough
  // to make the check fail.
  auto verified = korvelx::VerifyWebhookSignature(secret, options.Signature, options.Timestamp, body, options.MaxAge);
  if (!verified) {
    *app.IO.ErrOut << fmt::format("{} {}\n", colors.Red("✗"), verified.error().Message());
    // The particular cause has just been printed, so the returned error is a short fixed text
    // whose job is to make the command fail.
    return korvel::Fail("signature invalid");
  }
  *app.IO.ErrOut << fmt::format("{} signature valid\n", colors.Green("✓"));
  return {};
}

// Takes its input from flags and standard input, not from arguments. The header names, the signed
// text and the environment variable are repeated in these texts by hand, so a change to the scheme
// in korvelx::VerifyWebhookSignature has to be carried over here.
CommandDoc newWebhooksVerifyDoc(App& app) {
  auto options = std::make_shared<WebhooksVerifyOptions>();
  CommandDoc doc;
  doc.Use = "verify";
  doc.Summary = "Verify the HMAC-SHA256 signature on a webhook payload";
  doc.Triggers = {"verify a webhook signature", "validate hmac-sha256 webhook payload",
                  "check x-korvel-request-signature header", "authenticate an incoming webhook delivery"};
  doc.WhenToUse = dedent(R"(
      Use in your webhook receiver to validate that an incoming payload
      came from Korvel and was not tampered with. Pass the signature header,
      timestamp header, the raw body, and the signing secret stored from
      endpoint creation.
  )");
  doc.Details = dedent(R"(
      Verify a webhook payload's signature against a signing secret. The
      signature is HMAC-SHA256 over "v0:<timestamp>:<body>".

      The body is read from --body-file or stdin. The signing secret can come from
      --secret or the KORVEL_WEBHOOK_SECRET env var.
  )");
  doc.Examples = {
      {"From file with env secret",
       "korvel webhooks verify --signature \"$X_KORVEL_REQUEST_SIGNATURE\" --timestamp \"$X_KORVEL_REQUEST_TIMESTAMP\" "
       "--secret \"$WSS_SECRET\" --body-file payload.json",
       ""},
  };
  doc.Gotchas = {"--signature and --timestamp are required; the headers must match the literal request headers.",
                 "--secret is required (or set KORVEL_WEBHOOK_SECRET); secrets are not retrievable later.",
                 "The default --max-age (5m) protects against replay; pass 0 to disable."};
  doc.SeeAlso = {"webhooks endpoints create", "webhooks endpoints get"};
  doc.Output = {"none", "none"};
  doc.Args = cmdtree::ArbitraryArgs();
  doc.Configure = [options](cmdtree::Command& command) {
    command.Flags().String(&options->Secret, "secret", 0, "", "Signing secret (or KORVEL_WEBHOOK_SECRET env)");
    // MarkRequired has the parser refuse a command without this flag before RunE is called. The
    // secret is not marked in this way because it may come from the environment, which only the
    // run function looks at.
    command.Flags().String(&options->Signature, "signature", 0, "", "Value of x-korvel-request-signature header")
        .MarkRequired();
    command.Flags().String(&options->Timestamp, "timestamp", 0, "", "Value of x-korvel-request-timestamp header")
        .MarkRequired();
    command.Flags().String(&options->BodyFile, "body-file", 0, "-", "Path to raw webhook body ('-' for stdin)");
    // A saved delivery that is older than the limit is refused even when its signature matches, so
    // trying the command on one needs --max-age 0 or a larger value.
    command.Flags().Duration(&options->MaxAge, "max-age", 0, std::chrono::minutes(5),
                             "Reject if timestamp is older than this; 0 to skip the time check");
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runWebhooksVerify(command.Context(), app, *options);
  };
  return doc;
}

// ---- Groups -----------------------------------------------------------------------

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
  // A verb is reachable only through this list: its builder is local to the file, so one left out
  // here is not offered. Each builder makes its own options record, so the verbs share nothing but
  // app.
  doc.Subcommands = {newWebhookEndpointsListDoc(app), newWebhookEndpointsGetDoc(app),
                     newWebhookEndpointsCreateDoc(app), newWebhookEndpointsUpdateDoc(app),
                     newWebhookEndpointsDeleteDoc(app)};
  return doc;
}

// A group has no RunE and no options; it carries help text and its children. The braces in the
// details are literal text, as this string does not pass through fmt::format.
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
  // Both groups have verbs with the same names, such as list and get. They do not clash, because
  // each sits under the Use word of its own group.
  doc.Subcommands = {newWebhookSubscriptionsListDoc(app), newWebhookSubscriptionsGetDoc(app),
                     newWebhookSubscriptionsCreateDoc(app), newWebhookSubscriptionsUpdateDoc(app),
                     newWebhookSubscriptionsDeleteDoc(app)};
  return doc;
}

}  // namespace

// The one function here that is visible to other sources. Calling it builds the whole tree of
// documents at once but sends nothing, as clients are created in the run functions. The callbacks
// at the leaves keep a reference to app, so app has to outlive the returned document and the
// commands made from it.
CommandDoc newWebhooksDoc(App& app) {
  CommandDoc doc;
  doc.Use = "webhooks";
  doc.Summary = "Manage webhook endpoints, subscriptions, and verify signatures";
  doc.Group = "Resources";
  doc.WhenToUse = dedent(R"(
      Use these commands to register receiving URLs (endpoints), bind them
      to specific resources via subscriptions, and verify HMAC signatures on
      incoming payloads. Webhooks are the push alternative to polling for
      long-running operations.
  )");
  doc.Details = dedent(R"(
      An endpoint is a destination URL that receives webhook events. A
      subscription binds an endpoint to a specific resource (extractor,
      classifier, splitter, workflow) and a set of event types. Use
      'korvel webhooks verify' to confirm an incoming payload's signature.
  )");
  // verify stands beside the two groups and not inside one, since it works on neither an endpoint
  // nor a subscription record, just on a delivery and its secret.
  doc.Subcommands = {newWebhookEndpointsDoc(app), newWebhookSubscriptionsDoc(app), newWebhooksVerifyDoc(app)};
  return doc;
}

}  // namespace cli
