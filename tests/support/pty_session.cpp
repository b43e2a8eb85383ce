/*
 * Starts a program on a new pseudo-terminal, feeds it input and gathers what it prints into two
 * strings. Nothing reads in the background: WaitFor and Wait call Pump, which drains both the
 * terminal and the error pipe, so the collected output grows only during those two calls. The
 * parent keeps the slave side open for the object's whole life, so the terminal's settings stay
 * readable after the program has ended. Once a descriptor is closed its field becomes -1, and the
 * other methods go by that.
 */
#include "tests/support/pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace testsupport {

PtySession::PtySession(const std::vector<std::string>& argv, int columns, int rows,
                       const std::map<std::string, std::string>& env) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  // The child keeps only the copies made by dup2, which don't carry the close-on-exec flag.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Taken before the fork, so the child can't have changed anything yet.
  tcgetattr(slave_, &initial_);
  int error_fds[2];
  if (pipe2(error_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

  std::map<std::string, std::string> environment{{"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"TERM", "xterm-256color"}};
  // The caller's values replace the two defaults; nothing else of the test's own environment
  // reaches the child.
  for (const auto& [name, value] : env) environment[name] = value;
  std::vector<std::string> env_storage;
  for (const auto& [name, value] : environment) env_storage.push_back(name + "=" + value);
  std::vector<std::string> argv_storage = argv;

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // TIOCSCTTY needs a session leader without a controlling terminal, which setsid provides, so
    // it has to come first.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    dup2(error_fds[1], STDERR_FILENO);
    std::vector<char*> args;
    for (auto& arg : argv_storage) args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : env_storage) envp.push_back(entry.data());
    envp.push_back(nullptr);
    execve(args[0], args.data(), envp.data());
    // A failed exec shows up as status 127 from Wait. _exit skips the exit handlers and stream
    // buffers copied from the test process.
    _exit(127);
  }
  // While the parent held this write end, the pipe would never report its end and the last loop in
  // Wait would not finish.
  close(error_fds[1]);
  error_pipe_ = error_fds[0];
  // Pump reads until nothing is left; without O_NONBLOCK its last read would block.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(error_pipe_, F_SETFL, fcntl(error_pipe_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  // A child that was already reaped is left alone, since its process number may belong to another
  // process by now.
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {master_, slave_, error_pipe_}) {
    if (fd >= 0) close(fd);
  }
}

void PtySession::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t count = write(master_, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw std::runtime_error("write to the terminal failed");
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

void PtySession::Pump(std::chrono::milliseconds wait) {
  // A poll entry with a negative descriptor is skipped: the terminal after a hang-up.
  pollfd fds[2] = {{master_, POLLIN, 0}, {error_pipe_, POLLIN, 0}};
  nfds_t count = error_pipe_ >= 0 ? 2 : 1;
  if (poll(fds, count, static_cast<int>(wait.count())) <= 0) return;
  char buffer[8192];
  if (master_ >= 0) {
    for (ssize_t got; (got = read(master_, buffer, sizeof buffer)) > 0;)
      output_.append(buffer, static_cast<std::size_t>(got));
  }
  if (error_pipe_ >= 0) {
    ssize_t got;
    while ((got = read(error_pipe_, buffer, sizeof buffer)) > 0) error_.append(buffer, static_cast<std::size_t>(got));
    // Zero means that every write end is closed. A negative result, such as EAGAIN, keeps the pipe
    // open for the next call.
    if (got == 0) {
      close(error_pipe_);
      error_pipe_ = -1;
    }
  }
}

bool PtySession::WaitFor(std::string_view text, std::size_t from, std::chrono::milliseconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  // Text gathered earlier is searched before any waiting. Passing the output's size from before a
  // key press as `from` matches only what came later.
  while (output_.find(text, std::min(from, output_.size())) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= until) return false;
    Pump(std::chrono::milliseconds(50));
  }
  return true;
}

void PtySession::Resize(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  // The kernel sends SIGWINCH to the terminal's foreground process group.
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::Signal(int signal_number) { kill(pid_, signal_number); }

void PtySession::Hangup() {
  if (master_ < 0) return;
  close(master_);
  master_ = -1;
}

int PtySession::Wait(std::chrono::milliseconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  // Pumping between the checks keeps a child with much output from blocking on a full buffer. A
  // second call skips the loop and returns the stored status.
  while (!exited_) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      // A child ended by SIGTERM (15) gives 143.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= until) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      exited_ = true;
      status_ = 128 + SIGKILL;
      break;
    }
    Pump(std::chrono::milliseconds(20));
  }
  // The rest of the output, and standard error up to its end.
  Pump(std::chrono::milliseconds(0));
  while (error_pipe_ >= 0) Pump(std::chrono::milliseconds(100));
  return status_;
}

termios PtySession::Settings() const {
  termios settings{};
  tcgetattr(slave_, &settings);
  return settings;
}

bool SameTerminalSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace testsupport
