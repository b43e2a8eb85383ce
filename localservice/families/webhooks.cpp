// Webhook endpoints and subscriptions. An endpoint's signing secret is drawn
// at creation and appears in that one answer only. A subscription binds an
// existing endpoint to an existing extractor, classifier, splitter or
// workflow; deleting an endpoint deletes its subscriptions. No event is ever
// delivered.

#include <fmt/format.h>

#include "localservice/api.hpp"

namespace localservice::webhooks {
namespace {

// Serves create, read, update, delete and list requests for webhook endpoints and for the
// subscriptions that point at them, all held in maps inside the shared State. Routes() ties each
// path to a handler; a handler finds its target, checks the body and then changes the map or the
// entry in place. The Check helpers and finders report bad input through BadRequest or NotFound,
// and the code after such a call relies on it not returning. Replies are built by the two Record
// functions, so a field added to a struct stays unseen by clients until it is added there. Create
// handlers finish their checks before they draw an id or a sequence number.
WebhookEndpoint& FindEndpoint(State& state, const std::string& id) {
  auto it = state.resources.webhook_endpoints.find(id);
  if (it == state.resources.webhook_endpoints.end()) NotFound(fmt::format("webhook endpoint {} not found", id));
  return it->second;
}

WebhookSubscription& FindSubscription(State& state, const std::string& id) {
  auto it = state.resources.webhook_subscriptions.find(id);
  if (it == state.resources.webhook_subscriptions.end()) {
    NotFound(fmt::format("webhook subscription {} not found", id));
  }
  return it->second;
}

// A list of event names: an array of texts that are not empty.
void CheckEvents(const json& events, const std::string& where) {
  // An empty array passes, since the loop has nothing to reject. Names are not compared with a
  // list of known events or with each other, so duplicates pass too. The index in the message
  // counts from 0: in ["a", ""] the error names where[1].
  for (size_t i = 0; i < events.size(); ++i) {
    if (!events[i].is_string() || events[i].get<std::string>().empty()) {
      BadRequest(fmt::format("{}[{}]: expected an event name", where, i));
    }
  }
}

// A value that is not a string passes, so callers can hand over an optional member without testing
// for it first. Letter case counts: "Enabled" is refused.
void CheckStatus(const json& status, const std::string& where) {
  if (status.is_string() && status != "enabled" && status != "disabled") {
    BadRequest(fmt::format("{}: expected \"enabled\" or \"disabled\", got \"{}\"", where, status.get<std::string>()));
  }
}

void CheckURL(const json& url, const std::string& where) {
  // Returning early lets UpdateEndpoint pass the result of Get directly when no new url was sent.
  if (!url.is_string()) return;
  std::string text = url.get<std::string>();
  // Just the scheme prefix is compared, in lower case; host and path are not parsed here.
  if (!text.starts_with("http://") && !text.starts_with("https://")) BadRequest(where + ": expected an http(s) URL");
}

void CheckAdvancedOptions(const json& options, const std::string& where) {
  // Null stands for no options at all, and EndpointRecord leaves such a member out.
  if (options.is_null()) return;
  CheckObject(options, where, {{"headers", Kind::Object}, {"payload", Kind::Object}});
  if (const json& headers = Get(options, "headers"); headers.is_object()) {
    for (const auto& [name, value] : headers.items()) {
      // The header name goes into the message, so a number under "X-A" is reported as
      // body.advancedOptions.headers.X-A.
      if (!value.is_string()) BadRequest(fmt::format("{}.headers.{}: expected a string", where, name));
    }
  }
  if (const json& payload = Get(options, "payload"); payload.is_object()) {
    // The format is required even in an update, because UpdateEndpoint replaces a stored payload
    // as one value. Without this rule an update could leave a stored payload that has no format.
    CheckObject(payload, where + ".payload", {{"format", Kind::String, true}, {"urlThresholdBytes", Kind::Integer}});
    if (payload["format"] != "json" && payload["format"] != "url") {
      BadRequest(fmt::format("{}.payload.format: expected \"json\" or \"url\", got \"{}\"", where,
                             payload["format"].get<std::string>()));
    }
    const json& threshold = Get(payload, "urlThresholdBytes");
    // The threshold is optional; when it is an integer, 0 and negative numbers are refused and 1
    // is the smallest value that passes.
    if (threshold.is_number_integer() && threshold.get<int64_t>() <= 0) {
      BadRequest(where + ".payload.urlThresholdBytes: must be above 0");
    }
  }
}

// ---------------------------------------------------------------------------
// Endpoints

json EndpointRecord(const WebhookEndpoint& endpoint) {
  json record = {{"object", "webhook_endpoint"},
                 {"id", endpoint.id},
                 {"url", endpoint.url},
                 {"name", endpoint.name},
                 {"status", endpoint.status},
                 {"enabledEvents", endpoint.enabled_events},
                 {"apiVersion", endpoint.api_version}};
  // The member is left out instead of being sent as null. The signing secret is also kept out of
  // this shared record, because list, retrieve and update answers use it as well.
  if (!endpoint.advanced_options.is_null()) record["advancedOptions"] = endpoint.advanced_options;
  record["createdAt"] = endpoint.created_at;
  return record;
}

// Each row pairs the endpoint's creation sequence number with its record. ListPage gets these
// numbers together with the direction, so the answer need not depend on the order in which the map
// is walked.
Reply ListEndpoints(State& state, const Call& call) {
  auto status = QueryEnum(call.query, "status", {"enabled", "disabled"});
  std::vector<Row> rows;
  for (const auto& [id, endpoint] : state.resources.webhook_endpoints) {
    // Without a status in the query no entry is skipped.
    if (status && endpoint.status != *status) continue;
    rows.push_back({endpoint.seq, EndpointRecord(endpoint)});
  }
  return {200, ListPage(std::move(rows), call.query, Ascending(call.query))};
}

// The checks come first and the struct is filled afterwards, so a refused body leaves nothing in
// the state. The endpoint is built as a local and moved into the map as the last change.
Reply CreateEndpoint(State& state, const Call& call) {
  const json& body = call.body;
  CheckObject(body, "body",
              {{"url", Kind::String, true},
               {"name", Kind::String, true},
               {"status", Kind::String},
               {"enabledEvents", Kind::Array, true},
               {"apiVersion", Kind::String, true},
               {"advancedOptions", Kind::Object}});
  CheckURL(body["url"], "body.url");
  CheckStatus(Get(body, "status"), "body.status");
  CheckEvents(body["enabledEvents"], "body.enabledEvents");
  if (body["apiVersion"].get<std::string>().empty()) BadRequest("body.apiVersion: must not be empty");
  CheckAdvancedOptions(Get(body, "advancedOptions"), "body.advancedOptions");
  WebhookEndpoint endpoint;
  endpoint.id = state.NewId("whe_");
  endpoint.url = body["url"].get<std::string>();
  endpoint.name = body["name"].get<std::string>();
  // A status that is missing or null falls back to "enabled"; CheckStatus has already limited a
  // string to the two known words.
  endpoint.status = Get(body, "status").is_string() ? body["status"].get<std::string>() : "enabled";
  endpoint.enabled_events = body["enabledEvents"];
  endpoint.api_version = body["apiVersion"].get<std::string>();
  endpoint.advanced_options = Get(body, "advancedOptions");
  endpoint.signing_secret = "whsec_" + RandomHex(24);
  endpoint.created_at = NowTimestamp();
  endpoint.seq = state.NextSeq();
  // The record and the secret must be copied out before the endpoint is moved into the map below,
  // since its strings cannot be relied on after the move.
  json record = EndpointRecord(endpoint);
  record["signingSecret"] = endpoint.signing_secret;
  // A separate copy of the id serves as the map key, so the key does not depend on an object that
  // is being moved in the same call.
  std::string id = endpoint.id;
  state.resources.webhook_endpoints.emplace(id, std::move(endpoint));
  return {200, std::move(record)};
}

Reply RetrieveEndpoint(State& state, const Call& call) {
  return {200, EndpointRecord(FindEndpoint(state, call.params[0]))};
}

// Only the members given change; a headers map replaces the whole map.
Reply UpdateEndpoint(State& state, const Call& call) {
  // Looking up first means an unknown id is reported as not found even when the body is also bad.
  WebhookEndpoint& endpoint = FindEndpoint(state, call.params[0]);
  const json& body = call.body;
  CheckObject(body, "body",
              {{"url", Kind::String},
               {"name", Kind::String},
               {"status", Kind::String},
               {"enabledEvents", Kind::Array},
               {"advancedOptions", Kind::Object}});
  // Every check runs before the first assignment below. Since endpoint refers to the stored entry,
  // a check placed between the assignments could fail and leave the endpoint half updated.
  CheckURL(Get(body, "url"), "body.url");
  CheckStatus(Get(body, "status"), "body.status");
  // The guard is needed because body is const, and operator[] on a const json must not be used
  // with a key that is absent.
  if (Get(body, "enabledEvents").is_array()) CheckEvents(body["enabledEvents"], "body.enabledEvents");
  CheckAdvancedOptions(Get(body, "advancedOptions"), "body.advancedOptions");
  if (Get(body, "url").is_string()) endpoint.url = body["url"].get<std::string>();
  if (Get(body, "name").is_string()) endpoint.name = body["name"].get<std::string>();
  if (Get(body, "status").is_string()) endpoint.status = body["status"].get<std::string>();
  if (Get(body, "enabledEvents").is_array()) endpoint.enabled_events = body["enabledEvents"];
  if (const json& options = Get(body, "advancedOptions"); options.is_object()) {
    // An empty options object sent to an endpoint without options therefore stores {}, and later
    // records show advancedOptions as {}.
    if (endpoint.advanced_options.is_null()) endpoint.advanced_options = json::object();
    for (const auto& [key, value] : options.items()) {
      // The merge goes one level deep. With payload {"format":"url","urlThresholdBytes":500}
      // stored, sending payload {"format":"json"} drops the threshold but leaves stored headers
      // alone. A null member is skipped, so it does not clear the stored one.
      if (!value.is_null()) endpoint.advanced_options[key] = value;
    }
  }
  return {200, EndpointRecord(endpoint)};
}

Reply DeleteEndpoint(State& state, const Call& call) {
  // The id is copied, not referenced, because the erase below destroys the endpoint that holds it,
  // while the sweep and the reply still need it.
  const std::string id = FindEndpoint(state, call.params[0]).id;
  state.resources.webhook_endpoints.erase(id);
  // This sweep keeps the rule that a subscription's endpoint_id names an existing endpoint, which
  // CreateSubscription establishes.
  std::erase_if(state.resources.webhook_subscriptions,
                [&](const auto& entry) { return entry.second.endpoint_id == id; });
  return {200, {{"id", id}}};
}

// ---------------------------------------------------------------------------
// Subscriptions

json SubscriptionRecord(const WebhookSubscription& subscription) {
  return {{"object", "webhook_subscription"},
          {"id", subscription.id},
          {"webhookEndpointId", subscription.endpoint_id},
          {"resourceType", subscription.resource_type},
          {"resourceId", subscription.resource_id},
          {"enabledEvents", subscription.enabled_events},
          {"createdAt", subscription.created_at}};
}

// The resource must exist and be of the type given.
void CheckResource(State& state, const std::string& type, const std::string& id) {
  // Workflows live in a map of their own, while the other three types share one processors map and
  // are told apart by the noun of their family.
  if (type == "workflow") {
    if (!state.workflows.contains(id)) NotFound(fmt::format("workflow {} not found", id));
    return;
  }
  // The type is checked before the lookup, so a misspelt type is a bad request and not a missing
  // resource.
  if (type != "extractor" && type != "classifier" && type != "splitter") {
    BadRequest(fmt::format(
        "body.resourceType: expected \"extractor\", \"classifier\", \"splitter\" or \"workflow\", got \"{}\"", type));
  }
  auto it = state.resources.processors.find(id);
  // An id that exists under another type counts as missing: an extractor's id sent with "splitter"
  // gives "splitter ... not found". The end test must stay first, as the second test reads through
  // the iterator.
  if (it == state.resources.processors.end() || it->second.family->noun != type) {
    NotFound(fmt::format("{} {} not found", type, id));
  }
}

// The two filters combine, so an entry must match both when both are given. The ids are not looked
// up, so an unknown one gives no rows instead of a not found error.
Reply ListSubscriptions(State& state, const Call& call) {
  auto endpoint = QueryString(call.query, "webhookEndpointId");
  auto resource = QueryString(call.query, "resourceId");
  std::vector<Row> rows;
  for (const auto& [id, subscription] : state.resources.webhook_subscriptions) {
    if (endpoint && subscription.endpoint_id != *endpoint) continue;
    if (resource && subscription.resource_id != *resource) continue;
    rows.push_back({subscription.seq, SubscriptionRecord(subscription)});
  }
  return {200, ListPage(std::move(rows), call.query, Ascending(call.query))};
}

Reply CreateSubscription(State& state, const Call& call) {
  const json& body = call.body;
  CheckObject(body, "body",
              {{"webhookEndpointId", Kind::String, true},
               {"resourceType", Kind::String, true},
               {"resourceId", Kind::String, true},
               {"enabledEvents", Kind::Array, true}});
  CheckEvents(body["enabledEvents"], "body.enabledEvents");
  // The returned reference is dropped on purpose; the call is there to stop the request when the
  // endpoint does not exist.
  FindEndpoint(state, body["webhookEndpointId"].get<std::string>());
  CheckResource(state, body["resourceType"].get<std::string>(), body["resourceId"].get<std::string>());
  WebhookSubscription subscription;
  subscription.id = state.NewId("whs_");
  subscription.endpoint_id = body["webhookEndpointId"].get<std::string>();
  subscription.resource_type = body["resourceType"].get<std::string>();
  subscription.resource_id = body["resourceId"].get<std::string>();
  subscription.enabled_events = body["enabledEvents"];
  subscription.created_at = NowTimestamp();
  subscription.seq = state.NextSeq();
  std::string id = subscription.id;
  // The local has been moved from, so the reply is built from the stored entry that emplace hands
  // back.
  auto stored = state.resources.webhook_subscriptions.emplace(id, std::move(subscription)).first;
  return {200, SubscriptionRecord(stored->second)};
}

Reply RetrieveSubscription(State& state, const Call& call) {
  return {200, SubscriptionRecord(FindSubscription(state, call.params[0]))};
}

// The endpoint and the resource are fixed; the event list is replaced whole.
Reply UpdateSubscription(State& state, const Call& call) {
  WebhookSubscription& subscription = FindSubscription(state, call.params[0]);
  CheckObject(call.body, "body", {{"enabledEvents", Kind::Array, true}});
  // The list is checked before it replaces the stored one, so a bad name leaves the old list
  // intact. An empty array is accepted and clears it.
  CheckEvents(call.body["enabledEvents"], "body.enabledEvents");
  subscription.enabled_events = call.body["enabledEvents"];
  return {200, SubscriptionRecord(subscription)};
}

Reply DeleteSubscription(State& state, const Call& call) {
  // Copied for the reply, since the erase destroys the subscription that owns the string.
  const std::string id = FindSubscription(state, call.params[0]).id;
  state.resources.webhook_subscriptions.erase(id);
  return {200, {{"id", id}}};
}

}  // namespace

// The {id} part of a path reaches the handler as call.params[0]. The braces after the body kind
// name the query parameters of a route, so a new filter in a list handler has to be named here
// too. Updates use POST on the item path.
std::vector<Route> Routes() {
  return {
      {"GET",
       "/webhook_endpoints",
       BodyKind::None,
       {"status", "sortDir", "nextPageToken", "maxPageSize"},
       ListEndpoints},
      {"POST", "/webhook_endpoints", BodyKind::Json, {}, CreateEndpoint},
      {"GET", "/webhook_endpoints/{id}", BodyKind::None, {}, RetrieveEndpoint},
      {"POST", "/webhook_endpoints/{id}", BodyKind::Json, {}, UpdateEndpoint},
      {"DELETE", "/webhook_endpoints/{id}", BodyKind::None, {}, DeleteEndpoint},
      {"GET",
       "/webhook_subscriptions",
       BodyKind::None,
       {"webhookEndpointId", "resourceId", "sortDir", "nextPageToken", "maxPageSize"},
       ListSubscriptions},
      {"POST", "/webhook_subscriptions", BodyKind::Json, {}, CreateSubscription},
      {"GET", "/webhook_subscriptions/{id}", BodyKind::None, {}, RetrieveSubscription},
      {"POST", "/webhook_subscriptions/{id}", BodyKind::Json, {}, UpdateSubscription},
      {"DELETE", "/webhook_subscriptions/{id}", BodyKind::None, {}, DeleteSubscription},
  };
}

}  // namespace localservice::webhooks
