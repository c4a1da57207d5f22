#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "util/hex.h"

namespace zarnek::platform {

// Receives one piece of a child's output as it arrives.
using OutputWriter = std::function<void(std::string_view)>;

// Where one output stream of the child goes.
enum class StreamMode {
  capture,  // collected whole into the result
  inherit,  // the child writes straight to this program's own stream
  copy,     // each piece, as it arrives, goes to every writer in order, one write at a time
};

struct OutputRoute {
  StreamMode mode = StreamMode::capture;
  std::vector<OutputWriter> writers;  // used in copy mode only
  // Capture mode only: when more than this many bytes arrive, the program is killed and the run
  // reports that its output was too large. 0 holds everything.
  std::size_t captureLimit = 0;
};

// One program to run. Standard input is always the null device; the environment and the current
// folder are this program's own. The program runs in a process group (POSIX) or a job object
// (Windows) of its own, together with everything that it starts: a kill reaches all of them, and
// when this program is ended from outside, they end with it (see lifetime.h).
struct ProcessRequest {
  std::string program;  // a path to the executable, used as given (no search along PATH)
  std::vector<std::string> args;
  OutputRoute output;       // standard output
  OutputRoute errorOutput;  // standard error
  // When set and reached before the run has ended, the child is killed and the run reports that
  // the limit expired.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // When set, the run ends when the program itself has ended: its streams are then read for at
  // most this long, closed, and whatever else is still running in its group or job is killed (a
  // helper that it left behind holding its output cannot hold up the caller). Unset, the run
  // waits until the streams close as well, however long that takes, and leaves alone what stays
  // behind without them (a game may run under a helper, and only its output shows its end).
  std::optional<std::chrono::steady_clock::duration> streamGraceAfterExit;
};

enum class ProcessStatus {
  succeeded,       // the program ran and exited with status 0
  exitFailed,      // the program ran and ended with a non-zero status (or, where there are
                   // signals, was ended by one)
  limitExpired,    // the deadline came first and the program was killed
  outputTooLarge,  // a captured stream passed its limit and the program was killed
  runFailed,       // the program could not be started, or reading its output or waiting for it
                   // failed (a started program is then killed)
};

struct ProcessResult {
  ProcessStatus status = ProcessStatus::runFailed;
  // Set unless succeeded; its text says what went wrong, and a limitExpired run's error is of kind
  // timedOut.
  std::optional<Error> error;
  std::string output;       // standard output, when captured; kept on failure too
  std::string errorOutput;  // standard error, when captured; kept on failure too
};

// Runs the program to its end. Copy writers are called one at a time, in the order of the output;
// every write has reached them when this returns, and none comes later.
ProcessResult runProcess(const ProcessRequest& request);

// The failure text of a non-zero exit code: "exit status 1". Codes of 65536 and above (Windows
// exception codes such as 0xc0000005) read better in lower-case hexadecimal.
inline std::string exitStatusText(std::uint32_t code) {
  if (code < 65536) return "exit status " + std::to_string(code);
  std::string hex;
  for (; code != 0; code >>= 4) hex.insert(hex.begin(), lowerHexDigits[code & 0xFu]);
  return "exit status 0x" + hex;
}

}  // namespace zarnek::platform
