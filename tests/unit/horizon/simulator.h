#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "support/launcher_process.h"

namespace zarnek::testing {

// The Horizon simulator (sim/) with a state folder of its own, removed when the test ends. The
// simulator takes its switches from the environment; a small wrapper program sets them, so that
// the code under test runs it like any horizon-launcher and this process's environment stays as
// it is. Its commands take no time here unless a test sets HORIZON_SIM_STEP_MS.
class Simulator {
 public:
  Simulator() {
    set("HORIZON_SIM_HOME", home().string());
    set("HORIZON_SIM_STEP_MS", "0");
    path_ = folder_
                .script("horizon-launcher", ". '" + variables().string() + "'\nexec '" +
                                                std::string(HORIZON_SIM) + "' \"$@\"")
                .string();
  }

  // Sets a switch for the simulator's following runs, such as HORIZON_SIM_INSTALLED.
  void set(const std::string& name, const std::string& value) const {
    std::ofstream(variables(), std::ios::app) << "export " << name << "='" << value << "'\n";
  }

  // The program to run in place of horizon-launcher.
  const std::string& path() const { return path_; }

  std::filesystem::path home() const { return folder_.path() / "horizon"; }

  // Puts the pack's mod into a profile's game folder and enables it, as the launcher's install
  // does: the simulator starts no game without it.
  static void addPack(const std::filesystem::path& profileHome) {
    std::filesystem::create_directories(profileHome / "horizon-mods");
    std::ofstream(profileHome / "horizon-mods" / "zarnek.hmod") << "test mod package\n";
    std::ofstream(profileHome / "horizon-mods.txt") << "mod.zarnek:true\n";
  }

 private:
  std::filesystem::path variables() const { return folder_.path() / "variables"; }

  TempFolder folder_;
  std::string path_;
};

}  // namespace zarnek::testing
