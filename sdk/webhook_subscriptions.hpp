#pragma once
// Webhook subscriptions: one webhook endpoint bound to the events of one
// extractor, classifier, splitter or workflow. The endpoint and the resource
// are fixed at creation; only the event list changes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/enums.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/request_fields.hpp"
#include "sdk/time.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC webhook_subscriptions
// Members are written in declaration order, date-times among them.
#define KORVEL_MEMBER_ORDER declared

namespace korvel {

KORVEL_ENUM(WebhookSubscriptionResourceType, "extractor", "classifier", "splitter", "workflow");
// The service's event names, passed through unchanged.
KORVEL_ENUM(WebhookSubscriptionEventType);

KORVEL_RECORD(WebhookSubscription, (object, "webhook_subscription"), (ID, "id", required, std::string),
              (WebhookEndpointID, "webhookEndpointId", required, std::string),
              (ResourceType, "resourceType", required, WebhookSubscriptionResourceType),
              (ResourceID, "resourceId", required, std::string),
              (EnabledEvents, "enabledEvents", required, std::optional<std::vector<WebhookSubscriptionEventType>>),
              (CreatedAt, "createdAt", required, Time));

KORVEL_RECORD(WebhookSubscriptionsListResponse, (object, "list"),
              (Data, "data", required, std::optional<std::vector<std::optional<WebhookSubscription>>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

KORVEL_RECORD(WebhookSubscriptionsDeleteResponse, (none), (ID, "id", required, std::string));

KORVEL_REQUEST(WebhookSubscriptionsListRequest, KORVEL_WORKSPACE_ID_FIELD,
               (WebhookEndpointID, query("webhookEndpointId"), optional, std::optional<std::string>),
               (ResourceID, query("resourceId"), optional, std::optional<std::string>),
               (SortDir, query("sortDir"), optional, std::optional<korvel::SortDir>),
               (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>));

// Every member is sent, an unset one as the empty text or null.
KORVEL_REQUEST(WebhookSubscriptionsCreateRequest, (WebhookEndpointID, "webhookEndpointId", required, std::string),
               (ResourceType, "resourceType", required, WebhookSubscriptionResourceType),
               (ResourceID, "resourceId", required, std::string),
               (EnabledEvents, "enabledEvents", required, std::optional<std::vector<WebhookSubscriptionEventType>>));

KORVEL_REQUEST(WebhookSubscriptionsRetrieveRequest, KORVEL_WORKSPACE_ID_FIELD);

// Replaces the whole event list; an unset list is sent as null.
KORVEL_REQUEST(WebhookSubscriptionsUpdateRequest, KORVEL_WORKSPACE_ID_FIELD,
               (EnabledEvents, "enabledEvents", required, std::optional<std::vector<WebhookSubscriptionEventType>>));

KORVEL_REQUEST(WebhookSubscriptionsDeleteRequest, KORVEL_WORKSPACE_ID_FIELD);

}  // namespace korvel

#undef KORVEL_TOPIC
#undef KORVEL_MEMBER_ORDER
