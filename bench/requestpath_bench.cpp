// Figures of the request path against a loopback server in another process:
//   serve                      a server; prints its port, runs until stdin closes
//   gets URL COUNT             small GETs on one client, with and without connection reuse
//   upload URL PATH stream|memory   one multipart upload of the file; the client's peak memory
#include <httplib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "sdk/core/http.hpp"
#include "sdk/internal/caller.hpp"
#include "sdk/internal/multipart.hpp"

namespace {

using korvel::Context;
using korvel::core::HTTPRequest;

// Runs the listener on a second thread so that this one can wait on stdin. Lines read are dropped;
// only the end of input matters, so a parent stops the server by closing the pipe.
int Serve() {
  httplib::Server server;
  // Without this, Nagle's algorithm may hold back small segments and the GET figures would measure
  // that delay.
  server.set_tcp_nodelay(true);
  // httplib closes a connection after this many requests, so a low count would slip reconnects
  // into the reuse figure.
  server.set_keep_alive_max_count(1000000);
  // A content type the server does not compress: compressing every reply
  // would cost the server more than the client's whole request.
  server.Get("/small", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"object":"list","data":[]})", "application/octet-stream");
  });
  server.Post("/files/upload", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content("{\"received\":" + request.get_header_value("Content-Length") + "}", "application/json");
  });
  // The port is bound before the loop thread starts, so the number printed below is already the
  // server's own.
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread loop([&] { server.listen_after_bind(); });
  // std::endl flushes, which a parent reading the port through a pipe depends on.
  std::cout << port << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  // Stopping makes listen_after_bind return; the join has to come after it or it would wait
  // forever.
  server.stop();
  loop.join();
  return 0;
}

// Sends the requests one after another, so the rate is the inverse of the mean time per request:
// 1000 requests in 0.5 s give 2000.
double RequestsPerSecond(korvel::core::HTTPClient& client, const std::string& url, int count, bool reuse) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    HTTPRequest request;
    request.method = "GET";
    request.url = url;
    request.header.Set("Content-Type", "application/json");
    // Asking the server to close makes every request open a new connection.
    if (!reuse) request.header.Set("Connection", "close");
    auto got = client.Do(request);
    if (!got || got->status_code != 200) {
      // One failure ends the process, since a rate that counted failed requests would mean
      // nothing.
      std::cerr << "request failed: " << (got ? std::to_string(got->status_code) : got.error().Message()) << "\n";
      std::exit(1);
    }
  }
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return count / elapsed.count();
}

int Gets(const std::string& base, int count) {
  auto client = korvel::core::NewHTTPClient();
  const std::string url = base + "/small";
  // The result is dropped: first-use costs fall here and not in the reused figure.
  RequestsPerSecond(*client, url, 50, true);  // warm-up
  double reused = RequestsPerSecond(*client, url, count, true);
  double fresh = RequestsPerSecond(*client, url, count, false);
  std::printf("small GETs, one client, %d requests each\n", count);
  std::printf("  connection reuse:           %10.0f requests/s\n", reused);
  std::printf("  new connection per request: %10.0f requests/s\n", fresh);
  std::printf("  ratio:                      %10.2fx\n", reused / fresh);
  return 0;
}

// The peak is a high-water mark that never falls, so a reading taken earlier is a baseline for a
// later one. Linux reports it in KiB.
long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int Upload(const std::string& base, const std::string& path, const std::string& mode) {
  auto client = korvel::core::NewHTTPClient();
  auto caller = korvel::internal::NewCaller({.HTTPClient = client, .MaxAttempts = 0});
  // Read before the writer and the file's data exist, so that the growth up to the final reading
  // includes them.
  long before = PeakKiB();
  auto writer = korvel::internal::NewMultipartWriter();
  if (!writer) return 1;
  korvel::UploadData data = korvel::UploadData::FromPath(path);
  // Any mode other than "memory" keeps the path-based data.
  if (mode == "memory") {
    std::ifstream in(path, std::ios::binary);
    data = korvel::UploadData::FromBytes(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  if (!writer->WriteFile("file", korvel::NewFileParam(std::move(data), "big.pdf", "application/pdf")) ||
      !writer->Close()) {
    return 1;
  }
  korvel::internal::CallParams params;
  params.URL = base + "/files/upload";
  params.Method = "POST";
  params.Headers.Set("Content-Type", writer->ContentType());
  params.Request.raw = writer->Buffer();
  // The clock starts once the body is assembled, so in memory mode loading the file is not part of
  // the MiB/s.
  auto start = std::chrono::steady_clock::now();
  auto got = caller.Call(Context::Background(), params);
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!got) {
    std::cerr << "upload failed: " << got.error().Message() << "\n";
    return 1;
  }
  // The size is that of the whole multipart body, boundaries and part headers included; 52428800
  // bytes make 50 MiB.
  double mib = static_cast<double>(writer->Buffer()->Size()) / (1 << 20);
  std::printf("upload of %.0f MiB (%s): peak memory %.1f MiB (%.1f MiB before the upload), %.0f MiB/s\n", mib,
              mode == "memory" ? "body held in memory" : "streamed from disk", PeakKiB() / 1024.0, before / 1024.0,
              mib / elapsed.count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "serve") return Serve();
  if (mode == "gets" && argc == 4) return Gets(argv[2], std::stoi(argv[3]));
  if (mode == "upload" && argc == 5) return Upload(argv[2], argv[3], argv[4]);
  std::cerr << "usage: korvel_bench_requestpath serve | gets URL COUNT | upload URL PATH stream|memory\n";
  return 2;
}
