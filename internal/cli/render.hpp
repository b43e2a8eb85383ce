#pragma once
// The output side of every command: the checks of --output and --jq made
// before anything is sent, a command's result in the App's --output mode
// through its --jq filter, and list commands through the one paging loop.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/app.hpp"
#include "internal/cmdtree/command.hpp"
#include "internal/output/list.hpp"
#include "internal/output/output.hpp"

namespace cli {

// The output checks of a command, its first step before it builds a client or
// touches the service: the --output text names a mode (empty leaves the
// command's default) and the --jq expression compiles. The compiled filter is
// kept in the App and used when the result is printed. Commands whose output
// ignores --output (config, version) skip it.
korvel::Result<void> prepareOutput(App& app);
// prepareOutput for a command that prints one record: the table and markdown
// modes, which only lists have, are refused too, with the texts the printing
// would fail with, so that a create or update never changes the service and
// then fails to print its answer.
korvel::Result<void> prepareRecordOutput(App& app);

// prepareOutput for a command that prints one record: the modes that print no
// single record (table, markdown) are refused too, before anything is created
// or changed whose answer would then be lost (a signing secret shown once).
korvel::Result<void> prepareRecordOutput(App& app);
// The second half of prepareRecordOutput, for a command that decides by its
// flags whether it prints one record (parse without a view of its own).
korvel::Result<void> checkRecordOutput(const App& app);

// The App's streams, --output and --jq; the context stops a long jq filter.
output::Target outputTarget(const App& app, const korvel::Context& context = korvel::Context::Background());

// One record (or other value) on standard output; every caller passes "json".
korvel::Result<void> renderWithDefault(const App& app, const output::Payload& payload, std::string_view default_format,
                                       const korvel::Context& context = korvel::Context::Background());

// A list command's result and the next-page hint; `rows` are cut to --max.
korvel::Result<void> renderListForCmd(const cmdtree::Command& command, const App& app,
                                      const std::vector<korvel::Value>& pages, const std::vector<std::string>& headers,
                                      const std::vector<output::Row>& rows, std::string_view empty_message);

// A status line of a command on standard error ("Wrote 12 bytes to a.pdf"):
// on a terminal through iostreams::SanitizeForTerminal, since its names and
// IDs may come from the service; on a pipe byte for byte. The line holds no
// colour of ours: colour the parts that are ours after sanitising the rest.
void printStatus(const App& app, std::string_view line);

// What the options record of every list command holds: the paging flags, and
// the command itself, whose flags the next-page hint repeats.
struct ListOptions {
  output::PagingFlags Paging;
  const cmdtree::Command* Invocation = nullptr;
};

// Registers --limit, --max, --page-token, --all, --sort (and --sort-by when
// asked) on the list command, and remembers the command for the hint. Called
// from the document's Configure, which gets the command that will run.
void addListFlags(cmdtree::Command& command, ListOptions& list, const output::PagingHelp& help = {});

// The paragraph that ends the Details of the resource commands' lists.
inline constexpr std::string_view paginationDoc =
    "Pagination: pass --max N to fetch up to N total results, auto-paginating\n"
    "internally. Use --all to fetch every page when you really want everything\n"
    "(scripts only; agents should bound the fetch). Power users who want\n"
    "explicit cursor control can use --page-token, but most callers should\n"
    "not need to see tokens at all. The stderr hint emitted on TTYs prints\n"
    "the exact next-page command for you when one is needed.";

// A list command's work once its request is built: the paging loop over
// `fetch`, then renderListForCmd.
korvel::Result<void> runList(const korvel::Context& context, const App& app, const ListOptions& list,
                             const output::ListSpec& spec, const output::PageFetcher& fetch);

// The glyph of a run or batch status, coloured when `color_on`: "✓" green for
// PROCESSED, "⋯" cyan for PENDING and PROCESSING, "○" dim for CANCELLED and
// CANCELLING, "⏸" yellow for NEEDS_REVIEW, "✗" red for FAILED and REJECTED, and
// a plain "•" for any other text. Statuses are compared exactly.
std::string statusIcon(bool color_on, std::string_view status);
// Service text in a human view: made safe (SanitizeForTerminal) when it goes
// to a terminal, so it cannot move the cursor or restyle the screen; as it
// came otherwise.
std::string shownOn(bool terminal, std::string_view text);
// "s" unless the count is exactly 1.
std::string pluralize(std::int64_t count);

}  // namespace cli
