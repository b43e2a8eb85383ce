// `korvel skill` and `korvel skill install`: the real binary with a temporary
// HOME and configuration folder, writing into temporary folders.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/command_fixture.hpp"
#include "tests/support/run_korvel.hpp"

namespace {

using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

// Default installs involve two paths: the folder under .agents holds the real file, and the link
// under .claude points to that folder. Run, Home and Work come from the base fixture, so a test
// can check both the home and the working folder for what a run left there.
class SkillTest : public testsupport::OfflineCommandTest {
 protected:
  std::string SkillFolder() const { return Home(".agents/skills/korvel"); }
  std::string LinkPath() const { return Home(".claude/skills/korvel"); }
  // The expected text comes from the binary itself, so the install tests follow the document when
  // its wording or command list changes.
  std::string Skill() { return Run({.args = {"skill"}}).out; }
};

TEST_F(SkillTest, SkillPrintsTheDocumentAndInstallToDashIsTheSame) {
  RunResult skill = Run({.args = {"skill"}});
  ASSERT_EQ(skill.status, 0);
  EXPECT_EQ(skill.err, "");
  // The 29 characters are the opening "---" line (4 with its newline), "name: korvel" (13 with its
  // newline) and "description:" (12).
  EXPECT_EQ(skill.out.substr(0, 29), "---\nname: korvel\ndescription:");
  EXPECT_TRUE(skill.out.ends_with("\n\nThese commands run offline and never contact the Korvel API.\n"));
  // The catalog is drawn from the tree.
  EXPECT_NE(skill.out.find("- `korvel files upload <path>` — Upload a local file and print its file_id.\n"),
            std::string::npos);
  // Neither output mode nor filter applies to a document.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"skill", "install", "--target", "-"}, {"-o", "json", "skill"}, {"skill", "--jq", ".x"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    RunResult other = Run({.args = args});
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(other.out, skill.out);
    EXPECT_EQ(other.err, "");
  }
  // Printing must leave the home folder alone, and that includes an install whose target is the
  // dash.
  EXPECT_FALSE(std::filesystem::exists(Home(".agents")));
  EXPECT_FALSE(std::filesystem::exists(Home(".claude")));
}

