// The built program under many clients at once: connections that trickle their headers in
// byte by byte, and a crowd of kept-alive pollers while a game runs.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/launcher_window_test.h"

namespace zarnek::testing {
namespace {

using namespace std::chrono_literals;

// Opens as many descriptors as this process may (the launcher inherits the limit).
void raiseDescriptorLimit() {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  limit.rlim_cur = limit.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  ASSERT_GE(limit.rlim_cur, 1024u) << "the load tests need at least 1024 descriptors";
}

std::size_t entriesIn(const std::filesystem::path& folder) {
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  return count;
}

// Blocking reads give up after a generous time, so that a server that stops answering fails the
// test instead of hanging it.
void limitReads(RawConnection& connection) {
  const timeval patience{30, 0};
  ::setsockopt(connection.socket().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &patience,
               sizeof patience);
}

class ManyClientsTest : public LauncherWindowTest {
 protected:
  void SetUp() override {
    raiseDescriptorLimit();
    folder_.script("xdg-open", "printf '%s\\n' \"$1\" >> '" + opened().string() + "'");
  }

  void start(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> environment = {
        "PATH=" + folder_.path().string() + ":/usr/bin:/bin", "HOME=" + folder_.path().string(),
        "HORIZON_SIM_HOME=" + (folder_.path() / "horizon").string(), "ZARNEK_HORIZON=" HORIZON_SIM,
        "ZARNEK_RELEASE_BASE="};
    environment.insert(environment.end(), extra.begin(), extra.end());
    // A sanitized build's settings reach the launcher too.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name))
        environment.push_back(name + ("=" + std::string(value)));
    }
    startLauncher(ZARNEK_LAUNCHER, environment);
    ASSERT_TRUE(launcher_->started());
    // The browser task has run once the opener has been asked; the launcher is idle after it.
    ASSERT_TRUE(eventually([&] { return !readWhole(opened()).empty(); }));
  }

  void TearDown() override {
    // The server's own complaints, and a sanitizer's report in a sanitized build, are failures;
    // Horizon's output that the launcher passes on is not.
    if (launcher_) {
      const std::string errors = launcher_->errors();
      EXPECT_EQ(errors.find("http: "), std::string::npos) << errors;
      EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    }
  }

  std::filesystem::path opened() const { return folder_.path() / "opened"; }
  std::string host() const { return windowHost(window_.port); }

