#pragma once
// A loopback HTTP server for wire tests: a scripted handler, and a log of every
// request as it arrived (raw target, headers, body, the client's port).

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct LoggedRequest {
  std::string method;
  std::string target;                               // the request target exactly as sent
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;
  int remote_port = 0;
};

class TestServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  TestServer() {
    auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
      Handler handler;
      {
        std::lock_guard lock(mutex_);
        LoggedRequest logged{request.method, request.target, {}, request.body, request.remote_port};
        for (const auto& [name, value] : request.headers) {
          std::string lower = name;
          for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          // httplib's own notes about the connection, not headers that were sent.
          if (lower == "remote_addr" || lower == "remote_port" || lower == "local_addr" || lower == "local_port")
            continue;
          logged.headers.emplace(lower, value);
        }
        log_.push_back(std::move(logged));
        handler = handler_;
      }
      changed_.notify_all();
      if (handler) handler(request, response);
    };
    server_.Get(".*", dispatch);
    // Bodies are read raw, so that a multipart body is logged as it arrived.
    auto with_body = [dispatch](const httplib::Request& request, httplib::Response& response,
                                const httplib::ContentReader& reader) {
      httplib::Request copy = request;
      reader([&](const char* data, size_t length) {
        copy.body.append(data, length);
        return true;
      });
      dispatch(copy, response);
    };
    server_.Post(".*", with_body);
    server_.Put(".*", with_body);
    server_.Delete(".*", dispatch);
    server_.set_keep_alive_max_count(1000000);
    server_.set_tcp_nodelay(true);
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The socket listens from here on: connections wait in its backlog until the loop accepts them.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only ends a loop that has started: wait for it, so that a server
    // no request reached still shuts down.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  }

  ~TestServer() {
    Release();
    server_.stop();
    thread_.join();
  }

  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::string URL(std::string_view host = "127.0.0.1") const {
    return "http://" + std::string(host) + ":" + std::to_string(port_);
  }
  int port() const { return port_; }

  void Handle(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }

  std::vector<LoggedRequest> Requests() {
    std::lock_guard lock(mutex_);
    return log_;
  }

  // Handlers that hold a response back wait here until the test lets them go.
  bool WaitForRelease(std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return released_; });
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Handler handler_;
  std::vector<LoggedRequest> log_;
  bool released_ = false;
};

// A one-shot signal between threads, waited for with a deadline.
class Event {
 public:
  void Set() {
    {
      std::lock_guard lock(mutex_);
      set_ = true;
    }
    changed_.notify_all();
  }
  bool Wait(std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace testsupport
