#include "sdk/core/http.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/mman.h>

#include "sdk/text.hpp"

namespace korvel::core {
namespace {

class MemoryBody final : public RequestBody {
 public:
  explicit MemoryBody(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) const override {
    if (offset >= bytes_.size()) return 0;
    std::size_t n = std::min<std::uint64_t>(buffer.size(), bytes_.size() - offset);
    std::memcpy(buffer.data(), bytes_.data() + offset, n);
    return n;
  }

 private:
  std::string bytes_;
};

// One easy handle with the multi handle that drives it. The multi handle owns
// the connection cache, so a session that goes back to the pool keeps its
// connections open for the next request.
struct Session {
  CURLM* multi = curl_multi_init();
  CURL* easy = curl_easy_init();
  ~Session() {
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
  }
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  bool Append(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) return false;
    list = next;
    return true;
  }
};

// The state of one exchange, shared with libcurl's callbacks.
struct Transfer {
  HTTPRequest* request = nullptr;
  CURL* easy = nullptr;
  std::uint64_t max_body = kMaxResponseBody;
  HTTPResponse response;
  std::uint64_t body_offset = 0;
  // An error of reading the request body or of the caller's body sink.
  std::optional<Error> callback_error;
  // Whether the request may go out again after the service may have read it.
  bool repeatable = false;
  // The requests libcurl has begun for this exchange, the request bytes it
  // had written before the latest one began, and whether any answer has come
  // since.
  int requests_begun = 0;
  long written_before = 0;
  bool answered = false;
  // libcurl was about to send again a request the service may have acted on.
  bool resend_refused = false;
};

// Only a request that changes nothing may go out twice: a service that read
// a create, an upload, a delete or a cancel before the connection dropped has
// acted on it, and a second copy would act again (or answer 404 to a delete
// that happened).
bool Repeatable(std::string_view method) { return method == "GET" || method == "HEAD" || method == "OPTIONS"; }

// A request with side effects takes only a connection idle for less than
// three seconds (libcurl counts whole seconds past this), so that the service
// is rarely closing it as the request arrives: the request would fail then,
// since it is never sent again.
constexpr long kMaxIdleSecondsForWrites = 2;

bool Successful(int status) { return status >= 200 && status <= 299; }

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// libcurl begins each request of an exchange here: the first, the one after
// a redirect (an answer came), and the one it sends again by itself when a
// reused connection closed before any answer. That last one goes only for a
// request that changes nothing, or when none of the request had been written.
int BeginRequest(void* data, char*, char*, int, int) {
  auto* transfer = static_cast<Transfer*>(data);
  long written = 0;
  curl_easy_getinfo(transfer->easy, CURLINFO_REQUEST_SIZE, &written);
  if (transfer->requests_begun++ > 0 && !transfer->answered && !transfer->repeatable &&
      written > transfer->written_before) {
    transfer->resend_refused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  transfer->written_before = written;
  transfer->answered = false;
  return CURL_PREREQFUNC_OK;
}

size_t ReadBody(char* buffer, size_t size, size_t count, void* data) {
  auto* transfer = static_cast<Transfer*>(data);
  auto read = transfer->request->body->ReadAt(transfer->body_offset, {buffer, size * count});
  if (!read) {
    transfer->callback_error = read.error();
    return CURL_READFUNC_ABORT;
  }
  transfer->body_offset += *read;
  return *read;
}

// libcurl rewinds the body when it sends it again: after a redirect that keeps
// the method, or for a second copy that BeginRequest let go.
int SeekBody(void* data, curl_off_t offset, int origin) {
  auto* transfer = static_cast<Transfer*>(data);
  if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
  transfer->body_offset = static_cast<std::uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

size_t ReceiveHeader(char* buffer, size_t size, size_t count, void* data) {
  auto* transfer = static_cast<Transfer*>(data);
  transfer->answered = true;
  std::string_view line(buffer, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response begins (after a redirect or an interim 1xx): only the
    // last one's headers and body belong to the result.
    transfer->response.header = HeaderMap();
    transfer->response.body.clear();
    auto space = line.find(' ');
    int status = 0;
    if (space != std::string_view::npos) {
      for (size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        status = status * 10 + (line[i] - '0');
        if (status > 999) break;
      }
    }
    transfer->response.status_code = status;
    return line.size();
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos && colon > 0) {
    transfer->response.header.Add(TrimSpace(line.substr(0, colon)), std::string(TrimSpace(line.substr(colon + 1))));
  }
  return line.size();
}

// A large body is held in huge pages where the system allows it: one fault
// then maps 2 MiB, and on a machine where page faults are dear they, not the
// copying, are most of the time the body takes to arrive.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

void AdviseHugePages(std::string& body) {
  if (body.capacity() < 4 * kHugePage) return;
  auto begin = (reinterpret_cast<std::uintptr_t>(body.data()) + kHugePage - 1) & ~(kHugePage - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(body.data()) + body.capacity()) & ~(kHugePage - 1);
  // Only a hint: where it is refused the body lies in small pages as before.
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// A body of a length given up front is received into one buffer of that size
// (and the padding), never more than the body may hold: one that announces
// more grows from there until it passes the limit.
void ReserveAnnouncedBody(HTTPResponse& response, std::uint64_t max_body) {
  // A compressed body's length says little of its decoded size.
  std::string encoding = response.header.Get("Content-Encoding");
  if (!encoding.empty() && !EqualFold(encoding, "identity")) return;
  std::string length = response.header.Get("Content-Length");
  std::uint64_t announced = 0;
  auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), announced);
  if (ec != std::errc() || end != length.data() + length.size() || length.empty()) return;
  response.body.reserve(static_cast<std::size_t>(std::min(announced, max_body)) + kBodyPadding);
  AdviseHugePages(response.body);
}

size_t ReceiveBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view chunk(data, size * count);
  if (transfer->request->body_sink && Successful(transfer->response.status_code)) {
    auto written = transfer->request->body_sink(chunk);
    if (!written) {
      transfer->callback_error = written.error();
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    std::string& body = transfer->response.body;
    // A peer that never ends its body would otherwise fill the memory.
    if (body.size() + chunk.size() > transfer->max_body) {
      transfer->callback_error =
          Error(fmt::format("{} {}: the response body exceeds the limit of {} bytes", transfer->request->method,
                            RedactedURL(transfer->request->url), transfer->max_body));
      return CURL_WRITEFUNC_ERROR;
    }
    if (body.empty()) ReserveAnnouncedBody(transfer->response, transfer->max_body);
    if (body.capacity() < body.size() + chunk.size() + kBodyPadding) {
      std::size_t room = std::max(body.capacity() * 2, body.size() + chunk.size() + kBodyPadding);
      body.reserve(std::min<std::uint64_t>(room, transfer->max_body + kBodyPadding));
      AdviseHugePages(body);
    }
    body.append(chunk);
  }
  return chunk.size();
}

int Progress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(data)->request->context.Done() ? 1 : 0;
}

// How long the loop waits for socket activity before it looks at the context again.
constexpr auto kContextPoll = std::chrono::milliseconds(50);
// Idle sessions kept for reuse; more only exist while that many requests run at once.
constexpr size_t kMaxIdleSessions = 16;

std::optional<std::string> Env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

bool HTTPScheme(std::string_view url) {
  auto colon = url.find("://");
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme == "http" || scheme == "https";
}

class CurlClient final : public HTTPClient {
 public:
  explicit CurlClient(HTTPClientConfig config) : config_(config) {
    // Like the curl tool: a bundle named in the environment replaces the system's.
    ca_file_ = Env("CURL_CA_BUNDLE");
    if (!ca_file_) ca_file_ = Env("SSL_CERT_FILE");
    ca_path_ = Env("SSL_CERT_DIR");
  }

