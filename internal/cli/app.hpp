#pragma once
// The one record every command handler closes over.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/cmdtree/duration.hpp"
#include "internal/iostreams/iostreams.hpp"
#include "sdk/error.hpp"

namespace korvel::client {
class Client;
}
namespace output {
class JQFilter;
}

namespace cli {

struct App {
  iostreams::IOStreams IO;
  // The client factory: settings resolved afresh on every call. NewRoot
  // installs it; tests may replace it.
  std::function<korvel::Result<korvel::client::Client>()> NewClient;
  std::string Format;  // --output, else KORVEL_OUTPUT
  // Format is KORVEL_OUTPUT's: no --output was given. A refusal of the mode
  // names the variable, which the command line does not show.
  bool FormatFromEnv = false;
  std::string JQ;
  // The --jq expression as the runner compiled it before the handler ran (checkOutput); null without --jq.
  std::shared_ptr<const output::JQFilter> CompiledJQ;
  std::string Workspace;
  std::string Region;
  std::string Env;  // --env, else KORVEL_ENV
  bool Debug = false;
  cmdtree::Duration HTTPTimeout{};
  // The API key of the last client built, masked in the Error block.
  std::string APIKeyInUse;
  // The --secret values the command sends, masked like the key in the Error
  // block and the debug log.
  std::vector<std::string> SecretsInUse;
  // The credentials the last client built makes of the base URL's and the
  // proxies' user information (korvelx::ConnectionCredentials), masked like the key.
  std::vector<std::string> CredentialsInUse;
  // Where the environment comes from; the process environment outside tests.
  iostreams::LookupEnv LookupEnv = iostreams::ProcessEnv;

  // The value of an environment variable, empty when unset.
  std::string Getenv(const std::string& name) const { return LookupEnv(name).value_or(""); }
};

}  // namespace cli
