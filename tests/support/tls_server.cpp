/*
 * Serves one fixed HTTPS answer on loopback from inside the test process, under a certificate that
 * signs itself. The constructor writes that certificate to a PEM file in a new temporary folder,
 * prepares the TLS context and the listening socket, then starts a thread on Serve. The thread
 * handles one connection at a time: handshake, request headers, answer, close. The stop flag and
 * the served count are atomic because other threads use them while it runs.
 */
#include "tests/support/tls_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testsupport {
namespace {

void Check(bool ok, const char* step) {
  if (!ok) throw std::runtime_error(std::string("tls server: ") + step);
}

void AddExtension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Issuer and subject are the same certificate, as it signs itself.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  Check(extension != nullptr, "extension");
  // The certificate stores a copy, so the extension is still ours to free.
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

}  // namespace

TLSServer::TLSServer() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  Check(key != nullptr, "key");
  X509* certificate = X509_new();
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(certificate, name);
  AddExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(certificate, NID_key_usage, "critical,keyCertSign,digitalSignature");
  // For an IP host, clients match this entry.
  AddExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1");
  Check(X509_sign(certificate, key, EVP_sha256()) > 0, "sign");

  // mkdtemp replaces the X's in place, so this must be a writable array.
  char folder[] = "/tmp/korvel-tls-XXXXXX";
  Check(mkdtemp(folder) != nullptr, "folder");
  folder_ = folder;
  certificate_file_ = folder_ + "/ca.pem";
  FILE* out = std::fopen(certificate_file_.c_str(), "w");
  Check(out != nullptr && PEM_write_X509(out, certificate) == 1, "write certificate");
  std::fclose(out);

  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  Check(context != nullptr, "context");
  // The context takes its own references, so the local ones can be freed below.
  Check(SSL_CTX_use_certificate(context, certificate) == 1 && SSL_CTX_use_PrivateKey(context, key) == 1, "certificate");
  X509_free(certificate);
  EVP_PKEY_free(key);
  context_ = context;

  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  Check(listener_ >= 0, "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Check(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
  Check(listen(listener_, 16) == 0, "listen");
  // The port was left at zero, so bind picked a free one; this reads it back.
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Comes last, since Serve uses context_ and listener_ at once.
  thread_ = std::thread([this] { Serve(); });
}

TLSServer::~TLSServer() {
  // Set before the shutdown, so the woken thread finds it true and returns instead of retrying
  // accept. The join must precede freeing the socket and context, which the thread uses.
  stopping_ = true;
  // Wakes the accept of the serving thread.
  shutdown(listener_, SHUT_RDWR);
  thread_.join();
  close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string TLSServer::URL() const { return "https://127.0.0.1:" + std::to_string(port_); }

void TLSServer::Serve() {
  // A client that hangs up early makes a write fail here instead of raising
  // SIGPIPE; the signal is this thread's own, so no other thread changes.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  while (!stopping_) {
    int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (stopping_) return;
      continue;
    }
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(ssl, connection);
    // A client that does not trust the certificate ends the handshake.
    if (SSL_accept(ssl) == 1) {
      // Counted before the answer goes out, so a client holding the answer is already included.
      served_++;
      std::string request;
      char buffer[4096];
      // Searches all the text so far, because the blank line ending the headers may be split
      // between two reads.
      while (request.find("\r\n\r\n") == std::string::npos) {
        int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(kTLSServerAnswer.size()) + "\r\nConnection: close\r\n\r\n" +
                                 std::string(kTLSServerAnswer);
      SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
      SSL_shutdown(ssl);
    }
    // Errors of a failed handshake would otherwise stay in this thread's queue.
    ERR_clear_error();
    // SSL_set_fd leaves the descriptor with the caller, hence the separate close.
    SSL_free(ssl);
    close(connection);
  }
}

}  // namespace testsupport
