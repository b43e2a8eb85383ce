#pragma once
// Settings resolved afresh on every use: flag, then environment variable, then
// configuration file, then default, each value with the label of its source.

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "internal/cmdtree/duration.hpp"
#include "internal/config/config.hpp"
#include "sdk/error.hpp"

namespace cli {

// An environment variable's value, empty when unset.
using Getenv = std::function<std::string(const std::string& name)>;
using ConfigLoader = std::function<korvel::Result<config::File>()>;

struct resolvedSettings {
  std::string APIKey;
  std::string APIKeySource;
  std::string Region;
  std::string RegionSource;
  std::string BaseURL;
  std::string BaseURLSource;
  std::string Workspace;
  std::string WorkspaceSource;
  std::string APIVersion;
  std::string APIVersionSource;
  // Reading the configuration file failed (a missing file is no error).
  std::optional<korvel::Error> ConfigErr;
};

// Without a loader the file contributes nothing.
resolvedSettings resolveSettings(const std::string& env_label, const std::string& region_flag,
                                 const std::string& workspace_flag, const Getenv& getenv, const ConfigLoader& load);

// The first (value, label) pair with a non-empty value, else an empty pair.
std::pair<std::string, std::string> firstSet(std::initializer_list<std::pair<std::string, std::string>> pairs);

// "KORVEL_API_KEY", or "KORVEL_<LABEL>_API_KEY" for an environment label.
std::string apiKeyEnvVar(std::string_view label);

// (on, label).
std::pair<bool, std::string> resolveDebug(bool flag, const Getenv& getenv);

struct HTTPTimeoutSetting {
  cmdtree::Duration value{};
  bool set = false;
  std::string label;
};
HTTPTimeoutSetting resolveHTTPTimeout(cmdtree::Duration flag, const std::string& env_text);

// False for "", "0", "no", "off" and "false" (trimmed, any case); true otherwise.
bool envTruthy(std::string_view text);

}  // namespace cli
