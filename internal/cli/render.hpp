#pragma once
// The output side of every command: a command's result in the App's --output
// mode through its --jq filter (both checked by the runner before the handler
// ran, contract.hpp), and list commands through the one paging loop.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/app.hpp"
#include "internal/cmdtree/command.hpp"
#include "internal/output/list.hpp"
#include "internal/output/output.hpp"

namespace korvelx {
struct Placed;
}

namespace cli {

// The App's streams, --output and --jq; the context stops a long jq filter.
output::Target outputTarget(const App& app, const korvel::Context& context = korvel::Context::Background());

// One record (or other value) on standard output; every caller passes "json".
korvel::Result<void> renderWithDefault(const App& app, const output::Payload& payload, std::string_view default_format,
                                       const korvel::Context& context = korvel::Context::Background());

// What a create or submit made on the service, and the command that fetches it
// again: named whenever its answer cannot be printed, since a retry would make
// it twice.
struct Created {
  std::string What;   // "run exr_1", "extractor ex_1"
  std::string Fetch;  // "korvel runs get exr_1"
  std::string Note;   // said after the command, in parentheses, when set
};
// A run of any kind, fetched again by `runs get`.
Created createdRun(const std::string& run_id);
// The error of a step after the making: "print run exr_1: write output: Bad
// file descriptor; fetch it again with 'korvel runs get exr_1'". The cause
// stays reachable (a reader that went away still ends the command quietly).
korvel::Error fetchAgainError(std::string_view step, const Created& created, const korvel::Error& cause);
// What a create or submit would have made, carried by its error: when the
// request failed after it went out, the service may have made it all the
// same, and the Error block says so with the command that looks for it.
struct MayExist final : korvel::ErrorDetail {
  std::string What;  // "a run", "the extractor"
  // "korvel extractors list"; empty for what no command lists (an edit run).
  std::string Look;
};
// Where a run that may have been made is looked for: "korvel runs list --type
// extract", narrowed by "--using ex_1" when the run names its processor or
// workflow.
std::string runsListLook(std::string_view kind, std::string_view using_id = {});
// The cause ("step: cause" when a step is given) marked with what it may have made.
korvel::Error createFailed(std::string_view step, std::string what, std::string look, const korvel::Error& cause);

// The one printer of what a command made: `print`, then a check that standard
// output took every byte; any failure becomes fetchAgainError("print", ...).
korvel::Result<void> printCreated(const App& app, const Created& created,
                                  const std::function<korvel::Result<void>()>& print);

// A status line of a command on standard error ("Wrote 12 bytes to a.pdf"):
// on a terminal through iostreams::SanitizeForTerminal, since its names and
// IDs may come from the service; on a pipe byte for byte. The line holds no
// colour of ours: colour the parts that are ours after sanitising the rest.
void printStatus(const App& app, std::string_view line);

// The bytes of a stored file alone on standard output (a reader that goes
// away ends it quietly), as every download to "-" writes them.
korvel::Result<void> streamToStdout(const korvel::Context& context, const App& app,
                                    const korvel::client::Client& client, const std::string& file_id);
// "Wrote N bytes to PATH" on standard error, after a download placed a file.
void printWrote(const App& app, const korvelx::Placed& placed);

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

// The paragraph that ends the Details of every list command.
inline constexpr std::string_view paginationDoc =
    "Pagination: pass --max N to fetch up to N total results, auto-paginating\n"
    "internally. Use --all to fetch every page when you really want everything\n"
    "(scripts only; agents should bound the fetch). Power users who want\n"
    "explicit cursor control can use --page-token, but most callers should\n"
    "not need to see tokens at all. The stderr hint emitted on TTYs prints\n"
    "the exact next-page command for you when one is needed.";

// A list command's work once its request is built: the one paging loop over
// the call (output::PrintList), then the list and the next-page hint.
template <class RequestRecord, class CallFunction, class CellsFunction>
korvel::Result<void> runList(const korvel::Context& context, const App& app, const ListOptions& list,
                             const output::ListCall<RequestRecord, CallFunction, CellsFunction>& call) {
  return output::PrintList(*list.Invocation, outputTarget(app, context), list.Paging, call);
}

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
