#pragma once
// What the command handlers share for inputs and destructive requests: the
// upload progress lines and the confirmation before a deletion.

#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include <fmt/format.h>

#include "internal/cli/app.hpp"
#include "sdk/context.hpp"
#include "sdk/error.hpp"

namespace cli {

// Held while one progress line is written, so that lines of concurrent
// uploads never interleave.
std::mutex& uploadProgressLock();

template <class... T>
void printUploadProgress(const App& app, fmt::format_string<T...> format, T&&... args) {
  std::string line = fmt::format(format, std::forward<T>(args)...);
  std::lock_guard<std::mutex> hold(uploadProgressLock());
  *app.IO.ErrOut << line << std::flush;
}

// Reads one line of standard input (up to and including the line feed, or what
// came before the end of input). A cancelled context ends the wait with its error.
korvel::Result<std::string> readConfirmationLine(const korvel::Context& context, const App& app);

// The one confirmation prompt. Without `yes`: refuses with `refusal` when
// standard input is no terminal, else writes `prompt` to standard error and
// reads the answer; "y" or "yes" (case and surrounding white space ignored)
// give true, anything else writes the `declined` line and gives false.
korvel::Result<bool> confirmAction(const korvel::Context& context, const App& app, bool yes,
                                   const std::string& prompt, const std::string& refusal,
                                   const std::string& declined);
// confirmAction before a deletion: a declined answer writes "Aborted.".
korvel::Result<bool> confirmDeletion(const korvel::Context& context, const App& app, bool yes,
                                     const std::string& prompt, const std::string& refusal);

using DeleteFunc = std::function<korvel::Result<void>(const korvel::Context&, const std::string&)>;

// The confirmation, the deletion and the "✓ Deleted <noun> <id>" line.
korvel::Result<void> deleteWithConfirm(const korvel::Context& context, const App& app, const std::string& noun,
                                       const std::string& id, bool yes, const DeleteFunc& remove);

}  // namespace cli
