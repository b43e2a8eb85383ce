#include "localservice/server.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include <fmt/format.h>
#include <httplib.h>

#include "localservice/api.hpp"
#include "localservice/state.hpp"

namespace localservice {

namespace {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// httplib reads a multipart body into its own form map; the service wants the
// raw bytes (to log the parts as sent and to keep one copy of an upload), so
// the header is set aside before routing and put back in the handler.
constexpr const char* kStashedContentType = "X-Local-Service-Stashed-Content-Type";

// A response the control API queued for a route.
struct Scripted {
  // Empty when the script only delays the request or adds headers; the request then goes on to its
  // normal handler.
  std::optional<int> status;
  HeaderList headers;
  // Shared by the copies of a response queued more than once.
  std::shared_ptr<const std::string> body_text;
  // Takes precedence over body_text when both are set.
  std::optional<json> body;
  // Waited out before close or status is looked at, so a response can be both late and dropped.
  int delay_ms = 0;
  // Wins over status: a response with both drops the connection and sends nothing.
  bool close = false;
};

// Answers queued for one method and path. Handle takes one response per matching request from the
// front of the queue; once the queue is empty the script stays in the list but no longer matches.
struct Script {
  std::string method;  // empty: any
  std::string path;    // a raw path or a route pattern such as /extract_runs/{id}
  std::deque<Scripted> responses;
};

// One request as it was received, kept until the log is cleared. It is stored before the answer is
// made, so a reader of the log can meet an entry that is still being served.
struct LogEntry {
  // Rises by one per logged request and is not restarted by a reset or by clearing the log, so a
  // number is never used for two entries.
  int64_t seq = 0;
  std::string method;
  std::string target;
  std::string path;
  std::string query;
  HeaderList headers;
  // Shared with the request being served. The parts hold offsets into this buffer, so the two must
  // stay together.
  std::shared_ptr<const std::string> body;
  // True only when the body was parsed successfully as multipart; a malformed one is logged as a
  // plain body with no parts.
  bool multipart = false;
  std::vector<FormPart> parts;
  // Stays 0 until the answer is known, and for good when the connection is dropped.
  int status = 0;
  std::string request_id;
  // The client's port: requests that share it came over one connection.
  int remote_port = 0;
};

// The outcome of a route lookup. A null route with bad_escape set means that a pattern failed on a
// malformed escape, which Api reports as a 400 instead of a 404.
struct Match {
  const Route* route = nullptr;
  std::vector<std::string> params;
  bool bad_escape = false;
};

// Splits a path at its slashes without decoding. "/files/upload" gives "files" and "upload",
// "/files/" gives "files" and an empty segment, and a path with no leading slash gives nothing.
// The views point into the caller's text, which must outlive them.
std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> out;
  if (path.empty() || path.front() != '/') return out;
  path.remove_prefix(1);
  while (true) {
    size_t slash = path.find('/');
    out.push_back(path.substr(0, slash));
    // The last segment has been added by now, so this also ends a path without further slashes.
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// Routes match on the raw path, segment by segment, so an escaped slash in an
// ID stays inside its segment.
bool MatchPattern(std::string_view pattern, std::string_view raw_path, std::vector<std::string>* params,
                  bool* bad_escape) {
  auto want = Segments(pattern);
  auto got = Segments(raw_path);
  // A path with no leading slash has no segments; without the second test it would match a pattern
  // that has none either.
  if (want.size() != got.size() || got.empty()) return false;
  // Collected apart from params, so a pattern that fails halfway leaves the caller's values
  // untouched.
  std::vector<std::string> values;
  for (size_t i = 0; i < want.size(); ++i) {
    // A segment that opens with a brace accepts whatever stands there, even an empty segment, and
    // yields its decoded text. For "/extract_runs/{id}" and "/extract_runs/a%2Fb" the value is
    // "a/b".
    if (want[i].starts_with('{')) {
      std::string decoded;
      if (!PercentDecode(got[i], false, decoded)) {
        if (bad_escape) *bad_escape = true;
        return false;
      }
      values.push_back(std::move(decoded));
    } else if (want[i] != got[i]) {
      return false;
    }
  }
  if (params) *params = std::move(values);
  return true;
}

// Returns the first route in table order that fits. A literal pattern must therefore stand before
// a placeholder pattern of the same method and length that would also accept its path.
Match FindRoute(std::string_view method, std::string_view raw_path) {
  Match match;
  for (const Route& route : ApiRoutes()) {
    std::string_view route_method = route.method;
    // HEAD is answered like GET, without a body.
    if (route_method != method && !(method == "HEAD" && route_method == "GET")) continue;
    if (MatchPattern(route.pattern, raw_path, &match.params, &match.bad_escape)) {
      match.route = &route;
      return match;
    }
  }
  return match;
}

// Compares the media type alone, ignoring case and parameters: "Application/JSON; charset=utf-8"
// is cut at the semicolon and equals "application/json". The type argument must be in lower case,
// because only the header's side is folded.
bool MediaTypeIs(std::string_view content_type, std::string_view type) {
  // Without a semicolon, find returns npos and substr keeps the whole value.
  std::string_view media = content_type.substr(0, content_type.find(';'));
  while (!media.empty() && media.back() == ' ') media.remove_suffix(1);
  if (media.size() != type.size()) return false;
  for (size_t i = 0; i < media.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(media[i])) != type[i]) return false;
  }
  return true;
}

// The headers the client sent, sorted by name (repeated ones in the order
// received), without those the server library adds about the connection.
HeaderList HeadersOf(const httplib::Request& req) {
  HeaderList headers;
  for (const auto& [name, value] : req.headers) {
    if (name == kStashedContentType || name == "LOCAL_ADDR" || name == "LOCAL_PORT" || name == "REMOTE_ADDR" ||
        name == "REMOTE_PORT") {
      continue;
    }
    headers.emplace_back(name, value);
  }
  return headers;
}

// Describes one part by cutting its bytes out of the entry's body, so it needs an entry whose body
// is set. Headers are written as name and value pairs in an array, which keeps repeated names and
// their order.
json LogPartJson(const LogEntry& entry, const FormPart& part) {
  std::string_view content = std::string_view(*entry.body).substr(part.offset, part.size);
  json headers = json::array();
  for (const auto& [name, value] : part.headers) headers.push_back({name, value});
  json out = {{"name", part.name},
              {"filename", part.filename ? json(*part.filename) : json(nullptr)},
              {"contentType", part.content_type ? json(*part.content_type) : json(nullptr)},
              {"headers", std::move(headers)},
              {"size", part.size},
              {"sha256", Sha256Hex(content)}};
  // The text is included only up to 64 KiB and when it is valid UTF-8, as a JSON string must be.
  // For other parts the size and hash remain, and the bytes can be fetched through the control
  // route for a single part.
  if (part.size <= 65536 && ValidUtf8(content)) out["content"] = std::string(content);
  return out;
}

// Gives the body in one of three forms: a list of parts for multipart, a string for valid UTF-8,
// or base64 for other bytes. bodySize is present in each case. The caller must hold the mutex when
// the entry is in the log.
json LogEntryJson(const LogEntry& entry) {
  json headers = json::array();
  for (const auto& [name, value] : entry.headers) headers.push_back({name, value});
  json out = {{"seq", entry.seq},       {"method", entry.method},        {"target", entry.target},
              {"path", entry.path},     {"query", entry.query},          {"headers", std::move(headers)},
              {"status", entry.status}, {"requestId", entry.request_id}, {"remotePort", entry.remote_port}};
  std::string_view body = entry.body ? std::string_view(*entry.body) : std::string_view();
  out["bodySize"] = body.size();
  if (entry.multipart) {
    json parts = json::array();
    for (const auto& part : entry.parts) parts.push_back(LogPartJson(entry, part));
    out["parts"] = std::move(parts);
  } else if (ValidUtf8(body)) {
    out["body"] = std::string(body);
  } else {
    out["bodyBase64"] = Base64Encode(body);
  }
  return out;
}

// Closes a connection without answering: the socket of this request is found
// by its two ports and shut down, so the peer reads an empty reply.
bool DropConnection(const httplib::Request& req) {
  // Lists this process's open descriptors, since the request object gives the connection's ports
  // and not its socket. It returns false when the directory can't be opened or no socket fits, and
  // callers then fall back to another way of ending the request.
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return false;
  bool dropped = false;
  while (dirent* entry = readdir(dir)) {
    int fd = std::atoi(entry->d_name);
    // Skips the standard streams, and also "." and "..", which atoi turns into 0.
    if (fd <= 2) continue;
    sockaddr_storage local{}, peer{};
    socklen_t local_len = sizeof local, peer_len = sizeof peer;
    // Fails for descriptors that are not sockets, such as files; the listening socket falls out at
    // the next call, as it has no peer.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) continue;
    if (local.ss_family != AF_INET || peer.ss_family != AF_INET) continue;
    auto* l = reinterpret_cast<sockaddr_in*>(&local);
    auto* p = reinterpret_cast<sockaddr_in*>(&peer);
    // Both ports have to fit: the local one is shared by all the server's connections, and the
    // remote one tells them apart. The socket calls give ports in network order, hence the
    // conversion.
    if (ntohs(l->sin_port) == req.local_port && ntohs(p->sin_port) == req.remote_port) {
      // Shuts the connection down but leaves the descriptor open, because the server library still
      // owns it and will close it. Closing it here could let the number be reused while the
      // library still holds it.
      shutdown(fd, SHUT_RDWR);
      dropped = true;
      break;
    }
  }
  closedir(dir);
  return dropped;
}

// Turns the text of a control request into a link mode. Other text ends in BadRequest, which
// throws, so there is no value to return after it.
LinkMode LinkModeFrom(const std::string& text) {
  if (text == "ok") return LinkMode::Ok;
  if (text == "forbidden") return LinkMode::Forbidden;
  if (text == "not_found") return LinkMode::NotFound;
  if (text == "slow") return LinkMode::Slow;
  if (text == "large") return LinkMode::Large;
  BadRequest(fmt::format("download: expected ok, forbidden, not_found, slow or large, got \"{}\"", text));
}

// The bytes a Large or Slow link synthesises: byte i is i % 251.
char PatternByte(uint64_t i) { return static_cast<char>(i % 251); }

}  // namespace

