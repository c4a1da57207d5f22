#pragma once

#include <string>
#include <vector>

#include "sim_state.h"

namespace horizon_sim {

// The commands of horizon-launcher. Each gets the state and the command line's words, writes its
// reply and any complaint to the standard streams as Horizon would, and returns the exit status.
// The caller saves the state afterwards.
using Words = std::vector<std::string>;

// One step of Horizon's work: HORIZON_SIM_STEP_MS milliseconds, 300 when it is unset.
void takeStep();

int listProfiles(SimState& state, const Words& words);
int createProfile(SimState& state, const Words& words);
int installMod(SimState& state, const Words& words);
int listVersions(SimState& state, const Words& words);
int installVersion(SimState& state, const Words& words);
int prepareVersion(SimState& state, const Words& words);
int playGame(SimState& state, const Words& words);

}  // namespace horizon_sim
