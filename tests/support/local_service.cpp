/*
 * Runs the service as a child process and talks to it over HTTP on the loopback address. The
 * constructor spawns it, reads its standard output through a pipe until the ready line and takes
 * the port from there; requests are possible only after that. Control calls go through one helper
 * that throws on any status but 200, while plain requests hand back whatever status came. Stopping
 * signals the child, waits for a limited time and reaps it.
 */
#include "tests/support/local_service.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

extern char** environ;

namespace testsupport {

namespace {

[[noreturn]] void Throw(std::string message) { throw std::runtime_error("local service: " + message); }

// Percent-encodes text for a URL but leaves '/' as it is, so a path stays readable: "/runs/{id}"
// becomes "/runs/%7Bid%7D". The loop uses unsigned char because isalnum must not get a negative
// value and a byte above 127 must give two hex digits.
std::string Escape(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

}  // namespace

std::string HttpResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // Sizes are compared first, since strncasecmp alone would accept a longer key that starts with
    // the name.
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
  }
  return "";
}

LocalService::LocalService(LocalServiceOptions options) : options_(std::move(options)) {
  // The service ends with the thread that starts it, should the test die first.
  std::vector<std::string> args = {KORVEL_LOCAL_SERVICE_PATH, "--port", "0", "--api-key", options_.api_key,
                                   "--exit-with-parent"};
  if (options_.require_workspace) args.push_back("--require-workspace");
  args.insert(args.end(), options_.extra_args.begin(), options_.extra_args.end());
  // These pointers lead into the strings of args, which must not change or go away before the
  // spawn. The null pointer ends the list.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  // Both ends close on exec, so the child keeps only the copy made as its descriptor 1; dup2 does
  // not carry the flag over to the copy.
  if (pipe2(out, O_CLOEXEC) != 0) Throw(fmt::format("pipe: {}", std::strerror(errno)));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end, or read would never report end of file when the child
  // exits early.
  close(out[1]);
  // posix_spawn returns the error number itself, so the message uses rc and not errno.
  if (rc != 0) {
    close(out[0]);
    Throw(fmt::format("cannot start {}: {}", argv[0], std::strerror(rc)));
  }
  pid_ = pid;

  // The ready line, read with a deadline so that a broken service fails the test instead of hanging it.
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + options_.start_deadline;
  while (line.find('\n') == std::string::npos) {
    // The time left is worked out anew on each pass, so output that arrives in pieces does not
    // extend the deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{out[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      close(out[0]);
      // The destructor does not run for an object whose constructor throws, so the child must be
      // stopped here before each Throw.
      Stop();
      Throw("no ready line before the deadline");
    }
    char buf[256];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) {
      close(out[0]);
      Stop();
      Throw("exited before its ready line: " + line);
    }
    line.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  const std::string prefix = "listening on http://127.0.0.1:";
  if (!line.starts_with(prefix)) {
    Stop();
    Throw("unexpected ready line: " + line);
  }
  // atoi stops at the first character that is no digit, so the line break does no harm:
  // "...127.0.0.1:4321\n" gives 4321.
  port_ = std::atoi(line.c_str() + prefix.size());
  base_url_ = fmt::format("http://127.0.0.1:{}", port_);
}

LocalService::~LocalService() { Stop(); }

// The pid is cleared before anything else, so a second call, such as the destructor's after an
// explicit stop, returns 0 and signals nobody. Only the first call reports the real exit status.
int LocalService::Stop(int signal_number) {
  if (pid_ <= 0) return 0;
  pid_t pid = pid_;
  pid_ = -1;
  kill(pid, signal_number);
  // A pidfd becomes readable when the process ends, which allows a wait with a limit of 20
  // seconds; waitpid has no timeout of its own.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool exited = false;
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    exited = poll(&p, 1, 20000) > 0;
    close(pidfd);
  }
  if (!exited) kill(pid, SIGKILL);
  int status = 0;
  // Reaps the child so that no zombie stays behind, and tries again when a signal interrupts the
  // wait.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!exited) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Opens a client of its own for each call, so calls share no connection. When no response comes
