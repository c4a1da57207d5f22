/*
 * Keeps the simulator's state between commands as JSON in a home folder chosen from environment
 * variables, and answers lookups on it. simHome picks HORIZON_SIM_HOME or a per-user default and
 * creates it. loadState reads state.json when it exists and then merges the versions named by
 * HORIZON_SIM_INSTALLED and HORIZON_SIM_PREPARED, so the environment can add versions but never
 * remove them. saveState writes the whole state to a sibling file and renames it over state.json.
 */
#include "sim_state.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace horizon_sim {

// The JSON keys are the member names as written; a state.json lacking any of them makes get_to
// throw.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(SimProfile, ID, Name, Home, Kind, Version)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(SimState, profiles, installed, prepared)

namespace {

const char* const stateFileName = "state.json";

// Appends each version of `more` not yet present, in order, so duplicates collapse: versions {a}
// with more {b, a, b} gives {a, b}.
void addMissing(std::vector<std::string>& versions, const std::vector<std::string>& more) {
  for (const std::string& version : more) {
    if (std::find(versions.begin(), versions.end(), version) == versions.end()) {
      versions.push_back(version);
    }
  }
}

}  // namespace

std::string environmentText(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

std::vector<std::string> environmentList(const char* name) {
  std::vector<std::string> entries;
  std::istringstream text(environmentText(name));
  // Splitting "1.20,,1.21," gives {"1.20", "1.21"}.
  for (std::string entry; std::getline(text, entry, ',');) {
    if (!entry.empty()) entries.push_back(entry);
  }
  return entries;
}

SimProfile* SimState::findProfile(const std::string& id) {
  const auto found = std::find_if(profiles.begin(), profiles.end(),
                                  [&id](const SimProfile& profile) { return profile.ID == id; });
  // The pointer aims into the vector, so adding a profile may invalidate it.
  return found == profiles.end() ? nullptr : &*found;
}

bool SimState::isInstalled(const std::string& version) const {
  return std::find(installed.begin(), installed.end(), version) != installed.end();
}

bool SimState::isPrepared(const std::string& version) const {
  return std::find(prepared.begin(), prepared.end(), version) != prepared.end();
}

namespace {

// The user's state folder, as the XDG base directories define it (a relative XDG_STATE_HOME is
// ignored, as they ask), or LOCALAPPDATA where neither that nor HOME is set.
std::filesystem::path defaultHome() {
  const std::filesystem::path xdgState = environmentText("XDG_STATE_HOME");
  if (xdgState.is_absolute()) return xdgState / "horizon-sim";
  const std::string home = environmentText("HOME");
  if (!home.empty()) return std::filesystem::path(home) / ".local" / "state" / "horizon-sim";
  const std::string localAppData = environmentText("LOCALAPPDATA");
  if (!localAppData.empty()) return std::filesystem::path(localAppData) / "horizon-sim";
  throw SimFailure{
      "HORIZON_SIM_HOME is not set and there is no HOME: name a folder for the "
      "simulator's state in HORIZON_SIM_HOME",
      2};
}

}  // namespace

std::filesystem::path simHome() {
  const std::string home = environmentText("HORIZON_SIM_HOME");
  // A relative HORIZON_SIM_HOME is resolved against the current folder.
  const std::filesystem::path path = home.empty() ? defaultHome() : std::filesystem::absolute(home);
  std::filesystem::create_directories(path);
  return path;
}

SimState loadState(const std::filesystem::path& home) {
  SimState state;
  std::ifstream file(home / stateFileName);
  // A state.json that exists but is not valid JSON makes parse throw.
  if (file) nlohmann::json::parse(file).get_to(state);
  // A prepared version is an installed one as well.
  const std::vector<std::string> prepared = environmentList("HORIZON_SIM_PREPARED");
  addMissing(state.installed, environmentList("HORIZON_SIM_INSTALLED"));
  addMissing(state.installed, prepared);
  addMissing(state.prepared, prepared);
  return state;
}

void saveState(const std::filesystem::path& home, const SimState& state) {
  const std::filesystem::path temporary = home / (std::string(stateFileName) + ".new");
  std::ofstream(temporary) << nlohmann::json(state).dump(2) << '\n';
  std::filesystem::rename(temporary, home / stateFileName);
}

}  // namespace horizon_sim