  Result<HTTPResponse> Do(HTTPRequest& request) override;

 private:
  std::unique_ptr<Session> Acquire() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto session = std::move(idle_.back());
        idle_.pop_back();
        return session;
      }
    }
    auto session = std::make_unique<Session>();
    if (session->easy == nullptr || session->multi == nullptr) return nullptr;
    return session;
  }

  void Release(std::unique_ptr<Session> session) {
    std::lock_guard lock(mutex_);
    if (idle_.size() < kMaxIdleSessions) idle_.push_back(std::move(session));
  }

  Result<void> Configure(CURL* easy, Transfer& transfer, HeaderList& headers, char* error_buffer) const;

  HTTPClientConfig config_;
  std::optional<std::string> ca_file_;
  std::optional<std::string> ca_path_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Session>> idle_;  // guarded by mutex_
};

Result<void> CurlClient::Configure(CURL* easy, Transfer& transfer, HeaderList& headers, char* error_buffer) const {
  HTTPRequest& request = *transfer.request;
  curl_easy_reset(easy);
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  // Path segments are escaped by the library; "." and ".." must reach the server as sent.
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
  if (config_.timeout.count() > 0)
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(config_.timeout.count()));
  if (ca_file_) curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file_->c_str());
  if (ca_path_) curl_easy_setopt(easy, CURLOPT_CAPATH, ca_path_->c_str());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ReceiveHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, ReceiveBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, BeginRequest);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);

  const std::string& method = request.method;
  transfer.repeatable = Repeatable(method);
  if (!transfer.repeatable) curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, kMaxIdleSecondsForWrites);
  if (request.body) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, ReadBody);
    curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, SeekBody);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->Size()));
    if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (method == "POST" || method == "PUT" || method == "PATCH") {
    // A bodiless write still says so, with Content-Length: 0.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  for (const auto& [name, values] : request.header) {
    for (const auto& value : values) {
      // "Name;" is libcurl's way of sending a header with an empty value.
      if (!headers.Append(value.empty() ? name + ";" : name + ": " + value)) return Fail("out of memory");
    }
  }
  // Only the headers of the request travel: no libcurl defaults, no 100-continue round trip.
  if (!request.header.Has("Accept") && !headers.Append("Accept:")) return Fail("out of memory");
  if (request.body && !request.header.Has("Content-Type") && !headers.Append("Content-Type:")) {
    return Fail("out of memory");
  }
  if (!headers.Append("Expect:")) return Fail("out of memory");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
  return {};
}

