#pragma once
// What the webhooks commands share: the builders of the three parts of the
// group, the event help and the deletion of an endpoint or subscription.

#include <functional>
#include <string>
#include <vector>

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"
#include "sdk/client/client.hpp"
#include "sdk/context.hpp"
#include "sdk/error.hpp"

namespace cli {

CommandDoc newWebhookEndpointsDoc(App& app);
CommandDoc newWebhookSubscriptionsDoc(App& app);
CommandDoc newWebhooksVerifyDoc(App& app);

// The closing block of the details of every command that takes --events.
extern const std::string kEventNames;
extern const std::string kEventsHelp;

// Event names travel as typed: the service decides which it knows.
template <class EventType>
std::vector<EventType> toEventValues(const std::vector<std::string>& names) {
  return std::vector<EventType>(names.begin(), names.end());
}

// Deletion does its own confirmation and builds the client only once it goes ahead.
korvel::Result<void> deleteWebhookResource(
    const korvel::Context& context, App& app, const std::string& noun, const std::string& id, bool yes,
    const std::function<korvel::Result<void>(const korvel::Context&, const korvel::client::Client&,
                                             const std::string&)>& remove);

}  // namespace cli