struct Server::Impl {
  // Set on construction and only read afterwards, which is why Api uses it without the mutex.
  Options options;
  httplib::Server http;
  std::mutex mutex;  // guards everything below
  // Replaced as a whole by ResetState, so a reference or iterator into it must not be kept after
  // the mutex is released.
  State state;
  std::vector<LogEntry> log;
  int64_t next_log_seq = 1;
  // Searched in the order queued, so an older script for the same request is used up before a
  // newer one.
  std::vector<Script> scripts;
  std::condition_variable stop_cv;
  std::condition_variable log_cv;  // signalled when a request is logged
  // Atomic because the download provider reads it without the mutex. Stop still sets it under the
  // mutex, for the sake of the two condition variables.
  std::atomic<bool> stopping{false};
  int port = -1;
  int listen_socket = -1;  // the bound socket, once bound
  // Uploads: the wait before each is answered, how many are being received or
  // answered now, and the most there were at once since the last reset.
  int upload_delay_ms = 0;
  int uploads_in_flight = 0;
  int uploads_peak = 0;

  explicit Impl(Options o) : options(std::move(o)) {}

  void Install();
  void Handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader);
  void Api(const httplib::Request& req, httplib::Response& res, LogEntry& entry, const Match& match);
  void Control(const httplib::Request& req, httplib::Response& res, const std::string& path, const std::string& body);
  void Storage(const httplib::Request& req, httplib::Response& res, std::string_view token);
  void SendError(httplib::Response& res, const Fail& fail, const std::string& request_id);
  void SendJson(httplib::Response& res, int status, const json& body);
  bool Pause(int ms);
  void ResetState();
};

void Server::Impl::ResetState() {
  state = State{};
  state.base_url = fmt::format("http://127.0.0.1:{}", port);
}

// Waits and returns true when the full time has passed, or false as soon as the server is
// stopping. It locks the mutex itself, so calling it with the mutex held would deadlock; the wait
// releases it, and other requests go on meanwhile.
bool Server::Impl::Pause(int ms) {
  std::unique_lock lock(mutex);
  return !stop_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
}

void Server::Impl::SendJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // Stored text that is no valid UTF-8 is sent as the real service reads
  // it, with replacement characters.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

