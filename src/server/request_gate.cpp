#include "server/request_gate.h"

#include <boost/url/decode_view.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/pct_string_view.hpp>

#include "content/embedded_files.h"
#include "server/launcher.h"
#include "server/status_json.h"
#include "util/constant_time.h"

namespace zarnek {
namespace {

namespace http = boost::beast::http;

// The host and the percent-decoded path of a request target. An absolute target ("http://h/p")
// names the host itself; otherwise the Host header does.
struct Target {
  bool valid = false;
  std::optional<std::string> host;
  std::string path;
};

// Browsers leave characters such as "[", "]", "|" or "^" unescaped in a query, which the URL
// grammar does not allow there. The query is never looked at, so it is cut off unparsed; so are
// such characters in the path, which then simply names no route.
Target parseTarget(std::string_view target) {
  Target result;
  target = target.substr(0, target.find('?'));
  if (target.starts_with('/')) {
    const auto path = boost::urls::make_pct_string_view(target);
    if (!path) return result;  // a "%" without two hexadecimal digits
    const boost::urls::decode_view decoded = **path;
    result.path.assign(decoded.begin(), decoded.end());
  } else if (target == "*") {
    result.path = "*";
  } else {
    const auto url = boost::urls::parse_absolute_uri(target);
    if (!url) return result;
    result.host = std::string(url->encoded_host_and_port());
    result.path = url->path();
  }
  result.valid = true;
  return result;
}

std::optional<Action> actionOf(std::string_view path) {
  if (path == "/play") return Action::play;
  if (path == "/connect") return Action::connect;
  if (path == "/install") return Action::install;
  if (path == "/orders") return Action::orders;
  if (path == "/mekanism") return Action::mekanism;
  return std::nullopt;
}

GateDecision replyWith(Reply reply) {
  return GateDecision{std::move(reply)};
}

}  // namespace

RequestGate::RequestGate(Launcher& record, std::string listenerAddress, std::string token)
    : record_(record),
      listenerAddress_(std::move(listenerAddress)),
      expectedOrigin_("http://" + listenerAddress_),
      token_(std::move(token)) {}

GateDecision RequestGate::admit(const RequestHead& head) const {
  const Target target = parseTarget(head.target());
  if (!target.valid) {
    Reply bad = Reply::error(400, "400 Bad Request");
    bad.close = true;
    return replyWith(std::move(bad));
  }

  // A page elsewhere may reach this port through a name of its own (DNS rebinding): only the
  // listener's own address is accepted, byte for byte. A repeated Host header names nothing.
  std::optional<std::string_view> host;
  if (target.host) {
    host = *target.host;
  } else if (head.count(http::field::host) == 1) {
    host = head[http::field::host];
  }
  if (!host || *host != listenerAddress_) return replyWith(Reply::forbidden());

  const std::string_view method = head.method_string();
  if (target.path == "/" && method == "GET") {
    Result<std::string_view> page = embeddedFiles().read("window.html");
    if (!page) return replyWith(Reply::error(500, page.error().text()).withGateHeaders());
    return replyWith(Reply::page(std::string(*page)).withGateHeaders());
  }

  const auto origin = head.find(http::field::origin);
  if (method != "POST" || origin == head.end() || origin->value() != expectedOrigin_) {
    return replyWith(Reply::forbidden().withGateHeaders());
  }
  const auto token = head.find("X-Zarnek");
  if (token == head.end() || !constantTimeEquals(token->value(), token_)) {
    return replyWith(Reply::forbidden().withGateHeaders());
  }

  if (target.path == "/status") {
    const Launcher::Status status = record_.status();
    return replyWith(Reply::status(encodeStatus(status.playing, status.result)).withGateHeaders());
  }
  if (const auto action = actionOf(target.path)) return GateDecision{std::nullopt, *action};
  return replyWith(Reply::error(404, "404 page not found").withGateHeaders());
}

}  // namespace zarnek
