#include "server/http_server.h"

#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <exception>
#include <memory>
#include <optional>

#include "platform/console.h"
#include "server/action_frame.h"
#include "util/ascii_case.h"

namespace zarnek {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using Tcp = net::ip::tcp;
using boost::system::error_code;

// How long a closing connection may go on sending before it is cut: reading what the client
// still sends lets the reply arrive instead of being lost to a reset.
constexpr auto lingerTime = std::chrono::seconds(1);

// What a connection may hold unread beyond a header at its limit (the start of a body or of a
// next request); the read buffer never grows past the two together.
constexpr std::size_t readAheadAllowance = 64 * 1024;

// Bytes of chunk framing (sizes, extensions, trailers) that a /connect body may bring beside its
// own bytes. A browser sends the address with a length and no framing at all.
constexpr std::size_t connectFramingAllowance = 4096;

// Ends that need no answer: the client went away, or let the header time run out.
bool isQuietEnd(const error_code& error) {
  return error == http::error::end_of_stream || error == beast::error::timeout ||
         error == http::error::partial_message || error == net::error::eof ||
         error == net::error::connection_reset || error == net::error::operation_aborted ||
         error == net::error::broken_pipe;
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Tcp::socket socket, const RequestGate& gate, const HttpServerLimits& limits,
          TaskGroup& workers)
      : stream_(std::move(socket)),
        buffer_(limits.headerLimit + readAheadAllowance),
        gate_(gate),
        limits_(limits),
        workers_(workers) {}

  // The first request's header time runs from the connection's start.
  void start() { readHeader(); }

 private:
  // On a kept-alive connection the header time starts with the next request's first byte.
  void awaitNextRequest() {
    if (buffer_.size() > 0) return readHeader();
    stream_.socket().async_wait(Tcp::socket::wait_read,
                                [self = shared_from_this()](const error_code& error) {
                                  if (!error) self->readHeader();
                                });
  }

  void readHeader() {
    buffer_.max_size(limits_.headerLimit + readAheadAllowance);
    parser_.emplace();
    parser_->header_limit(limits_.headerLimit);
    // Bodies are read only by /connect, through its own cap; an announced length must not be
    // refused before the gate has seen the request.
    parser_->body_limit(boost::none);
    stream_.expires_after(limits_.headerTimeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](const error_code& error, std::size_t) {
                              self->onHeader(error);
                            });
  }

  void onHeader(const error_code& error) {
    stream_.expires_never();
    if (error) {
      if (isQuietEnd(error)) return;
      Reply refused = error == http::error::header_limit
                          ? Reply::error(431, "431 Request Header Fields Too Large")
                          : Reply::error(400, "400 Bad Request");
      refused.close = true;
      return send(std::move(refused));
    }
    GateDecision decision = gate_.admit(parser_->get());
    if (decision.reply) return send(std::move(*decision.reply));

    ActionStart start = startAction(gate_.record());
    hold_ = std::move(start.hold);
    if (start.refusal) return send(std::move(*start.refusal));
    if (decision.action == Action::connect) return readConnectBody();
    runInBackground(decision.action, {});
  }

  void readConnectBody() {
    if (parser_->is_done()) return runInBackground(Action::connect, {});
    const auto announced = parser_->content_length();
    if (announced && *announced > connectBodyCap) return refuseConnectBody();
    if (equalsIgnoringAsciiCase(parser_->get()[http::field::expect], "100-continue")) {
      // The client waits for this before it sends the body.
      auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                        parser_->get().version());
      return http::async_write(
          stream_, *interim,
          [self = shared_from_this(), interim](const error_code& error, std::size_t) {
            if (error) return;
            self->readCappedBody();
          });
    }
    readCappedBody();
  }

  // Every byte read for the body counts, chunk framing included, and the buffer may not grow
  // past what the body may still bring: an endless chunk header or extension ends in the refusal
  // instead of in memory.
  void readCappedBody() {
    parser_->body_limit(connectBodyCap);
    bodyBytesRead_ = buffer_.size();  // what came with the header
    buffer_.max_size(buffer_.size() + connectBodyCap + connectFramingAllowance);
    readBodyPiece();
  }

  void readBodyPiece() {
    http::async_read_some(stream_, buffer_, *parser_,
                          [self = shared_from_this()](const error_code& error, std::size_t read) {
                            self->bodyBytesRead_ += read;
                            if (error) return self->refuseConnectBody();
                            if (self->parser_->is_done()) {
                              return self->runInBackground(Action::connect,
                                                           self->parser_->get().body());
                            }
                            if (self->bodyBytesRead_ > connectBodyCap + connectFramingAllowance) {
                              return self->refuseConnectBody();
                            }
                            self->readBodyPiece();
                          });
  }

  void refuseConnectBody() {
    Reply refused = Reply::error(400, connectBodyRefusal).withGateHeaders();
    refused.close = true;
    send(std::move(refused));
  }

  // The action's long part runs on a worker thread that the server owns; its reply comes back to
  // this connection's thread. The session, and with it the actions lock, lives until the reply is
  // sent.
  void runInBackground(Action action, std::string connectBody) {
    const Result<void> started = workers_.start(
        [self = shared_from_this(), action, body = std::move(connectBody)]() mutable {
          runOnWorker(std::move(self), action, body);
        });
    if (!started) {
      platform::writeStderr("http: cannot start an action: " + started.error().text() + "\n");
      closeGracefully();
    }
  }

  // The session goes back to its connection's thread with the reply (or with nothing, when the
  // action failed in an unforeseen way), so that it also ends there.
  static void runOnWorker(std::shared_ptr<Session> self, Action action, const std::string& body) {
    std::optional<Reply> reply;
    try {
      reply = runAction(self->gate_.record(), action, body);
    } catch (const std::exception& failure) {
      platform::writeStderr(std::string("http: action failed: ") + failure.what() + "\n");
    }
    const auto executor = self->stream_.get_executor();
    net::post(executor, [self = std::move(self), reply = std::move(reply)]() mutable {
      if (reply) return self->send(std::move(*reply));
      self->closeGracefully();
    });
  }

  void send(Reply reply) {
    auto response = std::make_shared<http::response<http::string_body>>();
    const RequestHead& request = parser_->get();
    response->version(request.version());
    response->result(reply.code);
    for (auto& [name, value] : reply.headers) response->insert(name, value);
    // A body that was never read would be taken for the next request.
    const bool keepAlive = !reply.close && parser_->keep_alive() && parser_->is_done();
    response->keep_alive(keepAlive);
    if (request.method() == http::verb::head) {
      response->content_length(reply.body.size());
    } else {
      response->body() = std::move(reply.body);
      response->prepare_payload();
    }
    http::async_write(
        stream_, *response,
        [self = shared_from_this(), response, keepAlive](const error_code& error, std::size_t) {
          self->hold_ = {};
          if (error) return;
          if (keepAlive) return self->awaitNextRequest();
          self->closeGracefully();
        });
  }

  void closeGracefully() {
    hold_ = {};  // the request's handling has ended
    error_code ignored;
    stream_.socket().shutdown(Tcp::socket::shutdown_send, ignored);
    stream_.expires_after(lingerTime);
    drain();
  }

  void drain() {
    stream_.async_read_some(net::buffer(drainBuffer_),
                            [self = shared_from_this()](const error_code& error, std::size_t) {
                              if (!error) self->drain();
                            });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  const RequestGate& gate_;
  const HttpServerLimits& limits_;
  TaskGroup& workers_;
  TryLock::Hold hold_;
  std::size_t bodyBytesRead_ = 0;  // of the /connect body, framing included
  std::array<char, 4096> drainBuffer_{};
};

