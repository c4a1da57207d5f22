// horizon-sim: a small stand-in for Horizon's command-line program horizon-launcher.
//
// It answers the commands that the Zarnek launcher sends, with replies of the same shape, and
// keeps what it has done (profiles, installed and prepared versions) in a state folder, so that
// the launcher can be tried and tested without Horizon or the game. Like Horizon, it takes its
// time: listing versions and starting a game take one step, installing and preparing a version
// four, each with a progress line on standard error; a simulated failure or a reply that is not
// JSON comes after one step, whatever the command. A game starts only when its version is
// prepared (otherwise it fails with the "horizon-launcher prepare --version" hint) and the
// profile's Home holds horizon-mods/zarnek.hmod, enabled by "mod.zarnek:true" in
// horizon-mods.txt (otherwise it fails with exit status 1). Switches, all optional:
//
//   HORIZON_SIM_HOME          folder of the state file and the profiles' game folders; when unset
//                             "$XDG_STATE_HOME/horizon-sim", "$HOME/.local/state/horizon-sim" or
//                             "%LOCALAPPDATA%\horizon-sim", the first whose variable is set
//   HORIZON_SIM_STEP_MS       the length of one step in milliseconds (300 otherwise; 0 for none)
//   HORIZON_SIM_FAIL          list|create|mekanism|versions|install|prepare|play: that command
//                             fails with a message and exit status 3 (comma-separated for more)
//   HORIZON_SIM_GARBAGE       list|create|versions|install: that command prints "not json" on
//                             standard output and exits with status 0, changing nothing
//   HORIZON_SIM_HANG          versions|install|prepare: that command hangs for an hour, past the
//                             launcher's 30-minute limit, unless it is killed first
//   HORIZON_SIM_INSTALLED     versions that count as installed, comma-separated
//   HORIZON_SIM_PREPARED      versions that count as installed and prepared
//   HORIZON_SIM_VERSION       the Version of a created profile (empty otherwise)
//   HORIZON_SIM_LATEST        what "install latest" installs (1.21.1 otherwise)
//   HORIZON_SIM_PLAY_SECONDS  how long a game lasts (0 otherwise)
//   HORIZON_SIM_FLOOD_BYTES   bytes that a game writes to each of its output streams
//   HORIZON_SIM_FLOOD_REPORT  a file that receives how many seconds those writes took
//
// A switch set to a value that the simulator does not know (a command it does not name, a number
// that is not a whole number) ends every command at once with a message and exit status 2, so
// that a misspelt switch never goes unnoticed.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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
    {{"play", "--instance", "*", "--world", "*"}, "play", playGame},
    {{"play", "--instance", "*", "--server", "*"}, "play", playGame},
};

bool fits(const Command& command, const Words& words) {
  return std::equal(command.shape.begin(), command.shape.end(), words.begin(), words.end(),
                    [](std::string_view shape, const std::string& word) {
                      return shape == "*" || shape == word;
                    });
}

// Whether the switch `name` (HORIZON_SIM_FAIL, ...) names the command.
bool faultWanted(const char* name, const Command& command) {
  const std::vector<std::string> faults = environmentList(name);
  return std::find(faults.begin(), faults.end(), command.faultName) != faults.end();
}

// The switches that name commands, and the commands that each of them can name.
struct CommandSwitch {
  const char* name;
  std::vector<std::string_view> values;
};

const CommandSwitch commandSwitches[] = {
    {"HORIZON_SIM_FAIL", {"list", "create", "mekanism", "versions", "install", "prepare", "play"}},
    {"HORIZON_SIM_GARBAGE", {"list", "create", "versions", "install"}},
    {"HORIZON_SIM_HANG", {"versions", "install", "prepare"}},
};

const char* const numberSwitches[] = {"HORIZON_SIM_STEP_MS", "HORIZON_SIM_PLAY_SECONDS",
                                      "HORIZON_SIM_FLOOD_BYTES"};

void refuseUnknownSwitchValues() {
  for (const CommandSwitch& option : commandSwitches) {
    for (const std::string& value : environmentList(option.name)) {
      if (std::find(option.values.begin(), option.values.end(), value) != option.values.end()) {
        continue;
      }
      std::string known;
      for (const std::string_view name : option.values) {
        known += known.empty() ? "" : ", ";
        known += name;
      }
      throw SimFailure{
          std::string(option.name) + ": unknown value \"" + value + "\" (known: " + known + ")", 2};
    }
  }
  for (const char* name : numberSwitches) {
    const std::string text = environmentText(name);
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (!text.empty() && (error != std::errc() || end != text.data() + text.size())) {
      throw SimFailure{std::string(name) + ": \"" + text + "\" is not a whole number", 2};
    }
  }
}

int run(const Words& words) {
  refuseUnknownSwitchValues();
  for (const Command& command : commands) {
    if (!fits(command, words)) continue;
    if (faultWanted("HORIZON_SIM_FAIL", command)) {
      takeStep();
      std::cerr << "simulated failure of the " << command.faultName << " command\n";
      return 3;
    }
    if (faultWanted("HORIZON_SIM_HANG", command)) {
      std::cerr << "simulated hang of the " << command.faultName << " command\n";
      std::this_thread::sleep_for(std::chrono::hours(1));
      return 4;
    }
    if (faultWanted("HORIZON_SIM_GARBAGE", command)) {
      takeStep();
      std::cout << "not json\n";
      return 0;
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