// Builds the error envelope, either at the top level or under "error" as the settings say. It
// locks the mutex to read that setting, so callers reach it only after their own lock has gone,
// which a thrown Fail ensures by unwinding.
void Server::Impl::SendError(httplib::Response& res, const Fail& fail, const std::string& request_id) {
  json error = {{"code", fail.code},
                {"message", fail.message},
                {"retryable", RetryableStatus(fail.status)},
                {"requestId", request_id}};
  bool nested;
  {
    std::lock_guard lock(mutex);
    nested = state.settings.nested_errors;
  }
  SendJson(res, fail.status, nested ? json{{"error", std::move(error)}} : error);
}

// Sets up the server library before the socket is bound: pool, timeouts, socket options and
// handlers. Patterns that match every path send each request to Handle, which does the routing
// itself.
void Server::Impl::Install() {
  // Delayed and slow answers hold a worker each; the pool leaves room for them.
  http.new_task_queue = [] { return new httplib::ThreadPool(64); };
  http.set_read_timeout(60);
  http.set_write_timeout(60);
  http.set_keep_alive_timeout(5);
  // A connection serves a client's requests until it closes it: httplib's
  // default closes one after five, and a client with many workers would open
  // connections as fast as it sends, each left waiting in TIME-WAIT.
  http.set_keep_alive_max_count(100000);
  // This replaces the library's own option callback, so the defaults are called by hand. The
  // socket is kept because Bind needs it to enlarge the queue of waiting connections.
  http.set_socket_options([this](socket_t sock) {
    httplib::default_socket_options(sock);
    listen_socket = sock;
  });
  // An answer goes out as a head and a body: without this the body waits for
  // the client's delayed acknowledgement of the head, some 40 ms a request.
  http.set_tcp_nodelay(true);
  // Runs before the library chooses how to read the body, which is the last moment to hide the
  // multipart type from it.
  http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    auto& mutable_req = const_cast<httplib::Request&>(req);
    std::string content_type = req.get_header_value("Content-Type");
    if (content_type.starts_with("multipart/form-data")) {
      auto it = mutable_req.headers.find("Content-Type");
      mutable_req.headers.erase(it);
      mutable_req.headers.emplace(kStashedContentType, content_type);
    }
    // Tells the library to carry on with its normal routing.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Passes a null reader, which tells Handle that whatever body there is already stands in
  // req.body.
  auto plain = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res, nullptr); };
  auto reading = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    Handle(req, res, &reader);
  };
  // The library sends HEAD requests to the GET handlers too, so HEAD needs no line of its own.
  http.Get(".*", plain);
  http.Options(".*", plain);
  // A request without a body may skip the reading handlers, so each method
  // has a plain handler too.
  http.Post(".*", plain);
  http.Put(".*", plain);
  http.Patch(".*", plain);
  http.Delete(".*", plain);
  http.Post(".*", reading);
  http.Put(".*", reading);
  http.Patch(".*", reading);
  http.Delete(".*", reading);
}

// A scripted header replaces the service's own header of that name (the
// request ID, say); an empty value leaves the header out.
static void ApplyScriptedHeaders(httplib::Response& res, const HeaderList& headers) {
  // Erasing first means that a name given twice in the list ends up with its last value.
  for (const auto& [name, value] : headers) {
    res.headers.erase(name);  // the header map compares names ignoring case
    if (!value.empty()) res.set_header(name, value);
  }
}

