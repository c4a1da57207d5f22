#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "util/error.h"

namespace zarnek {

// Runners for the commands of horizon-launcher. `path` is the executable already found; every
// command gets the null device as standard input and this program's environment and folder.
// `runCommand` and `setupCommand` end when the program ends: its streams are read for two seconds
// more at most, and whatever it left running is killed. Their standard output is held up to
// 4 MiB; beyond that the program is killed and the error says that its output was too large.

// A short profile or mod command: captures everything and shows nothing. Returns the standard
// output. A non-zero exit gives "Horizon: <trimmed error output> (exit status N)"; standard error
// is quoted whole up to 64 KiB, beyond that its first and last 32 KiB. A failure to run the
// program at all is returned as the process layer words it.
Result<std::string> runCommand(const std::string& path, const std::vector<std::string>& args);

// A version command (list, install, prepare), which can run for minutes. It is killed after 30
// minutes; its error output goes to the console as it arrives, and its last 4096 bytes are
// quoted in the error: "<trimmed tail> (<failure>)". When the limit is what ended it, the error
// says only that the preparation time ran out.
Result<std::string> setupCommand(const std::string& path, const std::vector<std::string>& args);

// setupCommand with another time limit, for tests.
Result<std::string> setupCommand(const std::string& path, const std::vector<std::string>& args,
                                 std::chrono::steady_clock::duration limit);

// The outcome of a command whose output goes to the console.
struct PassThroughRun {
  std::string tail;  // the last 4096 bytes of its error output, also when it failed
  // The run's failure ("exit status N", a start failure); none for status 0.
  std::optional<Error> error;
};

// Runs a command without a time limit: its standard output is this program's own, its error
// output goes to the console as it arrives and into a tail. For the game, which runs for hours.
PassThroughRun runPassThrough(const std::string& path, const std::vector<std::string>& args);

}  // namespace zarnek