// Relative targets land in the working folder of the run, and missing parent folders are created.
// A chosen target leaves .claude alone, because the link belongs to the default install.
TEST_F(SkillTest, InstallToAChosenPathMakesNoLink) {
  struct Case {
    std::string target;
    std::string written;  // where the file lands
  };
  const Case cases[] = {
      {"SKILL.md", Work("SKILL.md")},
      {"deep/new/folders/SKILL.md", Work("deep/new/folders/SKILL.md")},
      {Work("abs/SKILL.md"), Work("abs/SKILL.md")},
  };
  std::string skill = Skill();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    RunResult result = Run({.args = {"skill", "install", "--target", c.target}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    // The report repeats the target as it was typed, so a relative one stays relative. It goes to
    // standard error and leaves standard output empty.
    EXPECT_EQ(result.err, "✓ Wrote " + std::to_string(skill.size()) + " bytes to " + c.target + "\n");
    EXPECT_EQ(ReadFile(c.written), skill);
    EXPECT_EQ(testsupport::FileMode(c.written), 0644);
  }
  // umask can only be read by setting it, so it is set to 0 and put back at once.
  mode_t mask = umask(0);
  umask(mask);
  for (const std::string& folder : {Work("deep"), Work("deep/new"), Work("deep/new/folders")}) {
    // New folders follow the umask: with 022 the mode is 0755, with 077 it is 0700. The file's
    // mode above is expected to be 0644 whatever the umask.
    EXPECT_EQ(testsupport::FileMode(folder), static_cast<int>(0755 & ~mask));
  }
  EXPECT_FALSE(std::filesystem::exists(Home(".claude")));
}

// The cases run in order in one home and build on each other: the second finds the file and link
// of the first, and the later ones swap that link for another before installing. The report is the
// same each time, whatever was replaced.
TEST_F(SkillTest, DefaultInstallWritesTheFileAndLinksTheFolder) {
  std::string skill = Skill();
  const std::string expected_err = "✓ Wrote " + std::to_string(skill.size()) + " bytes to " + SkillFolder() +
                                   "/SKILL.md\n✓ Linked " + LinkPath() + " -> " + SkillFolder() + "\n";
  struct Case {
    std::string name;
    std::function<void()> before;
  };
  const Case cases[] = {
      {"first install", [] {}},
      {"again: the file and the link are replaced", [] {}},
      {"over a dangling link",
       [&] {
         // remove takes away the link itself and not the folder it points to, which frees the path
         // for the next link.
         std::filesystem::remove(LinkPath());
         // A failed ASSERT inside a lambda leaves only the lambda, so the case would still go on
         // to its install.
         ASSERT_EQ(symlink(Home("gone").c_str(), LinkPath().c_str()), 0);
       }},
      {"over a link to another folder",
       [&] {
         std::filesystem::remove(LinkPath());
         std::filesystem::create_directory(Home("other"));
         ASSERT_EQ(symlink(Home("other").c_str(), LinkPath().c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    RunResult result = Run({.args = {"skill", "install"}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, expected_err);
    EXPECT_EQ(ReadFile(SkillFolder() + "/SKILL.md"), skill);
    EXPECT_EQ(testsupport::LinkTarget(LinkPath()), SkillFolder());
    // Reading through the link shows that it resolves, which comparing its text alone would not.
    EXPECT_EQ(ReadFile(LinkPath() + "/SKILL.md"), skill);
    // Counts the entries beside the link: just one, so no temporary name is left over from
    // replacing it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Home(".claude/skills")),
                            std::filesystem::directory_iterator()),
              1);
  }
  // Replacing a link must not touch the folder it used to point to.
  EXPECT_TRUE(std::filesystem::is_directory(Home("other")));
}

// An empty or unset HOME names no home folder: nothing is written into the
// account's home that the user database knows.
TEST_F(SkillTest, AnEmptyOrUnsetHomeIsNoHomeFolder) {
  // Both commands give this reason but weigh it differently: for skill install it is an error with
  // status 1, while setup prints a warning and still ends with 0. The unset cases start korvel
  // through env -u, which removes HOME from the environment before korvel runs.
  const std::string kNoHome = "locate home directory: $HOME is not defined";
  struct Case {
    std::string name;
    RunOptions options;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"skill install, HOME empty",
       {.args = {"skill", "install"}, .env = {{"HOME", ""}}},
       1,
       "Error: " + kNoHome + "\n"},
      {"skill install, HOME unset",
       {.args = {"-u", "HOME", testsupport::KorvelPath(), "skill", "install"}, .program = "/usr/bin/env"},
       1,
       "Error: " + kNoHome + "\n"},
      {"setup, HOME empty",
       {.args = {"setup", "--non-interactive"}, .env = {{"HOME", ""}}},
       0,
       "! Could not install the agent skill: " + kNoHome + "\n"},
      {"setup, HOME unset",
       {.args = {"-u", "HOME", testsupport::KorvelPath(), "setup", "--non-interactive"}, .program = "/usr/bin/env"},
       0,
       "! Could not install the agent skill: " + kNoHome + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult result = Run(c.options);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_FALSE(std::filesystem::exists(Home(".agents")));
  }
}

TEST_F(SkillTest, AnExistingFileIsReplacedAndKeepsItsMode) {
  std::string skill = Skill();
  std::string target = Work("SKILL.md");
  // The old content is three times as long as the new, so a tail left behind by writing over it
  // would show in the comparison. The mode differs from the 0644 of a new file, to tell keeping
  // from resetting.
  WriteFile(target, std::string(3 * skill.size(), 'o'), 0600);
  RunResult result = Run({.args = {"skill", "install", "--target", target}});
  EXPECT_EQ(result.status, 0);
  // The length in bytes of the UTF-8 text, which holds multi-byte characters.
  ASSERT_NE(skill.find("—"), std::string::npos);
  // size() counts bytes, and the long dash alone takes three of them, so a count of characters
  // would come out smaller.
  EXPECT_EQ(result.err, "✓ Wrote " + std::to_string(skill.size()) + " bytes to " + target + "\n");
  EXPECT_EQ(ReadFile(target), skill);
  EXPECT_EQ(testsupport::FileMode(target), 0600);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work_.path()), std::filesystem::directory_iterator()), 1);
}

// Each case puts an obstacle at the target, expects the refusal with its own reason, and then
// checks that the obstacle is unchanged.
TEST_F(SkillTest, TargetsThatAreNoRegularFileAreRefusedAndLeftAsTheyAre) {
  struct Case {
    std::string name;
    std::function<void(const std::string& target)> make;
    std::string reason;
    std::function<void(const std::string& target)> check;
  };
  const Case cases[] = {
      {"a symbolic link",
       [&](const std::string& target) {
         // The link points to a real file with known content, so a write that followed it would be
         // seen there.
         WriteFile(Work("real.md"), "mine\n");
         ASSERT_EQ(symlink(Work("real.md").c_str(), target.c_str()), 0);
       },
       " is a symbolic link; refusing to replace it",
       [&](const std::string& target) {
         EXPECT_EQ(testsupport::LinkTarget(target), Work("real.md"));
         EXPECT_EQ(ReadFile(Work("real.md")), "mine\n");
       }},
      {"a folder",
       [](const std::string& target) {
         std::filesystem::create_directory(target);
         WriteFile(target + "/kept", "kept\n");
       },
       " is a directory", [](const std::string& target) { EXPECT_EQ(ReadFile(target + "/kept"), "kept\n"); }},
      {"a FIFO", [](const std::string& target) { ASSERT_EQ(mkfifo(target.c_str(), 0644), 0); },
       " is not a regular file",
       [](const std::string& target) {
         // The FIFO is examined with lstat and not read, since opening one for reading blocks
         // until a writer comes.
         struct stat info {};
         ASSERT_EQ(lstat(target.c_str(), &info), 0);
         EXPECT_TRUE(S_ISFIFO(info.st_mode));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cutting the leading "a " turns the case name into a file name: "a folder" becomes
    // "folder.md". Each case so gets a path of its own.
    std::string target = Work(c.name.substr(2) + ".md");
    c.make(target);
    RunResult result = Run({.args = {"skill", "install", "--target", target}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: write skill: " + target + c.reason + "\n");
    c.check(target);
  }
  // The default target follows the same rule.
  std::filesystem::create_directories(SkillFolder());
  // This reuses real.md, which the first case of the loop wrote, so that case has to run before
  // this step.
  ASSERT_EQ(symlink(Work("real.md").c_str(), (SkillFolder() + "/SKILL.md").c_str()), 0);
  RunResult result = Run({.args = {"skill", "install"}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "Error: write skill: " + SkillFolder() + "/SKILL.md is a symbolic link; refusing to replace it\n");
  EXPECT_EQ(ReadFile(Work("real.md")), "mine\n");
  // The link is not attempted once the write was refused, so .claude is not even created.
  EXPECT_FALSE(std::filesystem::exists(Home(".claude")));
}

// A folder made by hand where the link would go is not an error: the skill is still written to its
// own folder, the link is skipped with a warning, and the status stays 0.
TEST_F(SkillTest, ARealFolderAtTheLinkPathIsLeftUntouched) {
  std::filesystem::create_directories(LinkPath());
  WriteFile(LinkPath() + "/SKILL.md", "a hand-made skill\n");
  std::string skill = Skill();
  RunResult result = Run({.args = {"skill", "install"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "✓ Wrote " + std::to_string(skill.size()) + " bytes to " + SkillFolder() + "/SKILL.md\n" +
                            "! Skipped ~/.claude/skills link: " + LinkPath() +
                            " exists and is not a symlink; left untouched\n");
  EXPECT_EQ(ReadFile(SkillFolder() + "/SKILL.md"), skill);
  EXPECT_EQ(ReadFile(LinkPath() + "/SKILL.md"), "a hand-made skill\n");
  // A link created inside the existing folder, instead of in its place, would show up as a second
  // entry.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(LinkPath()), std::filesystem::directory_iterator()), 1);
}

// The shell gets korvel's path as $0, the first argument after the script. The file-size limit and
// the ignored signal both survive exec, so they still hold once korvel has replaced the shell.
TEST_F(SkillTest, AFailedWriteKeepsTheOldFileAndReportsNothingElse) {
  std::string target = Work("SKILL.md");
  WriteFile(target, "the old skill\n", 0644);
  // A file-size limit of 4 KiB, below the document's size, with the signal
  // that would end the program ignored, so the write itself fails.
  RunResult result = Run({.args = {"-c", "trap '' XFSZ; ulimit -f 4; exec \"$0\" skill install --target SKILL.md",
                                   testsupport::KorvelPath()},
                          .program = "/bin/bash"});
  EXPECT_EQ(result.status, 1);
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG, whose text is "File too large".
  EXPECT_EQ(result.err, "Error: write skill: write: File too large\n");
  EXPECT_EQ(ReadFile(target), "the old skill\n");
  // The old file must be the sole entry: a partly written file may not stay beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work_.path()), std::filesystem::directory_iterator()), 1);
}

TEST_F(SkillTest, ReportLinesAreColouredOnlyWhenColourIsOn) {
  // A real folder at the link path makes one run print both kinds of line, the check mark and the
  // warning.
  std::filesystem::create_directories(LinkPath());
  std::string size = std::to_string(Skill().size());
  // The marks are passed in complete with their colour codes, which pins the colour to the mark
  // and leaves the rest of the line plain.
  auto report = [&](const std::string& check, const std::string& bang) {
    return check + " Wrote " + size + " bytes to " + SkillFolder() + "/SKILL.md\n" + bang +
           " Skipped ~/.claude/skills link: " + LinkPath() + " exists and is not a symlink; left untouched\n";
  };
  EXPECT_EQ(Run({.args = {"skill", "install"}}).err, report("✓", "!"));
  // With both variables set, NO_COLOR wins over CLICOLOR_FORCE.
  EXPECT_EQ(Run({.args = {"skill", "install"}, .env = {{"CLICOLOR_FORCE", "1"}, {"NO_COLOR", "1"}}}).err,
            report("✓", "!"));
  EXPECT_EQ(Run({.args = {"skill", "install"}, .env = {{"CLICOLOR_FORCE", "1"}}}).err,
            report("\x1b[32m✓\x1b[0m", "\x1b[33m!\x1b[0m"));
}

TEST_F(SkillTest, ExtraArgumentsAreRefused) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"skill", "extra"}, {"skill", "install", "extra"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // The expected text stops before the closing quote, so it fits both "korvel skill" and "korvel
    // skill install".
    EXPECT_NE(result.err.find("Error: unknown command \"extra\" for \"korvel skill"), std::string::npos) << result.err;
  }
  // The extra argument must be refused before anything is installed.
  EXPECT_FALSE(std::filesystem::exists(Home(".agents")));
}

}  // namespace
