// The transport over the wire, against loopback servers: what the local
// service cannot show (redirects, connection reuse, a raw multipart body).
#include "sdk/core/http.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "sdk/client/client.hpp"
#include "sdk/extract_runs.hpp"
#include "sdk/file_param.hpp"
#include "sdk/file_requests.hpp"
#include "sdk/files.hpp"
#include "sdk/internal/caller.hpp"
#include "sdk/internal/multipart.hpp"
#include "sdk/internal/request.hpp"
#include "sdk/option/option.hpp"
#include "sdk/runs.hpp"
#include "tests/support/local_service.hpp"
#include "tests/support/round_trip.hpp"
#include "tests/support/test_server.hpp"
#include "tests/support/tls_server.hpp"
#include "tests/support/waits.hpp"

namespace korvel::core {
namespace {

using namespace std::chrono_literals;
using testsupport::Event;
using testsupport::TestServer;

using testsupport::Waits;
using json = nlohmann::json;

HTTPRequest Get(std::string url) {
  HTTPRequest request;
  request.method = "GET";
  request.url = std::move(url);
  return request;
}

TEST(Wire, FinalErrorStatusKeepsItsHeadersAndBody) {
  TestServer server;
  server.Handle([](const httplib::Request&, httplib::Response& response) {
    response.status = 500;
    response.set_header("x-korvel-request-id", "req_9");
    response.set_content("oops\n", "text/plain");
  });
  Waits waits;
  internal::Caller caller(NewHTTPClient(), internal::Retrier(2, waits.Environment()));
  internal::CallParams params;
  params.URL = server.URL() + "/files";
  params.Method = "GET";
  auto got = caller.Call(Context::Background(), params);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "500: oops\n");
  ASSERT_NE(got.error().As<APIError>(), nullptr);
  EXPECT_EQ(got.error().As<APIError>()->Header.Get("X-Korvel-Request-Id"), "req_9");
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(Wire, ContextDeadlineIsTheContextsErrorNotARequestError) {
  TestServer server;
  server.Handle([&](const httplib::Request&, httplib::Response& response) {
    server.WaitForRelease();
    response.set_content("{}", "application/json");
  });
  auto client = NewHTTPClient();
  auto [context, cancel] = Context::WithTimeout(Context::Background(), 200ms);
  auto request = Get(server.URL() + "/slow");
  request.context = context;
  auto got = client->Do(request);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().Is(ErrorKind::DeadlineExceeded));
  EXPECT_EQ(got.error().As<RequestError>(), nullptr);
}

// The certificates to trust are the system's unless the environment names a
// bundle when the client is made; a certificate it does not trust, or a
// bundle that cannot be read, is a request error that says so.
TEST(Wire, CertificatesToTrustComeFromTheEnvironment) {
  testsupport::TLSServer server;
  const std::vector<const char*> variables = {"CURL_CA_BUNDLE", "SSL_CERT_FILE", "SSL_CERT_DIR"};
  std::vector<std::optional<std::string>> saved;
  for (const char* name : variables) {
    const char* value = std::getenv(name);
    saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
  }
  struct Case {
    std::string name;
    std::vector<std::pair<const char*, std::string>> env;
    bool trusted;
  } cases[] = {
      {"the system's certificates", {}, false},
      {"CURL_CA_BUNDLE", {{"CURL_CA_BUNDLE", server.CertificateFile()}}, true},
      {"SSL_CERT_FILE", {{"SSL_CERT_FILE", server.CertificateFile()}}, true},
      {"CURL_CA_BUNDLE before SSL_CERT_FILE",
       {{"CURL_CA_BUNDLE", "/nonexistent/ca.pem"}, {"SSL_CERT_FILE", server.CertificateFile()}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : variables) unsetenv(name);
    for (const auto& [name, value] : c.env) setenv(name, value.c_str(), 1);
    auto client = NewHTTPClient();
    auto request = Get(server.URL() + "/files");
    auto got = client->Do(request);
    if (c.trusted) {
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      EXPECT_EQ(got->status_code, 200);
      EXPECT_EQ(got->body, testsupport::kTLSServerAnswer);
      continue;
    }
    ASSERT_FALSE(got.has_value());
    const auto* failure = got.error().As<RequestError>();
    ASSERT_NE(failure, nullptr) << got.error().Message();
    EXPECT_TRUE(failure->untrusted_certificate);
    EXPECT_FALSE(failure->timed_out);
    EXPECT_TRUE(got.error().Message().starts_with("Get \"" + server.URL() + "/files\": ")) << got.error().Message();
  }
  for (std::size_t i = 0; i < variables.size(); ++i) {
    if (saved[i]) {
      setenv(variables[i], saved[i]->c_str(), 1);
    } else {
      unsetenv(variables[i]);
    }
  }
  EXPECT_EQ(server.Served(), 2);

  // A peer that is not there is no certificate problem.
  auto nobody = Get("https://127.0.0.1:1/files");
  auto refused = NewHTTPClient()->Do(nobody);
  ASSERT_FALSE(refused.has_value());
  ASSERT_NE(refused.error().As<RequestError>(), nullptr);
  EXPECT_FALSE(refused.error().As<RequestError>()->untrusted_certificate);
}

TEST(Wire, BodySinkGetsSuccessfulBodiesOnly) {
  TestServer server;
  server.Handle([](const httplib::Request& request, httplib::Response& response) {
    if (request.path == "/missing") response.status = 404;
    response.set_content(request.path == "/missing" ? "not found" : "file bytes", "text/plain");
  });
  auto client = NewHTTPClient();
  for (auto [path, want_sink, want_body] : {std::tuple{"/file", "file bytes", ""}, {"/missing", "", "not found"}}) {
    std::string sunk;
    auto request = Get(server.URL() + path);
    request.body_sink = [&](std::string_view chunk) -> Result<void> {
      sunk += chunk;
      return {};
    };
    auto got = client->Do(request);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(sunk, want_sink);
    EXPECT_EQ(got->body, want_body);
  }
  // A failing sink stops the transfer with its own error.
  auto request = Get(server.URL() + "/file");
  request.body_sink = [](std::string_view) -> Result<void> { return Fail("write out.pdf: disk full"); };
  auto got = client->Do(request);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "write out.pdf: disk full");
}

// A peer that never ends its body: the body held in memory is refused past
// the cap, while a download streamed to a sink has none.
TEST(Wire, ResponseBodiesInMemoryAreCapped) {
  EXPECT_EQ(kMaxResponseBody, std::uint64_t{1} << 30);
  constexpr std::uint64_t kCap = 1 << 20;
  TestServer server;
  server.Handle([](const httplib::Request& request, httplib::Response& response) {
    const bool endless = request.path == "/endless";
    response.set_chunked_content_provider(
        "application/json", [endless, sent = std::uint64_t{0}](std::size_t, httplib::DataSink& sink) mutable {
          const std::string chunk(64 * 1024, ' ');
          // Bounded all the same: the peer stops after 64 MiB if nobody refuses.
          if (!endless && sent >= 2 * kCap) {
            sink.done();
            return true;
          }
          if (sent >= std::uint64_t{64} << 20) return false;
          sent += chunk.size();
          return sink.write(chunk.data(), chunk.size());
        });
  });
  auto client = NewHTTPClient({.max_body = kCap});
  auto endless = Get(server.URL() + "/endless");
  auto got = client->Do(endless);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(),
            "GET " + server.URL() + "/endless: the response body exceeds the limit of 1048576 bytes");

