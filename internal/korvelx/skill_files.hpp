#pragma once
// Installing the agent skill on disk: the skill file, replaced in one step,
// and the symbolic link that points a coding agent's skills folder at it. The
// skill commands and the setup command install through these two.

#include <string>
#include <string_view>

#include "sdk/error.hpp"

namespace korvelx {

// Writes `text` to the file at `path` without ever leaving it half-written:
// the bytes go to a temporary file in the same folder, which is synced, given
// the mode of the file it replaces (0644 when there is none) and renamed over
// it, so a failed write keeps the old file. Only a regular file is replaced:
// a symbolic link, folder, FIFO, socket or device at `path` is refused and
// left as it is ("PATH is a symbolic link; refusing to replace it", "PATH is
// a directory", "PATH is not a regular file"). The folder must exist.
korvel::Result<void> WriteSkillFile(const std::string& path, std::string_view text);

// Makes `link` a symbolic link to `target` (written verbatim). An existing
// symbolic link, dangling or not, is replaced by renaming a new link over it,
// so there is never a moment without a link and nothing is ever removed;
// anything else at `link` is refused and left untouched ("LINK exists and is
// not a symlink; left untouched"). The other errors: "symlink LINK -> TARGET:
// cause" when the link cannot be made, "replace existing symlink LINK: cause"
// when it cannot take the old link's place.
korvel::Result<void> ReplaceSymlink(const std::string& link, const std::string& target);

// The folder part of a path: "." when it has none, "/" for a name at the root.
std::string FolderOf(const std::string& path);

}  // namespace korvelx
