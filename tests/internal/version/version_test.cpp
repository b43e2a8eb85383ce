/*
 * Checks how a build names itself: the short and long texts made from version, commit, date and
 * dirty mark, the values resolved into this test binary, and the header the commit script writes.
 * The text tests pass hand-made values, so they hold for whatever build runs them. The script
 * tests make real repositories in a temporary folder through the shell, so git, cmake and /bin/sh
 * must be available. Within one such test, repeated script runs write to the same header path, so
 * a later run meets the file an earlier one left.
 */
#include "internal/version/version.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_korvel.hpp"

namespace version {
namespace {

// The commit is cut to seven characters; a shorter one, such as the six of "abcdef", is left out
// altogether, and its dirty mark goes with it.
TEST(VersionTest, Short) {
  EXPECT_EQ(Short({"v0.4.3", "abcdef1234567890", "d"}), "v0.4.3 (abcdef1)");
  EXPECT_EQ(Short({"v0.4.3", "abcdef1", ""}), "v0.4.3 (abcdef1)");
  EXPECT_EQ(Short({"v0.4.3", "abcdef", ""}), "v0.4.3");
  EXPECT_EQ(Short({"dev", "", ""}), "dev");
  EXPECT_EQ(Short({"v0.4.3", "abcdef1234567890", "d", true}), "v0.4.3 (abcdef1-dirty)");
  EXPECT_EQ(Short({"v0.4.3", "abcdef", "", true}), "v0.4.3");
}

// The long form cuts the commit at twelve characters but keeps a shorter one whole:
// "abcdef1234567890" gives "abcdef123456", and "abcdef123" stays.
TEST(VersionTest, String) {
  auto first_line = [](const Values& values) {
    std::string text = String(values);
    return text.substr(0, text.find('\n'));
  };
  EXPECT_EQ(first_line({"v0.4.3", "abcdef1234567890", "2026-06-10T18:14:03Z"}),
            "korvel v0.4.3 (abcdef123456, 2026-06-10T18:14:03Z)");
  EXPECT_EQ(first_line({"v0.4.3", "abcdef123", ""}), "korvel v0.4.3 (abcdef123)");
  EXPECT_EQ(first_line({"v0.4.3", "", "2026-06-10T18:14:03Z"}), "korvel v0.4.3 (2026-06-10T18:14:03Z)");
  EXPECT_EQ(first_line({"dev", "", ""}), "korvel dev");
  EXPECT_EQ(first_line({"v0.4.3", "abcdef1234567890", "2026-06-10T18:14:03Z", true}),
            "korvel v0.4.3 (abcdef123456-dirty, 2026-06-10T18:14:03Z)");
  EXPECT_EQ(first_line({"v0.4.3", "abcdef123", "", true}), "korvel v0.4.3 (abcdef123-dirty)");
  std::string text = String({"dev", "", ""});
  ASSERT_TRUE(text.starts_with("korvel dev\n  ")) << text;
  // Skips 13 characters: ten of "korvel dev", the newline and the two spaces of indent. The
  // assertion above makes sure they are there.
  std::string platform_line = text.substr(13);
  EXPECT_NE(platform_line.find('/'), std::string::npos);
  EXPECT_LT(platform_line.find('/'), platform_line.find(' ')) << text;
  EXPECT_EQ(platform_line.find('\n'), std::string::npos);
}

TEST(VersionTest, BuildValues) {
  Values values = resolved();
  EXPECT_FALSE(values.version.empty());
  EXPECT_TRUE(values.commit.empty() || values.commit.size() == 40) << values.commit;
  EXPECT_TRUE(std::all_of(values.commit.begin(), values.commit.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  })) << values.commit;
  // An RFC 3339 UTC time: 2026-06-10T18:14:03Z.
  const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
  // This has to stop the test on a mismatch, because the loop indexes the date by the positions of
  // shape.
  ASSERT_EQ(values.date.size(), shape.size()) << values.date;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd') EXPECT_TRUE(values.date[i] >= '0' && values.date[i] <= '9') << values.date;
    else EXPECT_EQ(values.date[i], shape[i]) << values.date;
  }
}

