// Downloads from a real HTTPS server on loopback whose certificate comes from the tests'
// authority, which the system's store trusts for this test program alone (tests/support/
// test-trust), with the program's own client and its time limit of eight seconds: every transfer
// reads the whole system store, which a loaded machine makes slow.
#include "pack/fetch_asset.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <string>
#include <utility>
#include <vector>

#include "https_test_server.h"
#include "pack/release_client.h"
#include "pack/release_redirect.h"
#include "pack/release_url.h"
#include "platform/digest.h"

namespace zarnek::testing {
namespace {

using namespace std::chrono_literals;

const std::string packBytes = "the bytes of the pack file that the release server offers";
const std::string packDigest = *sha256Hex(packBytes);
const auto packSize = static_cast<std::int64_t>(packBytes.size());
const std::string packPath = "/r/0.1.0/zarnek.hmod";
const std::string refused = "нужен публичный HTTPS-адрес релиза";

ScriptedReply serve(std::string body) {
  ScriptedReply reply;
  reply.body = std::move(body);
  return reply;
}

ScriptedReply serveUnannounced(std::string body) {
  ScriptedReply reply = serve(std::move(body));
  reply.announceLength = false;
  return reply;
}

ScriptedReply serveAnnouncing(std::size_t length, std::string body) {
  ScriptedReply reply = serve(std::move(body));
  reply.announcedLength = length;
  return reply;
}

ScriptedReply serveLate(std::chrono::milliseconds headDelay, std::chrono::milliseconds bodyDelay) {
  ScriptedReply reply = serve(packBytes);
  reply.headDelay = headDelay;
  reply.bodyDelay = bodyDelay;
  return reply;
}

ScriptedReply status(int code) {
  ScriptedReply reply = serve("status " + std::to_string(code));
  reply.status = code;
  return reply;
}

std::string otherBytesOfTheSameLength() {
  std::string bytes = packBytes;
  bytes.back() ^= 1;
  return bytes;
}

// In bases and Location headers, "{host}" is "localhost:<port>", "{port}" the server's port
// and "{closed}" a port where nothing listens.
std::string expand(std::string text, const HttpsTestServer& server) {
  const std::pair<std::string, std::string> fills[] = {
      {"{host}", server.authority()},
      {"{port}", std::to_string(server.port())},
      {"{closed}", std::to_string(closedPort())},
  };
  for (const auto& [mark, fill] : fills) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
      text.replace(at, mark.size(), fill);
    }
  }
  return text;
}

struct FetchCase {
  std::string name;
  std::string base;
  std::vector<std::pair<std::string, ScriptedReply>> replies;
  std::string error;                   // empty: the download passes
  std::vector<std::string> requested;  // the paths the server sees, in order

  // Names the case in test listings instead of dumping its bytes.
  friend void PrintTo(const FetchCase& c, std::ostream* out) { *out << c.name; }
};

