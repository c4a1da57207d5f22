#include "server/live_operations.h"

#include "horizon/command_runner.h"
#include "horizon/game_run.h"
#include "horizon/horizon_lookup.h"
#include "horizon/profile.h"
#include "pack/install.h"
#include "pack/orders.h"

namespace zarnek {

Result<std::string> LiveOperations::horizon() {
  return zarnek::horizon();
}

Result<instance> LiveOperations::profile(const std::string& horizonPath) {
  return zarnek::profile(horizonPath);
}

Result<std::string> LiveOperations::install(const instance& profile) {
  return zarnek::install(profile);
}

Result<std::string> LiveOperations::orders(const instance& profile) {
  return zarnek::orders(profile);
}

Result<void> LiveOperations::addMekanism(const std::string& horizonPath, const instance& profile) {
  // Horizon's reply on standard output says nothing that the window needs.
  const Result<std::string> installed =
      command(horizonPath,
              {"mods", "install", "mekanism", "--source", "horizon", "--instance", profile.ID});
  if (!installed) return installed.error();
  return {};
}

Result<void> LiveOperations::runGame(const std::string& horizonPath, const ProgressReport& report,
                                     const std::vector<std::string>& playArgs,
                                     const instance& profile) {
  return zarnek::runGame(horizonPath, report, playArgs, profile);
}

}  // namespace zarnek
