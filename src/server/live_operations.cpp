#include "server/live_operations.h"

#include "horizon/command_runner.h"
#include "horizon/horizon_lookup.h"
#include "horizon/profile.h"

namespace zarnek {
namespace {

// Said honestly, in the window, for work that this build cannot do yet.
const char* const notAvailable =
    "Эта сборка лаунчера ещё не умеет устанавливать сборку и запускать игру.";

}  // namespace

Result<std::string> LiveOperations::horizon() {
  return zarnek::horizon();
}

Result<instance> LiveOperations::profile(const std::string& horizonPath) {
  return zarnek::profile(horizonPath);
}

Result<std::string> LiveOperations::install(const instance&) {
  return Result<std::string>::failed(notAvailable);
}

Result<std::string> LiveOperations::orders(const instance&) {
  return Result<std::string>::failed(notAvailable);
}

Error LiveOperations::addMekanism(const std::string& horizonPath, const instance& profile) {
  // Horizon's reply on standard output says nothing that the window needs.
  return command(horizonPath,
                 {"mods", "install", "mekanism", "--source", "horizon", "--instance", profile.ID})
      .error;
}

Error LiveOperations::runGame(const std::string&, const ProgressReport&,
                              const std::vector<std::string>&, const instance&) {
  return Error::failure(notAvailable);
}

}  // namespace zarnek
