#include "server/live_operations.h"

namespace zarnek {
namespace {

// Said honestly, in the window, for work that this build cannot do yet.
const char* const notAvailable = "Эта сборка лаунчера ещё не умеет управлять Horizon.";

}  // namespace

Result<std::string> LiveOperations::horizon() { return Result<std::string>::failed(notAvailable); }

Result<instance> LiveOperations::profile(const std::string&) {
  return Result<instance>::failed(notAvailable);
}

Result<std::string> LiveOperations::install(const instance&) {
  return Result<std::string>::failed(notAvailable);
}

Result<std::string> LiveOperations::orders(const instance&) {
  return Result<std::string>::failed(notAvailable);
}

Error LiveOperations::addMekanism(const std::string&, const instance&) {
  return Error::failure(notAvailable);
}

Error LiveOperations::runGame(const std::string&, const ProgressReport&,
                              const std::vector<std::string>&, const instance&) {
  return Error::failure(notAvailable);
}

}  // namespace zarnek