// The path of each request. The body is read first, because the log, the multipart parser and the
// handlers all work on the complete bytes. Control requests then branch off; the rest are logged
// and matched with a script in one locked step, and answered without holding the mutex except
// where state is read or changed.
void Server::Impl::Handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
  // Set on the response at once, so answers of all kinds carry it, errors included; a scripted
  // header can still replace it.
  std::string request_id = "req_" + RandomHex(12);
  res.set_header("x-korvel-request-id", request_id);

  // An upload counts from its first byte to its answer, so the peak is the
  // number of uploads a client had in flight at once.
  const bool is_upload = req.method == "POST" && req.target.substr(0, req.target.find('?')) == "/files/upload";
  int upload_delay_ms = 0;
  if (is_upload) {
    std::lock_guard lock(mutex);
    // Counts this upload before comparing: with two in flight and a peak of two, a third makes
    // both three.
    uploads_peak = std::max(uploads_peak, ++uploads_in_flight);
    // Copied under the lock, so a later change of the delay affects only uploads that begin after
    // it. The member needs this-> because the local variable has the same name.
    upload_delay_ms = this->upload_delay_ms;
  }
  // Takes the upload out of the count on whichever return Handle leaves by. Its destructor locks
  // the mutex, so it is declared outside the locked blocks, which have ended by the time it runs.
  struct UploadDone {
    Impl* impl;
    bool counted;
    ~UploadDone() {
      if (!counted) return;
      std::lock_guard lock(impl->mutex);
      --impl->uploads_in_flight;
    }
  } upload_done{this, is_upload};

  // Read the whole body once, into a buffer that stored files may share.
  auto body = std::make_shared<std::string>();
  // A request with neither a length nor chunked encoding has no body at all
  // (curl -X POST .../cancel): reading one would wait for bytes that never come.
  const bool has_body =
      req.has_header("Content-Length") || strcasecmp(req.get_header_value("Transfer-Encoding").c_str(), "chunked") == 0;
  if (reader != nullptr && has_body) {
    // This is 0 for a chunked body, which announces no length; the buffer then grows as data
    // arrives.
    size_t expected = static_cast<size_t>(req.get_header_value<uint64_t>("Content-Length"));
    // Reserving up front keeps a large upload to one allocation; an absurd
    // length is left to grow (and fail) as the bytes actually arrive.
    if (expected > 0 && expected <= (size_t{1} << 32)) body->reserve(expected);
    // Returning true from the callback asks for more data. The call itself returns false when the
    // body could not be read to its end.
    bool complete = (*reader)([&](const char* data, size_t size) {
      body->append(data, size);
      return true;
    });
    if (!complete) {
      // A body cut short is never taken for a whole one: nothing is stored.
      SendError(res, Fail{400, "INVALID_REQUEST", "the request body ended early"}, request_id);
      return;
    }
  } else if (reader == nullptr) {
    *body = req.body;
  }
  // Only now, with the body read as raw bytes, does the request get its
  // multipart content type back.
  auto& mutable_req = const_cast<httplib::Request&>(req);
  if (auto it = mutable_req.headers.find(kStashedContentType); it != mutable_req.headers.end()) {
    // Copied before the erase, which destroys the string that the iterator points to.
    std::string value = it->second;
    mutable_req.headers.erase(it);
    mutable_req.headers.emplace("Content-Type", value);
  }

  const std::string& target = req.target;
  size_t question = target.find('?');
  // The path stays percent-encoded, as MatchPattern expects. With no question mark, substr takes
  // the whole target.
  std::string path = target.substr(0, question);
  std::string query = question == std::string::npos ? std::string() : target.substr(question + 1);

  // Control requests leave here, so they are neither logged nor scripted and can't use up a queued
  // answer. Storage links share the prefix but are treated as client traffic.
  if (path.starts_with("/_local/") && !path.starts_with("/_local/storage/")) {
    try {
      Control(req, res, path, *body);
    } catch (const Fail& fail) {
      SendError(res, fail, request_id);
    } catch (const json::exception& e) {
      SendError(res, Fail{400, "INVALID_REQUEST", e.what()}, request_id);
    }
    return;
  }

  LogEntry entry;
  entry.method = req.method;
  entry.target = target;
  entry.path = path;
  entry.query = query;
  entry.headers = HeadersOf(req);
  // Shares the buffer instead of copying it; nothing changes the bytes from here on.
  entry.body = body;
  entry.request_id = request_id;
  entry.remote_port = req.remote_port;
  std::string content_type = req.get_header_value("Content-Type");
  std::string multipart_error;
  // A parse error is kept, not thrown, so that the request is still logged and can still be
  // scripted. It matters later only if the route expects multipart.
  if (auto boundary = MultipartBoundary(content_type)) {
    entry.multipart = ParseMultipart(*body, *boundary, entry.parts, multipart_error);
    if (!entry.multipart) entry.parts.clear();
  }

  // Looked up before the scripts are searched, since a script may name the route's pattern instead
  // of the raw path.
  Match match = FindRoute(req.method, path);
  std::optional<Scripted> scripted;
  size_t log_index;
  {
    std::lock_guard lock(mutex);
    // Set before the push, because the log stores a copy and record_status later finds that copy
    // by this number.
    entry.seq = next_log_seq++;
    log_index = log.size();
    log.push_back(entry);
    // Wakes requests waiting on /_local/requests/wait as soon as this one has arrived, not when it
    // is answered.
    log_cv.notify_all();
    // The first script that fits and still has a response wins. With two responses queued for
    // "/extract_runs/{id}", the first two matching requests take them and a third gets the normal
    // answer.
    for (auto& script : scripts) {
      // Compares the method as sent, so a script for GET is not used by a HEAD request.
      if (!script.method.empty() && script.method != req.method) continue;
      if (script.path != path && !(match.route && script.path == match.route->pattern)) continue;
      if (script.responses.empty()) continue;
      scripted = std::move(script.responses.front());
      script.responses.pop_front();
      break;
    }
  }
  // Writes the final status into the logged copy. The log may have been cleared meanwhile, so both
  // index and number are checked: if request 7 sat at index 6 and index 6 now holds request 15,
  // nothing is written.
  auto record_status = [&] {
    std::lock_guard lock(mutex);
    if (log_index < log.size() && log[log_index].seq == entry.seq) log[log_index].status = res.status;
  };

  if (scripted) {
    if (scripted->delay_ms > 0 && !Pause(scripted->delay_ms)) {
      // Stopping: the delayed request gets no answer rather than a made-up one.
      if (!DropConnection(req)) SendError(res, Fail{503, "UNAVAILABLE", "the service is stopping"}, request_id);
      return;
    }
    if (scripted->close) {
      if (!DropConnection(req)) {
        // Without the socket, end the answer after its headers instead.
        res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink&) { return false; });
      }
      // The log keeps status 0: the request was never answered.
      return;
    }
    // From here the script answers alone and no handler runs, so state is not changed by the
    // request. The order is body, then body text, then a standard error for a status of 400 or
    // above; a lower status without either is sent empty.
    if (scripted->status) {
      res.status = *scripted->status;
      if (scripted->body) {
        res.set_content(scripted->body->dump(), "application/json");
      } else if (scripted->body_text && scripted->body_text->empty()) {
        res.set_content("", "application/json");
      } else if (scripted->body_text) {
        // Sent from the shared text, so a large body is not copied per answer.
        res.set_content_provider(scripted->body_text->size(), "application/json",
                                 [text = scripted->body_text](size_t at, size_t length, httplib::DataSink& sink) {
                                   // Writes at most 1 MiB per call; the library calls again with a
                                   // higher offset until the full size is sent.
                                   return sink.write(text->data() + at, std::min<size_t>(length, 1 << 20));
                                 });
      } else if (res.status >= 400) {
        SendError(res, Fail{res.status, CodeForStatus(res.status), "scripted failure"}, request_id);
      }
      // Applied after the body is set, so that a scripted Content-Type replaces the one given with
      // the body.
      ApplyScriptedHeaders(res, scripted->headers);
      record_status();
      return;
    }
    // Without a status the script has only added its delay and headers, and the request now gets
    // its normal answer.
    ApplyScriptedHeaders(res, scripted->headers);
  }

  // Handled ahead of Api because a link is used without an API key or workspace.
  if (path.starts_with("/_local/storage/")) {
    Storage(req, res, std::string_view(path).substr(std::string_view("/_local/storage/").size()));
    record_status();
    return;
  }
  // Comes on top of a scripted delay, and the mutex is free during the wait, so several uploads
  // can be held at once.
  if (upload_delay_ms > 0 && !Pause(upload_delay_ms)) {
    if (!DropConnection(req)) SendError(res, Fail{503, "UNAVAILABLE", "the service is stopping"}, request_id);
    return;
  }
  try {
    // A malformed body is fatal only where the route takes multipart. Since this precedes Api, it
    // is reported ahead of a missing key.
    if (!multipart_error.empty() && match.route && match.route->body == BodyKind::Multipart) {
      BadRequest("malformed multipart body: " + multipart_error);
    }
    Api(req, res, entry, match);
  } catch (const Fail& fail) {
    SendError(res, fail, request_id);
  } catch (const json::exception& e) {
    SendError(res, Fail{400, "INVALID_REQUEST", e.what()}, request_id);
  }
  // Reached after errors too, so the log shows the status that was really sent.
  record_status();
}

