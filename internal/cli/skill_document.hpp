#pragma once
// The agent skill: the SKILL.md document that tells a coding agent how to
// drive korvel, drawn from the command tree, and the steps that install it,
// which `korvel skill install` and `korvel setup` share.

#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/app.hpp"
#include "internal/cli/doc.hpp"
#include "internal/iostreams/iostreams.hpp"
#include "sdk/error.hpp"

namespace cli {

// The whole document for the tree below `root`. Pure: the same tree gives the
// same text.
std::string RenderSkill(const CommandDoc& root);

// ~/.agents/skills/korvel/SKILL.md: "locate home directory: ..." without a home folder.
korvel::Result<std::string> defaultSkillTarget(const iostreams::LookupEnv& env = iostreams::ProcessEnv);
// Links ~/.claude/skills/korvel to the skill folder (written verbatim) and
// returns the link's path. A real folder or file there is left untouched.
korvel::Result<std::string> linkSkillIntoClaude(const std::string& skill_folder,
                                                const iostreams::LookupEnv& env = iostreams::ProcessEnv);
// linkSkillIntoClaude with one report line on standard error; a failed link
// never fails the caller.
void linkSkillAndReport(App& app, const std::string& skill_folder);

// The parts of the document, for the tests of each.
std::string renderDescription();
std::string joinSerial(const std::vector<std::string>& items, std::string_view conjunction);
std::string leafInvocation(const CommandDoc& doc, const std::string& path, const CommandDoc& root);
std::string topAncestorName(const CommandDoc& doc, const std::string& path, const CommandDoc& root);
std::string topGroupForName(const CommandDoc& root, const std::string& name);
std::string topicLoadHint(const std::string& topic);

}  // namespace cli
