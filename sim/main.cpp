// horizon-sim: a small stand-in for Horizon's command-line program horizon-launcher.
//
// It answers the commands that the Zarnek launcher sends, with replies of the same shape, and
// keeps what it has done (profiles, installed and prepared versions) in HORIZON_SIM_HOME, so
// that the launcher can be tried and tested without Horizon or the game. Switches:
//
//   HORIZON_SIM_HOME          folder of the state file and the profiles' game folders (required)
//   HORIZON_SIM_FAIL          list|create|mekanism|versions|install|prepare|play: that command
//                             fails with a message and exit status 3 (comma-separated for more)
//   HORIZON_SIM_INSTALLED     versions that count as installed, comma-separated
//   HORIZON_SIM_PREPARED      versions that count as installed and prepared
//   HORIZON_SIM_VERSION       the Version of a created profile (empty otherwise)
//   HORIZON_SIM_LATEST        what "install latest" installs (1.21.1 otherwise)
//   HORIZON_SIM_PLAY_SECONDS  how long a game lasts (0 otherwise)
//   HORIZON_SIM_FLOOD_BYTES   bytes that a game writes to each of its output streams
#include <algorithm>
#include <exception>
#include <iostream>
#include <string_view>

#include "sim_commands.h"

namespace horizon_sim {
namespace {

struct Command {
  std::vector<std::string_view> shape;  // the words; "*" stands for any one word
  std::string_view faultName;           // the HORIZON_SIM_FAIL entry that makes it fail
  int (*run)(SimState&, const Words&);
};

const Command commands[] = {
    {{"--json", "instance", "list"}, "list", listProfiles},
    {{"--json", "instance", "create", "*"}, "create", createProfile},
    {{"mods", "install", "*", "--source", "horizon", "--instance", "*"}, "mekanism", installMod},
    {{"--json", "versions", "--installed"}, "versions", listVersions},
    {{"--json", "install", "*"}, "install", installVersion},
    {{"prepare", "--version", "*"}, "prepare", prepareVersion},
    {{"play", "--instance", "*", "--world", "*"}, "play", play},
    {{"play", "--instance", "*", "--server", "*"}, "play", play},
};

bool fits(const Command& command, const Words& words) {
  return std::equal(command.shape.begin(), command.shape.end(), words.begin(), words.end(),
                    [](std::string_view shape, const std::string& word) {
                      return shape == "*" || shape == word;
                    });
}

bool failureWanted(const Command& command) {
  const std::vector<std::string> faults = environmentList("HORIZON_SIM_FAIL");
  return std::find(faults.begin(), faults.end(), command.faultName) != faults.end();
}

int run(const Words& words) {
  for (const Command& command : commands) {
    if (!fits(command, words)) continue;
    if (failureWanted(command)) {
      std::cerr << "simulated failure of the " << command.faultName << " command\n";
      return 3;
    }
    const std::filesystem::path home = simHome();
    SimState state = loadState(home);
    const int status = command.run(state, words);
    saveState(home, state);
    return status;
  }
  std::cerr << "horizon-launcher (simulator): unknown command line\n";
  return 2;
}

}  // namespace
}  // namespace horizon_sim

int main(int argc, char** argv) {
  const horizon_sim::Words words(argv + 1, argv + argc);
  try {
    return horizon_sim::run(words);
  } catch (const horizon_sim::SimFailure& failure) {
    std::cerr << "horizon-launcher: " << failure.text << '\n';
    return failure.status;
  } catch (const std::exception& error) {
    std::cerr << "horizon-launcher (simulator) broke: " << error.what() << '\n';
    return 70;
  }
}