// Checks a request in a fixed order (key, workspace, path, body, query) and then runs the route's
// handler. Failures are thrown as Fail and turned into an answer by Handle, so nothing is stored
// unless the handler is reached.
void Server::Impl::Api(const httplib::Request& req, httplib::Response& res, LogEntry& entry, const Match& match) {
  std::string auth = req.get_header_value("Authorization");
  // The comparison takes the same time wherever two keys differ. The sizes are tested first
  // because CRYPTO_memcmp reads the same number of bytes from both.
  auto same = [](const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
  };
  // Tested before the valid key, so a forbidden key gets a 403 and not the 401 of an unknown one,
  // even if it equals the valid key.
  for (const std::string& key : options.forbidden_keys) {
    if (same(auth, "Bearer " + key)) throw Fail{403, "FORBIDDEN", "this API key has no access to the API"};
  }
  if (!same(auth, "Bearer " + options.api_key)) {
    throw Fail{401, "UNAUTHORIZED",
               auth.empty() ? "missing Authorization header; send Authorization: Bearer <API key>" : "invalid API key"};
  }
  std::string workspace = req.get_header_value("x-korvel-workspace-id");
  // A list of workspaces makes the header compulsory even if require_workspace is off. With the
  // flag alone and no list, any non-empty ID is accepted.
  if ((options.require_workspace || !options.workspaces.empty()) && workspace.empty()) {
    BadRequest(
        "this API key belongs to an organization: a workspace ID is required; send the x-korvel-workspace-id "
        "header with the workspace to act in");
  }
  if (!options.workspaces.empty() &&
      std::find(options.workspaces.begin(), options.workspaces.end(), workspace) == options.workspaces.end()) {
    NotFound("workspace not found: " + workspace);
  }
  // Must come before the unknown-route test: a bad escape also leaves the route null and would
  // otherwise be answered with a 404.
  if (match.bad_escape) BadRequest("malformed percent-escape in the request path");
  if (match.route == nullptr) NotFound(fmt::format("unknown route: {} {}", req.method, entry.path));
  const Route& route = *match.route;

  Call call;
  call.params = match.params;
  // The buffer is passed on shared, so a handler can keep the bytes without copying them.
  call.raw_body = entry.body;
  const std::string& body = *entry.body;
  std::string content_type = req.get_header_value("Content-Type");
  switch (route.body) {
    case BodyKind::None:
      // A body on GET or HEAD is ignored; on other methods it is refused, so a client learns that
      // its data would have had no effect.
      if (!body.empty() && req.method != "GET" && req.method != "HEAD")
        BadRequest("this operation takes no request body");
      call.body = json::object();
      break;
    case BodyKind::Json:
    case BodyKind::OptionalJson:
      // Only an empty body separates the two kinds: Json refuses it, while OptionalJson treats it
      // as an empty object. A body that is present must pass the same checks for both.
      if (body.empty()) {
        if (route.body == BodyKind::Json) BadRequest("a JSON request body is required");
        call.body = json::object();
        break;
      }
      if (!MediaTypeIs(content_type, "application/json")) {
        BadRequest(fmt::format("a JSON body needs Content-Type: application/json (got \"{}\")", content_type));
      }
      // The last argument turns exceptions off; bad JSON gives a discarded value, so the answer is
      // the message below and not the parser's own.
      call.body = json::parse(body, nullptr, false);
      if (call.body.is_discarded()) BadRequest("request body is not valid JSON");
      if (!call.body.is_object()) BadRequest("body: expected a JSON object");
      break;
    case BodyKind::Multipart:
      // Covers a different content type and a missing boundary; a body that failed to parse was
      // refused before Api was called.
      if (!entry.multipart) BadRequest("expected a multipart/form-data body with a boundary");
      call.parts = entry.parts;
      call.body = json::object();
      break;
  }
  call.query = ParseQuery(entry.query, route.query);

  Reply reply;
  {
    // Handlers run one at a time and may change state freely, but they must not call Pause or
    // SendError, which lock the same mutex. If a handler throws, the lock is released before
    // Handle sends the error.
    std::lock_guard lock(mutex);
    reply = route.handler(state, call);
  }
  SendJson(res, reply.status, reply.body);
}

