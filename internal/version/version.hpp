#pragma once
// The build's version, set when the build is configured, and the commit it is
// built from, with when that was first built, read at every build.

#include <string>

namespace version {

struct Values {
  std::string version;    // a tag such as "v0.4.3"; "dev" when the build sets none
  std::string commit;     // hexadecimal commit hash; may be empty
  std::string date;       // RFC 3339 UTC time; may be empty
  bool modified = false;  // tracked files differed from the commit
};

Values resolved();

// "v0.4.3 (abc1234)": the first 7 characters of a commit longer than 6, and
// "-dirty" after them when the tree was modified ("v0.4.3 (abc1234-dirty)").
std::string Short();
std::string Short(const Values& values);
// "korvel v0.4.3 (abc123456789, 2026-06-10T18:14:03Z)\n  linux/amd64 gcc 12.2.0",
// the commit marked "-dirty" as in Short.
std::string String();
std::string String(const Values& values);

}  // namespace version
