// The Horizon simulator's own promises, beyond what the game run tests already lean on.
#include <gtest/gtest.h>

#include <filesystem>

#include "horizon/command_runner.h"
#include "horizon/game_run.h"
#include "horizon/profile.h"
#include "simulator.h"

namespace zarnek {
namespace {

using testing::readWhole;
using testing::Simulator;

TEST(HorizonSimulator, KeepsTheCreatedProfileAndEnablesAnInstalledMod) {
  const Simulator horizon;
  const Result<instance> created = profile(horizon.path());
  ASSERT_FALSE(created.error) << created.error.text();
  EXPECT_EQ(created.value.Name, "Zarnek");
  EXPECT_TRUE(created.value.Home.starts_with(horizon.home().string() + "/"));
  EXPECT_TRUE(std::filesystem::is_directory(created.value.Home));

  const Result<instance> found = profile(horizon.path());
  EXPECT_EQ(found.value, created.value);

  const Result<std::string> added = command(
      horizon.path(),
      {"mods", "install", "mekanism", "--source", "horizon", "--instance", created.value.ID});
  ASSERT_FALSE(added.error) << added.error.text();
  EXPECT_EQ(readWhole(std::filesystem::path(created.value.Home) / "horizon-mods.txt"),
            "mod.mekanism:true\n");
}

TEST(HorizonSimulator, FailsTheCommandThatTheSwitchNames) {
  const Simulator listFails;
  listFails.set("HORIZON_SIM_FAIL", "list");
  EXPECT_EQ(profile(listFails.path()).error.text(),
            "Horizon: simulated failure of the list command (exit status 3)");

  const Simulator playFails;
  playFails.set("HORIZON_SIM_FAIL", "play");
  playFails.set("HORIZON_SIM_PREPARED", "1.20.1");
  const Result<instance> inst = profile(playFails.path());
  ASSERT_FALSE(inst.error) << inst.error.text();
  EXPECT_EQ(runGame(
                playFails.path(), [](const std::string&) {}, {"--world", "Zarnek"}, inst.value)
                .text(),
            std::string(horizonHint) +
                " Подробности в окне лаунчера. simulated failure of the play command");
}

}  // namespace
}  // namespace zarnek
