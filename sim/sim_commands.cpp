#include "sim_commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace horizon_sim {
namespace {

using nlohmann::json;

json profileJson(const SimProfile& profile) {
  return json{{"ID", profile.ID},     {"Name", profile.Name},       {"Home", profile.Home},
              {"Kind", profile.Kind}, {"Version", profile.Version}, {"Java", nullptr}};
}

SimProfile& existingProfile(SimState& state, const std::string& id) {
  SimProfile* profile = state.findProfile(id);
  if (profile == nullptr) throw SimFailure{"no instance with the ID \"" + id + "\""};
  return *profile;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The mods that the profile's list enables ("mod.<name>:true" lines), in the list's order.
std::vector<std::string> enabledMods(const SimProfile& profile) {
  std::istringstream list(readFile(std::filesystem::path(profile.Home) / "horizon-mods.txt"));
  std::vector<std::string> names;
  for (std::string line; std::getline(list, line);) {
    const std::size_t colon = line.find(':');
    if (!line.starts_with("mod.") || colon == std::string::npos) continue;
    if (line.compare(colon, std::string::npos, ":true") != 0 &&
        line.compare(colon, std::string::npos, ":true\r") != 0) {
      continue;
    }
    names.push_back(line.substr(4, colon - 4));
  }
  return names;
}

// Horizon refuses to start a profile whose own mod is not in place, as the game would fail later.
void requireZarnekMod(const SimProfile& profile) {
  const std::filesystem::path mod =
      std::filesystem::path(profile.Home) / "horizon-mods" / "zarnek.hmod";
  if (!std::filesystem::is_regular_file(mod)) {
    throw SimFailure{"the Zarnek mod is missing: " + mod.string() + " does not exist"};
  }
  const std::vector<std::string> mods = enabledMods(profile);
  if (std::find(mods.begin(), mods.end(), "zarnek") == mods.end()) {
    throw SimFailure{"the Zarnek mod is not enabled: horizon-mods.txt in " + profile.Home +
                     " has no line \"mod.zarnek:true\""};
  }
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "none" : text;
}

// HORIZON_SIM_FLOOD_BYTES: a chatty game, for measuring how the launcher copes with much output.
// Its writes wait whenever the reader of its output falls behind, so the time they take, written
// to the file named by HORIZON_SIM_FLOOD_REPORT (in seconds), measures how fast the output is
// taken, by the same clock whoever reads it.
void flood(std::size_t bytes) {
  const auto began = std::chrono::steady_clock::now();
  const std::string line = std::string(1023, '#') + '\n';
  for (std::size_t left = bytes; left > 0;) {
    const std::size_t size = std::min(left, line.size());
    std::fwrite(line.data(), 1, size, stdout);
    std::fwrite(line.data(), 1, size, stderr);
    left -= size;
  }
  std::fflush(stdout);
  const std::string report = environmentText("HORIZON_SIM_FLOOD_REPORT");
  if (!report.empty()) {
    std::ofstream(report)
        << std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() << '\n';
  }
}

std::size_t environmentNumber(const char* name, std::size_t otherwise = 0) {
  const std::string text = environmentText(name);
  return text.empty() ? otherwise : std::stoul(text);
}

// Work of four steps, each followed by a progress line on standard error, as Horizon shows it.
void work(const std::string& what) {
  for (int percent = 25; percent <= 100; percent += 25) {
    takeStep();
    std::cerr << what << "... " << percent << "%" << std::endl;
  }
}

}  // namespace

void takeStep() {
  std::this_thread::sleep_for(
      std::chrono::milliseconds(environmentNumber("HORIZON_SIM_STEP_MS", 300)));
}

int listProfiles(SimState& state, const Words&) {
  json list = json::array();
  for (const SimProfile& profile : state.profiles) list.push_back(profileJson(profile));
  std::cout << list.dump(2) << '\n';
  return 0;
}

int createProfile(SimState& state, const Words& words) {
  SimProfile profile;
  profile.ID = "sim-" + std::to_string(state.profiles.size() + 1);
  profile.Name = words[3];
  profile.Kind = "own";
  profile.Version = environmentText("HORIZON_SIM_VERSION");
  profile.Home = (simHome() / "profiles" / profile.ID).string();
  std::filesystem::create_directories(profile.Home);
  state.profiles.push_back(profile);
  std::cout << profileJson(profile).dump(2) << '\n';
  return 0;
}

// Puts a placeholder of the mod into the profile and enables it the way Horizon's list does.
int installMod(SimState& state, const Words& words) {
  const std::string& mod = words[2];
  const SimProfile& profile = existingProfile(state, words[6]);
  const std::filesystem::path home = profile.Home;
  std::filesystem::create_directories(home / "horizon-mods");
  std::ofstream(home / "horizon-mods" / (mod + ".hmod")) << "simulated mod " << mod << '\n';

  const std::string list = readFile(home / "horizon-mods.txt");
  if (list.find("mod." + mod + ":") == std::string::npos) {
    const bool needsBreak = !list.empty() && !list.ends_with('\n');
    std::ofstream(home / "horizon-mods.txt", std::ios::app)
        << (needsBreak ? "\n" : "") << "mod." << mod << ":true\n";
  }
  std::cout << "Installed " << mod << " into " << profile.Name << '\n';
  return 0;
}

int listVersions(SimState& state, const Words&) {
  takeStep();
  std::cout << json{{"Installed", state.installed}}.dump() << '\n';
  return 0;
}

// "latest" is HORIZON_SIM_LATEST, or 1.21.1. A version installed before keeps its preparation.
int installVersion(SimState& state, const Words& words) {
  std::string version = words[2];
  if (version == "latest") {
    version = environmentText("HORIZON_SIM_LATEST");
    if (version.empty()) version = "1.21.1";
  }
  if (!state.isInstalled(version)) {
    work("Downloading Minecraft " + version);
    state.installed.push_back(version);
  }
  std::cout << json{{"Installed", version}, {"Prepared", state.isPrepared(version)}}.dump() << '\n';
  return 0;
}

int prepareVersion(SimState& state, const Words& words) {
  const std::string& version = words[2];
  if (!state.isInstalled(version)) throw SimFailure{"version " + version + " is not installed"};
  if (!state.isPrepared(version)) {
    work("Extracting resources of Minecraft " + version + " from Java Edition");
    state.prepared.push_back(version);
  }
  return 0;
}

// Plays the profile's version, or the version installed last when the profile names none, once
// the version is prepared and the profile holds the Zarnek mod, enabled. Checking takes a step,
// and writes nothing to standard error, whose tail the launcher quotes.
int playGame(SimState& state, const Words& words) {
  const SimProfile& profile = existingProfile(state, words[2]);
  takeStep();
  const std::string version = !profile.Version.empty()  ? profile.Version
                              : state.installed.empty() ? ""
                                                        : state.installed.back();
  if (version.empty() || !state.isInstalled(version)) {
    throw SimFailure{"Minecraft " + (version.empty() ? "" : version + " ") +
                     "is not installed; run horizon-launcher install first"};
  }
  if (!state.isPrepared(version)) {
    // The launcher looks for the command line below; it must stand alone, with no full stop.
    std::cerr << "Minecraft " << version << " has not been prepared from your Java Edition.\n"
              << "To prepare it, run:\n"
              << "  horizon-launcher prepare --version " << version << "\n";
    return 1;
  }
  requireZarnekMod(profile);

  std::cout << "[Horizon] Starting Minecraft " << version << " for profile " << profile.Name
            << "\n[Horizon] Mods enabled: " << joined(enabledMods(profile)) << '\n';
  std::cerr << "[Render thread/WARN]: No sound device found (simulated game)\n";
  if (words[3] == "--world") {
    const std::filesystem::path world = std::filesystem::path(profile.Home) / "saves" / words[4];
    std::filesystem::create_directories(world);
    std::ofstream(world / "level.dat") << "simulated level " << words[4] << '\n';
    std::cout << "[Server thread/INFO]: Preparing level \"" << words[4] << "\"\n";
  } else {
    std::cout << "[Render thread/INFO]: Connecting to " << words[4] << '\n';
  }
  std::cout.flush();
  flood(environmentNumber("HORIZON_SIM_FLOOD_BYTES"));
  std::this_thread::sleep_for(std::chrono::seconds(environmentNumber("HORIZON_SIM_PLAY_SECONDS")));
  std::cout << "[Render thread/INFO]: Stopping!\n";
  return 0;
}

}  // namespace horizon_sim
