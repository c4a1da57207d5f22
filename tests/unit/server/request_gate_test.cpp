// The request gate over real loopback connections, with raw request bytes.
#include <gtest/gtest.h>

#include "content/embedded_files.h"
#include "server_fixture.h"

namespace zarnek::testing {
namespace {

namespace http = boost::beast::http;

using RequestGateTest = ServerFixture;

// True only when all three headers are present; refusals at the Host check and parse errors are
// expected without them, while refusals by method, Origin, token or path carry them.
bool hasGateHeaders(const Response& response) {
  return response["Cache-Control"] == "no-store" && response["X-Frame-Options"] == "DENY" &&
         response["Referrer-Policy"] == "no-referrer";
}

TEST_F(RequestGateTest, AnswersEveryRequestByHostOriginTokenAndPath) {
  const std::string host = "Host: " + address_ + "\r\n";
  const std::string origin = "Origin: http://" + address_ + "\r\n";
  const std::string token = "X-Zarnek: " + testToken + "\r\n";
  // The same length as the test token but in upper case, so a refusal shows that the token's value
  // is compared case by case.
  const std::string upperToken = "X-Zarnek: " + std::string(64, 'A') + "\r\n";
  std::string lastByteWrong = testToken;
  // Changes only the final character, choosing 'c' when it is already 'b', so the result always
  // differs from the token in exactly one byte.
  lastByteWrong.back() = lastByteWrong.back() == 'b' ? 'c' : 'b';
  const std::string port = std::to_string(port_);
  struct Case {
    const char* note;
    std::string request;
    unsigned status;
    // An empty body means the answer must be the embedded page.
    std::string body;  // empty: the page
    bool gateHeaders;
  };
  // Read together, the cases show the order of checks: the request is parsed, the path unescaped
  // and the Host matched first. Then only GET of the root is served without a token. Every POST
  // needs the listener's Origin and the exact token before routing, so an unknown path without a
  // token gives 403 rather than 404. Paths are matched exactly after decoding, with no trailing
  // slash, case folding or prefix match. An absolute target's host counts instead of the Host
  // header.
  const std::vector<Case> cases = {
      {"the page", "GET / HTTP/1.1\r\n" + host + "\r\n", 200, "", true},
      {"the page with a query", "GET /?from=console HTTP/1.1\r\n" + host + "\r\n", 200, "", true},
      // Characters that browsers leave unescaped in a query.
      {"the page with brackets in the query", "GET /?x=[1] HTTP/1.1\r\n" + host + "\r\n", 200, "",
       true},
      {"the page with a bar in the query", "GET /?a|b HTTP/1.1\r\n" + host + "\r\n", 200, "", true},
      {"the page with other marks in the query",
       "GET /?q=^`{}\"<>\\%zz#x HTTP/1.1\r\n" + host + "\r\n", 200, "", true},
      {"status with a bracketed query",
       "POST /status?x=[1] HTTP/1.1\r\n" + host + origin + token + "\r\n", 200,
       "{\"playing\":false,\"result\":\"\"}\n", true},
      {"an escaped path is compared decoded",
       "POST /st%61tus HTTP/1.1\r\n" + host + origin + token + "\r\n", 200,
       "{\"playing\":false,\"result\":\"\"}\n", true},
      {"unusual characters in the path name no route",
       "POST /play|x HTTP/1.1\r\n" + host + origin + token + "\r\n", 404, "404 page not found\n",
       true},
      {"an escaped slash is no root", "GET /%2F HTTP/1.1\r\n" + host + "\r\n", 403, "Forbidden\n",
       true},
      {"a broken escape in the path", "GET /%zz HTTP/1.1\r\n" + host + "\r\n", 400,
       "400 Bad Request\n", false},
      {"absolute target with a bracketed query",
       "GET http://" + address_ + "/?x=[1] HTTP/1.1\r\nHost: example.com\r\n\r\n", 200, "", true},
      {"absolute target names the host",
       "GET http://" + address_ + "/ HTTP/1.1\r\nHost: example.com\r\n\r\n", 200, "", true},
      {"absolute target with another host",
       "GET http://localhost:" + port + "/ HTTP/1.1\r\n" + host + "\r\n", 403, "Forbidden\n",
       false},
      {"localhost is not the listener", "GET / HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n",
       403, "Forbidden\n", false},
      {"no port", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 403, "Forbidden\n", false},
      {"no Host at all", "GET / HTTP/1.0\r\n\r\n", 403, "Forbidden\n", false},
      {"two Host headers", "GET / HTTP/1.1\r\n" + host + host + "\r\n", 403, "Forbidden\n", false},
      {"HEAD of the page", "HEAD / HTTP/1.1\r\n" + host + "\r\n", 403, "Forbidden\n", true},
      {"GET of status", "GET /status HTTP/1.1\r\n" + host + "\r\n", 403, "Forbidden\n", true},
      {"POST of the page", "POST / HTTP/1.1\r\n" + host + origin + token + "\r\n", 404,
       "404 page not found\n", true},
      {"POST without token", "POST / HTTP/1.1\r\n" + host + origin + "\r\n", 403, "Forbidden\n",
       true},
      {"token but no Origin", "POST /status HTTP/1.1\r\n" + host + token + "\r\n", 403,
       "Forbidden\n", true},
      {"another origin",
       "POST /status HTTP/1.1\r\n" + host + "Origin: http://localhost:" + port + "\r\n" + token +
           "\r\n",
       403, "Forbidden\n", true},
      {"token in upper case", "POST /status HTTP/1.1\r\n" + host + origin + upperToken + "\r\n",
       403, "Forbidden\n", true},
      {"token cut short",
       "POST /status HTTP/1.1\r\n" + host + origin + "X-Zarnek: " + testToken.substr(1) +
           "\r\n\r\n",
       403, "Forbidden\n", true},
      {"token of the right length, wrong only in its last byte",
       "POST /status HTTP/1.1\r\n" + host + origin + "X-Zarnek: " + lastByteWrong + "\r\n\r\n", 403,
       "Forbidden\n", true},
      {"header name in lower case",
       "POST /status HTTP/1.1\r\n" + host + origin + "x-zarnek: " + testToken + "\r\n\r\n", 200,
       "{\"playing\":false,\"result\":\"\"}\n", true},
      {"the first token header counts",
       "POST /status HTTP/1.1\r\n" + host + origin + upperToken + token + "\r\n", 403,
       "Forbidden\n", true},
      {"unknown path without token", "POST /nothing HTTP/1.1\r\n" + host + origin + "\r\n", 403,
       "Forbidden\n", true},
      {"trailing slash", "POST /play/ HTTP/1.1\r\n" + host + origin + token + "\r\n", 404,
       "404 page not found\n", true},
      {"letter case of the path", "POST /Play HTTP/1.1\r\n" + host + origin + token + "\r\n", 404,
       "404 page not found\n", true},
      {"no prefix match", "POST /statusx HTTP/1.1\r\n" + host + origin + token + "\r\n", 404,
       "404 page not found\n", true},
  };
  // The page is compared byte for byte with the embedded window.html, dereferenced on the
  // assumption that it is present.
  const std::string_view page = *embeddedFiles().read("window.html");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    RawConnection connection(port_);
    // The second argument tells the client that a HEAD answer carries no body, so it does not wait
    // for one.
    const Response response = connection.exchange(c.request, c.request.starts_with("HEAD"));
    EXPECT_EQ(response.result_int(), c.status);
    EXPECT_EQ(hasGateHeaders(response), c.gateHeaders);
    // A HEAD answer has no body to compare, so for HEAD cases only the status and headers are
    // checked.
    if (c.body.empty()) {
      EXPECT_EQ(response.body(), page);
      EXPECT_EQ(response[http::field::content_type], "text/html; charset=utf-8");
    } else if (!c.request.starts_with("HEAD")) {
      EXPECT_EQ(response.body(), c.body);
    }
    // Every error answer, whatever stage refused it, is plain text with nosniff.
    if (c.status >= 400) {
      EXPECT_EQ(response[http::field::content_type], "text/plain; charset=utf-8");
      EXPECT_EQ(response["X-Content-Type-Options"], "nosniff");
    }
  }
  // The table includes POSTs to action paths, so an empty call list shows that the gate refused
  // them before any operation ran.
  EXPECT_TRUE(ops_.calls().empty()) << "no refused request may run an action";
}

TEST_F(RequestGateTest, StatusIsJsonOfTheRecord) {
  record_.progress("a & <b>\n");
  const Response response = post("/status");
  EXPECT_EQ(response.result_int(), 200);
  EXPECT_EQ(response[http::field::content_type], "application/json");
  EXPECT_EQ(response.body(), "{\"playing\":false,\"result\":\"a \\u0026 \\u003cb\\u003e\\n\"}\n");
}

// Each of the three status exchanges must report keep-alive on the same socket. The final GET asks
// to close, and the server must answer it before closing.
TEST_F(RequestGateTest, KeepsConnectionsAliveAcrossRequests) {
  RawConnection connection(port_);
  for (int i = 0; i < 3; ++i) {
    const Response response = connection.exchange(pageRequest("/status"));
    EXPECT_EQ(response.result_int(), 200);
    EXPECT_TRUE(response.keep_alive());
  }
  const Response last =
      connection.exchange("GET / HTTP/1.1\r\nHost: " + address_ + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(last.result_int(), 200);
  EXPECT_TRUE(connection.closedByServer());
}

}  // namespace
}  // namespace zarnek::testing
