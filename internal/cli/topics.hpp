#pragma once
// The help topics (auth, output, lifecycle, errors): documents whose body is
// rendered from the whole tree.

#include <string>
#include <vector>

#include "internal/cli/doc.hpp"

namespace cli {

std::vector<CommandDoc> helpTopicDocs();

// Bodies of the help topics: each takes the root document.
std::string renderAuthTopicBody(const CommandDoc& root);
std::string renderOutputTopicBody(const CommandDoc& root);
std::string renderLifecycleTopicBody(const CommandDoc& root);
std::string renderErrorsTopicBody(const CommandDoc& root);

}  // namespace cli