  std::uint64_t sunk = 0;
  auto streamed = Get(server.URL() + "/download");
  streamed.body_sink = [&](std::string_view chunk) -> Result<void> {
    sunk += chunk.size();
    return {};
  };
  ASSERT_TRUE(client->Do(streamed).has_value());
  EXPECT_EQ(sunk, 2 * kCap);
}

TEST(Wire, RedirectsKeepCredentialsOnTheirOwnHost) {
  TestServer origin;
  TestServer other;
  origin.Handle([&](const httplib::Request& request, httplib::Response& response) {
    if (request.path == "/elsewhere") response.set_redirect(other.URL("localhost") + "/landing");
    else if (request.path == "/here") response.set_redirect("/landing");
    else if (request.path == "/file") response.set_redirect("file:///etc/passwd");
    else if (request.path == "/loop") response.set_redirect("/loop");
    else response.set_content("landed", "text/plain");
  });
  other.Handle(
      [](const httplib::Request&, httplib::Response& response) { response.set_content("landed", "text/plain"); });
  auto client = NewHTTPClient();
  auto with_token = [](std::string url) {
    auto request = Get(std::move(url));
    request.header.Set("Authorization", "Bearer sk_secret");
    request.header.Set("X-Korvel-Workspace-Id", "ws_1");
    return request;
  };

  auto here = with_token(origin.URL() + "/here");
  auto got = client->Do(here);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->body, "landed");
  auto origin_log = origin.Requests();
  ASSERT_EQ(origin_log.size(), 2u);
  EXPECT_EQ(origin_log[1].target, "/landing");
  EXPECT_EQ(origin_log[1].headers.count("authorization"), 1u);

  auto elsewhere = with_token(origin.URL() + "/elsewhere");
  got = client->Do(elsewhere);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->status_code, 200);
  auto other_log = other.Requests();
  ASSERT_EQ(other_log.size(), 1u);
  EXPECT_EQ(other_log[0].headers.count("authorization"), 0u);

  auto file = with_token(origin.URL() + "/file");
  got = client->Do(file);
  ASSERT_FALSE(got.has_value());
  ASSERT_NE(got.error().As<RequestError>(), nullptr);

  auto loop = with_token(origin.URL() + "/loop");
  got = client->Do(loop);
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().Message().find("Maximum (10) redirects followed"), std::string::npos) << got.error().Message();
}

