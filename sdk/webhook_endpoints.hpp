#pragma once
// Webhook endpoints: receiving URLs to which the service delivers the events
// they enable, each delivery signed with the endpoint's signing secret. The
// secret is handed out once, in the answer to the creation.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/enums.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/request_fields.hpp"
#include "sdk/time.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC webhook_endpoints
// Members are written in declaration order, date-times among them.
#define KORVEL_MEMBER_ORDER declared

namespace korvel {

KORVEL_ENUM(WebhookEndpointStatus, "enabled", "disabled");
// "json" delivers the full event body, "url" a link to it.
KORVEL_ENUM(WebhookPayloadFormat, "json", "url");
// The service's event names, passed through unchanged.
KORVEL_ENUM(WebhookEndpointEventType);

KORVEL_RECORD(WebhookPayloadOptions, (none), (Format, "format", required, WebhookPayloadFormat),
              // With "url": the body size above which the link replaces the body;
              // absent, the service's default.
              (URLThresholdBytes, "urlThresholdBytes", optional, std::optional<std::int64_t>));

KORVEL_RECORD(WebhookAdvancedOptions, (none),
              // Added to every delivery; a new map replaces the whole old one.
              (Headers, "headers", optional, std::map<std::string, std::string>),
              (Payload, "payload", optional, std::optional<WebhookPayloadOptions>));

KORVEL_RECORD(WebhookEndpoint, (object, "webhook_endpoint"), (ID, "id", required, std::string),
              (URL, "url", required, std::string), (Name, "name", required, std::string),
              (Status, "status", required, WebhookEndpointStatus),
              (EnabledEvents, "enabledEvents", required, std::optional<std::vector<WebhookEndpointEventType>>),
              (APIVersion, "apiVersion", required, std::string),
              (AdvancedOptions, "advancedOptions", optional, std::optional<WebhookAdvancedOptions>),
              (CreatedAt, "createdAt", required, Time));

// The creation answer, the only record that carries the signing secret.
KORVEL_RECORD(WebhookEndpointCreate, (object, "webhook_endpoint"), (ID, "id", required, std::string),
              (URL, "url", required, std::string), (Name, "name", required, std::string),
              (Status, "status", required, WebhookEndpointStatus),
              (EnabledEvents, "enabledEvents", required, std::optional<std::vector<WebhookEndpointEventType>>),
              (APIVersion, "apiVersion", required, std::string),
              (AdvancedOptions, "advancedOptions", optional, std::optional<WebhookAdvancedOptions>),
              (SigningSecret, "signingSecret", required, std::string), (CreatedAt, "createdAt", required, Time));

KORVEL_RECORD(WebhookEndpointsListResponse, (object, "list"),
              (Data, "data", required, std::optional<std::vector<std::optional<WebhookEndpoint>>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

KORVEL_RECORD(WebhookEndpointsDeleteResponse, (none), (ID, "id", required, std::string));

KORVEL_REQUEST(WebhookEndpointsListRequest, KORVEL_WORKSPACE_ID_FIELD,
               (Status, query("status"), optional, std::optional<WebhookEndpointStatus>),
               (SortDir, query("sortDir"), optional, std::optional<korvel::SortDir>),
               (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>));

// Without a status the service creates the endpoint enabled.
KORVEL_REQUEST(WebhookEndpointsCreateRequest, (URL, "url", required, std::string),
               (Name, "name", required, std::string),
               (Status, "status", optional, std::optional<WebhookEndpointStatus>),
               (EnabledEvents, "enabledEvents", required, std::optional<std::vector<WebhookEndpointEventType>>),
               (APIVersion, "apiVersion", required, std::string),
               (AdvancedOptions, "advancedOptions", optional, std::optional<WebhookAdvancedOptions>));

KORVEL_REQUEST(WebhookEndpointsRetrieveRequest, KORVEL_WORKSPACE_ID_FIELD);

// Only what is set travels; the API version is fixed at creation.
KORVEL_REQUEST(WebhookEndpointsUpdateRequest, KORVEL_WORKSPACE_ID_FIELD,
               (URL, "url", optional, std::optional<std::string>), (Name, "name", optional, std::optional<std::string>),
               (Status, "status", optional, std::optional<WebhookEndpointStatus>),
               (EnabledEvents, "enabledEvents", optional, std::vector<WebhookEndpointEventType>),
               (AdvancedOptions, "advancedOptions", optional, std::optional<WebhookAdvancedOptions>));

KORVEL_REQUEST(WebhookEndpointsDeleteRequest, KORVEL_WORKSPACE_ID_FIELD);

}  // namespace korvel

#undef KORVEL_TOPIC
#undef KORVEL_MEMBER_ORDER