// the result keeps status 0, and the caller has to check for it.
HttpResponse LocalService::Request(std::string_view method, std::string_view target, std::string_view body,
                                   std::vector<std::pair<std::string, std::string>> headers) const {
  httplib::Client client("127.0.0.1", port_);
  // The target must reach the service exactly as given; encoding here would change escapes that
  // the caller already wrote.
  client.set_url_encode(false);
  client.set_read_timeout(std::chrono::seconds(120));
  client.set_write_timeout(std::chrono::seconds(120));
  httplib::Headers request_headers;
  std::string content_type;
  for (auto& [name, value] : headers) {
    // Content-Type is held back and set once on the request; if it is passed more than once, the
    // last value that is not followed by another counts.
    if (strcasecmp(name.c_str(), "Content-Type") == 0) {
      content_type = value;
    } else {
      request_headers.emplace(name, value);
    }
  }
  httplib::Request req;
  req.method = std::string(method);
  req.path = std::string(target);
  req.headers = std::move(request_headers);
  if (!content_type.empty()) req.set_header("Content-Type", content_type);
  req.body = std::string(body);
  httplib::Result result = client.send(req);
  HttpResponse response;
  if (!result) return response;
  response.status = result->status;
  response.body = result->body;
  for (const auto& [name, value] : result->headers) response.headers.emplace_back(name, value);
  return response;
}

HttpResponse LocalService::Api(std::string_view method, std::string_view target, std::string_view body) const {
  std::vector<std::pair<std::string, std::string>> headers = {{"Authorization", "Bearer " + options_.api_key}};
  // A call without a body sends no Content-Type.
  if (!body.empty()) headers.emplace_back("Content-Type", "application/json");
  return Request(method, target, body, std::move(headers));
}

std::string LocalService::Control(std::string_view method, std::string_view target, std::string_view body) const {
  HttpResponse r = Request(method, target, body, {{"Content-Type", "application/json"}});
  // A failed connection has status 0 and so throws here too.
  if (r.status != 200) Throw(fmt::format("{} {} answered {}: {}", method, target, r.status, r.body));
  return r.body;
}

std::string LocalService::Script(std::string_view method, std::string_view path, std::string_view responses) const {
  // Parses without exceptions, so malformed text is reported with the text itself and never
  // reaches the service.
  nlohmann::json parsed = nlohmann::json::parse(responses, nullptr, false);
  if (parsed.is_discarded()) Throw("Script: responses are not JSON: " + std::string(responses));
  nlohmann::json body = {{"method", method}, {"path", path}, {"responses", std::move(parsed)}};
  return Control("POST", "/_local/script", body.dump());
}

std::string LocalService::ClearScripts() const { return Control("DELETE", "/_local/script", ""); }

std::string LocalService::RequestLog() const { return Control("GET", "/_local/requests", ""); }

// The service does the waiting, and the deadline travels as timeoutMs: 20 seconds is sent as
// 20000. It should stay below the 120 second read timeout of Request, or the connection gives up
// first.
std::string LocalService::WaitForRequests(std::string_view method, std::string_view path, int count,
                                          std::chrono::milliseconds deadline) const {
  std::string target = fmt::format("/_local/requests/wait?method={}&path={}&count={}&timeoutMs={}", Escape(method),
                                   Escape(path), count, deadline.count());
  return Control("GET", target, "");
}

std::string LocalService::RequestPart(int64_t seq, size_t index) const {
  return Control("GET", fmt::format("/_local/requests/{}/parts/{}", seq, index), "");
}

void LocalService::ClearRequestLog() const { Control("DELETE", "/_local/requests", ""); }
void LocalService::Reset() const { Control("POST", "/_local/reset", ""); }
std::string LocalService::Settings(std::string_view json) const { return Control("POST", "/_local/settings", json); }
// Empty text selects the GET that only reads the state; anything else is posted as new settings.
std::string LocalService::Uploads(std::string_view json) const {
  return json.empty() ? Control("GET", "/_local/uploads", "") : Control("POST", "/_local/uploads", json);
}
std::string LocalService::SetRun(std::string_view id, std::string_view json) const {
  return Control("POST", fmt::format("/_local/runs/{}", Escape(id)), json);
}
std::string LocalService::AddFile(std::string_view json) const { return Control("POST", "/_local/files", json); }
std::string LocalService::SetFile(std::string_view id, std::string_view json) const {
  return Control("POST", fmt::format("/_local/files/{}", Escape(id)), json);
}
// The kind goes into the JSON unescaped, so it must be a plain word: "extract" and 3 give {"kind":
// "extract", "count": 3}.
std::string LocalService::AddRunSet(std::string_view kind, int count) const {
  return Control("POST", "/_local/run_sets", fmt::format(R"({{"kind": "{}", "count": {}}})", kind, count));
}
std::string LocalService::AddEditTemplate(std::string_view json) const {
  return Control("POST", "/_local/edit_templates", json);
}

}  // namespace testsupport