TEST(Wire, RefusesOtherSchemesAndBrokenHeadersBeforeSending) {
  TestServer server;
  auto client = NewHTTPClient();
  struct Case {
    std::string name;
    HTTPRequest request;
    std::string want;
  } cases[] = {
      {"ftp", Get("ftp://127.0.0.1/files"), R"(Get "ftp://127.0.0.1/files": unsupported protocol scheme "ftp")"},
      {"value with CR LF",
       [&] {
         auto r = Get(server.URL() + "/files");
         r.header.Set("X-Korvel-Workspace-Id", "ws_1\r\nX-Injected: 1");
         return r;
       }(),
       "invalid header field value for X-Korvel-Workspace-Id"},
      {"token with LF",
       [&] {
         auto r = Get(server.URL() + "/files");
         r.header.Set("Authorization", "Bearer sk\n");
         return r;
       }(),
       "invalid header field value for Authorization"},
      {"name with a space",
       [&] {
         auto r = Get(server.URL() + "/files");
         r.header.Set("X Bad", "1");
         return r;
       }(),
       R"(invalid header field name "X Bad")"},
  };
  for (auto& c : cases) {
    auto got = client->Do(c.request);
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().Message(), c.want) << c.name;
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST(Wire, APasswordInAURLIsNeverShown) {
  // The URL as shown, and its origin: scheme, host and port alone.
  struct Case {
    std::string url, shown, origin;
  } cases[] = {
      {"http://u:pw@host", "http://***@host", "http://host"},
      {"https://ops:hunter2@api.example:8443/v1/files?x=1", "https://***@api.example:8443/v1/files?x=1",
       "https://api.example:8443"},
      {"http://u:@host/", "http://***@host/", "http://host"},
      {"http://u:p@ss@host/a@b", "http://***@host/a@b", "http://host"},
      {"u:pw@host/files", "***@host/files", "host"},
      {"http://user@host/files", "http://***@host/files", "http://host"},
      // A password that holds '/', '?' or '#' ends the authority early; its
      // user information is masked whole all the same.
      {"http://u:pa/ss@host/files", "http://***@host/files", "http://host"},
      {"http://u:pa?ss@host/files?x=1", "http://***@host/files?x=1", "http://host"},
      {"http://u:pa#ss@host/files", "http://***@host/files", "http://host"},
      {"http://u:12/34@host:1/files/a@b", "http://***@host:1/files/a@b", "http://host:1"},
      // Past a port, an '@' may end such a password: what precedes it is masked.
      {"http://host:8080/files?who=a:b@c", "http://***@c", "http://c"},
      {"http://host/files/a@b", "http://host/files/a@b", "http://host"},
      {"http://host/#u:p@x", "http://host/#u:p@x", "http://host"},
      {"https://store.example:8443/bucket/key?sig=1#x", "https://store.example:8443/bucket/key?sig=1#x",
       "https://store.example:8443"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RedactedURL(c.url), c.shown) << c.url;
    EXPECT_EQ(URLOrigin(c.url), c.origin) << c.url;
  }
  // A request that gets no answer names its URL without the password.
  HTTPRequest request = Get("ftp://u:hunter2@127.0.0.1/files");
  auto failed = NewHTTPClient()->Do(request);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(), R"(Get "ftp://***@127.0.0.1/files": unsupported protocol scheme "ftp")");
  const auto* detail = failed.error().As<RequestError>();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->url, "ftp://***@127.0.0.1/files");
}

TEST(Wire, ReusesConnectionsAndServesSeveralThreads) {
  TestServer server;
  server.Handle(
      [](const httplib::Request&, httplib::Response& response) { response.set_content("{}", "application/json"); });
  auto client = NewHTTPClient();
  for (int i = 0; i < 3; ++i) {
    auto request = Get(server.URL() + "/files");
    ASSERT_TRUE(client->Do(request).has_value());
  }
  auto log = server.Requests();
  EXPECT_EQ(log[0].remote_port, log[1].remote_port);
  EXPECT_EQ(log[1].remote_port, log[2].remote_port);

  std::atomic<int> ok = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        auto request = Get(server.URL() + "/files");
        auto got = client->Do(request);
        if (got && got->status_code == 200) ++ok;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ok.load(), 100);
  std::set<int> ports;
  for (const auto& r : server.Requests()) ports.insert(r.remote_port);
  EXPECT_LE(ports.size(), 5u) << "connections are kept, one per concurrent caller";
}