// Running out of descriptors or memory passes; the server waits a little and accepts again.
bool isTemporaryAcceptError(const error_code& error) {
  return error == net::error::no_descriptors || error == net::error::no_buffer_space ||
         error == net::error::no_memory || error == net::error::connection_aborted ||
         error == net::error::interrupted || error == net::error::try_again ||
         error == boost::system::errc::too_many_files_open_in_system;
}

class Acceptor {
 public:
  Acceptor(net::io_context& context, Tcp::acceptor& listener, const RequestGate& gate,
           const HttpServerLimits& limits, TaskGroup& workers)
      : context_(context),
        listener_(listener),
        gate_(gate),
        limits_(limits),
        workers_(workers),
        retryTimer_(context) {}

  void accept() {
    listener_.async_accept([this](const error_code& error, Tcp::socket socket) {
      if (!error) {
        retryDelay_ = {};
        error_code ignored;
        socket.set_option(Tcp::no_delay(true), ignored);
        std::make_shared<Session>(std::move(socket), gate_, limits_, workers_)->start();
        return accept();
      }
      if (!isTemporaryAcceptError(error)) {
        failure_ = Error::failure("accept tcp " + address() + ": " + error.message());
        context_.stop();
        return;
      }
      retryDelay_ = retryDelay_ == std::chrono::milliseconds{}
                        ? std::chrono::milliseconds(5)
                        : std::min(retryDelay_ * 2, std::chrono::milliseconds(1000));
      if (error != net::error::connection_aborted) {
        platform::writeStderr("http: Accept error: " + error.message() + "; retrying in " +
                              std::to_string(retryDelay_.count()) + "ms\n");
      }
      retryTimer_.expires_after(retryDelay_);
      retryTimer_.async_wait([this](const error_code&) { accept(); });
    });
  }

  const std::optional<Error>& failure() const { return failure_; }

 private:
  std::string address() const {
    error_code ignored;
    const auto endpoint = listener_.local_endpoint(ignored);
    return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
  }

  net::io_context& context_;
  Tcp::acceptor& listener_;
  const RequestGate& gate_;
  const HttpServerLimits& limits_;
  TaskGroup& workers_;
  net::steady_timer retryTimer_;
  std::chrono::milliseconds retryDelay_{};
  std::optional<Error> failure_;  // set when accepting has failed for good
};

}  // namespace

HttpServer::HttpServer(net::io_context& context, Tcp::acceptor& listener, const RequestGate& gate,
                       HttpServerLimits limits, TaskStarter startTask)
    : context_(context),
      listener_(listener),
      gate_(gate),
      limits_(limits),
      tasks_(std::move(startTask)) {}

Error HttpServer::serve() {
  Acceptor acceptor(context_, listener_, gate_, limits_, tasks_);
  acceptor.accept();
  // Runs until accepting fails for good (or a test stops the context); connections still open
  // then end with the process.
  context_.run();
  if (acceptor.failure()) return *acceptor.failure();
  return Error::failure("accept tcp: server stopped");
}

Result<void> HttpServer::startTask(std::function<void()> body) {
  return tasks_.start(std::move(body));
}

}  // namespace zarnek
