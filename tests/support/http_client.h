#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <optional>
#include <regex>
#include <string>

// A client that speaks raw bytes to a server on loopback, so that tests control every header,
// and the requests of the launcher's page.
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

// The window address that the launcher's banner shows, split into its parts; `text` is the whole
// address as printed.
struct WindowAddress {
  unsigned short port = 0;
  std::string token;
  std::string text;
};

// Finds the window address in the console output.
inline std::optional<WindowAddress> findWindowAddress(const std::string& output) {
  static const std::regex form("http://127\\.0\\.0\\.1:([1-9][0-9]*)/#([0-9a-f]{64})");
  std::smatch match;
  if (!std::regex_search(output, match, form)) return std::nullopt;
  return WindowAddress{static_cast<unsigned short>(std::stoi(match[1])), match[2], match[0]};
}

// The Host (and origin) that the page, loaded from the window address, names.
inline std::string windowHost(unsigned short port) {
  return "127.0.0.1:" + std::to_string(port);
}

// The start of an action request as the page sends it: the request line and the Host, Origin and
// X-Zarnek headers, each ended, with no empty line yet, so that a test may add headers.
inline std::string pageRequestHead(const WindowAddress& window, const std::string& path) {
  const std::string host = windowHost(window.port);
  return "POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
         "\r\nX-Zarnek: " + window.token + "\r\n";
}

// A whole action request as the page sends it.
inline std::string pageRequest(const WindowAddress& window, const std::string& path,
                               const std::string& body = {}) {
  return pageRequestHead(window, path) + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// Sends one action request as the page does, on a connection of its own, and reads the reply.
inline Response post(const WindowAddress& window, const std::string& path,
                     const std::string& body = {}) {
  RawConnection connection(window.port);
  return connection.exchange(pageRequest(window, path, body));
}

// The body that a plain GET of `target` is served, as a browser's address bar would ask for it.
inline std::string getBody(unsigned short port, const std::string& target) {
  RawConnection connection(port);
  return connection
      .exchange("GET " + target + " HTTP/1.1\r\nHost: " + windowHost(port) + "\r\n\r\n")
      .body();
}

}  // namespace zarnek::testing
