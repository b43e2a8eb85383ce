#pragma once
// Runs the real korvel binary as a subprocess: a clean environment (PATH, a
// temporary HOME, and what the case sets), no standard input unless given, and
// a pseudo-terminal on the streams a case asks for.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct RunOptions {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::optional<std::string> stdin_data;
  bool stdin_tty = false;
  bool stdout_tty = false;
  bool stderr_tty = false;
  // Standard output closed (a shell's >&-): every write to it fails.
  bool stdout_closed = false;
  // Columns of the standard output terminal; 0 leaves its size unset.
  int stdout_columns = 0;
  // Once standard error holds this text, the child gets `signal_number` (once).
  std::string signal_on_stderr;
  // Once the child holds this path open (a FIFO it waits on), it gets
  // `signal_number` (once).
  std::string signal_when_open;
  // Asked again and again while the child runs; once it holds (the local
  // service's log shows a request of the child's), the child gets
  // `signal_number` (once).
  std::function<bool()> signal_when;
  int signal_number = 2;
  // The child's limit on its address space in bytes (RLIMIT_AS); 0 leaves it.
  std::uint64_t address_space_limit = 0;
  // Run a program other than korvel (a shell); args then start with its arguments.
  std::string program;
  // The working folder of the program; empty: the test's own.
  std::string cwd;
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// A temporary folder removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string KorvelPath();
// Runs with HOME set to `home` (unless the case sets HOME itself).
RunResult Run(const RunOptions& options, const std::string& home);
// A fixed shell command of the test (jq, python3) with `input` on its standard
// input, for comparing our results with a tool's.
RunResult RunShell(const std::string& command, const std::string& input);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data, int mode = 0600);
// The permission bits of the path itself (a link is not followed); -1 when it is missing.
int FileMode(const std::string& path);
// Where the symbolic link points, or "<not a link>".
std::string LinkTarget(const std::string& path);
// Bytes (a digest) as lower-case hexadecimal digits.
std::string LowerHex(const unsigned char* bytes, std::size_t size);

}  // namespace testsupport
