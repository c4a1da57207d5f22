// The Horizon simulator's own promises, beyond what the game run tests already lean on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "horizon/command_runner.h"
#include "horizon/game_run.h"
#include "horizon/profile.h"
#include "simulator.h"
#include "support/captured_stream.h"

namespace zarnek {
namespace {

using testing::CapturedStream;
using testing::readWhole;
using testing::Simulator;
using testing::TempFolder;

// Builds the play arguments for the profile's ID and the world "Zarnek".
std::vector<std::string> playWorld(const Instance& inst) {
  return {"play", "--instance", inst.ID, "--world", "Zarnek"};
}

// The second selectProfile call must return a record equal to the first, so the profile is found
// again and not created a second time. The mod install is checked through horizon-mods.txt in the
// profile's home, which afterwards holds exactly one enabled line.
TEST(HorizonSimulator, KeepsTheCreatedProfileAndEnablesAnInstalledMod) {
  const Simulator horizon;
  const Result<Instance> created = selectProfile(horizon.path());
  ASSERT_TRUE(created) << created.error().text();
  EXPECT_EQ(created->Name, "Zarnek");
  EXPECT_TRUE(created->Home.starts_with(horizon.home().string() + "/"));
  EXPECT_TRUE(std::filesystem::is_directory(created->Home));

  const Result<Instance> found = selectProfile(horizon.path());
  EXPECT_EQ(*found, *created);

  const Result<std::string> added =
      runCommand(horizon.path(),
                 {"mods", "install", "mekanism", "--source", "horizon", "--instance", created->ID});
  ASSERT_TRUE(added) << added.error().text();
  EXPECT_EQ(readWhole(std::filesystem::path(created->Home) / "horizon-mods.txt"),
            "mod.mekanism:true\n");
}

TEST(HorizonSimulator, FailsTheCommandThatTheSwitchNames) {
  // HORIZON_SIM_FAIL names the commands to fail. With "list", selectProfile already fails, and the
  // message carries exit status 3.
  const Simulator listFails;
  listFails.set("HORIZON_SIM_FAIL", "list");
  EXPECT_EQ(selectProfile(listFails.path()).error().text(),
            "Horizon: simulated failure of the list command (exit status 3)");

  const Simulator playFails;
  playFails.set("HORIZON_SIM_FAIL", "play");
  // Marking 1.20.1 as prepared lets the play command be reached. The profile still has to be
  // selected before runGame fails with horizonHint followed by the launcher's own text.
  playFails.set("HORIZON_SIM_PREPARED", "1.20.1");
  const Result<Instance> inst = selectProfile(playFails.path());
  ASSERT_TRUE(inst) << inst.error().text();
  EXPECT_EQ(runGame(
                playFails.path(), [](const std::string&) {}, {"--world", "Zarnek"}, *inst)
                .error()
                .text(),
            std::string(horizonHint) +
                " Подробности в окне лаунчера. simulated failure of the play command");
}

TEST(HorizonSimulator, RefusesASwitchValueThatItDoesNotKnow) {
  struct Case {
    std::string name;
    std::string value;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"HORIZON_SIM_FAIL", "list,plya",
       "HORIZON_SIM_FAIL: unknown value \"plya\" (known: list, create, mekanism, versions, "
       "install, prepare, play)"},
      {"HORIZON_SIM_GARBAGE", "play",
       "HORIZON_SIM_GARBAGE: unknown value \"play\" (known: list, create, versions, install)"},
      {"HORIZON_SIM_HANG", "list",
       "HORIZON_SIM_HANG: unknown value \"list\" (known: versions, install, prepare)"},
      {"HORIZON_SIM_STEP_MS", "300ms", "HORIZON_SIM_STEP_MS: \"300ms\" is not a whole number"},
      {"HORIZON_SIM_PLAY_SECONDS", "-1", "HORIZON_SIM_PLAY_SECONDS: \"-1\" is not a whole number"},
  };
  // Each case uses a fresh Simulator so one bad switch cannot carry into the next. Any unknown
  // value makes even "instance list" fail with exit status 2. The expected texts show that each
  // switch accepts its own set of command names, and that "-1" is refused like "300ms".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Simulator horizon;
    horizon.set(c.name, c.value);
    EXPECT_EQ(runCommand(horizon.path(), {"--json", "instance", "list"}).error().text(),
              "Horizon: horizon-launcher: " + c.error + " (exit status 2)");
  }
}

