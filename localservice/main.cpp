// korvel-local-service: a loopback stand-in of the Korvel API for end-to-end
// tests and the offline demo. Prints one ready line and serves until SIGTERM
// or SIGINT.

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "localservice/server.hpp"
#include "localservice/wire.hpp"

namespace {

constexpr const char* kUsage =
    "usage: korvel-local-service [--port N] [--api-key KEY] [--require-workspace] [--workspace ID]...\n"
    "                            [--forbidden-key KEY]...\n"
    "  --port N             port on 127.0.0.1 (default 0: an ephemeral port)\n"
    "  --api-key KEY        the accepted API key (default: a random key, printed on stderr)\n"
    "  --require-workspace  answer 400 to API calls without an x-korvel-workspace-id header\n"
    "  --workspace ID       a workspace of the key (repeatable): the header is then required, and an\n"
    "                       ID not listed gets a 404\n"
    "  --forbidden-key KEY  a key the service knows but refuses with 403 (repeatable)\n"
    "  --exit-with-parent   stop when the process that started this one ends (for test harnesses)\n";

bool ParsePort(std::string_view text, int& port) {
  if (text.empty() || text.size() > 5) return false;
  port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + (c - '0');
  }
  return port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
  localservice::Options options;
  bool exit_with_parent = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](std::string_view flag) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "korvel-local-service: %.*s needs a value\n%s", static_cast<int>(flag.size()), flag.data(),
                     kUsage);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--port") {
      if (!ParsePort(value(arg), options.port)) {
        std::fprintf(stderr, "korvel-local-service: --port: not a port number: %s\n", argv[i]);
        return 2;
      }
    } else if (arg == "--api-key") {
      options.api_key = value(arg);
      if (options.api_key.empty()) {
        std::fprintf(stderr, "korvel-local-service: --api-key: the key must not be empty\n");
        return 2;
      }
    } else if (arg == "--require-workspace") {
      options.require_workspace = true;
    } else if (arg == "--workspace") {
      options.workspaces.emplace_back(value(arg));
    } else if (arg == "--forbidden-key") {
      options.forbidden_keys.emplace_back(value(arg));
    } else if (arg == "--exit-with-parent") {
      exit_with_parent = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "korvel-local-service: unknown argument %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (options.api_key.empty()) {
    // No key is built in: a fresh one is drawn for this run.
    options.api_key = "kv_local_" + localservice::RandomHex(16);
    std::fprintf(stderr, "korvel-local-service: API key %s\n", options.api_key.c_str());
  }

  // Signals are taken by one thread with sigwait, so the stop runs outside a
  // signal handler; every other thread has them blocked.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // A test that crashes must not leave its service behind: the parent's end
  // arrives as SIGTERM and stops the service like any other SIGTERM.
  pid_t parent = getppid();
  if (exit_with_parent && (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)) return 1;

  localservice::Server server(options);
  int port = server.Bind();
  if (port < 0) {
    std::fprintf(stderr, "korvel-local-service: cannot listen on 127.0.0.1:%d: %s\n", options.port,
                 std::strerror(errno));
    return 1;
  }
  std::thread stopper([&] {
    int signal_number = 0;
    sigwait(&signals, &signal_number);
    server.Stop();
  });
  std::printf("listening on http://127.0.0.1:%d\n", port);
  std::fflush(stdout);
  bool ok = server.Run();
  if (!ok) {
    // The server ended on its own: wake the signal thread so it can be joined.
    pthread_kill(stopper.native_handle(), SIGTERM);
  }
  stopper.join();
  return ok ? 0 : 1;
}
