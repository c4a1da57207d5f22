#pragma once

#include <string>
#include <vector>

#include "horizon/instance.h"
#include "horizon/progress.h"
#include "util/error.h"

namespace zarnek {

// What the window's actions do in the rest of the system: locate Horizon and the profile, place
// the pack's files, and drive Horizon. The control server reaches the Horizon driver and the pack
// deployment only through this seam, so that it can be tested with stand-ins.
class Operations {
 public:
  virtual ~Operations() = default;

  // The path of horizon-launcher.
  virtual Result<std::string> findHorizon() = 0;
  // The pack's own Horizon profile, created when missing.
  virtual Result<Instance> selectProfile(const std::string& horizonPath) = 0;
  // Installs and enables the mod package; the value is the install message, which may come
  // together with an error.
  virtual Result<std::string> installPack(const Instance& profile) = 0;
  // Installs the orders datapack into the pack's world; the value is its message.
  virtual Result<std::string> installOrders(const Instance& profile) = 0;
  // Has Horizon add the Mekanism mod to the profile.
  [[nodiscard]] virtual Result<void> addMekanism(const std::string& horizonPath,
                                                 const Instance& profile) = 0;
  // Runs a whole game session; returns when the game has ended or the run has failed.
  [[nodiscard]] virtual Result<void> runGame(const std::string& horizonPath,
                                             const ProgressReport& report,
                                             const std::vector<std::string>& playArgs,
                                             const Instance& profile) = 0;
};

}  // namespace zarnek
