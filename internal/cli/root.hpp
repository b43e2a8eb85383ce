#pragma once
// The root of the command tree: the App, the global flags, the environment
// defaults, the help template, and the documents of every command family.

#include <memory>
#include <string>
#include <vector>

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"
#include "internal/cmdtree/command.hpp"

namespace cli {

// The root command with the whole tree; the App lives as long as the tree.
std::unique_ptr<cmdtree::Command> NewRoot();
std::unique_ptr<cmdtree::Command> NewRoot(std::shared_ptr<App> app);

// The root document with the children that exist so far.
CommandDoc RootDoc(App& app);

// The root's persistent pre-run step: an empty --output takes KORVEL_OUTPUT and
// an empty --env takes KORVEL_ENV.
void applyEnvDefaults(App& app);

// SeeAlso targets whose commands are not built yet. Entries naming them are
// left out of the tree until the command lands; every other dangling entry
// fails validation.
extern const std::vector<std::string> pendingSeeAlsoTargets;

}  // namespace cli
