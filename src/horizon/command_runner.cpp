#include "horizon/command_runner.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "horizon/log_tail.h"
#include "platform/console.h"
#include "platform/process.h"
#include "util/unicode.h"

namespace zarnek {
namespace {

using platform::OutputRoute;
using platform::ProcessRequest;
using platform::ProcessStatus;
using platform::StreamMode;

constexpr auto setupLimit = std::chrono::minutes(30);

// A command has ended when its process has: a helper that it leaves behind may hold its streams
// for as long as it likes, so they are read only this much longer.
constexpr auto streamGrace = std::chrono::seconds(2);

// Horizon's replies are small JSON texts; a reply beyond this is no reply, and holding it whole
// would let Horizon fill the memory.
constexpr std::size_t outputLimit = 4 * 1024 * 1024;
const char* const outputTooLargeText = "вывод horizon-launcher превысил 4 МиБ";

// Holds a short command's error output the way the error text quotes it: whole up to 64 KiB,
// otherwise the first and the last 32 KiB around a note of how much was left out. Only those two
// ends are held while the command runs, however much it writes.
class ErrorCapture {
 public:
  void write(std::string_view p) {
    total_ += p.size();
    const std::size_t toHead = std::min(p.size(), half - head_.size());
    head_.append(p.substr(0, toHead));
    p.remove_prefix(toHead);
    if (p.size() >= half) {
      tail_.assign(p.substr(p.size() - half));
      return;
    }
    const std::size_t kept = tail_.size() + p.size();
    if (kept > half) tail_.erase(0, kept - half);
    tail_.append(p);
  }

  std::string text() const {
    if (total_ <= 2 * half) return head_ + tail_;
    return head_ + "\n... omitting " + std::to_string(total_ - 2 * half) + " bytes ...\n" + tail_;
  }

 private:
  static constexpr std::size_t half = 32768;
  std::string head_;
  std::string tail_;
  std::uint64_t total_ = 0;
};

// A Horizon command whose standard output is its reply.
ProcessRequest commandRequest(const std::string& path, const std::vector<std::string>& args) {
  ProcessRequest request;
  request.program = path;
  request.args = args;
  request.output.captureLimit = outputLimit;
  request.streamGraceAfterExit = streamGrace;
  return request;
}

// Standard error goes first to the console, then into the tail, one piece at a time.
OutputRoute consoleAndTail(LogTail& tail) {
  return OutputRoute{StreamMode::copy,
                     {[](std::string_view piece) { platform::writeStderr(piece); },
                      [&tail](std::string_view piece) { tail.write(piece); }}};
}

}  // namespace

Result<std::string> runCommand(const std::string& path, const std::vector<std::string>& args) {
  ErrorCapture errors;
  ProcessRequest request = commandRequest(path, args);
  request.errorOutput =
      OutputRoute{StreamMode::copy, {[&errors](std::string_view piece) { errors.write(piece); }}};
  platform::ProcessResult run = platform::runProcess(request);
  switch (run.status) {
    case ProcessStatus::succeeded:
      return std::move(run.output);
    case ProcessStatus::exitFailed:
      return Error::failure("Horizon: " + std::string(trimSpace(errors.text())) + " (" +
                            run.error->text() + ")");
    case ProcessStatus::outputTooLarge:
      return Error::failure(std::string("Horizon: ") + outputTooLargeText);
    default:
      return *run.error;
  }
}

Result<std::string> setupCommand(const std::string& path, const std::vector<std::string>& args) {
  return setupCommand(path, args, setupLimit);
}

Result<std::string> setupCommand(const std::string& path, const std::vector<std::string>& args,
                                 std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  LogTail tail;
  ProcessRequest request = commandRequest(path, args);
  request.errorOutput = consoleAndTail(tail);
  request.deadline = deadline;
  platform::ProcessResult run = platform::runProcess(request);
  if (run.status == ProcessStatus::succeeded) return std::move(run.output);
  if (run.status == ProcessStatus::outputTooLarge) {
    return Error::failure(outputTooLargeText);
  }

  // A failure that comes after the limit is blamed on the limit, whatever its own cause.
  if (run.status == ProcessStatus::limitExpired || std::chrono::steady_clock::now() >= deadline) {
    return Error::timedOut("истекло время подготовки Horizon");
  }
  // What the command printed on standard output may explain the failure, so the console shows it.
  platform::writeStderr(run.output + "\n");
  return Error::failure(std::string(trimSpace(tail.data())) + " (" + run.error->text() + ")");
}

PassThroughRun runPassThrough(const std::string& path, const std::vector<std::string>& args) {
  LogTail tail;
  // The game may run under a helper after Horizon has ended: only the end of its output shows
  // that it has ended, so there is no grace.
  ProcessRequest request;
  request.program = path;
  request.args = args;
  request.output = OutputRoute{StreamMode::inherit, {}};
  request.errorOutput = consoleAndTail(tail);
  platform::ProcessResult run = platform::runProcess(request);
  return PassThroughRun{tail.data(), std::move(run.error)};
}

}  // namespace zarnek
