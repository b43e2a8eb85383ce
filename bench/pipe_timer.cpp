// Runs one command with its standard output on a pipe and reads the pipe to
// its end, as a downstream filter would:
//   korvel_pipe_timer [--out FILE] -- COMMAND [ARGS...]
// prints one line: wall seconds (start to the end of the output), seconds to
// the first output byte, the command's peak resident memory in KiB, the bytes
// read and the command's exit status. With --out the output is also saved.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

int Usage() {
  std::fprintf(stderr, "usage: korvel_pipe_timer [--out FILE] -- COMMAND [ARGS...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out_path = nullptr;
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--out" && i + 1 < argc) {
      out_path = argv[++i];
      continue;
    }
    return Usage();
  }
  if (i >= argc) return Usage();

  int out_fd = -1;
  if (out_path != nullptr) {
    out_fd = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out_fd < 0) {
      std::perror(out_path);
      return 1;
    }
  }
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    return 1;
  }
  const auto start = Clock::now();
  pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 1;
  }
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execvp(argv[i], argv + i);
    std::perror(argv[i]);
    _exit(127);
  }
  close(fds[1]);

  std::vector<char> buffer(1 << 20);
  std::size_t total = 0;
  Clock::time_point first{};
  bool seen = false;
  for (;;) {
    ssize_t n = read(fds[0], buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (!seen) {
      first = Clock::now();
      seen = true;
    }
    total += static_cast<std::size_t>(n);
    if (out_fd >= 0) {
      for (ssize_t done = 0; done < n;) {
        ssize_t w = write(out_fd, buffer.data() + done, static_cast<std::size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
          std::perror(out_path);
          return 1;
        }
        done += w;
      }
    }
  }
  const auto end = Clock::now();
  close(fds[0]);
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (out_fd >= 0) close(out_fd);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.6f %.6f %ld %zu %d\n", Seconds(start, end), seen ? Seconds(start, first) : Seconds(start, end),
              usage.ru_maxrss, total, code);
  return 0;
}
