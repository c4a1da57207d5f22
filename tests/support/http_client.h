#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <string>

// A client that speaks raw bytes to a server on loopback, so that tests control every header.
namespace zarnek::testing {

using Response = boost::beast::http::response<boost::beast::http::string_body>;

class RawConnection {
 public:
  explicit RawConnection(unsigned short port) : socket_(context_) {
    socket_.connect({boost::asio::ip::address_v4::loopback(), port});
  }

  void send(std::string_view bytes) { boost::asio::write(socket_, boost::asio::buffer(bytes)); }

  // Reads one response; `head` tells the parser that no body follows.
  Response receive(bool head = false) {
    boost::beast::http::response_parser<boost::beast::http::string_body> parser;
    parser.skip(head);
    parser.body_limit(64 * 1024 * 1024);
    boost::beast::http::read(socket_, buffer_, parser);
    return parser.release();
  }

  Response exchange(std::string_view request, bool head = false) {
    send(request);
    return receive(head);
  }

  // True once the server has closed the connection (reads end of stream or a reset).
  bool closedByServer() {
    char byte = 0;
    boost::system::error_code error;
    socket_.read_some(boost::asio::buffer(&byte, 1), error);
    return error == boost::asio::error::eof || error == boost::asio::error::connection_reset;
  }

  boost::asio::ip::tcp::socket& socket() { return socket_; }

 private:
  boost::asio::io_context context_;
  boost::asio::ip::tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
};

}  // namespace zarnek::testing
