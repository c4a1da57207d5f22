#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <functional>

#include "server/request_gate.h"
#include "server/task_group.h"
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
// answer at once while an action runs. The server owns those threads and the tasks started
// through it: destroying it, once serve() has returned, waits for all of them.
class HttpServer {
 public:
  // `startTask` starts the action workers and the tasks of startTask().
  HttpServer(boost::asio::io_context& context, boost::asio::ip::tcp::acceptor& listener,
             const RequestGate& gate, HttpServerLimits limits = {},
             TaskStarter startTask = startThread);

  // Accepts connections until accepting fails for good or the context is stopped; the error says
  // why. Runs the context on the calling thread.
  Error serve();

  // Starts a task beside serving (opening the browser). A task that cannot start is dropped, and
  // the error says why.
  [[nodiscard]] Result<void> startTask(std::function<void()> body);

 private:
  boost::asio::io_context& context_;
  boost::asio::ip::tcp::acceptor& listener_;
  const RequestGate& gate_;
  HttpServerLimits limits_;
  TaskGroup tasks_;  // last, so that it waits for the tasks before the rest goes
};

}  // namespace zarnek
