#include "internal/cli/execute.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "internal/cli/palette.hpp"
#include "internal/cli/render.hpp"
#include "internal/cli/root.hpp"
#include "internal/korvelx/api_error.hpp"
#include "internal/korvelx/debug.hpp"
#include "internal/output/output.hpp"
#include "sdk/text.hpp"

namespace cli {
namespace {

constexpr std::string_view kLabel = "Error:";
constexpr std::string_view kIndent = "       ";
constexpr std::string_view kUnreachableHint =
    "check your network connection, the region (--region, KORVEL_REGION or the config file's region) and the base "
    "URL (KORVEL_BASE_URL or the config file's baseUrl), and whether the API is reachable";
// The certificates the HTTP client trusts come from the system unless the
// environment names others; a proxy that re-signs traffic needs its own CA.
constexpr std::string_view kUntrustedCertificateHint =
    "the server's TLS certificate is not trusted: CURL_CA_BUNDLE or SSL_CERT_FILE names a CA bundle to trust and "
    "SSL_CERT_DIR a folder of CA certificates; https_proxy and no_proxy choose a proxy";

// The signal handler's only channel to the watcher thread: one byte per signal.
// Process-wide because signal dispositions are.
int process_signal_pipe[2] = {-1, -1};
std::once_flag process_signal_pipe_once;

void onShutdownSignal(int) {
  int saved = errno;
  char byte = 's';
  [[maybe_unused]] auto written = write(process_signal_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void formatError(std::ostream& out, bool color, const korvel::Error& error, bool terminal, std::string_view api_key,
                 std::span<const std::string> secrets) {
  palette colors(color);
  std::vector<std::string> hidden(secrets.begin(), secrets.end());
  hidden.emplace_back(api_key);
  auto sanitize = [terminal](std::string text) { return terminal ? iostreams::SanitizeForTerminal(text) : text; };
  // Only what came from outside is masked: korvel's own words stay as written.
  auto clean = [&](std::string_view text) { return sanitize(korvelx::maskSecrets(std::string(text), hidden)); };
  auto clean_error = [&](const korvel::Error& from) { return sanitize(korvelx::maskSecretsInError(from, hidden)); };
  std::string label = colors.Red(kLabel);
  std::string block;
  if (auto api_error = korvelx::AsAPIError(error)) {
    block += api_error->Code.empty() ? fmt::format("{} HTTP {}\n", label, api_error->StatusCode)
                                     : fmt::format("{} {}\n", label, clean(api_error->Code));
    if (auto message = korvel::TrimSpace(api_error->Message); !message.empty()) {
      // A body without a message is told by the status's own reason phrase.
      const bool own = message == korvelx::StatusText(api_error->StatusCode);
      block += fmt::format("{}{}\n", kIndent, own ? std::string(message) : clean(message));
    }
    if (!api_error->RequestID.empty()) {
      block += fmt::format("{}{}\n", kIndent, colors.Dim("request: " + clean(api_error->RequestID)));
    }
  } else if (auto failure = korvelx::requestFailureFromSDK(error)) {
    // A request that went out may have been acted on before the connection
    // dropped: a blind retry would make a second one.
    std::string made;
    if (const auto* maybe = error.As<MayExist>(); maybe != nullptr && failure->sent) {
      std::string advice = maybe->Look.empty()
                               ? std::string("no command lists it, so retry only if a second one does no harm")
                               : fmt::format("look with '{}' before retrying", maybe->Look);
      made = fmt::format(
          "{}{}\n", kIndent,
          colors.Dim(sanitize(fmt::format("the request was sent: {} may have been created; {}", maybe->What, advice))));
    }
    if (failure->timeout) {
      block += fmt::format("{} request timed out\n", label);
      block += fmt::format("{}{}\n", kIndent,
                           colors.Dim("raise --http-timeout or KORVEL_HTTP_TIMEOUT; for long runs use --wait=false and "
                                      "poll with 'korvel runs watch'"));
    } else {
      block += fmt::format("{} could not reach the Korvel API\n", label);
      block += fmt::format("{}{}\n", kIndent,
                           colors.Dim(failure->untrusted_certificate ? kUntrustedCertificateHint : kUnreachableHint));
    }
    block += made;
    // The failed request's own error: its text is the detail's.
    const korvel::Error* request_error = &error;
    while (request_error != nullptr && request_error->Message() != failure->text) {
      request_error = request_error->Unwrap();
    }
    std::string detail = request_error != nullptr ? clean_error(*request_error) : clean(failure->text);
    block += fmt::format("{}{}\n", kIndent, colors.Dim("detail: " + detail));
  } else if (error.Is(korvel::ErrorKind::DeadlineExceeded)) {
    block += fmt::format("{} request timed out (raise --http-timeout / KORVEL_HTTP_TIMEOUT)\n", label);
  } else {
    // A text of several lines (a filter's position, the values a flag
    // takes) goes on under the first line, as the block's other lines do.
    std::string text = clean_error(error);
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', end + 1)) {
      if (end + 1 < text.size() && text[end + 1] != '\n') text.insert(end + 1, kIndent);
    }
    block += fmt::format("{} {}\n", label, text);
  }
  out << block;
  out.flush();
}

void printError(const iostreams::IOStreams& io, const korvel::Error& error, const iostreams::LookupEnv& env,
                std::string_view api_key, std::span<const std::string> secrets) {
  bool color = io.IsStderrTTY() && !env("NO_COLOR").has_value() && env("CLICOLOR") != "0";
  formatError(*io.ErrOut, color, error, io.IsStderrTTY(), api_key, secrets);
}

int exitStatus(const korvel::Result<void>& result, const korvel::Context& context, const iostreams::IOStreams& io,
               const iostreams::LookupEnv& env, std::string_view api_key, std::span<const std::string> secrets) {
  if (result) return 0;
  if (context.Done()) {
    *io.ErrOut << "Cancelled.\n";
    io.ErrOut->flush();
    return 130;
  }
  // The reader of standard output went away: end quietly, as filters do.
  if (output::IsClosedOutput(result.error())) return kClosedOutputStatus;
  printError(io, result.error(), env, api_key, secrets);
  return 1;
}

std::pair<korvel::Context, std::function<void()>> notifyShutdownSignals() {
  std::call_once(process_signal_pipe_once, [] {
    if (pipe2(process_signal_pipe, O_CLOEXEC) == 0) {
      // The handler must never block, whatever piles up after the watcher stops.
      fcntl(process_signal_pipe[1], F_SETFL, fcntl(process_signal_pipe[1], F_GETFL) | O_NONBLOCK);
    }
  });
  auto [context, cancel] = korvel::Context::WithCancel(korvel::Context::Background());
  if (process_signal_pipe[0] < 0) return {context, cancel};
  struct sigaction action {};
  action.sa_handler = onShutdownSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A closed terminal ends the work as a terminate does, so that temporary
  // files go and closing notes are written; a hang-up ignored from the start
  // (nohup) stays ignored.
  struct sigaction hang_up {};
  if (sigaction(SIGHUP, nullptr, &hang_up) == 0 && hang_up.sa_handler != SIG_IGN) sigaction(SIGHUP, &action, nullptr);
  auto watcher = std::make_shared<std::thread>([cancel = cancel] {
    for (;;) {
      char byte = 0;
      ssize_t count = read(process_signal_pipe[0], &byte, 1);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0 || byte == 'q') return;
      // Later signals land here too and change nothing.
      cancel();
    }
  });
  auto stop = [watcher] {
    if (!watcher->joinable()) return;
    char byte = 'q';
    // The write end is non-blocking; the watcher drains the pipe, so retry on a full one.
    while (write(process_signal_pipe[1], &byte, 1) < 0 && (errno == EAGAIN || errno == EINTR)) {
      std::this_thread::yield();
    }
    watcher->join();
  };
  return {context, stop};
}

int Execute(int argc, char** argv) {
  auto [context, stop] = notifyShutdownSignals();
  auto app = std::make_shared<App>();
  app->IO = iostreams::System();
  auto root = NewRoot(app);
  cmdtree::Args arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // A closed pipe is reported by the failed write, so the command can end
  // cleanly instead of being killed mid-way.
  std::signal(SIGPIPE, SIG_IGN);
  korvel::Result<void> result = root->Execute(context, arguments);
  // What a command wrote without checking (help, the version) is checked here.
  if (auto flushed = output::checkStream(*app->IO.Out); result && !flushed) result = flushed;
  stop();
  std::vector<std::string> secrets = app->SecretsInUse;
  secrets.insert(secrets.end(), app->CredentialsInUse.begin(), app->CredentialsInUse.end());
  return exitStatus(result, context, app->IO, iostreams::ProcessEnv, app->APIKeyInUse, secrets);
}

}  // namespace cli