// Serves the bytes behind a download link. The link is looked up under the mutex, what is needed
// is copied out, and the content is then streamed without it, so a slow download doesn't hold up
// other requests.
void Server::Impl::Storage(const httplib::Request& req, httplib::Response& res, std::string_view token) {
  auto text = [&](int status, const char* message) {
    res.status = status;
    res.set_content(message, "text/plain");
  };
  if (req.method != "GET" && req.method != "HEAD") return text(405, "method not allowed\n");
  // A presigned link carries its own authority; a client that also sends its
  // API key to storage leaks it, so the link refuses such a request.
  if (req.has_header("Authorization")) return text(400, "presigned links take no Authorization header\n");

  // Holding the shared pointer keeps the bytes alive while they are sent, even if a reset drops
  // the file from the state meanwhile.
  std::shared_ptr<const std::string> buffer;
  size_t offset = 0, size = 0;
  std::string content_type;
  LinkMode mode = LinkMode::Ok;
  uint64_t large_size = 0;
  {
    std::lock_guard lock(mutex);
    auto link = state.links.find(token);
    if (link == state.links.end()) return text(404, "no such link\n");
    // Expiry is tested once, at the start; a download already under way runs to its end.
    if (std::chrono::steady_clock::now() >= link->second.expires) return text(403, "link has expired\n");
    // A link either carries its own bytes or names a stored file. Only a stored file has a link
    // mode, so a link with its own bytes is served as Ok.
    if (link->second.blob) {
      buffer = link->second.blob;
      size = buffer->size();
      content_type = link->second.content_type;
    } else {
      auto file = state.files.find(link->second.file_id);
      if (file == state.files.end()) return text(404, "no such file\n");
      buffer = file->second.content.buffer;
      // A stored file may be a slice of a larger buffer, so its bytes start at this offset.
      offset = file->second.content.offset;
      size = file->second.content.size;
      content_type = file->second.content_type;
      mode = file->second.link_mode;
      large_size = file->second.large_size;
    }
  }
  if (content_type.empty()) content_type = "application/octet-stream";
  if (mode == LinkMode::Forbidden) return text(403, "access denied\n");
  if (mode == LinkMode::NotFound) return text(404, "no such key\n");
  // Large is always generated. Slow is generated only when a size was set; otherwise the stored
  // bytes are sent slowly. In the other modes a set size has no effect here.
  bool synthetic = mode == LinkMode::Large || (mode == LinkMode::Slow && large_size > 0);
  // Without a set size, Large is 64 MiB, or 67108864 bytes. A slow link to a stored file of 10
  // bytes with no set size has a total of 10.
  uint64_t total = synthetic ? (large_size > 0 ? large_size : 64ull << 20) : size;
  bool slow = mode == LinkMode::Slow;
  res.status = 200;
  // An empty file has nothing to provide: with a provider the answer would
  // carry no length and never end.
  if (total == 0) return res.set_content("", content_type);
  // The provider runs after this method has returned, so the locals it needs are captured by
  // value.
  res.set_content_provider(static_cast<size_t>(total), content_type,
                           [this, buffer, offset, synthetic, slow](size_t at, size_t length, httplib::DataSink& sink) {
                             // Returning false breaks off the download, so a long one doesn't hold
                             // a worker once the server is stopping.
                             if (stopping) return false;
                             // The first chunk goes out at once and later ones wait 100 ms. A slow
                             // file of 40000 bytes is sent as 16384, 16384 and 7232 bytes, with
                             // two pauses.
                             if (slow && at > 0 && !Pause(100)) return false;
                             size_t chunk = std::min<size_t>(length, slow ? 16384 : 1 << 20);
                             if (synthetic) {
                               std::string bytes(chunk, '\0');
                               // Counts from the start of the file, not of the chunk, so the
                               // pattern is the same however the content is divided: byte 250 is
                               // 250 and byte 251 is 0 again.
                               for (size_t i = 0; i < chunk; ++i) bytes[i] = PatternByte(at + i);
                               return sink.write(bytes.data(), bytes.size());
                             }
                             return sink.write(buffer->data() + offset + at, chunk);
                           });
}

