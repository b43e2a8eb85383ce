#pragma once
// The local service's HTTP server on 127.0.0.1: the API routes behind the key
// check, short-lived download links, and the control API under /_local/.

#include <memory>
#include <string>
#include <vector>

namespace localservice {

struct Options {
  int port = 0;  // 0: an ephemeral port
  std::string api_key;
  bool require_workspace = false;  // answer 400 to API calls without x-korvel-workspace-id
  // The workspaces of an organisation key: the header is required, and another ID is a 404.
  std::vector<std::string> workspaces;
  // Keys that are known but have no access: 403.
  std::vector<std::string> forbidden_keys;
};

class Server {
 public:
  explicit Server(Options options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the listening socket; returns the port, or -1 when binding failed.
  int Bind();
  // Serves until Stop; returns false when the server could not run.
  bool Run();
  // Stops serving; safe from any thread, and before Run.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace localservice
