/*
 * Resolves the CLI's settings into values that each carry a label naming their source.
 * resolveSettings loads the configuration file at most once, then lists the candidates for each
 * setting, highest priority first, and lets firstSet take the first non-empty one. Debug mode and
 * the HTTP timeout have their own functions, which do not consult the file. No state is kept
 * between calls.
 */
#include "internal/cli/settings.hpp"

#include "sdk/text.hpp"

namespace cli {

std::pair<std::string, std::string> firstSet(std::initializer_list<std::pair<std::string, std::string>> pairs) {
  for (const auto& pair : pairs) {
    if (!pair.first.empty()) return pair;
  }
  return {};
}

std::string apiKeyEnvVar(std::string_view label) {
  std::string upper;
  // Keeps ASCII letters, digits and underscores, raises lower case and drops the rest: " eu-prod "
  // becomes "EUPROD", which gives KORVEL_EUPROD_API_KEY.
  for (char c : korvel::TrimSpace(label)) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_') {
      upper.push_back(c);
    } else if (c >= 'a' && c <= 'z') {
      upper.push_back(static_cast<char>(c - 'a' + 'A'));
    }
  }
  // A label such as "--" leaves nothing and so names the default variable.
  if (upper.empty()) return "KORVEL_API_KEY";
  return "KORVEL_" + upper + "_API_KEY";
}

resolvedSettings resolveSettings(const std::string& env_label, const std::string& region_flag,
                                 const std::string& workspace_flag, const Getenv& getenv, const ConfigLoader& load) {
  resolvedSettings settings;
  config::File file;
  if (load) {
    if (auto loaded = load()) {
      file = std::move(*loaded);
    } else {
      // A failed load leaves `file` empty, so flags and environment still count; the error travels
      // beside them for the caller to judge.
      settings.ConfigErr = loaded.error();
    }
  }
  std::string key_var = apiKeyEnvVar(env_label);
  // A labelled environment never falls back to the file's key, which belongs to the default one.
  std::string file_key = env_label.empty() ? file.APIKey() : "";
  std::tie(settings.APIKey, settings.APIKeySource) =
      firstSet({{getenv(key_var), "env: " + key_var}, {file_key, "config file"}});
  std::tie(settings.Region, settings.RegionSource) = firstSet(
      {{region_flag, "flag: --region"}, {getenv("KORVEL_REGION"), "env: KORVEL_REGION"}, {file.Region, "config file"}});
  std::tie(settings.BaseURL, settings.BaseURLSource) =
      firstSet({{getenv("KORVEL_BASE_URL"), "env: KORVEL_BASE_URL"}, {file.BaseURL, "config file"}});
  std::tie(settings.Workspace, settings.WorkspaceSource) =
      firstSet({{workspace_flag, "flag: --workspace"},
                {getenv("KORVEL_WORKSPACE_ID"), "env: KORVEL_WORKSPACE_ID"},
                {file.WorkspaceID, "config file"}});
  std::tie(settings.APIVersion, settings.APIVersionSource) =
      firstSet({{getenv("KORVEL_API_VERSION"), "env: KORVEL_API_VERSION"}});
  return settings;
}

std::pair<bool, std::string> resolveDebug(bool flag, const Getenv& getenv) {
  if (flag) return {true, "flag: --debug"};
  if (envTruthy(getenv("KORVEL_DEBUG"))) return {true, "env: KORVEL_DEBUG"};
  return {false, "default"};
}

HTTPTimeoutSetting resolveHTTPTimeout(cmdtree::Duration flag, const std::string& env_text) {
  // A zero flag counts as not given, whereas a zero parsed from the variable is a choice and
  // returns set = true. Negative or unparsable text falls through to the default.
  if (flag > cmdtree::Duration::zero()) return {flag, true, "flag: --http-timeout"};
  if (!env_text.empty()) {
    auto parsed = cmdtree::ParseDuration(env_text);
    if (parsed && *parsed >= cmdtree::Duration::zero()) return {*parsed, true, "env: KORVEL_HTTP_TIMEOUT"};
  }
  return {cmdtree::Duration::zero(), false, "default"};
}

bool envTruthy(std::string_view text) {
  std::string lowered = korvel::ToLower(korvel::TrimSpace(text));
  return !(lowered.empty() || lowered == "0" || lowered == "no" || lowered == "off" || lowered == "false");
}

}  // namespace cli
