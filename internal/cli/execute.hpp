#pragma once
// Process entry: signals, the command tree, exit statuses and the "Error:" block.

#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "internal/iostreams/iostreams.hpp"
#include "sdk/context.hpp"
#include "sdk/error.hpp"

namespace cli {

// The status of a command whose standard output was closed by its reader, as
// for a process ended by SIGPIPE.
inline constexpr int kClosedOutputStatus = 141;

// Runs the program and returns the exit status: 0, 1, 130 after a signal, or
// 141 when standard output was closed.
int Execute(int argc, char** argv);

// The exit status of a finished command: 0 on success; 130 with "Cancelled."
// when the context had been cancelled by then; 141 and nothing printed when
// standard output was closed; else 1 after the "Error:" block.
// `api_key` is the key the command's client sent and `secrets` the other
// secrets it sent (--secret values): masked wherever the block would show them.
int exitStatus(const korvel::Result<void>& result, const korvel::Context& context, const iostreams::IOStreams& io,
               const iostreams::LookupEnv& env = iostreams::ProcessEnv, std::string_view api_key = {},
               std::span<const std::string> secrets = {});

// Writes the "Error:" block, coloured when standard error is a terminal and
// neither NO_COLOR nor CLICOLOR=0 turns colour off.
void printError(const iostreams::IOStreams& io, const korvel::Error& error,
                const iostreams::LookupEnv& env = iostreams::ProcessEnv, std::string_view api_key = {},
                std::span<const std::string> secrets = {});
// Texts from outside are made safe for a terminal when `terminal` is set; the
// API key and the other secrets, when given, never show.
void formatError(std::ostream& out, bool color, const korvel::Error& error, bool terminal = false,
                 std::string_view api_key = {}, std::span<const std::string> secrets = {});

// A context that the first SIGINT, SIGTERM or SIGHUP cancels (later ones
// change nothing; a SIGHUP ignored at start stays ignored), and the function
// that stops watching.
std::pair<korvel::Context, std::function<void()>> notifyShutdownSignals();

}  // namespace cli
