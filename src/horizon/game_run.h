#pragma once

#include <regex>
#include <string>
#include <vector>

#include "horizon/instance.h"
#include "horizon/progress.h"
#include "util/error.h"

namespace zarnek {

// The advice that begins the error texts of a game run: most of Horizon's version troubles are
// solved by one "Prepare & play" in its own launcher, signed in to the game's account.
extern const char* const horizonHint;

// What Horizon writes to its error output when a play fails because a version has to be prepared
// first. The group captures the version: an ASCII letter or digit and up to 150 further
// characters among letters, digits, ".", "_", "@", "+" and "-". Compiled once, on first use:
// compiling it takes std::regex most of a millisecond, which start-up is better without.
const std::regex& hintPattern();

// One game session with Horizon: makes sure that a version is installed and prepared (installing
// the profile's `Version`, or "latest" when it has none, unless Horizon already has it), runs
// "play --instance <ID>" followed by `playArgs` until the game ends, and prepares and plays once
// more when the failed play's error output names an installed version to prepare. Each step is
// reported through `report`; the result is the first failure, or none when the last play ended
// well.
[[nodiscard]] Result<void> runGame(const std::string& path, const ProgressReport& report,
                                   const std::vector<std::string>& playArgs, const Instance& inst);

}  // namespace zarnek
