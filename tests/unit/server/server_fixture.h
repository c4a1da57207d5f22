#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "server/http_server.h"
#include "server/launcher.h"
#include "server/request_gate.h"
#include "support/http_client.h"

namespace zarnek::testing {

// A gate that a test opens: calls that pass it wait until the test lets them through.
class Barrier {
 public:
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // Waits at the barrier; `arrived` counts the callers that reached it.
  void pass() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  // Whether `count` callers have reached the barrier; gives up after a generous time so that a
  // broken build fails instead of hanging.
  [[nodiscard]] bool awaitArrivals(int count,
                                   std::chrono::seconds patience = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, patience, [&] { return arrived_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  int arrived_ = 0;
};

// Stand-ins for Horizon and the pack: every call is recorded, each result is the test's choice.
class FakeOperations final : public Operations {
 public:
  // What each operation gives; a test changes what it needs, `= {}` restores all.
  struct Outcomes {
    Result<std::string> horizon = Result<std::string>("/opt/horizon/horizon-launcher");
    Result<Instance> profile =
        Result<Instance>(Instance{"p-1", "Zarnek", "/home/player/zarnek", "own", "1.21.4", ""});
    Result<std::string> install = Result<std::string>("Локальный пакет проверен.");
    Result<std::string> orders = Result<std::string>("Локальный пакет проверен.");
    Result<void> mekanism;
    Result<void> game;
    std::vector<std::string> gameReports;  // reported, in order, by the game run
  } outcomes;
  // Makes findHorizon() throw. Atomic: a test turns it off once the server has closed the
  // connection, which orders it after the worker's read only through the socket, which
  // ThreadSanitizer cannot see.
  std::atomic<bool> throwInHorizon{false};

  Barrier horizonBarrier;  // holds an action inside its work
  Barrier gameBarrier;     // holds a game session running

  Result<std::string> findHorizon() override {
    record("horizon");
    horizonBarrier.pass();
    if (throwInHorizon) throw std::runtime_error("stand-in failure");
    return outcomes.horizon;
  }
  Result<Instance> selectProfile(const std::string& path) override {
    record("profile " + path);
    return outcomes.profile;
  }
  Result<std::string> installPack(const Instance& p) override {
    record("install " + p.ID);
    return outcomes.install;
  }
  Result<std::string> installOrders(const Instance& p) override {
    record("orders " + p.ID);
    return outcomes.orders;
  }
  Result<void> addMekanism(const std::string& path, const Instance& p) override {
    record("mekanism " + path + " " + p.ID);
    return outcomes.mekanism;
  }
  Result<void> runGame(const std::string& path, const ProgressReport& report,
                       const std::vector<std::string>& args, const Instance& p) override {
    std::string call = "game " + path + " " + p.ID;
    for (const auto& arg : args) call += " " + arg;
    record(call);
    for (const auto& text : outcomes.gameReports) report(text);
    gameBarrier.pass();
    return outcomes.game;
  }

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

inline const std::string testToken(64, 'a');

// A system without a thread to give.
inline std::thread refuseToStart(const std::function<void()>&) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                          "thread");
}

// The control server on a loopback port of its own, with stand-in operations.
class ServerFixture : public ::testing::Test {
 protected:
  // `startSession` starts the launcher's session tasks, `startWorker` the server's action workers.
  explicit ServerFixture(HttpServerLimits limits = {}, TaskStarter startSession = startThread,
                         TaskStarter startWorker = startThread)
      : record_(ops_, std::move(startSession)), listener_(context_) {
    const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::address_v4::loopback(), 0);
    listener_.open(endpoint.protocol());
    listener_.bind(endpoint);
    listener_.listen();
    port_ = listener_.local_endpoint().port();
    address_ = "127.0.0.1:" + std::to_string(port_);
    gate_.emplace(record_.handler(address_, testToken));
    server_.emplace(context_, listener_, *gate_, limits, std::move(startWorker));
    thread_ = std::thread([this] { (void)server_->serve(); });
  }

  ~ServerFixture() override {
    ops_.horizonBarrier.open();
    ops_.gameBarrier.open();
    stopServer();
    // The launcher, when it goes, waits for the game session.
  }

  // Stops serving and waits for every thread the server started: its action workers and tasks.
  void stopServer() {
    if (!server_) return;
    context_.stop();
    thread_.join();
    server_.reset();
  }

  // A request from the page: the right Host, Origin and token.
  std::string pageRequest(std::string_view path, std::string_view body = {}) const {
    return "POST " + std::string(path) + " HTTP/1.1\r\nHost: " + address_ + "\r\nOrigin: http://" +
           address_ + "\r\nX-Zarnek: " + testToken +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  }

  Response post(std::string_view path, std::string_view body = {}) {
    RawConnection connection(port_);
    return connection.exchange(pageRequest(path, body));
  }

  FakeOperations ops_;
  Launcher record_;
  boost::asio::io_context context_;
  boost::asio::ip::tcp::acceptor listener_;
  unsigned short port_ = 0;
  std::string address_;
  std::optional<RequestGate> gate_;
  std::optional<HttpServer> server_;
  std::thread thread_;
};

}  // namespace zarnek::testing
