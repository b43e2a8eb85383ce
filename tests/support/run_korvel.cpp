/*
 * Runs a program to its end with its three standard streams on pipes or pseudo-terminals, and
 * offers the file helpers that tests need around such a run. Run builds the channels, forks,
 * writes the input, then loops: it checks whether the requested signal is due, polls the output
 * streams and looks for the child's exit. Everything happens on the calling thread, so the signal
 * conditions are evaluated between polls, which last at most 100 ms each. TempDir supplies the
 * home folder that a run receives by path and must outlive the run.
 */
#include "tests/support/run_korvel.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace {

// Both ends are plain descriptors without an owner: Run closes the child's end after the fork and
// the parent's end when the stream is done.
struct Channel {
  int parent = -1;  // read (or write, for stdin) end kept by the test
  int child = -1;   // end given to the child
};

Channel MakeChannel(bool tty, bool for_reading_by_parent, int columns = 0) {
  Channel channel;
  if (tty) {
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    // Rows are set only along with columns; otherwise the size stays 0 by 0, which programs read
    // as unknown.
    size.ws_row = columns > 0 ? 24 : 0;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    // Raw mode: what the child writes arrives byte for byte (no CR added before LF).
    termios attributes{};
    // Done on the slave before the fork, so raw mode is in force before the child's first write.
    tcgetattr(slave, &attributes);
    cfmakeraw(&attributes);
    tcsetattr(slave, TCSANOW, &attributes);
    channel.parent = master;
    channel.child = slave;
  } else {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    // pipe puts the read end in fds[0] and the write end in fds[1].
    channel.parent = for_reading_by_parent ? fds[0] : fds[1];
    channel.child = for_reading_by_parent ? fds[1] : fds[0];
  }
  // If the child inherited the write end of its own input pipe, it would never see the end of its
  // input.
  fcntl(channel.parent, F_SETFD, FD_CLOEXEC);
  return channel;
}

// Whether the process has the path open, by its descriptors in /proc.
bool HoldsOpen(pid_t pid, const std::string& path) {
  std::error_code ignored;
  const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) == path) return true;
  }
  return false;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvel-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so `pattern` holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken permissions away. Each folder gets them back before the iterator
  // descends into it, since otherwise its contents could be neither listed nor removed. Errors are
  // ignored because this is a destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    if (entry.is_directory(ignored))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string KorvelPath() {
  const char* build = std::getenv("KORVEL_BUILD_DIR");
  if (build == nullptr) throw std::runtime_error("KORVEL_BUILD_DIR is not set");
  return std::string(build) + "/cmd/korvel/korvel";
}

