// Connection handling: the header time limit and kept-alive connections. The limit is shortened
// here; the program uses five seconds.
#include <gtest/gtest.h>

#include "server_fixture.h"

namespace zarnek::testing {
namespace {

constexpr auto shortLimit = std::chrono::milliseconds(300);

class HttpServerTest : public ServerFixture {
 protected:
  HttpServerTest() : ServerFixture(HttpServerLimits{shortLimit}) {}
};

TEST_F(HttpServerTest, DropsAHeaderSentTooSlowlyWhileServingOthers) {
  RawConnection slow(port_);
  slow.send("GET / HTTP/1.1\r\n");
  RawConnection silent(port_);

  std::this_thread::sleep_for(shortLimit / 2);
  slow.send("Host: ");
  RawConnection quick(port_);
  EXPECT_EQ(quick.exchange("GET / HTTP/1.1\r\nHost: " + address_ + "\r\n\r\n").result_int(), 200);

  EXPECT_TRUE(slow.closedByServer());
  EXPECT_TRUE(silent.closedByServer()) << "a connection that sends nothing is closed too";
}

TEST_F(HttpServerTest, AnIdleKeptAliveConnectionStaysOpen) {
  RawConnection connection(port_);
  EXPECT_EQ(connection.exchange(pageRequest("/status")).result_int(), 200);
  std::this_thread::sleep_for(shortLimit * 3);
  EXPECT_EQ(connection.exchange(pageRequest("/status")).result_int(), 200);
}

TEST_F(HttpServerTest, AnswersMalformedAndOversizedRequestsAndCloses) {
  struct Case {
    std::string request;
    unsigned status;
  };
  const Case cases[] = {
      {"GARBAGE\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost: " + address_ + "\r\nX-Big: " + std::string(1024 * 1024, 'b') +
           "\r\n\r\n",
       431},
  };
  for (const Case& c : cases) {
    RawConnection connection(port_);
    boost::system::error_code ignored;
    boost::asio::write(connection.socket(), boost::asio::buffer(c.request), ignored);
    EXPECT_EQ(connection.receive().result_int(), c.status);
    EXPECT_TRUE(connection.closedByServer());
  }
}

}  // namespace
}  // namespace zarnek::testing
