#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zarnek {

// One reply of the control server, independent of the HTTP library.
struct Reply {
  unsigned code = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Close the connection once the reply is sent.
  bool close = false;

  // The three headers of every reply to a request whose host passed.
  Reply& withGateHeaders();

  // 200 with the control page.
  static Reply page(std::string html);
  // 200 with the status object.
  static Reply status(std::string json);
  // 200 with a short plain text, no line break after it.
  static Reply text(std::string text);
  // The given code with the text and one line break; browsers must not guess another type.
  static Reply error(unsigned status, std::string_view text);
  // 403 for every refusal of the gate.
  static Reply forbidden() { return error(403, "Forbidden"); }
};

}  // namespace zarnek