// The build's commit script (cmake/BuildCommit.cmake) in real git checkouts
// in a temporary folder, as each build runs it.
class BuildCommitTest : public ::testing::Test {
 protected:
  // The header the script writes for `source`.
  std::string Written(const std::string& source) {
    // cmake needs the -D definitions to come before -P. A failed run is recorded, but the method
    // still goes on to read the header, which may then be an earlier run's.
    testsupport::RunResult run = Shell("cmake -DSOURCE_DIR='" + source + "' -DOUTPUT='" + header_ + "' -P '" +
                                       KORVEL_SOURCE_DIR + "/cmake/BuildCommit.cmake'");
    EXPECT_EQ(run.status, 0) << run.err;
    return testsupport::ReadFile(header_);
  }
  // The script's two lines for a commit and its mark.
  static std::string State(const std::string& commit, bool modified) {
    return "#define KORVEL_BUILD_COMMIT \"" + commit + "\"\n#define KORVEL_BUILD_MODIFIED " + (modified ? "1" : "0") +
           "\n";
  }
  testsupport::RunResult Shell(const std::string& command) {
    return testsupport::Run({.args = {"-c", command}, .program = "/bin/sh", .cwd = dir_.path()}, home_.path());
  }
  // The identity is given on the command line, so commits do not depend on a configured git user.
  // The result is the first line of output; without a newline, find gives npos and substr keeps it
  // all.
  std::string Git(const std::string& repo, const std::string& args) {
    testsupport::RunResult run =
        Shell("git -C '" + repo + "' -c user.name=test -c user.email=test@example.com " + args);
    EXPECT_EQ(run.status, 0) << args << ": " << run.err;
    return run.out.substr(0, run.out.find('\n'));
  }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  testsupport::TempDir home_;
  testsupport::TempDir dir_;
  // Uses dir_, so it has to stay declared after it: members are initialised in order of
  // declaration.
  std::string header_ = dir_.path() + "/build_commit.hpp";
};

TEST_F(BuildCommitTest, NamesTheHeadOfTheSourcesOwnCheckout) {
  const std::string repo = Path("korvel");
  testsupport::WriteFile(repo + "/CMakeLists.txt", "project(korvel)\n");
  Git(repo, "init -q");
  Git(repo, "add CMakeLists.txt");
  Git(repo, "commit -q -m first");
  const std::string first = Git(repo, "rev-parse HEAD");
  ASSERT_EQ(first.size(), 40u);

  struct Case {
    std::string step;
    std::string shell;  // run in the checkout before the build
    bool new_commit;
    bool modified;
  };
  // The steps build on one another in the same checkout: the line appended in the third is staged
  // in the fourth and committed in the fifth, so their order matters. The untracked file stays to
  // the end without setting the mark.
  const std::vector<Case> cases = {
      {"clean", "", false, false},
      {"a file git does not track", "echo x > untracked.txt", false, false},
      {"a tracked file changed", "echo more >> CMakeLists.txt", false, true},
      {"a change staged", "git add CMakeLists.txt", false, true},
      {"committed", "git -c user.name=test -c user.email=test@example.com commit -q -m second", true, false},
  };
  std::string commit = first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    if (!c.shell.empty()) {
      testsupport::RunResult run = Shell("cd '" + repo + "' && " + c.shell);
      ASSERT_EQ(run.status, 0) << run.err;
    }
    if (c.new_commit) {
      commit = Git(repo, "rev-parse HEAD");
      EXPECT_NE(commit, first);
    }
    std::string header = Written(repo);
    EXPECT_NE(header.find(State(commit, c.modified)), std::string::npos) << header;
    EXPECT_NE(header.find("#define KORVEL_BUILD_DATE \"20"), std::string::npos) << header;
  }
}

TEST_F(BuildCommitTest, NamesNoCommitOutsideACheckoutOfItsOwn) {
  // A tarball's folder, and one added to another project's repository.
  testsupport::WriteFile(Path("tarball/CMakeLists.txt"), "project(korvel)\n");
  EXPECT_NE(Written(Path("tarball")).find(State("", false)), std::string::npos);

  const std::string outer = Path("app");
  testsupport::WriteFile(outer + "/third_party/korvel/CMakeLists.txt", "project(korvel)\n");
  // The vendored folder is tracked by a repository with a commit, so git run inside it would find
  // that HEAD; the header still has to name no commit.
  Git(outer, "init -q");
  Git(outer, "add .");
  Git(outer, "commit -q -m vendored");
  EXPECT_NE(Written(outer + "/third_party/korvel").find(State("", false)), std::string::npos);
}

TEST_F(BuildCommitTest, LeavesTheHeaderAloneWhileTheCommitStays) {
  const std::string repo = Path("korvel");
  testsupport::WriteFile(repo + "/CMakeLists.txt", "project(korvel)\n");
  Git(repo, "init -q");
  Git(repo, "add CMakeLists.txt");
  Git(repo, "commit -q -m first");
  const std::string first = Written(repo);
  // An old time on the header shows whether the next build wrote it again.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(header_, old);
  EXPECT_EQ(Written(repo), first);
  EXPECT_EQ(std::filesystem::last_write_time(header_), old);

  testsupport::WriteFile(repo + "/CMakeLists.txt", "project(korvel) # edited\n");
  // HEAD is the same as before, but the edit turns the modified flag from 0 to 1, and that alone
  // has to make the script write the header again.
  EXPECT_NE(Written(repo).find(State(Git(repo, "rev-parse HEAD"), true)), std::string::npos);
  EXPECT_NE(std::filesystem::last_write_time(header_), old);
}

}  // namespace
}  // namespace version