std::vector<FetchCase> fetchCases() {
  return {
      // Bases that are refused before any connection.
      {"HttpScheme", "http://{host}/r", {{packPath, serve(packBytes)}}, refused, {}},
      {"Query", "https://{host}/r?channel=beta", {{packPath, serve(packBytes)}}, refused, {}},
      {"BareQuestionMark", "https://{host}/r?", {{packPath, serve(packBytes)}}, refused, {}},
      {"Fragment", "https://{host}/r#x", {{packPath, serve(packBytes)}}, refused, {}},
      {"UserInformation", "https://user:pw@{host}/r", {{packPath, serve(packBytes)}}, refused, {}},
      {"EmptyUserInformation", "https://@{host}/r", {{packPath, serve(packBytes)}}, refused, {}},
      {"PortOnlyHost", "https://:{port}/r", {{packPath, serve(packBytes)}}, refused, {}},
      {"NoAuthority", "https:///r", {}, refused, {}},
      {"NoScheme", "{host}/r", {}, refused, {}},
      {"Empty", "", {}, refused, {}},

      // Bases that are taken, and the path each gives.
      {"CapitalScheme", "HTTPS://{host}/r", {{packPath, serve(packBytes)}}, "", {packPath}},
      {"BareHash", "https://{host}/r#", {{packPath, serve(packBytes)}}, "", {packPath}},
      {"TrailingSlash", "https://{host}/r/", {{packPath, serve(packBytes)}}, "", {packPath}},
      {"DotSegments", "https://{host}//a/../r/./", {{packPath, serve(packBytes)}}, "", {packPath}},
      {"NoPath",
       "https://{host}",
       {{"/0.1.0/zarnek.hmod", serve(packBytes)}},
       "",
       {"/0.1.0/zarnek.hmod"}},

      // Replies.
      {"NotFound", "https://{host}/r", {}, "сервер загрузок вернул HTTP 404", {packPath}},
      {"ThreeRedirects",
       "https://{host}/r",
       {{packPath, redirectTo("/h1", 301)},
        {"/h1", redirectTo("https://{host}/h2", 303)},
        {"/h2", redirectTo("/h3", 307)},
        {"/h3", serve(packBytes)}},
       "",
       {packPath, "/h1", "/h2", "/h3"}},
      {"FourthRedirect",
       "https://{host}/r",
       {{packPath, redirectTo("/h1")},
        {"/h1", redirectTo("/h2")},
        {"/h2", redirectTo("/h3", 308)},
        {"/h3", redirectTo("/h4")},
        {"/h4", serve(packBytes)}},
       "сервер загрузок вернул HTTP 302",
       {packPath, "/h1", "/h2", "/h3"}},
      {"RedirectToAnotherHost",
       "https://{host}/r",
       {{packPath, redirectTo("https://127.0.0.1:{port}/h1")}, {"/h1", serve(packBytes)}},
       "",
       {packPath, "/h1"}},
      {"RedirectToPlainHttp",
       "https://{host}/r",
       {{packPath, redirectTo("http://{host}/h1")}, {"/h1", serve(packBytes)}},
       "сервер загрузок вернул HTTP 302",
       {packPath}},
      {"RedirectWithUserInformation",
       "https://{host}/r",
       {{packPath, redirectTo("https://user@{host}/h1", 307)}, {"/h1", serve(packBytes)}},
       "сервер загрузок вернул HTTP 307",
       {packPath}},
      {"MultipleChoicesIsNoRedirect",
       "https://{host}/r",
       {{packPath, redirectTo("/h1", 300)}, {"/h1", serve(packBytes)}},
       "сервер загрузок вернул HTTP 300",
       {packPath}},
      {"RedirectWithoutLocation",
       "https://{host}/r",
       {{packPath, status(302)}},
       "сервер загрузок вернул HTTP 302",
       {packPath}},
      {"ServerError",
       "https://{host}/r",
       {{packPath, status(500)}},
       "сервер загрузок вернул HTTP 500",
       {packPath}},

      // Size and digest.
      {"AnnouncedLengthOneByteTooLarge",
       "https://{host}/r",
       // The body is held back far beyond the time limit: only a refusal before reading it
       // can give the size error.
       {{packPath,
         [] {
           ScriptedReply reply = serveAnnouncing(packBytes.size() + 1, packBytes + "x");
           reply.bodyDelay = 60s;
           return reply;
         }()}},
       "размер zarnek.hmod отличается от оригинала",
       {packPath}},
      {"UnannouncedExactBody",
       "https://{host}/r",
       {{packPath, serveUnannounced(packBytes)}},
       "",
       {packPath}},
      {"UnannouncedBodyOneByteTooLong",
       "https://{host}/r",
       {{packPath, serveUnannounced(packBytes + "x")}},
       "проверка SHA-256 файла zarnek.hmod не прошла",
       {packPath}},
      {"UnannouncedBodyOneByteTooShort",
       "https://{host}/r",
       {{packPath, serveUnannounced(packBytes.substr(1))}},
       "проверка SHA-256 файла zarnek.hmod не прошла",
       {packPath}},
      {"SmallerAnnouncedLength",
       "https://{host}/r",
       {{packPath, serveAnnouncing(packBytes.size() - 1, packBytes.substr(1))}},
       "проверка SHA-256 файла zarnek.hmod не прошла",
       {packPath}},
      {"RightLengthWrongDigest",
       "https://{host}/r",
       {{packPath, serve(otherBytesOfTheSameLength())}},
       "проверка SHA-256 файла zarnek.hmod не прошла",
       {packPath}},

      // The time limit and the network.
      {"BodyHeldPastTheLimit",
       "https://{host}/r",
       {{packPath, serveLate(0ms, 16s)}},
       "загрузка zarnek.hmod прервалась",
       {packPath}},
      {"HeadHeldPastTheLimit",
       "https://{host}/r",
       {{packPath, serveLate(16s, 0ms)}},
       "сервер загрузок недоступен",
       {packPath}},
      {"Unreachable", "https://localhost:{closed}/r", {}, "сервер загрузок недоступен", {}},
  };
}

class FetchAssetTest : public ::testing::TestWithParam<FetchCase> {};

