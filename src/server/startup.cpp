#include "server/startup.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdlib>

#include "platform/browser.h"
#include "platform/console.h"
#include "platform/lifetime.h"
#include "platform/local_time.h"
#include "platform/random.h"
#include "server/console_texts.h"
#include "server/http_server.h"
#include "server/launcher.h"
#include "server/live_operations.h"
#include "server/request_gate.h"

namespace zarnek {
namespace {

namespace net = boost::asio;
using Tcp = net::ip::tcp;

// The one log line of a failure that ends the program. There is no orderly stop: a request in
// progress or a running session task simply ends with the process.
[[noreturn]] void fatal(std::string_view text) {
  platform::writeStderr(fatalLine(platform::localNow(), text));
  platform::endChildren();
  std::_Exit(1);
}

// IPv4 loopback only, on a port that the system chooses afresh for every run.
Result<void> openListener(Tcp::acceptor& listener) {
  const Tcp::endpoint endpoint(net::ip::address_v4::loopback(), 0);
  const auto failed = [](const char* step, const boost::system::error_code& error) {
    return Error::failure(std::string("listen tcp4 127.0.0.1:0: ") + step + ": " + error.message());
  };
  boost::system::error_code error;
  listener.open(endpoint.protocol(), error);
  if (error) return failed("socket", error);
  listener.bind(endpoint, error);
  if (error) return failed("bind", error);
  listener.listen(net::socket_base::max_listen_connections, error);
  if (error) return failed("listen", error);
  return {};
}

// Start-up in its order, then serving until serving fails.
[[noreturn]] void startAndServe() {
  net::io_context context(1);
  Tcp::acceptor listener(context);
  if (auto opened = openListener(listener); !opened) fatal(opened.error().text());

  Result<std::string> secret = platform::randomBytes(32);
  if (!secret) fatal(secret.error().text());
  const std::string token = hexText(*secret);

  const std::string listenerAddress =
      "127.0.0.1:" + std::to_string(listener.local_endpoint().port());
  const std::string windowAddress = "http://" + listenerAddress + "/#" + token;

  LiveOperations operations;
  Launcher record(operations);

  const RequestGate gate = record.handler(listenerAddress, token);
  HttpServer server(context, listener, gate);

  platform::writeStdout(bannerText(windowAddress));
  // The browser's first connection waits in the listener's queue until serving starts. Without
  // a browser task the printed address still works, so a task that cannot start is no failure.
  (void)server.startTask([windowAddress] { platform::openBrowser(windowAddress); });

  fatal(server.serve().text());
}

}  // namespace

void runLauncher() {
  // First, while this is the only thread: the ending signals are then blocked in every thread
  // that follows.
  platform::tieChildrenToLauncher();
  try {
    startAndServe();
  } catch (const std::exception& failure) {
    // The networking library reports a failure to set up (no descriptors left, say) by throwing.
    fatal(failure.what());
  }
}

}  // namespace zarnek
