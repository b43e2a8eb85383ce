#pragma once
// The client factory behind App.NewClient: settings resolved afresh on every
// call, then the client constructor of korvelx.

#include <optional>
#include <string>
#include <string_view>

#include "internal/cli/app.hpp"
#include "internal/korvelx/client.hpp"
#include "sdk/error.hpp"

namespace cli {

// "korvel-cli/" and the short version.
std::string userAgent();

// The error of a missing API key, with the configuration file's error as a note.
korvel::Error unconfiguredKeyError(std::string_view key_variable, std::string_view region,
                                   const std::optional<korvel::Error>& config_error);

// The client factory of the App: installed by NewRoot.
// Remembers the key in App::APIKeyInUse and the credentials of the base URL
// and the proxies in App::CredentialsInUse.
korvel::Result<korvel::client::Client> newClientFromApp(App& app);
// The options newClientFromApp hands to the client constructor.
korvel::Result<korvelx::ClientOptions> clientOptionsFromApp(const App& app);

}  // namespace cli
