/*
 * Builds the API client from the state of the App. Flags, environment and configuration file are
 * resolved into settings, which go into the client options together with proxies, debug output and
 * timeout. newClientFromApp asks clientOptionsFromApp for these options first, so without an API
 * key it returns the error before the App is changed.
 */
#include "internal/cli/client.hpp"

#include <fmt/format.h>

#include "internal/cli/settings.hpp"
#include "internal/config/config.hpp"
#include "internal/korvelx/regions.hpp"
#include "internal/version/version.hpp"

namespace cli {

std::string userAgent() { return "korvel-cli/" + version::Short(); }

korvel::Error unconfiguredKeyError(std::string_view key_variable, std::string_view region,
                                   const std::optional<korvel::Error>& config_error) {
  korvel::Error missing(fmt::format(
      "{} is not set. Run 'korvel setup', or create an API key at {} and export {}={}... (see 'korvel config')",
      key_variable, korvelx::RegionDashboard(region), key_variable, korvelx::SecretKeyPrefix));
  if (!config_error) return missing;
  // Wrapping keeps the missing-key error as the cause while the message gains the note.
  return korvel::Error::Wrap(
      fmt::format("{}\nnote: a config file was found but could not be read (run 'korvel config'): {}",
                  missing.Message(), config_error->Message()),
      missing);
}

korvel::Result<korvelx::ClientOptions> clientOptionsFromApp(const App& app) {
  auto getenv = [&app](const std::string& name) { return app.Getenv(name); };
  auto load = [&app]() { return config::Load(app.LookupEnv); };
  resolvedSettings settings = resolveSettings(app.Env, app.Region, app.Workspace, getenv, load);
  // An unreadable configuration file is no failure by itself: ConfigErr matters here only when no
  // key was found.
  if (settings.APIKey.empty())
    return korvel::Fail(unconfiguredKeyError(apiKeyEnvVar(app.Env), settings.Region, settings.ConfigErr));

  korvelx::ClientOptions options;
  options.APIKey = settings.APIKey;
  options.BaseURL = settings.BaseURL;
  options.Region = settings.Region;
  options.APIVersion = settings.APIVersion;
  options.WorkspaceID = settings.Workspace;
  options.UserAgent = userAgent();
  options.Secrets = app.SecretsInUse;
  for (std::string_view variable : korvelx::ProxyVariables) {
    if (std::string proxy = app.Getenv(std::string(variable)); !proxy.empty()) options.ProxyURLs.push_back(proxy);
  }
  if (resolveDebug(app.Debug, getenv).first) {
    options.DebugWriter = app.IO.ErrOut;
    options.DebugTerminal = app.IO.IsStderrTTY();
  }
  // --http-timeout 0 leaves the default; KORVEL_HTTP_TIMEOUT=0 means no limit.
  HTTPTimeoutSetting timeout = resolveHTTPTimeout(app.HTTPTimeout, app.Getenv("KORVEL_HTTP_TIMEOUT"));
  if (timeout.set) {
    // A set zero is handed over as -1, which stands for no limit; 30 seconds would pass unchanged.
    options.HTTPTimeout = timeout.value == cmdtree::Duration::zero() ? cmdtree::Duration(-1) : timeout.value;
  }
  return options;
}

korvel::Result<korvel::client::Client> newClientFromApp(App& app) {
  KORVEL_TRY(korvelx::ClientOptions options, clientOptionsFromApp(app));
  // Both fields are filled before NewClient runs, so they hold the current credentials even if it
  // fails.
  app.APIKeyInUse = options.APIKey;
  app.CredentialsInUse = korvelx::ConnectionCredentials(options);
  return korvelx::NewClient(options);
}

}  // namespace cli