TEST(HorizonSimulator, StartsAGameOnlyWithTheZarnekModInPlaceAndEnabled) {
  const Simulator horizon;
  horizon.set("HORIZON_SIM_PREPARED", "1.20.1");
  const Result<Instance> inst = selectProfile(horizon.path());
  ASSERT_TRUE(inst) << inst.error().text();
  const std::filesystem::path home = inst->Home;

  // The mod file is checked first. The message names the full path of zarnek.hmod under
  // horizon-mods.
  EXPECT_EQ(runCommand(horizon.path(), playWorld(*inst)).error().text(),
            "Horizon: horizon-launcher: the Zarnek mod is missing: " +
                (home / "horizon-mods" / "zarnek.hmod").string() +
                " does not exist (exit status 1)");

  // With the mod file now in place, the list still marks zarnek false, so the enabled-line check
  // is the one that fails.
  Simulator::addPack(home);
  std::ofstream(home / "horizon-mods.txt") << "mod.mekanism:true\nmod.zarnek:false\n";
  EXPECT_EQ(runCommand(horizon.path(), playWorld(*inst)).error().text(),
            "Horizon: horizon-launcher: the Zarnek mod is not enabled: horizon-mods.txt in " +
                home.string() + " has no line \"mod.zarnek:true\" (exit status 1)");
  // Neither refusal may leave a saves folder behind, which shows that no game ran.
  EXPECT_FALSE(std::filesystem::exists(home / "saves")) << "no game ran";

  std::ofstream(home / "horizon-mods.txt") << "mod.mekanism:true\nmod.zarnek:true\n";
  const Result<std::string> played = runCommand(horizon.path(), playWorld(*inst));
  ASSERT_TRUE(played) << played.error().text();
  EXPECT_NE(played->find("[Horizon] Mods enabled: mekanism, zarnek\n"), std::string::npos)
      << *played;
}

// Each of the four commands still succeeds but prints "not json", so callers must spot a bad reply
// themselves.
TEST(HorizonSimulator, AnswersWithGarbageAndChangesNothingWhenTheSwitchNamesTheCommand) {
  const Simulator horizon;
  horizon.set("HORIZON_SIM_GARBAGE", "list,create,versions,install");
  const std::vector<std::vector<std::string>> commands = {
      {"--json", "instance", "list"},
      {"--json", "instance", "create", "Zarnek"},
      {"--json", "versions", "--installed"},
      {"--json", "install", "latest"},
  };
  for (const std::vector<std::string>& args : commands) {
    const Result<std::string> reply = runCommand(horizon.path(), args);
    ASSERT_TRUE(reply) << reply.error().text();
    EXPECT_EQ(*reply, "not json\n");
  }
  // With the switch cleared, the replies are empty lists, so none of the garbage answers changed
  // the state.
  horizon.set("HORIZON_SIM_GARBAGE", "");
  EXPECT_EQ(*runCommand(horizon.path(), {"--json", "instance", "list"}), "[]\n");
  EXPECT_EQ(*runCommand(horizon.path(), {"--json", "versions", "--installed"}),
            "{\"Installed\":[]}\n");
}

