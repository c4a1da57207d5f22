#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarnek::testing {

// What the server answers for one path.
struct ScriptedReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool announceLength = true;                  // false: no Content-Length, the body ends with the
                                               // connection
  std::optional<std::size_t> announcedLength;  // a Content-Length other than the body's own
  std::chrono::milliseconds headDelay{0};      // nothing goes out before this has passed
  std::chrono::milliseconds bodyDelay{0};      // the head goes out at once, the body after this
};

ScriptedReply redirectTo(std::string location, int status = 302);

struct ReceivedRequest {
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
};

// Whose certificate the server shows: the tests' authority's, which the system's store trusts
// for the test program, or one of an authority that nothing trusts.
enum class ServerCertificate { trusted, untrusted };

// A real HTTPS/1.1 server on 127.0.0.1 with a certificate for "localhost" and 127.0.0.1,
// answering scripted replies on threads of its own; any other path gets 404. Stopping cuts held
// bodies short.
class HttpsTestServer {
 public:
  explicit HttpsTestServer(ServerCertificate certificate = ServerCertificate::trusted);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  unsigned short port() const;
  // "localhost:<port>", for URLs.
  std::string authority() const;

  void reply(const std::string& target, ScriptedReply reply);
  std::vector<ReceivedRequest> received() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// A loopback port on which nothing listens.
unsigned short closedPort();

}  // namespace zarnek::testing
