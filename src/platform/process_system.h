#pragma once

// What each system supplies to the process runner's portable part (process.cpp): starting the
// child in a process group or job of its own with pipes for the streams that are not inherited,
// waiting for its output and its end, ending it. What is built on them (the capture limit, the
// copy writers, the grace after the child's end, the deadline, the result and its texts) is
// written once in process.cpp.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/process.h"
#include "util/error.h"

namespace zarnek::platform {

enum class ChildStream { output, errorOutput };

// Takes the child's output piece by piece, as the system part reads it: collects what is
// captured (up to its limit) and passes copied pieces to their writers.
class OutputSink {
 public:
  OutputSink(const ProcessRequest& request, ProcessResult& result)
      : request_(request), result_(result) {}

  void deliver(ChildStream stream, std::string_view piece);
  // A captured stream passed its limit; what came after it was dropped.
  bool tooLarge() const { return tooLarge_; }

 private:
  const ProcessRequest& request_;
  ProcessResult& result_;
  bool tooLarge_ = false;
};

// How the child ended, as the system tells it.
struct ChildEnding {
  std::optional<Error> error;  // its end or its exit code could not be learnt
  std::uint32_t exitCode = 0;
  int signal = 0;  // where there are signals: the one that ended it, 0 when it exited
};

// The system parts note a failure as it happens, deep in a wait, and hand it on as a result.
inline Result<void> resultOf(std::optional<Error> error) {
  if (error) return std::move(*error);
  return {};
}

// One started child: its group or job, the pipes of its streams, the watch on its end.
class ChildRun {
 public:
  ChildRun() = default;
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;
  virtual ~ChildRun() = default;

  // Whether a pipe of the child's streams is still open (until its end of file).
  virtual bool streamsOpen() const = 0;
  // Waits at most `timeout` (unset: without limit) for output or, until it has been seen, the
  // child's end, and passes what it read to the sink; true when this wait saw the end. Waiting on
  // both pipes at once is what keeps a child that fills one pipe while this side would wait on
  // the other from blocking the run.
  virtual Result<bool> waitOnce(std::optional<std::chrono::milliseconds> timeout) = 0;
  // Passes on what the pipes hold now without waiting; false when they held nothing or reading
  // failed.
  virtual bool readWaiting() = 0;
  // Ends the reading: a read in flight passes on what it had read, and nothing is read after.
  virtual void stopReading() = 0;

  // After the child's own end: kills what is left in its group or job when `endLeftovers`, and
  // otherwise leaves it running, then collects the child's end.
  virtual Result<void> finish(bool endLeftovers) = 0;
  // Kills the whole group or job and the child itself, then collects the child's end.
  virtual Result<void> kill() = 0;
  // After kill(): whether the kill ended the child (rather than its own end just before).
  virtual bool killed() const = 0;
  // After finish() or kill().
  virtual ChildEnding ending() const = 0;
};

// Starts the program that the request names, with standard input on the null device.
Result<std::unique_ptr<ChildRun>> startChildRun(const ProcessRequest& request, OutputSink& sink);

}  // namespace zarnek::platform
