// The skill file writer and the link replacement, on real files in a
// temporary folder.

#include "internal/korvelx/skill_files.hpp"

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "internal/korvelx/files.hpp"
#include "sdk/files.hpp"
#include "tests/support/run_korvel.hpp"

namespace korvelx {
namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Names directly inside the folder, without descending. The tests compare the whole set, so a
// temporary file left behind makes them fail.
std::set<std::string> entriesOf(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(SkillFilesTest, WriteCreatesAFileWithMode0644) {
  TempDir dir;
  std::string path = dir.path() + "/SKILL.md";
  // This mask would reduce 0644 to 0600 at creation, so the writer must set the mode explicitly.
  // The mask belongs to the whole process and is restored before an assertion can leave the test.
  mode_t old_mask = umask(077);
  auto written = WriteSkillFile(path, "# skill — ✓\n");
  umask(old_mask);
  ASSERT_TRUE(written) << written.error().Message();
  EXPECT_EQ(ReadFile(path), "# skill — ✓\n");
  EXPECT_EQ(testsupport::FileMode(path), 0644);
  EXPECT_EQ(entriesOf(dir.path()), std::set<std::string>{"SKILL.md"});
}

TEST(SkillFilesTest, WriteReplacesARegularFileKeepingItsMode) {
  TempDir dir;
  std::string path = dir.path() + "/SKILL.md";
  // The old text is longer than the new, so writing over it without truncation would leave a tail.
  // The mode differs from the 0644 of new files, so keeping it can be told from setting the
  // default.
  WriteFile(path, "an old and longer text that must not survive in part\n", 0640);
  ASSERT_TRUE(WriteSkillFile(path, "new\n"));
  EXPECT_EQ(ReadFile(path), "new\n");
  EXPECT_EQ(testsupport::FileMode(path), 0640);
  EXPECT_EQ(entriesOf(dir.path()), std::set<std::string>{"SKILL.md"});
}

TEST(SkillFilesTest, WriteRefusesWhatIsNoRegularFileAndLeavesItUntouched) {
  struct Case {
    std::string name;
    // Builds the obstacle at path. An ASSERT inside such a lambda leaves just the lambda, not the
    // test, and needs it to return void.
    std::function<void(const std::string& path, const std::string& dir)> make;
    std::string error_suffix;
    std::function<void(const std::string& path, const std::string& dir)> check;
  };
  const Case cases[] = {
      {"a link to a file",
       [](const std::string& path, const std::string& dir) {
         WriteFile(dir + "/elsewhere.md", "keep me\n");
         ASSERT_EQ(symlink((dir + "/elsewhere.md").c_str(), path.c_str()), 0);
       },
       " is a symbolic link; refusing to replace it",
       [](const std::string& path, const std::string& dir) {
         EXPECT_EQ(testsupport::LinkTarget(path), dir + "/elsewhere.md");
         // Writing through the link would have changed this file, even with the link itself
         // intact.
         EXPECT_EQ(ReadFile(dir + "/elsewhere.md"), "keep me\n");
       }},
      {"a dangling link",
       [](const std::string& path, const std::string& dir) {
         ASSERT_EQ(symlink((dir + "/nowhere.md").c_str(), path.c_str()), 0);
       },
       " is a symbolic link; refusing to replace it",
       [](const std::string& path, const std::string& dir) {
         EXPECT_EQ(testsupport::LinkTarget(path), dir + "/nowhere.md");
         // Opening a dangling link for creation would make its target, so the target must still be
         // missing.
         EXPECT_FALSE(std::filesystem::exists(dir + "/nowhere.md"));
       }},
      {"a folder",
       [](const std::string& path, const std::string&) {
         std::filesystem::create_directory(path);
         WriteFile(path + "/inside", "x");
       },
       " is a directory",
       [](const std::string& path, const std::string&) { EXPECT_EQ(ReadFile(path + "/inside"), "x"); }},
      {"a FIFO", [](const std::string& path, const std::string&) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
       " is not a regular file",
       [](const std::string& path, const std::string&) {
         struct stat info {};
         // Looks at the type alone, without following links. Opening a FIFO to read it back could
         // block, as nobody holds the other end.
         ASSERT_EQ(lstat(path.c_str(), &info), 0);
         EXPECT_TRUE(S_ISFIFO(info.st_mode));
       }},
      {"a socket",
       [](const std::string& path, const std::string&) {
         int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // sun_path is a small fixed array. The strict comparison leaves room for the terminating
         // zero, which comes from the initialisation above, because copy() does not add one.
         ASSERT_LT(path.size(), sizeof address.sun_path);
         path.copy(address.sun_path, path.size());
         ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         // Closing the descriptor does not remove the socket's entry from the folder, so the path
         // stays occupied for the test.
         close(fd);
       },
       " is not a regular file",
       [](const std::string& path, const std::string&) {
         struct stat info {};
         ASSERT_EQ(lstat(path.c_str(), &info), 0);
         EXPECT_TRUE(S_ISSOCK(info.st_mode));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.path() + "/S.md";
    c.make(path, dir.path());
    // Taken after the obstacle is built, so that it and its helper files count as expected
    // entries.
    std::set<std::string> before = entriesOf(dir.path());
    auto written = WriteSkillFile(path, "text\n");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().Message(), path + c.error_suffix);
    c.check(path, dir.path());
    EXPECT_EQ(entriesOf(dir.path()), before);
  }
  // A device is no regular file either.
  auto device = WriteSkillFile("/dev/null", "text\n");
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().Message(), "/dev/null is not a regular file");
}

TEST(SkillFilesTest, AFailedWriteKeepsTheOldFile) {
  TempDir dir;
  std::string path = dir.path() + "/SKILL.md";
  WriteFile(path, "the old skill\n", 0644);
  // A file-size limit makes the write fail part way, for root too.
  struct sigaction ignore {};
  struct sigaction previous {};
  // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
  // the write fails with EFBIG and the writer can handle it.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  // Lowers the soft limit alone; the hard limit stays, so the old value can be restored without
  // privileges. 8 bytes is far less than the 4096 written below.
  small.rlim_cur = 8;
  setrlimit(RLIMIT_FSIZE, &small);
  auto written = WriteSkillFile(path, std::string(4096, 'x'));
  // Restored before the assertions, because the limit applies to every file the process writes and
  // a failed ASSERT would leave the test with it still in force.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &previous, nullptr);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().Message(), "write: File too large");
  // The old text can survive only if the new text goes to another file first and replaces the old
  // one once complete.
  EXPECT_EQ(ReadFile(path), "the old skill\n");
  EXPECT_EQ(entriesOf(dir.path()), std::set<std::string>{"SKILL.md"});
}

TEST(SkillFilesTest, WriteIntoAMissingFolderFails) {
  TempDir dir;
  auto written = WriteSkillFile(dir.path() + "/missing/SKILL.md", "x");
  ASSERT_FALSE(written);
  // The first step that needs the folder is creating the temporary file, so the error names that
  // step. The writer does not create missing folders.
  EXPECT_EQ(written.error().Message(), "create temporary file: No such file or directory");
}

TEST(SkillFilesTest, ReplaceSymlinkMakesOrReplacesALink) {
  struct Case {
    std::string name;
    std::function<void(const std::string& link, const std::string& dir)> make;
  };
  const Case cases[] = {
      {"nothing there", [](const std::string&, const std::string&) {}},
      {"a link elsewhere",
       [](const std::string& link, const std::string& dir) {
         std::filesystem::create_directory(dir + "/old");
         ASSERT_EQ(symlink((dir + "/old").c_str(), link.c_str()), 0);
       }},
      {"a dangling link", [](const std::string& link,
                             const std::string& dir) { ASSERT_EQ(symlink((dir + "/gone").c_str(), link.c_str()), 0); }},
      {"a link to the same folder",
       [](const std::string& link, const std::string& dir) {
         // The link is already right; the call must still succeed and leave the same link, so it
         // can be repeated.
         ASSERT_EQ(symlink((dir + "/skill").c_str(), link.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directory(dir.path() + "/skill");
    std::string link = dir.path() + "/korvel";
    c.make(link, dir.path());
    auto replaced = ReplaceSymlink(link, dir.path() + "/skill");
    ASSERT_TRUE(replaced) << replaced.error().Message();
    EXPECT_EQ(testsupport::LinkTarget(link), dir.path() + "/skill");
    std::set<std::string> entries = entriesOf(dir.path());
    // Present in just one of the cases; erasing a name that is not in the set does nothing.
    entries.erase("old");
    // Shows that no temporary link is left beside the new one.
    EXPECT_EQ(entries, (std::set<std::string>{"korvel", "skill"}));
    // The old link's folder is never touched.
    if (c.name == "a link elsewhere") {
      EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/old"));
    }
  }
}

TEST(SkillFilesTest, ReplaceSymlinkRefusesAnythingButALink) {
  struct Case {
    std::string name;
    std::function<void(const std::string& link)> make;
    std::function<void(const std::string& link)> check;
  };
  const Case cases[] = {
      {"a real folder with files",
       [](const std::string& link) {
         // Removing this folder would destroy a user's own files, which is why the refusal covers
         // whatever is not a link.
         std::filesystem::create_directory(link);
         WriteFile(link + "/SKILL.md", "someone's own skill\n");
       },
       [](const std::string& link) { EXPECT_EQ(ReadFile(link + "/SKILL.md"), "someone's own skill\n"); }},
      {"an empty folder", [](const std::string& link) { std::filesystem::create_directory(link); },
       [](const std::string& link) { EXPECT_TRUE(std::filesystem::is_directory(link)); }},
      {"a file", [](const std::string& link) { WriteFile(link, "a file\n"); },
       [](const std::string& link) { EXPECT_EQ(ReadFile(link), "a file\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string link = dir.path() + "/korvel";
    c.make(link);
    // The target folder does not exist in this test. The refusal depends on what occupies the
    // link's place, not on the target.
    auto replaced = ReplaceSymlink(link, dir.path() + "/skill");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().Message(), link + " exists and is not a symlink; left untouched");
    c.check(link);
    EXPECT_EQ(entriesOf(dir.path()), std::set<std::string>{"korvel"});
  }
}

TEST(SkillFilesTest, ReplaceSymlinkInAMissingFolderFails) {
  TempDir dir;
  std::string link = dir.path() + "/missing/korvel";
  auto replaced = ReplaceSymlink(link, "/somewhere");
  ASSERT_FALSE(replaced);
  // A link may point to a target that does not exist, so the error concerns the missing parent
  // folder of the link.
  EXPECT_EQ(replaced.error().Message(), "symlink " + link + " -> /somewhere: No such file or directory");
}

TEST(SkillFilesTest, MakeDirectoryCreatesEveryMissingFolderWithTheMode) {
  TempDir dir;
  // Fixes the mask so that the modes do not depend on the environment; 022 takes nothing away from
  // 0755.
  mode_t old_mask = umask(022);
  std::string nested = dir.path() + "/a/b/c";
  auto made = MakeDirectory(nested, 0755);
  // Repeats the call on folders that now exist, which must count as success.
  auto again = MakeDirectory(nested, 0755);
  umask(old_mask);
  ASSERT_TRUE(made) << made.error().Message();
  EXPECT_TRUE(again);
  for (const std::string& folder : {dir.path() + "/a", dir.path() + "/a/b", nested}) {
    // The mode applies to the folders made on the way as well, not just to the last one.
    EXPECT_EQ(testsupport::FileMode(folder), 0755);
  }
  WriteFile(dir.path() + "/plain", "x");
  auto blocked = MakeDirectory(dir.path() + "/plain/sub", 0755);
  ASSERT_FALSE(blocked);
  // The parent exists but is a file, so the cause is "Not a directory". The message names the full
  // path asked for, not the part that blocked it.
  EXPECT_EQ(blocked.error().Message(), "mkdir " + dir.path() + "/plain/sub: Not a directory");
}

TEST(SkillFilesTest, FolderOfAPath) {
  // A bare file name gives "." and a file in the root gives "/", so the result is never empty and
  // can be used as a folder as it stands.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/u/.claude/skills/korvel/SKILL.md", "/home/u/.claude/skills/korvel"},
      {"skills/SKILL.md", "skills"},
      {"SKILL.md", "."},
      {"/SKILL.md", "/"},
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(FolderOf(path), folder) << path;
}

}  // namespace
}  // namespace korvelx
