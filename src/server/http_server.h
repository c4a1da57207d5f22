#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>

#include "server/request_gate.h"
#include "util/error.h"

namespace zarnek {

// Server settings that tests may shorten.
struct HttpServerLimits {
  // Time for a request's header, from the connection's start or, on a kept-alive connection,
  // from the first byte of the next request. Idle kept-alive connections have no limit.
  std::chrono::steady_clock::duration headerTimeout = std::chrono::seconds(5);
  std::uint32_t headerLimit = 1024 * 1024;
};

// Plain HTTP/1.1 on an open listener. Every connection is served beside the others on the
// context's thread; an action's long work runs on a thread of its own, so the page and /status
// answer at once while an action runs.
class HttpServer {
 public:
  HttpServer(boost::asio::io_context& context, boost::asio::ip::tcp::acceptor& listener,
             const RequestGate& gate, HttpServerLimits limits = {});

  // Accepts connections until accepting fails for good; the error says why. Runs the context on
  // the calling thread.
  Error serve();

 private:
  boost::asio::io_context& context_;
  boost::asio::ip::tcp::acceptor& listener_;
  const RequestGate& gate_;
  HttpServerLimits limits_;
};

}  // namespace zarnek
