// The four help topics. Their bodies here are interim: they carry the
// generated tables (environment, regions, per-command declarations) and short
// prose; the guidance subsystem replaces them with its full texts.

#include <algorithm>

#include <fmt/format.h>

#include "internal/cli/topics.hpp"
#include "internal/korvelx/regions.hpp"
#include "sdk/core/environment.hpp"

namespace cli {
namespace {

struct EnvRow {
  std::string_view name;
  std::string description;
};

std::vector<EnvRow> environmentRows() {
  return {
      {"KORVEL_API_KEY",
       fmt::format("API key ({}...). Required for any command that calls the API.", korvelx::SecretKeyPrefix)},
      {"KORVEL_BASE_URL", "Override base URL. Wins over KORVEL_REGION."},
      {"KORVEL_REGION", "Region: us|eu. Selects the regional API endpoint."},
      {"KORVEL_WORKSPACE_ID", "Workspace ID for org-scoped API keys (sent as X-Korvel-Workspace-Id)."},
      {"KORVEL_API_VERSION", "Pin the API version sent with each request."},
      {"KORVEL_HTTP_TIMEOUT",
       "Per-HTTP-request timeout (e.g. 60s, 2m). Distinct from per-command --timeout (overall wait). Defaults to 60s."},
      {"KORVEL_WEBHOOK_SECRET", "Default signing secret used by 'korvel webhooks verify'."},
      {"KORVEL_DEBUG", "Set to 1 to log every HTTP request to stderr."},
      {"KORVEL_OUTPUT", "Default output format when --output is not set: json|yaml|raw|id|table|markdown."},
      {"KORVEL_ENV", "Environment label (e.g. 'test') that selects KORVEL_<UPPER>_API_KEY in place of KORVEL_API_KEY."},
  };
}

// The commands (handlers that are no topics) that pass the filter, as
// command-line paths sorted in byte order.
template <class Keep>
std::vector<const Entry*> commandRows(const std::vector<Entry>& entries, Keep keep, std::size_t& width) {
  std::vector<const Entry*> rows;
  width = 7;
  for (const Entry& entry : entries) {
    if (entry.Doc == nullptr || !entry.Doc->RunE || entry.Doc->IsTopic() || !keep(*entry.Doc)) continue;
    rows.push_back(&entry);
    width = std::max(width, entry.Path.size());
  }
  std::sort(rows.begin(), rows.end(), [](const Entry* a, const Entry* b) { return a->Path < b->Path; });
  return rows;
}

std::string commandLine(const std::string& path) {
  std::string line = path;
  std::replace(line.begin(), line.end(), '.', ' ');
  return line;
}

}  // namespace

std::string renderAuthTopicBody(const CommandDoc&) {
  std::string out = "Authentication\n\n";
  out += "Set KORVEL_API_KEY in your environment to authenticate:\n\n";
  out += fmt::format("  export KORVEL_API_KEY={}xxx\n\n", korvelx::SecretKeyPrefix);
  out += "Environment variables:\n\n";
  std::size_t width = 0;
  auto rows = environmentRows();
  for (const EnvRow& row : rows) width = std::max(width, row.name.size());
  for (const EnvRow& row : rows) out += fmt::format("  {:<{}}  {}\n", row.name, width, row.description);
  out += "\nRegions:\n\n";
  for (const korvelx::Region& region : korvelx::AdvertisedRegions()) {
    out += fmt::format("  {:<4}  {}{}\n", region.ID, region.APIURL,
                       region.APIURL == korvel::core::DefaultBaseURL ? " (default)" : "");
  }
  out += "\nPrecedence:\n\n";
  out += "  --workspace flag     >  KORVEL_WORKSPACE_ID\n";
  out += "  --region flag        >  KORVEL_REGION       >  config file (region)\n";
  out += "  --env flag           >  KORVEL_ENV\n";
  out += "  KORVEL_API_KEY       >  config file (apiKey)\n";
  out += "  KORVEL_BASE_URL      >  KORVEL_REGION (base URL bypasses region selection)\n";
  return out;
}

std::string renderOutputTopicBody(const CommandDoc& root) {
  std::string out = "Output\n\n";
  out += "The --output (-o) flag selects the rendering format: json, yaml, raw, id,\ntable or markdown.\n\n";
  out += "Streams: data goes to stdout, status/log lines go to stderr.\n";
  out += "Color: NO_COLOR=1 disables; CLICOLOR_FORCE=1 forces.\n\n";
  out += "Per-command default (when --output is not set):\n\n";
  auto entries = Walk(root);
  std::size_t width = 0;
  auto rows = commandRows(
      entries, [](const CommandDoc& doc) { return !doc.Output.TTY.empty() || !doc.Output.Pipe.empty(); }, width);
  out += fmt::format("  {:<{}}  {:<9}  {}\n", "command", width, "on tty", "when piped");
  out += fmt::format("  {}  {}  {}\n", std::string(width, '-'), std::string(9, '-'), std::string(10, '-'));
  for (const Entry* row : rows) {
    out += fmt::format("  {:<{}}  {:<9}  {}\n", commandLine(row->Path), width, row->Doc->Output.TTY,
                       row->Doc->Output.Pipe);
  }
  return out;
}

std::string renderLifecycleTopicBody(const CommandDoc& root) {
  std::string out = "Run lifecycle\n\n";
  out += "Commands that start runs wait for a terminal state or return the run at\nonce, as each declares below.\n\n";
  out += "Per-command behavior:\n\n";
  auto entries = Walk(root);
  std::size_t width = 0;
  auto rows = commandRows(entries, [](const CommandDoc& doc) { return doc.Wait.has_value(); }, width);
  out += fmt::format("  {:<{}}  {:<7}  {:<7}  {}\n", "command", width, "waits?", "profile", "non-zero on");
  out += fmt::format("  {}  {}  {}  {}\n", std::string(width, '-'), std::string(7, '-'), std::string(7, '-'),
                     std::string(11, '-'));
  for (const Entry* row : rows) {
    const CommandDoc& doc = *row->Doc;
    std::string failures = doc.Failures.empty() ? "(none)" : fmt::format("{}", fmt::join(doc.Failures, ","));
    out += fmt::format("  {:<{}}  {:<7}  {:<7}  {}\n", commandLine(row->Path), width,
                       doc.Wait->DefaultsToWait ? "yes" : "no", doc.Wait->Profile, failures);
  }
  return out;
}

std::string renderErrorsTopicBody(const CommandDoc&) {
  return "Errors\n\n"
         "API errors carry a stable envelope:\n\n"
         "  {\n"
         "    \"code\":      \"INVALID_REQUEST\",\n"
         "    \"message\":   \"<human-readable detail>\",\n"
         "    \"retryable\": false,\n"
         "    \"requestId\": \"req_abc123\"\n"
         "  }\n\n"
         "The CLI prints errors to stderr in red and includes the request_id\n"
         "on its own dimmed line. Cite the request_id when filing support\n"
         "tickets so the team can correlate your call to server-side logs.\n\n"
         "Common error codes\n\n"
         "  401 UNAUTHORIZED         API key missing or invalid.\n"
         "  404 NOT_FOUND            Resource doesn't exist or belongs to a\n"
         "                           different workspace.\n"
         "  422 INVALID_REQUEST      Request body or parameters failed schema\n"
         "                           validation. The message field details\n"
         "                           which field; check it before retrying.\n"
         "  429 RATE_LIMIT_EXCEEDED  Auto-retried with backoff.\n"
         "  5xx INTERNAL_ERROR       Auto-retried by the SDK.\n";
}

std::vector<CommandDoc> helpTopicDocs() {
  struct Topic {
    const char* use;
    const char* summary;
    std::string (*body)(const CommandDoc&);
    std::vector<std::string> triggers;
  };
  const Topic topics[] = {
      {"auth", "Authentication: env vars, regions, workspace, API version", renderAuthTopicBody,
       {"how do i authenticate the korvel cli", "set up korvel api key environment", "choose the right region us or eu",
        "workspace id for org-scoped api keys", "explain auth precedence and overrides"}},
      {"output", "Output formats, --jq, color, pagination, per-command defaults", renderOutputTopicBody,
       {"what output format does each command use", "explain korvel cli output formats and jq",
        "json vs table vs pretty output", "pagination pattern for korvel list commands",
        "page tokens versus all flag in korvel"}},
      {"lifecycle", "Run lifecycle: sync vs async, polling, exit codes, watching", renderLifecycleTopicBody,
       {"how do korvel runs reach terminal state", "explain wait flag and async runs in korvel",
        "watch a run for completion and exit status", "polling profile and timeout for runs",
        "which statuses cause non-zero exit"}},
      {"errors", "Error envelope, request_id, retry/backoff, common codes", renderErrorsTopicBody,
       {"explain korvel api error envelope and request id", "retry behavior on rate limit and 5xx",
        "common korvel api error codes meaning", "interpret invalid_request and not_found",
        "server retryable field semantics"}},
  };
  std::vector<CommandDoc> docs;
  for (const Topic& topic : topics) {
    CommandDoc doc;
    doc.Use = topic.use;
    doc.Summary = topic.summary;
    doc.Group = "Help topics";
    doc.Triggers = topic.triggers;
    doc.RenderBody = topic.body;
    docs.push_back(std::move(doc));
  }
  return docs;
}

}  // namespace cli
