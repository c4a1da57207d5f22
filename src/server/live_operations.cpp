/*
 * Each Operations call is forwarded to the free function of the same name in the zarnek namespace,
 * with arguments and results passed through unchanged. Only addMekanism does its own work: it runs
 * horizon-launcher with a fixed mods-install command line for the profile's ID.
 */
#include "server/live_operations.h"

#include "horizon/command_runner.h"
#include "horizon/game_run.h"
#include "horizon/horizon_lookup.h"
#include "horizon/profile.h"
#include "pack/install.h"
#include "pack/orders.h"

namespace zarnek {

Result<std::string> LiveOperations::findHorizon() {
  // The qualified name reaches the namespace function; an unqualified call would find this member
  // again and recurse.
  return zarnek::findHorizon();
}

Result<Instance> LiveOperations::selectProfile(const std::string& horizonPath) {
  return zarnek::selectProfile(horizonPath);
}

Result<std::string> LiveOperations::installPack(const Instance& profile) {
  return zarnek::installPack(profile);
}

Result<std::string> LiveOperations::installOrders(const Instance& profile) {
  return zarnek::installOrders(profile);
}

Result<void> LiveOperations::addMekanism(const std::string& horizonPath, const Instance& profile) {
  // Horizon's reply on standard output says nothing that the window needs.
  const Result<std::string> installed =
      runCommand(horizonPath,
                 {"mods", "install", "mekanism", "--source", "horizon", "--instance", profile.ID});
  // A failure passes on the runner's error unchanged; on success the captured text is dropped to
  // fit Result<void>.
  if (!installed) return installed.error();
  return {};
}

Result<void> LiveOperations::runGame(const std::string& horizonPath, const ProgressReport& report,
                                     const std::vector<std::string>& playArgs,
                                     const Instance& profile) {
  return zarnek::runGame(horizonPath, report, playArgs, profile);
}

}  // namespace zarnek
