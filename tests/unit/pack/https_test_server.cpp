/*
 * Runs a scripted HTTPS/1.1 server on loopback for the tests. The constructor loads one of two
 * certificate pairs, binds a free port and starts an accept thread, which hands each connection to
 * a thread of its own. Each connection thread does the TLS handshake and then reads requests in a
 * loop. For each request it records it, looks up the reply scripted for its target and writes the
 * head and body by hand, waiting out any delays. One mutex guards the stop flag, the open sockets,
 * the thread list, the reply map and the request log, and the condition variable lets destruction
 * cut held replies short.
 */
#include "https_test_server.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "test_certificates.h"

namespace zarnek::testing {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using Tcp = asio::ip::tcp;

// The target travels only in the Location header; the body is filler text with a Content-Length of
// its own.
ScriptedReply redirectTo(std::string location, int status) {
  ScriptedReply reply;
  reply.status = status;
  reply.headers.emplace_back("Location", std::move(location));
  reply.body = "moved";
  return reply;
}

class HttpsTestServer::Impl {
 public:
  // Binding to port 0 lets the system pick a free port, which is read back into port_ before the
  // accept thread starts.
  explicit Impl(ServerCertificate certificate)
      : tls_(asio::ssl::context::tls_server),
        acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    const TestAuthority& authority = testCertificates();
    const bool trusted = certificate == ServerCertificate::trusted;
    tls_.use_certificate_chain_file(trusted ? authority.serverCertificate
                                            : authority.untrustedServerCertificate);
    tls_.use_private_key_file(trusted ? authority.serverKey : authority.untrustedServerKey,
                              asio::ssl::context::pem);
    port_ = acceptor_.local_endpoint().port();
    // The accept thread starts only after the certificate and key are loaded, because each
    // connection handshakes with tls_.
    acceptorThread_ = std::thread([this] { acceptLoop(); });
  }

  // Teardown order matters. The stop flag is set and every open socket is shut down under the
  // lock, then delayed replies are woken and the blocking accept is unblocked. The accept thread
  // is joined before the connection threads, so connections_ gains no thread while it is walked.
  ~Impl() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      // Shutting the sockets down makes blocked reads and writes in the connection threads fail,
      // so those threads return instead of waiting on the client.
      for (const int fd : openSockets_) ::shutdown(fd, SHUT_RDWR);
    }
    wake_.notify_all();
    // A connection of its own wakes the blocking accept, which then sees the stop.
    boost::system::error_code ignored;
    Tcp::socket knock(io_);
    knock.connect({asio::ip::make_address("127.0.0.1"), port_}, ignored);
    acceptorThread_.join();
    for (std::thread& connection : connections_) connection.join();
  }

  unsigned short port() const { return port_; }

  void reply(const std::string& target, ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    replies_[target] = std::move(reply);
  }

  std::vector<ReceivedRequest> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void acceptLoop() {
    while (true) {
      boost::system::error_code error;
      // Accept runs without the lock, so reply() and received() are not held up while it waits.
      Tcp::socket socket = acceptor_.accept(error);
      std::lock_guard lock(mutex_);
      // The destructor's knock connection lands here and is dropped once stopping_ is seen.
      if (stopping_) return;
      if (error) continue;
      // The descriptor is registered before its thread starts, so the destructor can shut it down
      // even before serve runs.
      openSockets_.insert(socket.native_handle());
      connections_.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
    }
  }

  void serve(Tcp::socket socket) {
    const int fd = socket.native_handle();
    // The descriptor is taken before the socket moves into the TLS stream, so it can still be
    // removed from openSockets_ afterwards.
    asio::ssl::stream<Tcp::socket> stream(std::move(socket), tls_);
    serveRequests(stream);
    std::lock_guard lock(mutex_);
    openSockets_.erase(fd);
  }

  void serveRequests(asio::ssl::stream<Tcp::socket>& stream) {
    boost::system::error_code error;
    stream.handshake(asio::ssl::stream_base::server, error);
    if (error) return;
    boost::beast::flat_buffer buffer;
    while (true) {
      http::request<http::empty_body> request;
      http::read(stream, buffer, request, error);
      if (error) return;
      const ScriptedReply reply = record(request);
      // A head delay cut short by stopping closes the connection without sending any reply.
      if (reply.headDelay.count() > 0 && !waitUnlessStopping(reply.headDelay)) return;

      std::string head =
          "HTTP/1.1 " + std::to_string(reply.status) + " " +
          std::string(http::obsolete_reason(static_cast<http::status>(reply.status))) + "\r\n";
      for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
      if (reply.announceLength) {
        // announcedLength may differ from the body's size. For example, an announced length of 5
        // with a 4-byte body makes the client wait for a byte that never comes.
        head +=
            "Content-Length: " + std::to_string(reply.announcedLength.value_or(reply.body.size())) +
            "\r\n";
      } else {
        // Without Content-Length the body runs until the connection closes, so the head says so.
        head += "Connection: close\r\n";
      }
      head += "\r\n";
      asio::write(stream, asio::buffer(head), error);
      if (error) return;
      if (reply.bodyDelay.count() > 0 && !waitUnlessStopping(reply.bodyDelay)) return;
      asio::write(stream, asio::buffer(reply.body), error);
      if (error) return;
      if (!reply.announceLength) {
        // The TLS close announces the end of the body; the client's answer is not awaited.
        ::SSL_shutdown(stream.native_handle());
        return;
      }
    }
  }

  ScriptedReply record(const http::request<http::empty_body>& request) {
    // Header names are lower-cased so tests can look them up whatever case the client used; a
    // repeated header keeps its last value.
    ReceivedRequest received{std::string(request.target()), {}};
    for (const auto& field : request) {
      std::string name(field.name_string());
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      received.headers[name] = std::string(field.value());
    }
    std::lock_guard lock(mutex_);
    received_.push_back(received);
    const auto found = replies_.find(received.target);
    // The reply is returned as a copy, so it stays valid after the lock is released and a later
    // reply() for the same target does not change it.
    if (found != replies_.end()) return found->second;
    // Unscripted targets get 404, which the tests use as their not-found case.
    ScriptedReply missing;
    missing.status = 404;
    missing.body = "not found";
    return missing;
  }

  // False when the server stops first.
  bool waitUnlessStopping(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    // wait_for with a predicate gives true once stopping_ is set and false on a plain timeout,
    // hence the negation.
    return !wake_.wait_for(lock, delay, [this] { return stopping_; });
  }

  asio::io_context io_;
  asio::ssl::context tls_;
  Tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::thread acceptorThread_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::set<int> openSockets_;
  std::vector<std::thread> connections_;
  std::map<std::string, ScriptedReply> replies_;
  std::vector<ReceivedRequest> received_;
};

HttpsTestServer::HttpsTestServer(ServerCertificate certificate)
    : impl_(std::make_unique<Impl>(certificate)) {}
HttpsTestServer::~HttpsTestServer() = default;

unsigned short HttpsTestServer::port() const {
  return impl_->port();
}

// Uses the name localhost, which the certificate covers, rather than the bound address.
std::string HttpsTestServer::authority() const {
  return "localhost:" + std::to_string(port());
}

void HttpsTestServer::reply(const std::string& target, ScriptedReply reply) {
  impl_->reply(target, std::move(reply));
}

std::vector<ReceivedRequest> HttpsTestServer::received() const {
  return impl_->received();
}

unsigned short closedPort() {
  asio::io_context io;
  Tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();  // free again once the acceptor closes
}

}  // namespace zarnek::testing