Result<HTTPResponse> CurlClient::Do(HTTPRequest& request) {
  if (!ValidHeaderName(request.method)) {
    return Fail(fmt::format("invalid method {}", Quote(request.method)));
  }
  for (const auto& [name, values] : request.header) {
    if (!ValidHeaderName(name)) return Fail(fmt::format("invalid header field name {}", Quote(name)));
    for (const auto& value : values) {
      // The value is not shown: it may be a credential.
      if (!ValidHeaderValue(value)) return Fail(fmt::format("invalid header field value for {}", name));
    }
  }
  if (!HTTPScheme(request.url)) {
    auto colon = request.url.find(':');
    return Fail(NewRequestError(request.method, request.url,
                                Error(colon == std::string::npos ? "unsupported URL: no protocol scheme"
                                                                 : fmt::format("unsupported protocol scheme {}",
                                                                               Quote(request.url.substr(0, colon)))),
                                false));
  }
  if (auto ended = request.context.Err()) return Fail(*ended);

  auto session = Acquire();
  if (!session) return Fail(NewRequestError(request.method, request.url, Error("cannot start a transfer"), false));

  Transfer transfer;
  transfer.request = &request;
  transfer.easy = session->easy;
  transfer.max_body = config_.max_body;
  HeaderList headers;
  char error_buffer[CURL_ERROR_SIZE] = {};
  KORVEL_TRY(Configure(session->easy, transfer, headers, error_buffer));

  curl_multi_add_handle(session->multi, session->easy);
  CURLcode result = CURLE_OK;
  bool finished = false;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(session->multi, &running) != CURLM_OK) break;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(session->multi, &left)) {
      if (message->msg == CURLMSG_DONE) {
        result = message->data.result;
        finished = true;
      }
    }
    if (finished || running == 0) break;
    if (request.context.Done()) break;
    auto wait = kContextPoll;
    if (auto deadline = request.context.Deadline()) {
      auto until = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Context::Clock::now());
      wait = std::clamp(until, std::chrono::milliseconds(0), wait);
    }
    if (curl_multi_poll(session->multi, nullptr, 0, static_cast<int>(wait.count()), nullptr) != CURLM_OK) break;
  }
  curl_multi_remove_handle(session->multi, session->easy);
  long status = 0;
  curl_easy_getinfo(session->easy, CURLINFO_RESPONSE_CODE, &status);
  // The bytes of request headers written to the connection: none when the
  // failure came before the request went out.
  long request_bytes = 0;
  curl_easy_getinfo(session->easy, CURLINFO_REQUEST_SIZE, &request_bytes);
  Release(std::move(session));

  if (!finished || result != CURLE_OK) {
    if (auto ended = request.context.Err()) return Fail(*ended);
    if (transfer.resend_refused) {
      return Fail(NewRequestError(request.method, request.url,
                                  Error("the connection closed before any answer; the request was not sent again"),
                                  false, false, true));
    }
    if (transfer.callback_error) return Fail(*transfer.callback_error);
    if (!finished) {
      return Fail(
          NewRequestError(request.method, request.url, Error("transfer stopped"), false, false, request_bytes > 0));
    }
    std::string cause = error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(result);
    const bool untrusted = result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CACERT_BADFILE ||
                           result == CURLE_SSL_ISSUER_ERROR;
    return Fail(NewRequestError(request.method, request.url, Error(std::move(cause)),
                                result == CURLE_OPERATION_TIMEDOUT, untrusted, request_bytes > 0));
  }
  if (status != 0) transfer.response.status_code = static_cast<int>(status);
  return std::move(transfer.response);
}

}  // namespace