  std::size_t threads() const {
    return entriesIn("/proc/" + std::to_string(launcher_->pid()) + "/task");
  }
  std::size_t descriptors() const {
    return entriesIn("/proc/" + std::to_string(launcher_->pid()) + "/fd");
  }
};

// A connection that never finishes its header: it sends one more byte every quarter second.
struct SlowClient {
  int fd = -1;
  std::string header;
  std::size_t sent = 0;
  bool closed = false;
};

TEST_F(ManyClientsTest, SlowHeadersHoldNobodyUpAndAreCutByTheHeaderLimit) {
  start();
  constexpr int slowCount = 300;
  std::vector<SlowClient> slow(slowCount);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(window_.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (auto& client : slow) {
    client.fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client.fd, 0) << std::strerror(errno);
    ASSERT_EQ(::connect(client.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    // An endless header line: however long it trickles, it never ends.
    client.header = "GET / HTTP/1.1\r\nHost: " + host() + "\r\nX-Slow: " + std::string(400, 'a');
  }

  // Trickles until every slow connection is closed or the patience runs out; a connection counts
  // as closed once the server has ended it (end of stream or reset) while it was still sending.
  std::atomic<int> closedCount{0};
  std::thread trickler([&] {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (closedCount < slowCount && std::chrono::steady_clock::now() < end) {
      for (auto& client : slow) {
        if (client.closed) continue;
        char byte = 0;
        const ssize_t got = ::recv(client.fd, &byte, 1, MSG_DONTWAIT);
        const bool ended = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        if (!ended && client.sent < client.header.size() &&
            ::send(client.fd, client.header.data() + client.sent, 1, MSG_NOSIGNAL | MSG_DONTWAIT) ==
                1) {
          ++client.sent;
        }
        if (ended) {
          client.closed = true;
          ++closedCount;
        }
      }
      std::this_thread::sleep_for(250ms);
    }
  });

  // A normal client meanwhile gets the page and the status.
  {
    RawConnection connection(window_.port);
    limitReads(connection);
    const Response page = connection.exchange("GET / HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
    EXPECT_EQ(page.result_int(), 200);
    EXPECT_EQ(page.body(), readWhole(ZARNEK_PAGE));
    const Response status = connection.exchange(pageRequest(window_, "/status"));
    EXPECT_EQ(status.result_int(), 200);
    EXPECT_EQ(status.body(), "{\"playing\":false,\"result\":\"\"}\n");
  }

  trickler.join();
  int unfinished = 0;
  for (const auto& client : slow) {
    if (!client.closed) ++unfinished;
    // None of them ever got to send its whole header.
    EXPECT_LT(client.sent, client.header.size());
    ::close(client.fd);
  }
  EXPECT_EQ(unfinished, 0) << "slow connections left open by the server";

  // The server still serves after the crowd is gone.
  RawConnection after(window_.port);
  limitReads(after);
  EXPECT_EQ(after.exchange(pageRequest(window_, "/status")).result_int(), 200);
}

TEST_F(ManyClientsTest, KeptAliveCrowdPollsThroughAGameAndTheLauncherReturnsToIdle) {
  start({"HORIZON_SIM_PLAY_SECONDS=20"});
  {
    // One request served, so that everything the server keeps for its life is in place.
    RawConnection first(window_.port);
    limitReads(first);
    ASSERT_EQ(first.exchange(pageRequest(window_, "/status")).result_int(), 200);
  }
  std::size_t idleThreads = 0;
  std::size_t idleDescriptors = 0;
  ASSERT_TRUE(eventually([&] {
    idleThreads = threads();
    idleDescriptors = descriptors();
    std::this_thread::sleep_for(200ms);
    return idleThreads > 0 && threads() == idleThreads && descriptors() == idleDescriptors;
  }));

  {
    RawConnection play(window_.port);
    limitReads(play);
    const Response reply = play.exchange(pageRequest(window_, "/play"));
    ASSERT_EQ(reply.result_int(), 200) << reply.body();
  }

  constexpr int clientCount = 200;
  std::atomic<int> failures{0};
  std::atomic<int> requests{0};
  std::atomic<int> sawPlaying{0};
  std::mutex firstFailureMutex;
  std::string firstFailure;
  auto fail = [&](const std::string& what) {
    ++failures;
    std::lock_guard lock(firstFailureMutex);
    if (firstFailure.empty()) firstFailure = what;
  };
  std::vector<std::thread> clients;
  clients.reserve(clientCount);
  for (int i = 0; i < clientCount; ++i) {
    clients.emplace_back([&] {
      try {
        // One connection per client, kept alive through the whole game.
        RawConnection connection(window_.port);
        limitReads(connection);
        bool playing = true;
        bool seen = false;
        const auto end = std::chrono::steady_clock::now() + 120s;
        while (playing && std::chrono::steady_clock::now() < end) {
          const Response status = connection.exchange(pageRequest(window_, "/status"));
          ++requests;
          if (status.result_int() != 200 || !status.keep_alive()) {
            return fail(std::to_string(status.result_int()) + " " + status.body());
          }
          playing = status.body().starts_with("{\"playing\":true");
          seen = seen || playing;
          std::this_thread::sleep_for(300ms);
        }
        if (playing) return fail("the game never ended");
        if (seen) ++sawPlaying;
      } catch (const std::exception& error) {
        fail(error.what());
      }
    });
  }
  for (auto& client : clients) client.join();

  EXPECT_EQ(failures.load(), 0) << firstFailure;
  EXPECT_GT(sawPlaying.load(), 0);
  EXPECT_GE(requests.load(), clientCount);
  RawConnection last(window_.port);
  limitReads(last);
  EXPECT_EQ(last.exchange(pageRequest(window_, "/status")).body(),
            "{\"playing\":false,\"result\":\"Использована проверенная встроенная копия: нужен "
            "публичный HTTPS-адрес релиза. Игровая сессия завершена.\"}\n");
  last.socket().close();

  // Every thread and descriptor of the session and of the crowd is given back.
  std::size_t nowThreads = 0;
  std::size_t nowDescriptors = 0;
  EXPECT_TRUE(eventually(
      [&] {
        nowThreads = threads();
        nowDescriptors = descriptors();
        return nowThreads == idleThreads && nowDescriptors == idleDescriptors;
      },
      30s))
      << "threads " << nowThreads << " (idle " << idleThreads << "), descriptors " << nowDescriptors
      << " (idle " << idleDescriptors << ")";
}

}  // namespace
}  // namespace zarnek::testing
