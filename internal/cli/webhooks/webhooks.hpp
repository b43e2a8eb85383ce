#pragma once
// The webhooks family: `korvel webhooks endpoints ...`, `korvel webhooks
// subscriptions ...` and `korvel webhooks verify`.

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"

namespace cli {

CommandDoc newWebhooksDoc(App& app);

}  // namespace cli
