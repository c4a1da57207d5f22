// The request gate on raw request bytes, parsed the way the server parses them. Apart from the
// GET of the page, nothing that lacks the listener's exact Host, the page's Origin and the run's
// token ever reaches a route (the status reply or an action); the page itself needs the Host.
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/launcher.h"
#include "server/request_gate.h"

namespace {

namespace http = boost::beast::http;

void require(bool holds) {
  if (!holds) std::abort();
}

// Operations that must never run: the gate only decides.
class NoOperations final : public zarnek::Operations {
 public:
  zarnek::Result<std::string> findHorizon() override { std::abort(); }
  zarnek::Result<zarnek::Instance> selectProfile(const std::string&) override { std::abort(); }
  zarnek::Result<std::string> installPack(const zarnek::Instance&) override { std::abort(); }
  zarnek::Result<std::string> installOrders(const zarnek::Instance&) override { std::abort(); }
  zarnek::Result<void> addMekanism(const std::string&, const zarnek::Instance&) override {
    std::abort();
  }
  zarnek::Result<void> runGame(const std::string&, const zarnek::ProgressReport&,
                               const std::vector<std::string>&, const zarnek::Instance&) override {
    std::abort();
  }
};

constexpr std::string_view listener = "127.0.0.1:8080";
constexpr std::string_view origin = "http://127.0.0.1:8080";
constexpr std::string_view token =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string headerOf(const zarnek::Reply& reply, std::string_view name) {
  for (const auto& [key, value] : reply.headers) {
    if (key == name) return value;
  }
  return {};
}

// The listener's own host, by the Host header or by an absolute target
// ("scheme://[userinfo@]host:port[/path][?query][#fragment]"), whose host and port must be the
// listener's address exactly.
bool hostIsListener(const zarnek::RequestHead& head) {
  const std::string_view target = head.target();
  if (!target.starts_with("/") && target != "*") {
    const std::size_t schemeEnd = target.find("://");
    if (schemeEnd == std::string_view::npos) return false;
    std::string_view authority = target.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    return authority == listener;
  }
  return head.count(http::field::host) == 1 && head[http::field::host] == listener;
}

bool firstFieldIs(const zarnek::RequestHead& head, std::string_view name, std::string_view value) {
  const auto field = head.find(name);
  return field != head.end() && field->value() == value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static NoOperations operations;
  static zarnek::Launcher record(operations);
  static const zarnek::RequestGate gate = record.handler(std::string(listener), std::string(token));

  http::request_parser<http::empty_body> parser;
  parser.header_limit(64 * 1024);
  parser.eager(false);
  boost::beast::error_code error;
  parser.put(boost::asio::buffer(data, size), error);
  if (error || !parser.is_header_done()) return 0;
  const zarnek::RequestHead& head = parser.get();

  const zarnek::GateDecision decision = gate.admit(head);
  const bool routed =
      !decision.reply || headerOf(*decision.reply, "Content-Type") == "application/json";
  if (routed) {
    require(hostIsListener(head));
    require(head.method_string() == "POST");
    require(firstFieldIs(head, "Origin", origin));
    require(firstFieldIs(head, "X-Zarnek", token));
  }
  if (decision.reply) {
    const zarnek::Reply& reply = *decision.reply;
    if (reply.code == 200 && headerOf(reply, "Content-Type").starts_with("text/html")) {
      require(hostIsListener(head));
      require(head.method_string() == "GET");
    }
    // Only a refusal of the Host (or a target that is no target at all) goes without the gate
    // headers.
    if (headerOf(reply, "X-Frame-Options").empty()) require(reply.code == 403 || reply.code == 400);
  }
  return 0;
}
