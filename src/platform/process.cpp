#include "platform/process.h"

#include <algorithm>
#include <utility>

#include "platform/process_system.h"

namespace zarnek::platform {
namespace {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

// Time until `until`, rounded up so that the loop never wakes early and spins; unset waits
// without limit.
std::optional<std::chrono::milliseconds> timeUntil(const Deadline& until) {
  if (!until) return std::nullopt;
  const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
  return std::max(remaining, std::chrono::milliseconds(0));
}

Deadline earlier(const Deadline& a, const Deadline& b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

enum class Pumped { ended, deadlinePassed, tooLarge, failed };

// Reads both pipes while waiting for the child's end, until the run has ended as the request says
// (the child ended, and its pipes closed or the grace after its end passed), or the deadline
// passes.
Pumped pump(ChildRun& child, const OutputSink& sink, const ProcessRequest& request,
            std::optional<Error>& error) {
  bool exited = false;
  Deadline streamsUntil;
  for (;;) {
    if (exited && !child.streamsOpen()) return Pumped::ended;
    const Deadline until = exited ? earlier(streamsUntil, request.deadline) : request.deadline;
    const std::optional<std::chrono::milliseconds> timeout = timeUntil(until);
    if (timeout && timeout->count() == 0) return exited ? Pumped::ended : Pumped::deadlinePassed;
    const Result<bool> ended = child.waitOnce(timeout);
    if (!ended) {
      error = ended.error();
      return Pumped::failed;
    }
    if (*ended) {
      exited = true;
      if (request.streamGraceAfterExit) streamsUntil = Clock::now() + *request.streamGraceAfterExit;
    }
    if (sink.tooLarge()) return Pumped::tooLarge;
  }
}

// After a kill: passes on what the child wrote before it died. It does not wait for end of file,
// which a process outside the group or job still holding the pipes could put off without end,
// and it stops after a few buffers' worth in case such a process keeps writing.
void drainWaiting(ChildRun& child) {
  for (int round = 0; round < 16; ++round) {
    if (!child.readWaiting()) break;
  }
  child.stopReading();
}

void describeEnding(const ChildEnding& ending, ProcessResult& result) {
  if (ending.error) {
    result.status = ProcessStatus::runFailed;
    result.error = ending.error;
    return;
  }
  if (ending.signal != 0) {
    result.status = ProcessStatus::exitFailed;
    result.error = Error::failure("terminated by signal " + std::to_string(ending.signal));
    return;
  }
  if (ending.exitCode == 0) {
    result.status = ProcessStatus::succeeded;
    return;
  }
  result.status = ProcessStatus::exitFailed;
  result.error = Error::failure(exitStatusText(ending.exitCode));
}

}  // namespace

void OutputSink::deliver(ChildStream stream, std::string_view piece) {
  if (piece.empty()) return;
  const bool errors = stream == ChildStream::errorOutput;
  const OutputRoute& route = errors ? request_.errorOutput : request_.output;
  if (route.mode == StreamMode::capture) {
    std::string& captured = errors ? result_.errorOutput : result_.output;
    const std::size_t limit = route.captureLimit;
    if (limit != 0 && piece.size() > limit - std::min(limit, captured.size())) {
      tooLarge_ = true;
      return;
    }
    captured.append(piece);
    return;
  }
  for (const OutputWriter& writer : route.writers) writer(piece);
}

ProcessResult runProcess(const ProcessRequest& request) {
  ProcessResult result;
  const auto fail = [&result](Error error) {
    result.status = ProcessStatus::runFailed;
    result.error = std::move(error);
    return std::move(result);
  };

  OutputSink sink(request, result);
  Result<std::unique_ptr<ChildRun>> started = startChildRun(request, sink);
  if (!started) return fail(started.error());
  ChildRun& child = **started;

  std::optional<Error> failure;
  const Pumped pumped = pump(child, sink, request, failure);
  if (pumped == Pumped::ended) {
    child.stopReading();
    // What a command left behind ends with it; what outlives the game's output is let go.
    if (Result<void> finished = child.finish(request.streamGraceAfterExit.has_value()); !finished) {
      return fail(finished.error());
    }
    describeEnding(child.ending(), result);
    return result;
  }

  // The whole group or job goes, so that nothing the child started runs on beside the next
  // command.
  const Result<void> killed = child.kill();
  if (pumped == Pumped::failed) {
    child.stopReading();
    return fail(std::move(*failure));
  }
  if (!killed) {
    child.stopReading();
    return fail(killed.error());
  }
  if (pumped == Pumped::tooLarge) {
    child.stopReading();
    result.status = ProcessStatus::outputTooLarge;
    result.error = Error::failure("the output of " + request.program + " was too large");
    return result;
  }
  // What the child wrote before it died still goes to its writers.
  drainWaiting(child);
  // A child that had ended on its own just before the kill keeps its own ending.
  if (child.killed()) {
    result.status = ProcessStatus::limitExpired;
    result.error = Error::timedOut("the time limit expired and " + request.program + " was killed");
    return result;
  }
  describeEnding(child.ending(), result);
  return result;
}

}  // namespace zarnek::platform