std::shared_ptr<const RequestBody> BytesBody(std::string bytes) {
  return std::make_shared<const MemoryBody>(std::move(bytes));
}

namespace {

// Where the URL's authority starts, and where its user information ends (at
// its '@'; npos without one). A password may hold '/', '?' or '#' unescaped,
// which ends the authority early: "u:pa" of "https://u:pa/ss@host/". So when
// what would be the authority holds a ':' and no '@', a later '@' ends a user
// information all the same, one that runs on to the last '@' before the next
// '/', '?' or '#'. The cost: a URL with a port and an '@' in its path, query
// or fragment shows only what follows that '@'.
struct UserInfo {
  std::size_t start = 0;
  std::size_t at = std::string_view::npos;
};

UserInfo FindUserInfo(std::string_view url) {
  UserInfo info;
  std::size_t scheme = url.find("://");
  info.start = scheme == std::string_view::npos ? 0 : scheme + 3;
  std::size_t end = url.find_first_of("/?#", info.start);
  std::string_view authority = url.substr(info.start, end == std::string_view::npos ? url.npos : end - info.start);
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    info.at = info.start + at;
    return info;
  }
  if (end == std::string_view::npos || authority.find(':') == std::string_view::npos) return info;
  std::size_t first = url.find('@', end);
  if (first == std::string_view::npos) return info;
  std::size_t next = url.find_first_of("/?#", first);
  info.at = url.substr(0, next).rfind('@');
  return info;
}

}  // namespace

std::string RedactedURL(std::string_view url) {
  UserInfo info = FindUserInfo(url);
  if (info.at == std::string_view::npos) return std::string(url);
  std::string shown(url.substr(0, info.start));
  shown += "***";
  shown += url.substr(info.at);
  return shown;
}

std::string URLOrigin(std::string_view url) {
  UserInfo info = FindUserInfo(url);
  std::size_t host = info.at == std::string_view::npos ? info.start : info.at + 1;
  std::string origin(url.substr(0, info.start));
  origin += url.substr(host, url.find_first_of("/?#", host) - host);
  return origin;
}

Error NewRequestError(std::string_view method, std::string url, Error cause, bool timed_out, bool untrusted_certificate,
                      bool sent) {
  url = RedactedURL(url);
  // The text reads like the operation it failed in: `Post "https://...": cause`.
  std::string op(method);
  for (size_t i = 1; i < op.size(); ++i) op[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(op[i])));
  auto message = fmt::format("{} {}: {}", op, Quote(url), cause.Message());
  auto detail = std::make_shared<RequestError>();
  detail->method = std::string(method);
  detail->url = std::move(url);
  detail->timed_out = timed_out;
  detail->untrusted_certificate = untrusted_certificate;
  detail->sent = sent;
  detail->text = message;
  return Error::WithDetail(std::move(message), std::move(detail), std::move(cause));
}

std::shared_ptr<HTTPClient> NewHTTPClient(HTTPClientConfig config) {
  // Once per process, before any handle exists.
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)initialised;
  return std::make_shared<CurlClient>(config);
}

}  // namespace korvel::core
