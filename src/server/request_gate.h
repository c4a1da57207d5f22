#pragma once

#include <boost/beast/http/message.hpp>
#include <optional>
#include <string>

#include "server/action_frame.h"
#include "server/reply.h"

namespace zarnek {

class Launcher;

using RequestHead = boost::beast::http::request_header<>;

// What the gate decides from a request's head: either the final reply, or the action that the
// request may run (through the action frame).
struct GateDecision {
  std::optional<Reply> reply;
  Action action = Action::play;
};

// Lets through only requests from the page that this run served: the Host must name the
// listener, and everything but the GET of the page must be a POST with the page's origin and the
// run's token.
class RequestGate {
 public:
  RequestGate(Launcher& record, std::string listenerAddress, std::string token);

  GateDecision admit(const RequestHead& head) const;

  Launcher& record() const { return record_; }

 private:
  Launcher& record_;
  std::string listenerAddress_;
  std::string expectedOrigin_;
  std::string token_;
};

}  // namespace zarnek
