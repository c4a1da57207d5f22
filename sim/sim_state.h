#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace horizon_sim {

// A failure that ends the command: its text goes to standard error, and the program exits with
// the status.
struct SimFailure {
  std::string text;
  int status = 1;
};

// The text of an environment variable; empty when it is unset.
std::string environmentText(const char* name);

// A comma-separated environment variable's entries, empty entries dropped.
std::vector<std::string> environmentList(const char* name);

struct SimProfile {
  std::string ID;
  std::string Name;
  std::string Home;  // an absolute folder under HORIZON_SIM_HOME
  std::string Kind;
  std::string Version;
};

// Everything the simulated Horizon remembers between two commands.
struct SimState {
  std::vector<SimProfile> profiles;
  std::vector<std::string> installed;  // versions, in the order they were installed
  std::vector<std::string> prepared;

  SimProfile* findProfile(const std::string& id);
  bool isInstalled(const std::string& version) const;
  bool isPrepared(const std::string& version) const;
};

// The folder named by HORIZON_SIM_HOME, or else "horizon-sim" in the user's state folder
// ($XDG_STATE_HOME, $HOME/.local/state, or %LOCALAPPDATA%); absolute and created when missing.
std::filesystem::path simHome();

// The state kept in the home folder (none yet on first use), with the versions that
// HORIZON_SIM_INSTALLED and HORIZON_SIM_PREPARED name added.
SimState loadState(const std::filesystem::path& home);

// Replaces the kept state; a command killed halfway leaves the previous state whole.
void saveState(const std::filesystem::path& home, const SimState& state);

}  // namespace horizon_sim
