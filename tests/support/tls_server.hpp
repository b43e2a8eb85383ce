#pragma once
// A loopback HTTPS server with a certificate of its own, which no system
// trusts: every connection gets the same answer, an empty list page, once its
// TLS handshake succeeds. For the paths of a TLS trust failure.

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

namespace testsupport {

inline constexpr std::string_view kTLSServerAnswer = R"({"object":"list","data":[]})";

class TLSServer {
 public:
  // Makes a fresh key and a certificate for 127.0.0.1 and listens on a free port.
  TLSServer();
  ~TLSServer();
  TLSServer(const TLSServer&) = delete;
  TLSServer& operator=(const TLSServer&) = delete;

  // https://127.0.0.1:PORT
  std::string URL() const;
  // A PEM file of the certificate, which is its own CA.
  const std::string& CertificateFile() const { return certificate_file_; }
  // Connections whose handshake succeeded.
  int Served() const { return served_.load(); }

 private:
  void Serve();

  void* context_ = nullptr;  // SSL_CTX
  int listener_ = -1;
  int port_ = 0;
  std::string folder_;
  std::string certificate_file_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> served_{0};
  std::thread thread_;
};

}  // namespace testsupport