// Serves the control routes by trying each in turn. A route returns when it has answered and
// throws Fail when it refuses. Apart from the waiting route at the top, the whole method runs
// under the mutex.
void Server::Impl::Control(const httplib::Request& req, httplib::Response& res, const std::string& path,
                           const std::string& body_text) {
  // An empty body counts as an empty object, so the routes below can test for fields without first
  // asking whether there was a body.
  json body = body_text.empty() ? json::object() : json::parse(body_text, nullptr, false);
  if (body.is_discarded() || !body.is_object()) BadRequest("control requests take a JSON object");
  const std::string& method = req.method;
  std::vector<std::string> params;
  // Fills params only when method and pattern both fit, so a route's placeholders can be read
  // right after its test. A malformed escape simply counts as no match here.
  auto is = [&](const char* m, const char* pattern) {
    return method == m && MatchPattern(pattern, path, &params, nullptr);
  };
  // Stands before the common lock because it needs one that the wait can release; otherwise the
  // awaited requests could never be logged.
  if (is("GET", "/_local/requests/wait")) {
    size_t question = req.target.find('?');
    std::string_view raw_query =
        question == std::string::npos ? std::string_view() : std::string_view(req.target).substr(question + 1);
    Query query = ParseQuery(raw_query, {"method", "path", "count", "timeoutMs"});
    std::string want_method = QueryString(query, "method").value_or("");
    std::string want_path = QueryString(query, "path").value_or("");
    // The defaults are one request and 20000 ms.
    auto count = static_cast<size_t>(QueryInt(query, "count", 1, 1000000).value_or(1));
    auto timeout = std::chrono::milliseconds(QueryInt(query, "timeoutMs", 0, 600000).value_or(20000));
    json found = json::array();
    std::unique_lock lock(mutex);
    // Runs under the lock at each wake-up and rebuilds the list from nothing, since entries may
    // have been added or cleared since the last look. An empty method or path matches all entries.
    auto ready = [&] {
      found = json::array();
      for (const auto& entry : log) {
        if ((want_method.empty() || entry.method == want_method) && (want_path.empty() || entry.path == want_path)) {
          found.push_back(LogEntryJson(entry));
        }
      }
      // Stopping also ends the wait, and the answer then lists whatever has been found, possibly
      // fewer than count.
      return found.size() >= count || stopping;
    };
    if (!log_cv.wait_for(lock, timeout, ready)) {
      throw Fail{408, "REQUEST_TIMEOUT",
                 fmt::format("{} of {} requests {} {} arrived before the deadline", found.size(), count, want_method,
                             want_path)};
    }
    return SendJson(res, 200, {{"requests", std::move(found)}});
  }
  // Held to the end of the method, so each control request takes effect as one step. Code below
  // must not call Pause or SendError, which lock the same mutex.
  std::lock_guard lock(mutex);
  if (is("POST", "/_local/reset")) {
    ResetState();
    log.clear();
    scripts.clear();
    upload_delay_ms = 0;
    // Restarts from the uploads still running, not from zero: their requests go on through a reset
    // and will lower the count when they end.
    uploads_peak = uploads_in_flight;
    return SendJson(res, 200, json::object());
  }
  // Both methods share the code: fields that are present are applied, and the resulting settings
  // are returned. An empty object changes nothing and only reads them.
  if (is("GET", "/_local/settings") || is("POST", "/_local/settings")) {
    Settings& s = state.settings;
    CheckObject(body, "body",
                {{"errorEnvelope", Kind::String},
                 {"runFetches", Kind::Integer},
                 {"runFinalStatus", Kind::String},
                 {"failureReason", Kind::String},
                 {"failureMessage", Kind::String},
                 {"linkTtlSeconds", Kind::Integer}});
    if (body.contains("errorEnvelope")) {
      std::string envelope = body["errorEnvelope"];
      if (envelope != "top" && envelope != "nested") BadRequest("errorEnvelope: expected top or nested");
      s.nested_errors = envelope == "nested";
    }
    // A negative number is raised to 0.
    if (body.contains("runFetches")) s.run_fetches = std::max(0, body["runFetches"].get<int>());
    if (body.contains("runFinalStatus")) s.run_final_status = body["runFinalStatus"];
    if (body.contains("failureReason")) s.failure_reason = body["failureReason"];
    if (body.contains("failureMessage")) s.failure_message = body["failureMessage"];
    if (body.contains("linkTtlSeconds")) s.link_ttl_seconds = body["linkTtlSeconds"];
    return SendJson(res, 200,
                    {{"errorEnvelope", s.nested_errors ? "nested" : "top"},
                     {"runFetches", s.run_fetches},
                     {"runFinalStatus", s.run_final_status},
                     {"failureReason", s.failure_reason},
                     {"failureMessage", s.failure_message},
                     {"linkTtlSeconds", s.link_ttl_seconds}});
  }
  if (is("GET", "/_local/uploads") || is("POST", "/_local/uploads")) {
    CheckObject(body, "body", {{"delayMs", Kind::Integer}});
    if (method == "POST") {
      // Kept between 0 and 600000 ms: -5 becomes 0 and 900000 becomes 600000.
      if (body.contains("delayMs")) upload_delay_ms = std::clamp(body["delayMs"].get<int>(), 0, 600000);
      // A POST also starts a new peak measurement, even when it gives no delay.
      uploads_peak = uploads_in_flight;
    }
    return SendJson(res, 200, {{"delayMs", upload_delay_ms}, {"inFlight", uploads_in_flight}, {"peak", uploads_peak}});
  }
  if (is("POST", "/_local/script")) {
    CheckObject(body, "body",
                {{"method", Kind::String}, {"path", Kind::String, true}, {"responses", Kind::Array, true}});
    // Built completely before it joins the list, so an error in the third response leaves none of
    // the first two queued.
    Script script;
    script.method = GetString(body, "method");
    script.path = body["path"];
    for (size_t i = 0; i < body["responses"].size(); ++i) {
      const json& r = body["responses"][i];
      std::string at = fmt::format("body.responses[{}]", i);
      CheckObject(r, at,
                  {{"status", Kind::Integer},
                   {"headers", Kind::Object},
                   {"body", Kind::Any},
                   {"bodyText", Kind::String},
                   {"delayMs", Kind::Integer},
                   {"close", Kind::Boolean},
                   {"times", Kind::Integer}});
      Scripted s;
      if (r.contains("status")) s.status = r["status"].get<int>();
      if (r.contains("headers")) {
        for (const auto& [name, value] : r["headers"].items()) {
          if (!value.is_string()) BadRequest(fmt::format("{}.headers.{}: expected a string", at, name));
          s.headers.emplace_back(name, value.get<std::string>());
        }
      }
      if (r.contains("body")) s.body = r["body"];
      // Held by shared pointer, so repeating a response does not copy a large text.
      if (r.contains("bodyText")) s.body_text = std::make_shared<const std::string>(r["bodyText"].get<std::string>());
      s.delay_ms = r.value("delayMs", 0);
      s.close = r.value("close", false);
      // Without a status the normal handler answers, and a scripted body would be lost without
      // notice. With close set it is let through, as nothing is sent in that case.
      if (!s.status && !s.close && (s.body || s.body_text)) BadRequest(at + ": a body needs a status");
      const int times = r.value("times", 1);
      if (times < 1) BadRequest(at + ".times: must be at least 1");
      // Queues one copy fewer than asked, since the original is moved in last: times 3 makes two
      // copies and one move.
      for (int k = 1; k < times; ++k) script.responses.push_back(s);
      script.responses.push_back(std::move(s));
    }
    // Counted before the script is moved into the list, which empties it.
    size_t queued = script.responses.size();
    scripts.push_back(std::move(script));
    return SendJson(res, 200, {{"queued", queued}});
  }
  if (is("DELETE", "/_local/script")) {
    // Counts the responses not yet used, so a caller can tell whether its script was played to the
    // end.
    size_t dropped = 0;
    for (const Script& script : scripts) dropped += script.responses.size();
    scripts.clear();
    return SendJson(res, 200, {{"dropped", dropped}});
  }
  if (is("GET", "/_local/requests")) {
    json entries = json::array();
    for (const auto& entry : log) entries.push_back(LogEntryJson(entry));
    return SendJson(res, 200, {{"requests", std::move(entries)}});
  }
  if (is("DELETE", "/_local/requests")) {
    log.clear();
    return SendJson(res, 200, json::object());
  }
  // Returns the raw bytes of one part, whatever its size or encoding, where the log itself may
  // give only a hash. The request is named by its sequence number and the part by its index from
  // 0.
  if (is("GET", "/_local/requests/{seq}/parts/{index}")) {
    for (const auto& entry : log) {
      if (std::to_string(entry.seq) != params[0]) continue;
      size_t index = std::strtoul(params[1].c_str(), nullptr, 10);
      // Leaves the loop for the 404 below, as no other entry has this number.
      if (!entry.multipart || index >= entry.parts.size() || params[1].empty()) break;
      const FormPart& part = entry.parts[index];
      res.status = 200;
      res.set_content(entry.body->data() + part.offset, part.size, "application/octet-stream");
      return;
    }
    NotFound(fmt::format("no part {} of request {}", params[1], params[0]));
  }
  if (is("POST", "/_local/runs/{id}")) {
    CheckObject(body, "body",
                {{"fetches", Kind::Integer},
                 {"finalStatus", Kind::String},
                 {"status", Kind::String},
                 {"failureReason", Kind::String},
                 {"failureMessage", Kind::String}});
    // An ID is looked up among the batches first and then among the runs. For a batch the two
    // failure fields are accepted but not used.
    if (auto batch = state.batches.find(params[0]); batch != state.batches.end()) {
      if (body.contains("fetches")) batch->second.fetches_to_finish = body["fetches"].get<int>();
      if (body.contains("finalStatus")) batch->second.final_status = body["finalStatus"];
      if (body.contains("status")) batch->second.status = body["status"];
      return SendJson(res, 200, BatchRecord(batch->second));
    }
    auto it = state.runs.find(params[0]);
    if (it == state.runs.end()) NotFound(fmt::format("run {} not found", params[0]));
    localservice::Run& run = it->second;
    if (body.contains("fetches")) run.fetches_to_finish = body["fetches"].get<int>();
    if (body.contains("finalStatus")) run.final_status = body["finalStatus"];
    if (body.contains("failureReason")) run.failure_reason = body["failureReason"];
    if (body.contains("failureMessage")) run.failure_message = body["failureMessage"];
    if (body.contains("status")) {
      std::string status = body["status"];
      // A final status goes through FinishRun, with the failure fields already set above so that
      // they are in place when it runs. Other statuses are simply written to the run.
      if (IsFinalStatus(status)) {
        FinishRun(state, run, status);
      } else {
        run.status = status;
      }
    }
    return SendJson(res, 200, RunRecord(state, run));
  }
  if (is("POST", "/_local/run_sets")) {
    CheckObject(body, "body", {{"kind", Kind::String, true}, {"count", Kind::Integer}});
    // The count defaults to 45 when none is given.
    return SendJson(res, 200, {{"runs", AddRunSet(state, GetString(body, "kind"), body.value("count", 45))}});
  }
  // Shared by the routes that create and change a file; only the fields present are applied. It
  // captures the request body by reference and relies on the caller to have checked the field
  // types.
  auto apply_file_settings = [&](StoredFile& file) {
    if (body.contains("download")) file.link_mode = LinkModeFrom(body["download"]);
    if (body.contains("size")) {
      int64_t size = body["size"].get<int64_t>();
      // The upper limit is 68719476736 bytes, or 64 GiB. Zero is refused because Storage reads a
      // large_size of 0 as no size given.
      if (size <= 0 || size > (int64_t{1} << 36)) BadRequest("size: must be between 1 and 2^36 bytes");
      file.large_size = static_cast<uint64_t>(size);
    }
    if (body.contains("presigned")) file.has_link = body["presigned"];
  };
  if (is("POST", "/_local/files")) {
    CheckObject(body, "body",
                {{"name", Kind::String, true},
                 {"content", Kind::String},
                 {"contentBase64", Kind::String},
                 {"contentType", Kind::String},
                 {"download", Kind::String},
                 {"size", Kind::Integer},
                 {"presigned", Kind::Boolean}});
    std::string content = GetString(body, "content");
    // Base64 carries content that is not text, which a JSON string can't hold. It is decoded
    // before the file is added, so bad input stores nothing.
    if (body.contains("contentBase64") && !Base64Decode(GetString(body, "contentBase64"), content)) {
      BadRequest("body.contentBase64: not valid base64");
    }
    StoredFile& file = AddFile(state, body["name"], GetString(body, "contentType"), Bytes::Of(std::move(content)));
    apply_file_settings(file);
    return SendJson(res, 200, FileRecord(state, file, true));
  }
  if (is("POST", "/_local/files/{id}")) {
    CheckObject(body, "body", {{"download", Kind::String}, {"size", Kind::Integer}, {"presigned", Kind::Boolean}});
    auto it = state.files.find(params[0]);
    if (it == state.files.end()) NotFound(fmt::format("file {} not found", params[0]));
    apply_file_settings(it->second);
    return SendJson(res, 200, FileRecord(state, it->second, true));
  }
  if (is("POST", "/_local/edit_templates")) {
    CheckObject(body, "body",
                {{"name", Kind::String, true},
                 {"description", Kind::String},
                 {"fileId", Kind::String},
                 {"config", Kind::Object},
                 {"schemaConfig", Kind::Object}});
    // Stays null in the record when no file is named; a file ID that is given must exist.
    json file = nullptr;
    if (body.contains("fileId")) {
      auto it = state.files.find(GetString(body, "fileId"));
      if (it == state.files.end()) NotFound(fmt::format("file {} not found", GetString(body, "fileId")));
      file = FileSummary(it->second);
    }
    std::string now = NowTimestamp();
    json record = {{"object", "edit_template"}, {"id", state.NewId("edt_")}, {"name", body["name"]}};
    if (body.contains("description")) record["description"] = body["description"];
    record["file"] = file;
    record["config"] = body.contains("config") ? body["config"] : json::object();
    if (body.contains("schemaConfig")) record["schemaConfig"] = body["schemaConfig"];
    record["createdAt"] = now;
    record["updatedAt"] = now;
    // Stored under its own new ID, as the same record that is returned.
    state.edit_templates[record["id"].get<std::string>()] = record;
    return SendJson(res, 200, record);
  }
  // Reached only when no route above fitted, since each of them returns or throws.
  NotFound(fmt::format("unknown control route: {} {}", method, path));
}

