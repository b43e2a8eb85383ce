/*
 * Asks the user on standard error and reads the answer from standard input, so that standard
 * output stays free for results. A deletion passes from deleteWithConfirm through confirmDeletion
 * to confirmAction, which calls readConfirmationLine only if consent was not given by flag and a
 * terminal is present. A refusal or a cancelled context travels back as an error, a declined
 * answer as a plain false.
 */
#include "internal/cli/prompts.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include <fmt/format.h>

#include "internal/cli/palette.hpp"
#include "sdk/text.hpp"

namespace cli {

korvel::Result<std::string> readConfirmationLine(const korvel::Context& context, const App& app) {
  std::string line;
  if (app.IO.In != &std::cin) {
    // A stream of the caller's: nothing to wait for.
    if (app.IO.In != nullptr) {
      std::getline(*app.IO.In, line);
      // getline drops the line feed, so it is put back unless the input ended first; both branches
      // then return the same form, "y\n" for a full line and "y" for a last one without a line
      // feed.
      if (!app.IO.In->eof()) line += '\n';
    }
    return line;
  }
  // The process's own standard input, read byte by byte so that nothing past
  // the answer is consumed, and waited on in short turns so that Ctrl-C ends
  // the prompt instead of leaving it hanging.
  for (;;) {
    if (auto err = context.Err()) return korvel::Fail(*err);
    pollfd watch{STDIN_FILENO, POLLIN, 0};
    // Waits at most 100 milliseconds, so the context is looked at again about ten times a second
    // while the user is silent.
    int ready = poll(&watch, 1, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return line;
    if (ready == 0) continue;
    char byte = 0;
    ssize_t count = read(STDIN_FILENO, &byte, 1);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // End of input or a read error returns what has arrived so far. If that is nothing,
    // confirmAction takes the empty answer as a no.
    if (count <= 0) return line;
    line += byte;
    if (byte == '\n') return line;
  }
}

korvel::Result<bool> confirmAction(const korvel::Context& context, const App& app, bool yes, const std::string& prompt,
                                   const std::string& refusal, const std::string& declined) {
  // Tested before the terminal check, so that scripts without a terminal can go ahead.
  if (yes) return true;
  if (!app.IO.IsStdinTTY()) return korvel::Fail(refusal);
  *app.IO.ErrOut << prompt << std::flush;
  auto line = readConfirmationLine(context, app);
  // The cursor still stands behind the prompt, so a line break is written before the error is
  // passed up.
  if (!line) {
    *app.IO.ErrOut << "\n";
    return korvel::Fail(line.error());
  }
  std::string answer = korvel::ToLower(korvel::TrimSpace(*line));
  if (answer == "y" || answer == "yes") return true;
  *app.IO.ErrOut << declined << "\n";
  return false;
}

korvel::Result<bool> confirmDeletion(const korvel::Context& context, const App& app, bool yes,
                                     const std::string& prompt, const std::string& refusal) {
  return confirmAction(context, app, yes, prompt, refusal, "Aborted.");
}

korvel::Result<void> deleteWithConfirm(const korvel::Context& context, const App& app, const std::string& noun,
                                       const std::string& id, bool yes, const DeleteFunc& remove) {
  KORVEL_TRY(bool confirmed,
             confirmDeletion(context, app, yes, fmt::format("Delete {} {}? [y/N]: ", noun, id),
                             fmt::format("refusing to delete {} without confirmation; pass --yes", noun)));
  // Declining is no error: the command succeeds with nothing deleted, and confirmAction has
  // already written "Aborted.".
  if (!confirmed) return {};
  // A failed removal returns here, so the "Deleted" line appears only after success.
  KORVEL_TRY(remove(context, id));
  *app.IO.ErrOut << fmt::format("{} Deleted {} {}\n", paletteFor(app.IO).Green("✓"), noun, id);
  return {};
}

void addYesFlag(cmdtree::Command& command, bool& yes) {
  command.Flags().Bool(&yes, "yes", 'y', false, "Skip confirmation prompt");
}

}  // namespace cli