// A bare HTTP/1.1 server that hands over each request's head and body exactly
// as they arrived (the test server's library would parse a multipart body).
class RawServer {
 public:
  using Answer = std::function<std::string(const std::string& head, const std::string& body)>;

  explicit RawServer(Answer answer) : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        int connection = ::accept(fd_, nullptr, nullptr);
        if (connection < 0) return;
        Serve(connection);
        ::close(connection);
      }
    });
  }
  ~RawServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void Serve(int connection) {
    std::string buffer;
    char chunk[1 << 16];
    for (;;) {
      size_t head_end;
      while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
        ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
        if (got <= 0) return;
        buffer.append(chunk, static_cast<size_t>(got));
      }
      std::string head = buffer.substr(0, head_end + 4);
      std::string lower = head;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      size_t length = 0;
      if (auto at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
        length = std::stoull(lower.substr(at + 17));
      }
      while (buffer.size() < head.size() + length) {
        ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
        if (got <= 0) return;
        buffer.append(chunk, static_cast<size_t>(got));
      }
      std::string body = buffer.substr(head.size(), length);
      buffer.erase(0, head.size() + length);
      std::string response = answer_(head, body);
      if (::send(connection, response.data(), response.size(), MSG_NOSIGNAL) < 0) return;
    }
  }

  Answer answer_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST(Wire, LargeMultipartUploadArrivesByteExactOnEveryAttempt) {
  namespace fs = std::filesystem;
  auto dir = fs::temp_directory_path() / ("korvel-upload-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto path = dir / "big.bin";
  {
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (int mb = 0; mb < 50; ++mb) {
      for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 31 + mb) % 256);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  auto writer = internal::NewMultipartWriter();
  ASSERT_TRUE(writer.has_value());
  ASSERT_TRUE(
      writer->WriteFile("file", NewFileParam(UploadData::FromPath(path), "big.bin", "application/pdf")).has_value());
  ASSERT_TRUE(writer->WriteField("password", "pw").has_value());
  ASSERT_TRUE(writer->Close().has_value());
  auto body = writer->Buffer();

  // What the server must receive: the framing around the file's own bytes.
  std::string file_bytes(fs::file_size(path), '\0');
  std::ifstream(path, std::ios::binary).read(file_bytes.data(), static_cast<std::streamsize>(file_bytes.size()));
  const std::string boundary = writer->Boundary();
  const std::string expected = "--" + boundary + "\r\n" +
                               "Content-Disposition: form-data; name=\"file\"; filename=\"big.bin\"\r\n"
                               "Content-Type: application/pdf\r\n\r\n" +
                               file_bytes + "\r\n--" + boundary + "\r\n" +
                               "Content-Disposition: form-data; name=\"password\"\r\n\r\npw\r\n--" + boundary +
                               "--\r\n";
  file_bytes.clear();
  file_bytes.shrink_to_fit();

  std::mutex mutex;
  std::vector<std::string> heads;
  std::vector<bool> matches;
  RawServer server([&](const std::string& head, const std::string& received) {
    std::lock_guard lock(mutex);
    heads.push_back(head);
    matches.push_back(received == expected);
    if (heads.size() == 1) return std::string("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    return std::string(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 15\r\n\r\n{\"id\":\"file_1\"}");
  });
  Waits waits;
  internal::Caller caller(NewHTTPClient(), internal::Retrier(2, waits.Environment()));
  internal::CallParams params;
  params.URL = server.URL() + "/files/upload";
  params.Method = "POST";
  params.Headers.Set("Content-Type", writer->ContentType());
  params.Request.raw = body;
  auto got = caller.Call(Context::Background(), params);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  std::lock_guard lock(mutex);
  EXPECT_EQ(matches, (std::vector<bool>{true, true}));
  ASSERT_EQ(heads.size(), 2u);
  for (const auto& head : heads) {
    EXPECT_TRUE(head.starts_with("POST /files/upload HTTP/1.1\r\n")) << head;
    EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(expected.size()) + "\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nContent-Type: multipart/form-data; boundary=" + boundary + "\r\n"), std::string::npos);
    EXPECT_EQ(head.find("Transfer-Encoding"), std::string::npos) << head;
    EXPECT_EQ(head.find("Expect"), std::string::npos) << head;
  }
  fs::remove_all(dir);
}

