// The gate looks at every request's head before anything else happens to it.
#include <benchmark/benchmark.h>

#include <string>

#include "server/launcher.h"
#include "server/request_gate.h"

namespace {

namespace http = boost::beast::http;

// The gate only reads the record when it lets an action through; nothing here runs one.
class NoOperations final : public zarnek::Operations {
 public:
  zarnek::Result<std::string> findHorizon() override { return unused<std::string>(); }
  zarnek::Result<zarnek::Instance> selectProfile(const std::string&) override {
    return unused<zarnek::Instance>();
  }
  zarnek::Result<std::string> installPack(const zarnek::Instance&) override {
    return unused<std::string>();
  }
  zarnek::Result<std::string> installOrders(const zarnek::Instance&) override {
    return unused<std::string>();
  }
  zarnek::Result<void> addMekanism(const std::string&, const zarnek::Instance&) override {
    return zarnek::Error::failure("unused");
  }
  zarnek::Result<void> runGame(const std::string&, const zarnek::ProgressReport&,
                               const std::vector<std::string>&, const zarnek::Instance&) override {
    return zarnek::Error::failure("unused");
  }

 private:
  template <typename T>
  static zarnek::Result<T> unused() {
    return zarnek::Error::failure("unused");
  }
};

const std::string address = "127.0.0.1:50123";
const std::string token(64, 'a');

zarnek::RequestHead head(http::verb method, const std::string& target, const std::string& host) {
  zarnek::RequestHead request;
  request.method(method);
  request.target(target);
  request.version(11);
  request.set(http::field::host, host);
  request.set(http::field::origin, "http://" + address);
  request.set("X-Zarnek", token);
  return request;
}

void run(benchmark::State& state, const zarnek::RequestHead& request) {
  NoOperations operations;
  zarnek::Launcher record(operations);
  const zarnek::RequestGate gate = record.handler(address, token);
  for (auto _ : state) benchmark::DoNotOptimize(gate.admit(request));
}

// The window's poll: admitted, and answered by the gate with the status.
void BM_GateStatusPoll(benchmark::State& state) {
  run(state, head(http::verb::post, "/status", address));
}
BENCHMARK(BM_GateStatusPoll);

// A request from elsewhere, refused on its Host.
void BM_GateForeignHost(benchmark::State& state) {
  run(state, head(http::verb::post, "/status", "attacker.example:80"));
}
BENCHMARK(BM_GateForeignHost);

}  // namespace