TEST_P(FetchAssetTest, FollowsTheRules) {
  const FetchCase& c = GetParam();
  HttpsTestServer server;
  for (auto [path, reply] : c.replies) {
    for (auto& header : reply.headers) header.second = expand(header.second, server);
    server.reply(path, std::move(reply));
  }

  const Result<std::string> fetched =
      fetchAsset(expand(c.base, server), "zarnek.hmod", packDigest, packSize, releaseClient());

  if (c.error.empty()) {
    ASSERT_TRUE(fetched) << fetched.error().text();
    EXPECT_EQ(*fetched, packBytes);
  } else {
    EXPECT_EQ(fetched.error().text(), c.error);
    EXPECT_FALSE(fetched);  // no value beside the error
  }
  std::vector<std::string> requested;
  for (const ReceivedRequest& request : server.received()) {
    requested.push_back(request.target);
    EXPECT_FALSE(request.headers.contains("referer")) << request.target;
    EXPECT_FALSE(request.headers.contains("cookie")) << request.target;
    EXPECT_FALSE(request.headers.contains("accept-encoding")) << request.target;
  }
  EXPECT_EQ(requested, c.requested);
}

INSTANTIATE_TEST_SUITE_P(Cases, FetchAssetTest, ::testing::ValuesIn(fetchCases()),
                         [](const auto& testCase) { return testCase.param.name; });

// The whole digest counts: the pack's own bytes fail against a digest that differs from theirs in
// the last hex digit alone.
TEST(FetchAssetDigestTest, EveryDigitOfTheDigestCounts) {
  std::string nearly = packDigest;
  nearly.back() = nearly.back() == '0' ? '1' : '0';
  HttpsTestServer server;
  server.reply(packPath, serve(packBytes));

  const Result<std::string> fetched = fetchAsset("https://" + server.authority() + "/r",
                                                 "zarnek.hmod", nearly, packSize, releaseClient());

  EXPECT_EQ(fetched.error().text(), "проверка SHA-256 файла zarnek.hmod не прошла");
  EXPECT_FALSE(fetched);  // no value beside the error
}

// The system completes the connection to a listener that never accepts, but no TLS answer ever
// comes: only the time limit ends the wait.
TEST(FetchAssetSilentServerTest, IsUnreachable) {
  boost::asio::io_context io;
  const boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::string base = "https://localhost:" + std::to_string(silent.local_endpoint().port());

  const Result<std::string> fetched =
      fetchAsset(base + "/r", "zarnek.hmod", packDigest, packSize, releaseClient());

  EXPECT_EQ(fetched.error().text(), "сервер загрузок недоступен");
  EXPECT_FALSE(fetched);  // no value beside the error
}

// The program's own client: the system's store decides, and a server whose authority it does not
// hold gets no request.
TEST(ReleaseClientTest, TrustsOnlyTheSystemsAuthorities) {
  HttpsTestServer trusted;
  trusted.reply(packPath, serve(packBytes));
  const Result<std::string> fetched =
      fetchAsset("https://" + trusted.authority() + "/r", "zarnek.hmod", packDigest, packSize,
                 releaseClient());
  ASSERT_TRUE(fetched) << fetched.error().text();
  EXPECT_EQ(*fetched, packBytes);

  HttpsTestServer untrusted(ServerCertificate::untrusted);
  untrusted.reply(packPath, serve(packBytes));
  const Result<std::string> untrustedFetch =
      fetchAsset("https://" + untrusted.authority() + "/r", "zarnek.hmod", packDigest, packSize,
                 releaseClient());
  EXPECT_EQ(untrustedFetch.error().text(), "сервер загрузок недоступен");
  EXPECT_FALSE(untrustedFetch);  // no value beside the error
  EXPECT_TRUE(untrusted.received().empty());
}

TEST(ReleaseUrlTest, DropsAnEmptyFragment) {
  const Result<std::string> url = releaseUrl("https://releases.example/r#", "zarnek-orders.zip");
  EXPECT_EQ(*url, "https://releases.example/r/0.1.0/zarnek-orders.zip");
}

TEST(ReleaseRedirectTest, RemovesTheRefererAndCountsTheRequestsSent) {
  platform::HttpsRequest next{"https://mirror.example/r",
                              {{"Referer", "https://releases.example/r"}, {"X-Other", "kept"}}};
  const std::vector<platform::HttpsRequest> three(3);
  EXPECT_EQ(releaseRedirect(next, three), platform::RedirectAction::follow);
  ASSERT_EQ(next.headers.size(), 1U);
  EXPECT_EQ(next.headers[0].name, "X-Other");

  const std::vector<platform::HttpsRequest> four(4);
  EXPECT_EQ(releaseRedirect(next, four), platform::RedirectAction::stop);
}

}  // namespace
}  // namespace zarnek::testing