// At 30 ms a step, install and prepare each write four progress lines to stderr, at 25, 50, 75 and
// 100 percent. CapturedStream collects them in order.
TEST(HorizonSimulator, InstallsAndPreparesInStepsWithProgressLines) {
  const Simulator horizon;
  horizon.set("HORIZON_SIM_STEP_MS", "30");
  CapturedStream console(STDERR_FILENO);
  const auto start = std::chrono::steady_clock::now();
  const Result<std::string> installed =
      setupCommand(horizon.path(), {"--json", "install", "1.20.1"});
  const Result<std::string> prepared =
      setupCommand(horizon.path(), {"prepare", "--version", "1.20.1"});
  const auto took = std::chrono::steady_clock::now() - start;
  const std::string progress = console.finish();
  ASSERT_TRUE(installed) << installed.error().text();
  ASSERT_TRUE(prepared) << prepared.error().text();
  // The install reply reports the version as not yet prepared; the separate prepare command does
  // that step.
  EXPECT_EQ(*installed, "{\"Installed\":\"1.20.1\",\"Prepared\":false}\n");
  EXPECT_EQ(progress,
            "Downloading Minecraft 1.20.1... 25%\n"
            "Downloading Minecraft 1.20.1... 50%\n"
            "Downloading Minecraft 1.20.1... 75%\n"
            "Downloading Minecraft 1.20.1... 100%\n"
            "Extracting resources of Minecraft 1.20.1 from Java Edition... 25%\n"
            "Extracting resources of Minecraft 1.20.1 from Java Edition... 50%\n"
            "Extracting resources of Minecraft 1.20.1 from Java Edition... 75%\n"
            "Extracting resources of Minecraft 1.20.1 from Java Edition... 100%\n");
  // Eight steps of 30 ms give the 240 ms lower bound, which shows that the steps really wait.
  EXPECT_GE(took, std::chrono::milliseconds(8 * 30));
}

TEST(HorizonSimulator, AHungCommandIsEndedByTheRunnersLimit) {
  const Simulator horizon;
  // The hung install prints one line and does not finish. setupCommand gets a one-second limit and
  // must return its timeout text.
  horizon.set("HORIZON_SIM_HANG", "install");
  CapturedStream console(STDERR_FILENO);
  const auto start = std::chrono::steady_clock::now();
  const Result<std::string> installed =
      setupCommand(horizon.path(), {"--json", "install", "latest"}, std::chrono::seconds(1));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(console.finish(), "simulated hang of the install command\n");
  EXPECT_EQ(installed.error().text(), "истекло время подготовки Horizon");
  // Ten seconds leaves room above the one-second limit but still catches a runner that waits on
  // the hung process.
  EXPECT_LT(took, std::chrono::seconds(10));
  // After the process is ended, the installed list is still empty.
  horizon.set("HORIZON_SIM_HANG", "");
  EXPECT_EQ(*runCommand(horizon.path(), {"--json", "versions", "--installed"}),
            "{\"Installed\":[]}\n")
      << "the killed install changed nothing";
}

TEST(HorizonSimulator, KeepsItsStateInTheUsersStateFolderWithoutHorizonSimHome) {
  const TempFolder folder;
  // The wrapper unsets HORIZON_SIM_HOME and XDG_STATE_HOME, then exports the case's variables and
  // execs the simulator, so only HOME and the case's XDG_STATE_HOME choose the state folder.
  const auto simulatorWith = [&folder](const std::string& variables) {
    return folder
        .script("horizon-launcher", "unset HORIZON_SIM_HOME XDG_STATE_HOME\n" + variables +
                                        "\nexec '" + std::string(HORIZON_SIM) + "' \"$@\"")
        .string();
  };
  const std::filesystem::path one = folder.path() / "one";
  const std::filesystem::path two = folder.path() / "two";
  const std::filesystem::path three = folder.path() / "three";
  // A relative XDG_STATE_HOME is passed over for HOME/.local/state, while an absolute one takes
  // its place.
  const struct {
    std::string variables;
    std::filesystem::path home;
  } cases[] = {
      {"export HOME='" + one.string() + "'", one / ".local/state/horizon-sim"},
      {"export HOME='" + two.string() + "' XDG_STATE_HOME=relative/state",
       two / ".local/state/horizon-sim"},
      {"export HOME='" + three.string() + "' XDG_STATE_HOME='" + (three / "state").string() + "'",
       three / "state/horizon-sim"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variables);
    const Result<Instance> created = selectProfile(simulatorWith(c.variables));
    ASSERT_TRUE(created) << created.error().text();
    // The first profile in a fresh state folder is profiles/sim-1, and state.json sits at the
    // state folder's top.
    EXPECT_EQ(created->Home, (c.home / "profiles" / "sim-1").string());
    EXPECT_TRUE(std::filesystem::exists(c.home / "state.json"));
  }
}

}  // namespace
}  // namespace zarnek
