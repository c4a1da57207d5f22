// Connection handling: the header time limit and kept-alive connections. The limit is shortened
// here; the program uses five seconds.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "server_fixture.h"

namespace zarnek::testing {
namespace {

// The sleeps below are halves and multiples of this limit, so it cannot be shortened much further
// without making the timing unreliable.
constexpr auto shortLimit = std::chrono::milliseconds(300);

class HttpServerTest : public ServerFixture {
 protected:
  // Only the header limit is replaced; the fixture builds the server with it on a fresh loopback
  // port.
  HttpServerTest() : ServerFixture(HttpServerLimits{shortLimit}) {}
};

TEST_F(HttpServerTest, DropsAHeaderSentTooSlowlyWhileServingOthers) {
  // This client sends the request line now and part of a header halfway through the limit, so the
  // test shows that more bytes do not extend the time allowed for the whole header.
  RawConnection slow(port_);
  slow.send("GET / HTTP/1.1\r\n");
  RawConnection silent(port_);

  std::this_thread::sleep_for(shortLimit / 2);
  slow.send("Host: ");
  // Opened while the slow and silent connections are still pending, so its 200 answer shows that
  // they do not hold up other clients.
  RawConnection quick(port_);
  EXPECT_EQ(quick.exchange("GET / HTTP/1.1\r\nHost: " + address_ + "\r\n\r\n").result_int(), 200);

  EXPECT_TRUE(slow.closedByServer());
  EXPECT_TRUE(silent.closedByServer()) << "a connection that sends nothing is closed too";
}

TEST_F(HttpServerTest, AnIdleKeptAliveConnectionStaysOpen) {
  RawConnection connection(port_);
  EXPECT_EQ(connection.exchange(pageRequest("/status")).result_int(), 200);
  // Three times the limit of idleness after a complete exchange: the header limit must not close a
  // kept-alive connection between requests.
  std::this_thread::sleep_for(shortLimit * 3);
  EXPECT_EQ(connection.exchange(pageRequest("/status")).result_int(), 200);
}

TEST_F(HttpServerTest, AnswersMalformedAndOversizedRequestsAndCloses) {
  struct Case {
    std::string request;
    unsigned status;
  };
  // A line that is not a request is answered 400; a single header value of 1 MiB exceeds the
  // header size limit and is answered 431.
  const Case cases[] = {
      {"GARBAGE\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost: " + address_ + "\r\nX-Big: " + std::string(1024 * 1024, 'b') +
           "\r\n\r\n",
       431},
  };
  for (const Case& c : cases) {
    RawConnection connection(port_);
    boost::system::error_code ignored;
    // The write error is ignored: the server may answer and close before the whole megabyte has
    // been sent, and only the answer and the closing are checked.
    boost::asio::write(connection.socket(), boost::asio::buffer(c.request), ignored);
    EXPECT_EQ(connection.receive().result_int(), c.status);
    EXPECT_TRUE(connection.closedByServer());
  }
}

// The server owns its action workers and the tasks started through it: once it is stopped,
// they have ended, and what they did is done.
TEST_F(HttpServerTest, StoppingTheServerWaitsForItsActionsAndTasks) {
  // Closed before the request, so the /install action stays inside its first operation while the
  // task is started and the stop is prepared.
  ops_.horizonBarrier.close();
  RawConnection connection(port_);
  connection.send(pageRequest("/install"));
  // One arrival proves that the worker is running the action before the task is started.
  ASSERT_TRUE(ops_.horizonBarrier.awaitArrivals(1));
  std::promise<void> release;
  std::atomic<bool> taskEnded{false};
  // A shared future is captured because std::function needs a copyable callable and a plain future
  // is move-only.
  ASSERT_TRUE(server_->startTask([&taskEnded, released = release.get_future().share()] {
    released.wait();
    taskEnded = true;
  }));

  // Both are released before stopServer, which must join the worker and the task; taskEnded and
  // the complete call list show that each ran to its end.
  ops_.horizonBarrier.open();
  release.set_value();
  stopServer();
  EXPECT_TRUE(taskEnded);
  // The profile is selected with the path returned by the first operation, and the install uses
  // the profile's ID.
  EXPECT_EQ(ops_.calls(), (std::vector<std::string>{
                              "horizon", "profile /opt/horizon/horizon-launcher", "install p-1"}));
}

// A system whose threads may run out while the server runs.
std::atomic<bool> workerThreadsRefused{false};

// While the flag is set, this delegates to refuseToStart, which throws std::system_error as a
// system without threads would; otherwise it starts the thread normally.
std::thread startUnlessRefused(std::function<void()> body) {
  if (workerThreadsRefused) return refuseToStart(body);
  return startThread(std::move(body));
}

class NoWorkerThreadTest : public ServerFixture {
 protected:
  // Session tasks still start through startThread; only the server's action workers and its tasks
  // go through startUnlessRefused.
  NoWorkerThreadTest() : ServerFixture(HttpServerLimits{}, startThread, startUnlessRefused) {
    workerThreadsRefused = true;
  }
  // The flag is a global, so it is reset here to leave threads available to later tests in the
  // same process.
  ~NoWorkerThreadTest() override { workerThreadsRefused = false; }
};

TEST_F(NoWorkerThreadTest, WithoutThreadsAnActionEndsUnansweredAndATaskIsDropped) {
  RawConnection connection(port_);
  connection.send(pageRequest("/install"));
  // With no worker to run the action, the server closes the connection without answering.
  EXPECT_TRUE(connection.closedByServer());
  const Result<void> dropped = server_->startTask([] { ADD_FAILURE() << "ran"; });
  ASSERT_FALSE(dropped);
  // The error carries the std::system_error text, which starts with the "thread" argument given by
  // refuseToStart.
  EXPECT_TRUE(dropped.error().text().starts_with("thread: ")) << dropped.error().text();

  workerThreadsRefused = false;
  // Neither the refused action nor the dropped task reached the operations.
  EXPECT_TRUE(ops_.calls().empty());
  // Once threads are available again, a new /install is answered 200, so the refused action left
  // nothing held that would block it.
  EXPECT_EQ(post("/install").result_int(), 200) << "the lock is free again";
}

}  // namespace
}  // namespace zarnek::testing
