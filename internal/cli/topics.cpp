// The four help topics: fixed prose around tables that are generated from
// static data and from what every command document of the tree declares.
// The bodies are pure functions of the root document.

#include <algorithm>

#include <fmt/format.h>

#include "internal/cli/topics.hpp"
#include "internal/cmdtree/duration.hpp"
#include "internal/korvelx/regions.hpp"
#include "internal/korvelx/runs.hpp"
#include "sdk/core/environment.hpp"
#include "sdk/core/request_options.hpp"

namespace cli {
namespace {

// Builds the text of the help topics and the command documents that carry it. helpTopicDocs puts a
// pointer to one of the body renderers into each document's RenderBody, and a renderer later
// receives the root document. The output and lifecycle bodies walk that tree and list the commands
// commandRows selects; the auth body draws on environmentRows and the advertised regions, and the
// errors body is constant. The tables are plain padded text, so a column's width has to be known
// before its first row is printed. No state is kept between calls.
struct EnvRow {
  // A view is enough here because environmentRows fills it with string literals, which live as
  // long as the program.
  std::string_view name;
  // Owned text, since some descriptions are put together with fmt::format and a view of that
  // temporary would dangle.
  std::string description;
};

// The order of this list is the order of the printed table; nothing sorts it later. Values such as
// the key prefix and the default API version come from their constants, so the help follows them
// when they change.
std::vector<EnvRow> environmentRows() {
  return {
      {"KORVEL_API_KEY",
       fmt::format("API key ({}...). Required for any command that calls the API.", korvelx::SecretKeyPrefix)},
      {"KORVEL_BASE_URL", "Override base URL. Wins over KORVEL_REGION."},
      {"KORVEL_REGION", "Region: us|eu. Selects the regional API endpoint."},
      {"KORVEL_WORKSPACE_ID", "Workspace ID for org-scoped API keys (sent as X-Korvel-Workspace-Id)."},
      {"KORVEL_API_VERSION",
       fmt::format("Pin the API version sent with each request. Defaults to {}.", korvel::core::APIVersion)},
      {"KORVEL_HTTP_TIMEOUT",
       "Per-HTTP-request timeout (e.g. 60s, 2m). Applies to each API call individually; uploads use a separate "
       "untimed client. Distinct from per-command --timeout (overall wait). Defaults to 60s."},
      {"KORVEL_WEBHOOK_SECRET", "Default signing secret used by 'korvel webhooks verify'."},
      {"KORVEL_DEBUG",
       "Set to 1 to log every HTTP request to stderr (method, URL, status, request ID, latency, error bodies)."},
      {"KORVEL_OUTPUT", "Default output format when --output is not set: json|yaml|raw|id|table|markdown."},
      {"KORVEL_ENV", "Environment label (e.g. 'test') that selects KORVEL_<UPPER>_API_KEY in place of KORVEL_API_KEY."},
  };
}

// The commands (handlers that are no topics) that pass the filter, as
// command-line paths sorted in byte order.
template <class Keep>
std::vector<const Entry*> commandRows(const std::vector<Entry>& entries, Keep keep, std::size_t& width) {
  // The rows point into the caller's entries. That vector must outlive them and must not grow or
  // be reordered while they are in use, which is why both callers keep the result of Walk in a
  // named local.
  std::vector<const Entry*> rows;
  // Seven is the length of the heading "command", so the heading fits even with no rows or only
  // short paths. With "parse" alone the width stays 7; adding "batches.watch" raises it to 13.
  width = 7;
  for (const Entry& entry : entries) {
    // The order of the tests matters: the null check has to come before the document is read, and
    // keep is called only with a document that exists, has a handler and is no topic.
    if (entry.Doc == nullptr || !entry.Doc->RunE || entry.Doc->IsTopic() || !keep(*entry.Doc)) continue;
    rows.push_back(&entry);
    // Measured on the dotted path, which is as long as the printed one because commandLine swaps
    // one character for another.
    width = std::max(width, entry.Path.size());
  }
  // The comparison uses the dotted form, not the printed one. A dot sorts after a hyphen while a
  // space sorts before it, so "a-b" comes ahead of "a.c" here, though "a c" would come first if
  // the printed text were compared.
  std::sort(rows.begin(), rows.end(), [](const Entry* a, const Entry* b) { return a->Path < b->Path; });
  return rows;
}

// Turns a tree path into what the user types: "batches.watch" becomes "batches watch". Works on a
// copy, so the entry keeps its dotted path.
std::string commandLine(const std::string& path) {
  std::string line = path;
  std::replace(line.begin(), line.end(), '.', ' ');
  return line;
}

}  // namespace

// The root document goes unused, but the parameter is needed for the function to fit the body
// pointer type in helpTopicDocs.
std::string renderAuthTopicBody(const CommandDoc&) {
  std::string out = "Authentication\n\n";
  out += "Set KORVEL_API_KEY in your environment to authenticate:\n\n";
  out += fmt::format("  export KORVEL_API_KEY={}xxx\n\n", korvelx::SecretKeyPrefix);
  out += dedent(R"(
      Or run the interactive wizard, which selects your region, points you
      to the dashboard to create a key, validates it, and saves it:

        korvel setup

      Environment variables:


  )");
  // Two passes over the same rows: the first finds the longest name, the second pads every name to
  // it. KORVEL_WEBHOOK_SECRET sets the width at 21, so KORVEL_ENV, with 10 characters, gets 11
  // spaces of padding before the two-space gap.
  std::size_t width = 0;
  auto rows = environmentRows();
  for (const EnvRow& row : rows) width = std::max(width, row.name.size());
  // The inner braces take the width from the argument after the name, so the arguments must stay
  // in the order name, width, description.
  for (const EnvRow& row : rows) out += fmt::format("  {:<{}}  {}\n", row.name, width, row.description);
  out += "\nRegions:\n\n";
  // The default mark is found by comparing URLs with the first entry of EnvironmentURLs.
  // Reordering that table moves the mark, and a region whose URL differs in even one character
  // goes unmarked.
  for (const korvelx::Region& region : korvelx::AdvertisedRegions()) {
    out += fmt::format("  {:<4}  {}{}\n", region.ID, region.APIURL,
                       region.APIURL == korvel::core::EnvironmentURLs[0] ? " (default)" : "");
  }
  // Ends the region table with a blank line. The block that follows is a format string as a whole,
  // so a literal brace added to its prose must be doubled. It needs fmt::runtime because dedent
  // yields its text only at run time, and the named argument lets one prefix fill both export
  // lines.
  out += "\n";
  // One text with the key prefix filled in, so its indentation reads as it prints.
  out += fmt::format(fmt::runtime(dedent(R"(
      Precedence:

        --workspace flag     >  KORVEL_WORKSPACE_ID
        --region flag        >  KORVEL_REGION       >  config file (region)
        --env flag           >  KORVEL_ENV
        KORVEL_API_KEY       >  config file (apiKey)
        KORVEL_BASE_URL      >  KORVEL_REGION (base URL bypasses region selection)

      The config file (~/.config/korvel/config.json, honoring XDG_CONFIG_HOME)
      is written by 'korvel setup' and read only for the default environment;
      --env labels always resolve their key from the environment.

      Multiple environments:

        --env <label> reads the API key from KORVEL_<UPPER>_API_KEY instead of
        KORVEL_API_KEY, so separate keys for test and production can be kept
        side by side.

          export KORVEL_API_KEY={prefix}prod_xxx
          export KORVEL_TEST_API_KEY={prefix}test_xxx
          korvel --env test runs list --type extract

        Other env vars (workspace, region) are not split per environment;
        per the Korvel docs, workflow definitions are shared across
        environments, while runs and data are isolated by the key in use.

  )")),
                     fmt::arg("prefix", korvelx::SecretKeyPrefix));
  return out;
}

std::string renderOutputTopicBody(const CommandDoc& root) {
  std::string out = dedent(R"(
      Output

      The --output (-o) flag selects the rendering format:

        json       Pretty-printed JSON (script-friendly default for piped records)
        yaml       YAML
        raw        Unformatted strings (typically used with --jq)
        id         Single ID per result (composes with xargs / shell pipes)
        table      Tab-aligned, human-readable table with a header row (lists)
        markdown   Markdown rendering (parse only)

      Filtering:

        --jq <expr>    Filter structured output before rendering. Cannot be
                       combined with -o markdown. jq holds every number as a
                       double, so integers beyond 2^53 come out rounded
                       (without --jq they print exactly as received).

      Streams: data goes to stdout, status/log lines go to stderr.
      Color: NO_COLOR=1 disables; CLICOLOR_FORCE=1 forces.

      Per-command default (when --output is not set):


  )");
  // Kept in a local for the rest of the function because the rows below point into it.
  auto entries = Walk(root);
  std::size_t width = 0;
  // Declaring either default is enough to be listed; the column for the one left empty then prints
  // blank.
  auto rows = commandRows(
      entries, [](const CommandDoc& doc) { return !doc.Output.TTY.empty() || !doc.Output.Pipe.empty(); }, width);
  // The heading, the dashes and the rows share the widths width and 9, so a change to one of the
  // three lines has to be made in the others. The last column is left unpadded to avoid trailing
  // spaces.
  out += fmt::format("  {:<{}}  {:<9}  {}\n", "command", width, "on tty", "when piped");
  out += fmt::format("  {}  {}  {}\n", std::string(width, '-'), std::string(9, '-'), std::string(10, '-'));
  for (const Entry* row : rows) {
    out += fmt::format("  {:<{}}  {:<9}  {}\n", commandLine(row->Path), width, row->Doc->Output.TTY,
                       row->Doc->Output.Pipe);
  }
  out += "\n";
  // Appended as it stands and not passed through fmt::format, so the shell's "${FILTERS[@]}" and
  // the jq filters can keep their single braces.
  out += dedent(R"(
      Pagination:

        List commands return one page at a time. Each response includes a
        nextPageToken (visible in JSON output, surfaced as a stderr hint on
        TTYs); passing it to the next call's --page-token advances.

        Page tokens are bound to the originating query on the server, so
        every follow-up call must repeat the same filter flags as the first
        one (--type, --using, --status, --batch, --sort, etc.). Changing
        filters between pages yields incorrect results.

        Recommended pattern (agents and scripts) — note FILTERS reused:

            FILTERS=(--type extract --using ex_abc --status PROCESSED)
            TOKEN=""
            while :; do
              PAGE=$(korvel runs list "${FILTERS[@]}" \
                       --page-token "$TOKEN" -o json)
              echo "$PAGE" | jq -c '.data[]'   # do work on this page
              TOKEN=$(echo "$PAGE" | jq -r '.nextPageToken')
              if [ -z "$TOKEN" ] || [ "$TOKEN" = "null" ]; then break; fi
            done

        --all is also supported but discouraged: it auto-paginates every
        page into a single response, which can exceed context limits on
        busy workspaces. Use it only interactively at a shell, where the
        result set is known to be small.

  )");
  return out;
}

std::string renderLifecycleTopicBody(const CommandDoc& root) {
  std::string out = dedent(R"(
      Run lifecycle

      Most action commands (extract, classify, split, parse, edit) wait by
      default for the run to reach a terminal state, then print the result.
      Pass --wait=false to return the run ID immediately. Workflow runs
      (korvel run) are different: they return immediately by default, and
      --wait makes them block.

      Polling profiles:


  )");
  // Each row shows the first polling interval and the ceiling it grows to, taken from the profile
  // table itself, so the help cannot drift from those values.
  for (const korvelx::WaitProfileSpec& spec : korvelx::WaitProfileSpecs()) {
    out += fmt::format("  {:<6}  {} -> {}\n", spec.Profile, cmdtree::FormatDuration(spec.Interval),
                       cmdtree::FormatDuration(spec.MaxInterval));
  }
  out += "\nPer-command behavior:\n\n";
  auto entries = Walk(root);
  std::size_t width = 0;
  // The filter keeps only commands with a Wait value, and the row loop relies on that when it
  // reads doc.Wait without a check of its own. Loosening the filter would need a check there.
  auto rows = commandRows(
      entries, [](const CommandDoc& doc) { return doc.Wait.has_value(); }, width);
  out += fmt::format("  {:<{}}  {:<7}  {:<7}  {}\n", "command", width, "waits?", "profile", "non-zero on");
  out += fmt::format("  {}  {}  {}  {}\n", std::string(width, '-'), std::string(7, '-'), std::string(7, '-'),
                     std::string(11, '-'));
  for (const Entry* row : rows) {
    const CommandDoc& doc = *row->Doc;
    // Several statuses are joined by bare commas, so FAILED and CANCELLED print as
    // "FAILED,CANCELLED"; an empty list prints "(none)" to keep the column from looking cut off.
    std::string failures = doc.Failures.empty() ? "(none)" : fmt::format("{}", fmt::join(doc.Failures, ","));
    out += fmt::format("  {:<{}}  {:<7}  {:<7}  {}\n", commandLine(row->Path), width,
                       doc.Wait->DefaultsToWait ? "yes" : "no", doc.Wait->Profile, failures);
  }
  out += "\nTerminal states:\n\n";
  for (const std::string& status : korvelx::SuccessStatuses)
    out += fmt::format("  {:<13}  Successful completion.\n", status);
  // The list decides which statuses appear and in what order; the tests inside only choose the
  // wording. A status added to FailureStatuses gets no line until it has a branch here.
  for (const std::string& status : korvelx::FailureStatuses) {
    if (status == "FAILED")
      out += fmt::format("  {:<13}  Run failed (server-side error or processing failure).\n", status);
    if (status == "CANCELLED")
      out += fmt::format("  {:<13}  Run was cancelled (parse runs cannot be cancelled).\n", status);
    if (status == "REJECTED") out += fmt::format("  {:<13}  Run was rejected (workflow runs only).\n", status);
  }
  for (const std::string& status : korvelx::ReviewStatuses) {
    out += fmt::format("  {:<13}  Paused for human review at the dashboard URL. Terminal\n", status);
    // An empty string padded to 13 stands in for the status, which lines the second half of the
    // sentence up under the first.
    out += fmt::format("  {:<13}  but not failed; does NOT cause non-zero exit.\n", "");
  }
  out += "\n";
  out += dedent(R"(
      Watching:

        Use `korvel runs watch <id>` for any run, or `korvel batches watch`
        for batch runs. Both accept --exit-status, which propagates the
        terminal status to the exit code:

            korvel runs watch <id> --exit-status && downstream-script.sh

        Without --exit-status, watch commands exit 0 on any successful
        poll regardless of run status. That is useful when you want the
        JSON output and plan to inspect the status field yourself.

      Webhooks alternative:

        For long-running workflow operations, configure a webhook endpoint
        instead of polling. See `korvel webhooks endpoints --help`.

  )");
  return out;
}

// Plain text with no formatting step, so the JSON sample can use single braces. The root is
// ignored, as in the auth body.
std::string renderErrorsTopicBody(const CommandDoc&) {
  return dedent(R"(
      Errors

      API errors carry a stable envelope:

        {
          "code":      "INVALID_REQUEST",
          "message":   "<human-readable detail>",
          "retryable": false,
          "requestId": "req_abc123"
        }

      The CLI prints errors to stderr in red and includes the request_id
      on its own dimmed line. Cite the request_id when filing support
      tickets so the team can correlate your call to server-side logs.

      Retries

        The SDK retries a failed request by itself. Responses with status
        408 (timeout), 429 (rate limit) and 500 or above (server error) are
        retryable; any other status is returned as an error at once.

        A retryable request is retried once, after waiting as long as the
        response's Retry-After or X-RateLimit-Reset header says (about one
        second when neither is given), and never longer than 60 seconds. The
        CLI has no switch to change this policy.

      Common error codes

        401 UNAUTHORIZED         API key missing or invalid.
        404 NOT_FOUND            Resource doesn't exist or belongs to a
                                 different workspace.
        422 INVALID_REQUEST      Request body or parameters failed schema
                                 validation. The message field details
                                 which field; check it before retrying.
        429 RATE_LIMIT_EXCEEDED  Auto-retried with backoff (above).
        5xx INTERNAL_ERROR       Auto-retried by the SDK.

  )");
}

std::vector<CommandDoc> helpTopicDocs() {
  struct Topic {
    const char* use;
    const char* summary;
    // A plain function pointer, so every body must have this exact signature, whether or not it
    // reads the tree.
    std::string (*body)(const CommandDoc&);
    std::vector<std::string> triggers;
  };
  // The documents are returned in the order of this array. The triggers are sample requests in a
  // user's words, copied unchanged into the document.
  const Topic topics[] = {
      {"auth",
       "Authentication: env vars, regions, workspace, API version",
       renderAuthTopicBody,
       {"how do i authenticate the korvel cli", "set up korvel api key environment", "choose the right region us or eu",
        "workspace id for org-scoped api keys", "explain auth precedence and overrides"}},
      {"output",
       "Output formats, --jq, color, pagination, per-command defaults",
       renderOutputTopicBody,
       {"what output format does each command use", "explain korvel cli output formats and jq",
        "json vs table vs pretty output", "pagination pattern for korvel list commands",
        "page tokens versus all flag in korvel"}},
      {"lifecycle",
       "Run lifecycle: sync vs async, polling, exit codes, watching",
       renderLifecycleTopicBody,
       {"how do korvel runs reach terminal state", "explain wait flag and async runs in korvel",
        "watch a run for completion and exit status", "polling profile and timeout for runs",
        "which statuses cause non-zero exit"}},
      {"errors",
       "Error envelope, request_id, retry/backoff, common codes",
       renderErrorsTopicBody,
       {"explain korvel api error envelope and request id", "retry behavior on rate limit and 5xx",
        "common korvel api error codes meaning", "interpret invalid_request and not_found",
        "server retryable field semantics"}},
  };
  std::vector<CommandDoc> docs;
  for (const Topic& topic : topics) {
    // A fresh document for each topic; fields not set below keep their defaults. The triggers are
    // copied, so the result does not depend on the local array after the return.
    CommandDoc doc;
    doc.Use = topic.use;
    doc.Summary = topic.summary;
    doc.Group = "Help topics";
    doc.Triggers = topic.triggers;
    // Only the pointer is stored. The body is rendered when it is called with a root, which lets
    // its tables cover commands added to the tree after this function ran.
    doc.RenderBody = topic.body;
    docs.push_back(std::move(doc));
  }
  return docs;
}

}  // namespace cli
