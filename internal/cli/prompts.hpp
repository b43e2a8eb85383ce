#pragma once
// The one confirmation prompt, and the confirmation before a deletion with
// what a deleting command's help says of it.

#include <functional>
#include <string>
#include <string_view>

#include "internal/cli/app.hpp"
#include "internal/cmdtree/command.hpp"
#include "sdk/context.hpp"
#include "sdk/error.hpp"

namespace cli {

// Reads one line of standard input (up to and including the line feed, or what
// came before the end of input). A cancelled context ends the wait with its error.
korvel::Result<std::string> readConfirmationLine(const korvel::Context& context, const App& app);

// The one confirmation prompt. Without `yes`: refuses with `refusal` when
// standard input is no terminal, else writes `prompt` to standard error and
// reads the answer; "y" or "yes" (case and surrounding white space ignored)
// give true, anything else writes the `declined` line and gives false.
korvel::Result<bool> confirmAction(const korvel::Context& context, const App& app, bool yes, const std::string& prompt,
                                   const std::string& refusal, const std::string& declined);
// confirmAction before a deletion: a declined answer writes "Aborted.".
korvel::Result<bool> confirmDeletion(const korvel::Context& context, const App& app, bool yes,
                                     const std::string& prompt, const std::string& refusal);

using DeleteFunc = std::function<korvel::Result<void>(const korvel::Context&, const std::string&)>;

// The confirmation, the deletion and the "✓ Deleted <noun> <id>" line.
korvel::Result<void> deleteWithConfirm(const korvel::Context& context, const App& app, const std::string& noun,
                                       const std::string& id, bool yes, const DeleteFunc& remove);

// What the help of a command that deletes through deleteWithConfirm says of
// the confirmation (the end of its details, one gotcha), and its --yes flag.
inline constexpr std::string_view deleteConfirmationDoc =
    "Prompts for confirmation when stdin is a TTY; pass --yes to skip the\n"
    "prompt (required in non-interactive scripts).";
inline constexpr std::string_view deleteConfirmationGotcha =
    "Without --yes in non-TTY contexts, the command refuses to delete.";
void addYesFlag(cmdtree::Command& command, bool& yes);

}  // namespace cli