// A connection that drops after the service read the request: a request
// that changes nothing may go again on a new connection (libcurl does that for
// a reused one), every other request fails marked as sent, whether its
// connection was fresh or reused, and the service sees it once.
TEST(AtMostOnce, OnlyARequestThatChangesNothingGoesAgainAfterADroppedConnection) {
  testsupport::LocalService service;
  struct Ids {
    std::string file;
    std::string run;
  };
  using Call = std::function<Result<void>(const client::Client&, const Ids&)>;
  struct Case {
    std::string label;
    std::string method;
    std::string path;  // a route pattern for the script and the log
    Call call;
    bool repeatable;
  };
  auto done = [](const auto& result) -> Result<void> {
    if (!result) return Fail(result.error());
    return {};
  };
  const Case cases[] = {
      {"get", "GET", "/files/{id}",
       [&](const client::Client& api, const Ids& ids) {
         return done(api.Files.Retrieve(Context::Background(), ids.file));
       },
       true},
      {"upload", "POST", "/files/upload",
       [&](const client::Client& api, const Ids&) {
         return done(api.Files.Upload(Context::Background(),
                                      NewFileParam(UploadData::FromBytes("INVOICE\n"), "a.txt", "text/plain")));
       },
       false},
      {"create", "POST", "/extract_runs",
       [&](const client::Client& api, const Ids& ids) {
         auto request = testsupport::Read<ExtractRunsCreateRequest>(R"({"extractor":{"id":"ex_1"},"file":{"id":")" +
                                                                    ids.file + R"("}})");
         return done(api.ExtractRuns.Create(Context::Background(), request));
       },
       false},
      {"cancel, a POST without a body", "POST", "/extract_runs/{id}/cancel",
       [&](const client::Client& api, const Ids& ids) {
         return done(api.ExtractRuns.Cancel(Context::Background(), ids.run));
       },
       false},
      {"delete", "DELETE", "/files/{id}",
       [&](const client::Client& api, const Ids& ids) {
         return done(api.Files.Delete(Context::Background(), ids.file));
       },
       false},
  };
  for (const Case& c : cases) {
    for (bool reused : {false, true}) {
      SCOPED_TRACE(c.label + (reused ? ", reused connection" : ", fresh connection"));
      service.Reset();
      Ids ids;
      ids.file = json::parse(service.AddFile(R"({"name": "a.txt", "content": "INVOICE"})"))["id"];
      auto run =
          service.Api("POST", "/extract_runs", R"({"extractor":{"id":"ex_1"},"file":{"id":")" + ids.file + "\"}}");
      ASSERT_EQ(run.status, 200) << run.body;
      ids.run = json::parse(run.body)["id"];
      service.ClearRequestLog();
      // A transport of its own: the library's default one keeps the connections of earlier cases.
      auto api = client::NewClient({option::WithHTTPClient(NewHTTPClient()), option::WithBaseURL(service.BaseUrl()),
                                    option::WithToken(service.ApiKey())});
      if (reused) {
        ASSERT_TRUE(api.Files.List(Context::Background()).has_value());
      }
      service.Script(c.method, c.path, R"([{"close": true}])");

      auto got = c.call(api, ids);

      std::vector<json> sent;
      std::optional<int> warm_port;
      const json log = json::parse(service.RequestLog())["requests"];
      for (const json& entry : log) {
        if (entry["path"] == "/files" && entry["method"] == "GET") warm_port = entry["remotePort"].get<int>();
        if (entry["method"] == c.method && entry["path"] != "/files") sent.push_back(entry);
      }
      ASSERT_FALSE(sent.empty()) << log.dump();
      EXPECT_EQ(sent[0]["status"], 0) << "the first copy met the dropped connection";
      if (reused) {
        ASSERT_TRUE(warm_port.has_value());
        EXPECT_EQ(sent[0]["remotePort"], *warm_port) << "the first copy went on the warm connection";
      }
      if (c.repeatable && reused) {
        ASSERT_TRUE(got.has_value()) << got.error().Message();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[1]["status"], 200);
        continue;
      }
      ASSERT_FALSE(got.has_value());
      const auto* failure = got.error().As<RequestError>();
      ASSERT_NE(failure, nullptr) << got.error().Message();
      EXPECT_TRUE(failure->sent);
      EXPECT_FALSE(failure->timed_out);
      EXPECT_EQ(sent.size(), 1u) << "sent once";
    }
  }
}

}  // namespace
}  // namespace korvel::core