RunResult Run(const RunOptions& options, const std::string& home) {
  std::string program = options.program.empty() ? KorvelPath() : options.program;
  std::vector<std::string> argv_storage{program};
  argv_storage.insert(argv_storage.end(), options.args.begin(), options.args.end());
  std::map<std::string, std::string> env{{"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", home}};
  // A case can replace PATH and HOME too, as its values are written over the defaults.
  for (const auto& [name, value] : options.env) env[name] = value;
  std::vector<std::string> env_storage;
  for (const auto& [name, value] : env) env_storage.push_back(name + "=" + value);

  Channel in = MakeChannel(options.stdin_tty, false);
  Channel out = MakeChannel(options.stdout_tty, true, options.stdout_columns);
  Channel err = MakeChannel(options.stderr_tty, true);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in.child, STDIN_FILENO);
    dup2(out.child, STDOUT_FILENO);
    dup2(err.child, STDERR_FILENO);
    if (options.stdout_closed) close(STDOUT_FILENO);
    // This precedes execve, so a relative program path is resolved from the new folder.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    // Set in the child, the limit survives execve and leaves the test process untouched.
    if (options.address_space_limit > 0) {
      rlimit limit{options.address_space_limit, options.address_space_limit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    std::vector<char*> argv;
    for (auto& arg : argv_storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : env_storage) envp.push_back(entry.data());
    envp.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The parent must drop its copies, or an output pipe would never reach its end after the child
  // exits.
  close(in.child);
  close(out.child);
  close(err.child);
  if (options.stdin_data) {
    const std::string& data = *options.stdin_data;
    std::size_t written = 0;
    while (written < data.size()) {
      ssize_t count = write(in.parent, data.data() + written, data.size() - written);
      if (count <= 0) break;
      written += static_cast<std::size_t>(count);
    }
  }
  // No input: the child sees end of input at once (a terminal stays open but silent).
  if (!options.stdin_tty) close(in.parent);

  RunResult result;
  struct Stream {
    int fd;
    std::string* text;
  };
  std::vector<Stream> open_streams{{out.parent, &result.out}, {err.parent, &result.err}};
  // A guard against a hung child, not a timing assertion: kill it after a minute.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool exited = false;
  // With no trigger given this starts as true, which turns the signal off for the whole run.
  bool signalled = options.signal_on_stderr.empty() && options.signal_when_open.empty() && !options.signal_when;
  int status = 0;
  while (!open_streams.empty()) {
    bool ready_for_signal = false;
    if (!signalled && !exited) {
      // When several triggers are set, only one is consulted: the callback first, then the open
      // path, then the text on standard error.
      ready_for_signal = options.signal_when ? options.signal_when()
                         : options.signal_when_open.empty()
                             ? result.err.find(options.signal_on_stderr) != std::string::npos
                             : HoldsOpen(pid, options.signal_when_open);
    }
    if (!signalled && !exited && ready_for_signal) {
      kill(pid, options.signal_number);
      signalled = true;
    }
    // Rebuilt each round because finished streams are erased; entry i here always matches
    // open_streams[i].
    std::vector<pollfd> fds;
    for (const Stream& stream : open_streams) fds.push_back({stream.fd, POLLIN, 0});
    int ready = poll(fds.data(), fds.size(), 100);
    if (ready > 0) {
      // Going backwards, erasing entry i doesn't move the entries still to be visited.
      for (std::size_t i = fds.size(); i-- > 0;) {
        // The descriptors are blocking, so only those that poll reported are read, once per round.
        // A hang-up without data also counts and leads to the closing branch.
        if (fds[i].revents == 0) continue;
        char buffer[4096];
        ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
        if (count > 0) {
          open_streams[i].text->append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
          // A pty master reads EIO once the child's side is closed.
          close(fds[i].fd);
          open_streams.erase(open_streams.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
    }
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    // A pty stays readable only while someone holds its slave side; after the
    // child exits, drain what is buffered and stop.
    if (exited && ready == 0) break;
    if (std::chrono::steady_clock::now() > give_up) {
      kill(pid, SIGKILL);
      break;
    }
  }
  for (const Stream& stream : open_streams) close(stream.fd);
  // Kept open until now because closing the master earlier would hang up the child's input
  // terminal.
  if (options.stdin_tty) close(in.parent);
  // Both streams may end before the child does, and after the kill above it still has to be
  // reaped.
  if (!exited) waitpid(pid, &status, 0);
  // A child ended by the default signal 2 gives 130; one killed after the minute gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult RunShell(const std::string& command, const std::string& input) {
  // Lives until Run has returned, then is removed with whatever the command left in it.
  TempDir home;
  return Run({.args = {"-c", command}, .stdin_data = input, .program = "/bin/sh"}, home.path());
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

std::string LowerHex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // High four bits first, so the byte 0x3c becomes "3c".
    hex += kHex[bytes[i] >> 4];
    hex += kHex[bytes[i] & 15];
  }
  return hex;
}

void WriteFile(const std::string& path, const std::string& data, int mode) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  {
    // The inner block closes the file, and so flushes it, before the mode changes.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << data;
  }
  // The mode is set explicitly because a new file's mode depends on the umask, and an existing
  // file would keep its old one.
  chmod(path.c_str(), static_cast<mode_t>(mode));
}

int FileMode(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return -1;
  // The mask drops the file type and keeps the set-ID and sticky bits: 0100644 becomes 0644.
  return static_cast<int>(info.st_mode & 07777);
}

std::string LinkTarget(const std::string& path) {
  std::error_code error;
  std::string target = std::filesystem::read_symlink(path, error).string();
  // A missing path gives the same text as a path that isn't a link.
  return error ? "<not a link>" : target;
}

}  // namespace testsupport
