// The korvel binary writing into a pipe whose reader has gone, as in
// `korvel ... | head -1`: no "Error:" block, exit status 141.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

#include <string>
#include <vector>

#include "tests/support/run_korvel.hpp"

extern char** environ;

namespace {

struct Outcome {
  int status = -1;
  std::string err;
};

// Starts korvel with standard output on a pipe whose read end is already
// closed, so its first write fails; standard error is collected. SIGPIPE is
// ignored as the child starts (as under some shells and supervisors), so the
// status must come from korvel's own exit, not from the signal.
Outcome RunIntoClosedPipe(const std::vector<std::string>& args) {
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  int out_pipe[2];
  int err_pipe[2];
  EXPECT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);
  close(out_pipe[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::string program = testsupport::KorvelPath();
  std::vector<char*> argv{program.data()};
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::string home = "HOME=/nonexistent-korvel-home";
  std::string path = "PATH=/usr/bin:/bin";
  char* env[] = {home.data(), path.data(), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  Outcome outcome;
  char buffer[4096];
  for (ssize_t count; (count = read(err_pipe[0], buffer, sizeof buffer)) > 0;) outcome.err.append(buffer, count);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::signal(SIGPIPE, previous);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return outcome;
}

TEST(ClosedOutput, EndsQuietlyWithStatus141) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--help"}, {"version"}}) {
    Outcome outcome = RunIntoClosedPipe(args);
    EXPECT_EQ(outcome.status, 141) << args[0];
    EXPECT_EQ(outcome.err, "") << args[0];
  }
}

}  // namespace
