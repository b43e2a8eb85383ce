#pragma once
// Test support: the local service as a subprocess on an ephemeral port, with
// helpers for its control API. JSON travels as text so that this header pulls
// in no JSON or HTTP library; parse it with nlohmann in the test.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

struct LocalServiceOptions {
  std::string api_key = "test-api-key";
  bool require_workspace = false;
  std::vector<std::string> extra_args;
  // How long start-up may take before the service counts as broken.
  std::chrono::milliseconds start_deadline{20000};
};

struct HttpResponse {
  int status = 0;  // 0 when no response came (the connection failed or was closed)
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  // The first value of a header (names compared without case), or "".
  std::string Header(std::string_view name) const;
};

// A running korvel-local-service. The constructor starts it and waits for its
// ready line; the destructor stops it. Failures throw std::runtime_error, which
// GoogleTest reports as a failed test. The service also ends when the thread
// that started it ends, so a crashed test leaves no service behind.
class LocalService {
 public:
  explicit LocalService(LocalServiceOptions options = {});
  ~LocalService();
  LocalService(const LocalService&) = delete;
  LocalService& operator=(const LocalService&) = delete;

  const std::string& BaseUrl() const { return base_url_; }  // http://127.0.0.1:PORT
  const std::string& ApiKey() const { return options_.api_key; }
  int Port() const { return port_; }

  // One request to the service. `target` is the raw path with its query, sent
  // as given (no escaping is added). No header is added: pass Authorization
  // yourself, or use Api.
  HttpResponse Request(std::string_view method, std::string_view target, std::string_view body = {},
                       std::vector<std::pair<std::string, std::string>> headers = {}) const;
  // An API request with "Authorization: Bearer <key>" and, for a body, Content-Type application/json.
  HttpResponse Api(std::string_view method, std::string_view target, std::string_view body = {}) const;

  // Control API. Each returns the JSON text of the answer and throws when the
  // control call fails.
  // Queues responses for the next requests of `method` (empty: any) and `path`
  // (a raw path, or a route pattern such as "/extract_runs/{id}").
  // `responses_json` is a JSON array of {"status", "headers", "body" | "bodyText", "delayMs", "close"}.
  std::string Script(std::string_view method, std::string_view path, std::string_view responses_json) const;
  // Drops the scripted responses still queued; returns {"dropped": N}.
  std::string ClearScripts() const;
  // The request log: {"requests": [{"seq", "method", "target", "path", "query",
  // "headers": [[name, value]...], "body" | "bodyBase64" | "parts", "status", ...}]}.
  std::string RequestLog() const;
  // Waits for `count` logged requests of `method` (empty: any) to `path` and
  // returns them as {"requests": [...]}; throws when the deadline passes first.
  std::string WaitForRequests(std::string_view method, std::string_view path, int count = 1,
                              std::chrono::milliseconds deadline = std::chrono::seconds(20)) const;
  // The raw bytes of part `index` of the multipart request `seq`.
  std::string RequestPart(int64_t seq, size_t index) const;
  void ClearRequestLog() const;
  // Back to the start: no records, no log, no scripts, default settings.
  void Reset() const;
  // Service-wide settings: {"errorEnvelope": "top"|"nested", "runFetches", "runFinalStatus",
  // "failureReason", "failureMessage", "linkTtlSeconds"}.
  std::string Settings(std::string_view settings_json) const;
  // Uploads: {"delayMs"} sets the wait before each upload is answered and starts
  // the peak again; empty only reads {"delayMs", "inFlight", "peak"}.
  std::string Uploads(std::string_view settings_json = {}) const;
  // Per run (or batch): {"fetches", "finalStatus", "status", "failureReason", "failureMessage"}.
  std::string SetRun(std::string_view id, std::string_view settings_json) const;
  // A stored file made directly: {"name", "content" | "contentBase64", "contentType",
  // "download": "ok"|"forbidden"|"not_found"|"slow"|"large", "size", "presigned"}.
  std::string AddFile(std::string_view file_json) const;
  std::string SetFile(std::string_view file_id, std::string_view settings_json) const;
  // The fixed set of `count` runs of a listable kind ("extract", ..., "workflow"):
  // {"runs": [{"id", "status", "processorId", "batchId", "source", "sourceId",
  // "fileName", "createdAt", "updatedAt", "updatedOrder"}]}, newest first.
  std::string AddRunSet(std::string_view kind, int count = 45) const;
  // An edit template: {"name", "description", "fileId", "config", "schemaConfig"}.
  std::string AddEditTemplate(std::string_view template_json) const;

  // Stops the service with the signal (SIGTERM by default) and returns its exit
  // status (-1 when it had to be killed or died of a signal). Called by the
  // destructor when not called before.
  int Stop(int signal_number = 15);

 private:
  std::string Control(std::string_view method, std::string_view target, std::string_view body) const;

  LocalServiceOptions options_;
  int pid_ = -1;
  int port_ = 0;
  std::string base_url_;
};

}  // namespace testsupport