// Installs the handlers at once, as the socket options and the callback that records the listening
// socket must be in place before Bind.
Server::Server(Options options) : impl_(std::make_unique<Impl>(std::move(options))) { impl_->Install(); }

Server::~Server() = default;

// Binds the port asked for, or a free one when it is 0, and returns the port in use. On failure it
// returns -1 and leaves the state as it was.
int Server::Bind() {
  int port = impl_->options.port == 0
                 ? impl_->http.bind_to_any_port("127.0.0.1")
                 : (impl_->http.bind_to_port("127.0.0.1", impl_->options.port) ? impl_->options.port : -1);
  if (port > 0) {
    // httplib listens with room for five connections not yet accepted; a
    // client whose many workers connect at once would have the rest dropped,
    // each retried a second later or reset.
    if (impl_->listen_socket >= 0) ::listen(impl_->listen_socket, SOMAXCONN);
    std::lock_guard lock(impl_->mutex);
    // Set before ResetState, which writes the port into the base URL.
    impl_->port = port;
    impl_->ResetState();
  }
  return port;
}

// Serves requests until Stop is called and blocks the calling thread meanwhile. Bind must have
// succeeded first.
bool Server::Run() { return impl_->http.listen_after_bind(); }

// Called from another thread while Run is blocked. Waiting requests are woken before the server is
// stopped, so that their workers can finish; otherwise Run would return only after the longest
// delay had passed.
void Server::Stop() {
  {
    // The flag is set under the mutex so that a waiter can't test it, find it false and then fall
    // asleep just after the notification.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->stop_cv.notify_all();
  impl_->log_cv.notify_all();
  impl_->http.stop();
}

}  // namespace localservice
