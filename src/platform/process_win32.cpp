#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>

#include "platform/child_jobs_win32.h"
#include "platform/launch_win32.h"
#include "platform/process.h"
#include "platform/utf16_win32.h"

namespace zarnek::platform {
namespace {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

std::string lastErrorText() {
  return systemErrorText(GetLastError());
}

// Anonymous pipes cannot be read with overlapped I/O, so each captured stream gets a named pipe
// of its own: this side reads it overlapped, which lets one thread wait for both streams, the
// child and the deadline at once. The child's end is an ordinary inheritable handle.
struct Pipe {
  Handle read;   // this side, overlapped
  Handle write;  // the child's end
};

Result<void> makePipe(Pipe& pipe) {
  static std::atomic<unsigned long> count{0};
  const std::wstring name = L"\\\\.\\pipe\\zarnek-" + std::to_wstring(GetCurrentProcessId()) +
                            L"-" + std::to_wstring(++count);
  // The first-instance flag makes sure that the pipe is this program's own and not one that
  // somebody else created under the same name.
  const HANDLE read = CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 64 * 1024,
      0, nullptr);
  if (read == INVALID_HANDLE_VALUE)
    return Error::failure("cannot create a pipe: " + lastErrorText());
  pipe.read.reset(read);
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE write =
      CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr);
  if (write == INVALID_HANDLE_VALUE)
    return Error::failure("cannot create a pipe: " + lastErrorText());
  pipe.write.reset(write);
  return {};
}

// The child's handle for one output stream: the pipe's end, or a copy of this program's own
// stream that the child may inherit (the null device when this program has none).
Result<Handle> childEnd(const OutputRoute& route, Pipe& pipe, DWORD standardStream) {
  if (route.mode != StreamMode::inherit) {
    if (auto done = makePipe(pipe); !done) return done.error();
    return std::move(pipe.write);
  }
  const HANDLE own = GetStdHandle(standardStream);
  HANDLE copy = nullptr;
  if (own != nullptr && own != INVALID_HANDLE_VALUE &&
      DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                      DUPLICATE_SAME_ACCESS)) {
    return Handle(copy);
  }
  return openNullDevice(true);
}

// One output stream of the child being read through its pipe.
class Reader {
 public:
  Reader(Handle pipe, const OutputRoute* route, std::string* captured)
      : pipe_(std::move(pipe)), route_(route), captured_(captured), buffer_(64 * 1024) {
    if (pipe_.valid()) event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  // A read still in flight writes into this object; it must end before the object does.
  ~Reader() { cancel(); }

  bool open() const { return pipe_.valid(); }
  bool pending() const { return pending_; }
  bool tooLarge() const { return tooLarge_; }
  HANDLE event() const { return event_.get(); }

  // Starts the next read unless one is in flight; closes the pipe at end of file.
  Result<void> start(const std::string& program) {
    if (!open() || pending_) return {};
    if (!event_.valid()) return Error::failure("cannot create an event: " + lastErrorText());
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_.get();
    // Done at once or not, the event is set on completion; finish() collects the result.
    if (ReadFile(pipe_.get(), buffer_.data(), static_cast<DWORD>(buffer_.size()), nullptr,
                 &overlapped_) ||
        GetLastError() == ERROR_IO_PENDING) {
      pending_ = true;
      return {};
    }
    if (GetLastError() == ERROR_BROKEN_PIPE) {
      pipe_.reset();
      return {};
    }
    return Error::failure("cannot read the output of " + program + ": " + lastErrorText());
  }

  // Collects the read whose event is set and passes its bytes on.
  Result<void> finish(const std::string& program) {
    DWORD count = 0;
    const BOOL done = GetOverlappedResult(pipe_.get(), &overlapped_, &count, FALSE);
    pending_ = false;
    if (!done) {
      if (GetLastError() == ERROR_BROKEN_PIPE) {
        pipe_.reset();
        return {};
      }
      return Error::failure("cannot read the output of " + program + ": " + lastErrorText());
    }
    deliver(std::string_view(buffer_.data(), count));
    return {};
  }

  // Ends a read in flight; what it had read by then is still passed on.
  void cancel() {
    if (!pending_) return;
    CancelIoEx(pipe_.get(), &overlapped_);
    DWORD count = 0;
    if (GetOverlappedResult(pipe_.get(), &overlapped_, &count, TRUE)) {
      deliver(std::string_view(buffer_.data(), count));
    }
    pending_ = false;
  }

 private:
  void deliver(std::string_view piece) {
    if (piece.empty()) return;
    if (route_->mode == StreamMode::capture) {
      const std::size_t limit = route_->captureLimit;
      if (limit != 0 && piece.size() > limit - std::min(limit, captured_->size())) {
        tooLarge_ = true;
        return;
      }
      captured_->append(piece);
      return;
    }
    for (const OutputWriter& writer : route_->writers) writer(piece);
  }

  Handle pipe_;
  Handle event_;
  const OutputRoute* route_;
  std::string* captured_;
  std::vector<char> buffer_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  bool tooLarge_ = false;
};

// Milliseconds until `until`, rounded up so that the loop never wakes early and spins.
DWORD waitTime(const Deadline& until) {
  if (!until) return INFINITE;
  const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
  return static_cast<DWORD>(
      std::clamp<std::chrono::milliseconds::rep>(remaining.count(), 0, INFINITE - 1));
}

Deadline earlier(const Deadline& a, const Deadline& b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

enum class Waited { read, idle, exited, allClosed, failed };

// Starts a read on every open pipe, waits up to `timeout` for one to complete or for `process`
// (when given) to end, and passes the bytes read on. Waiting on both pipes at once is what keeps
// a child that fills one pipe while this side would wait on the other from blocking the run.
Waited waitOnce(std::array<Reader*, 2>& readers, HANDLE process, DWORD timeout,
                std::optional<Error>& error, const std::string& program) {
  std::array<HANDLE, 3> events{};
  std::array<Reader*, 2> owners{};
  DWORD count = 0;
  for (Reader* reader : readers) {
    if (auto started = reader->start(program); !started) {
      error = started.error();
      return Waited::failed;
    }
    if (!reader->pending()) continue;
    events[count] = reader->event();
    owners[count++] = reader;
  }
  const DWORD pipes = count;
  if (process != nullptr) events[count++] = process;
  if (count == 0) return Waited::allClosed;
  const DWORD waited = WaitForMultipleObjects(count, events.data(), FALSE, timeout);
  if (waited == WAIT_TIMEOUT) return Waited::idle;
  if (waited >= WAIT_OBJECT_0 + count) {
    error = Error::failure("cannot wait for the output of " + program + ": " + lastErrorText());
    return Waited::failed;
  }
  if (waited - WAIT_OBJECT_0 == pipes) return Waited::exited;
  if (auto finished = owners[waited - WAIT_OBJECT_0]->finish(program); !finished) {
    error = finished.error();
    return Waited::failed;
  }
  return Waited::read;
}

enum class Pumped { ended, deadlinePassed, tooLarge, failed };

// Reads both pipes while waiting for the child's end, until the run has ended as the request says
// (the child ended, and its pipes closed or the grace after its end passed), or the deadline
// passes.
Pumped pump(std::array<Reader*, 2>& readers, HANDLE process, const ProcessRequest& request,
            std::optional<Error>& error) {
  bool exited = false;
  Deadline streamsUntil;
  for (;;) {
    const Deadline until = exited ? earlier(streamsUntil, request.deadline) : request.deadline;
    const DWORD timeout = waitTime(until);
    if (timeout == 0) return exited ? Pumped::ended : Pumped::deadlinePassed;
    switch (waitOnce(readers, exited ? nullptr : process, timeout, error, request.program)) {
      case Waited::allClosed:
        return Pumped::ended;
      case Waited::failed:
        return Pumped::failed;
      case Waited::exited:
        exited = true;
        if (request.streamGraceAfterExit) {
          streamsUntil = Clock::now() + *request.streamGraceAfterExit;
        }
        break;
      case Waited::read:
        for (const Reader* reader : readers) {
          if (reader->tooLarge()) return Pumped::tooLarge;
        }
        break;
      case Waited::idle:
        break;
    }
  }
}

// After a kill: passes on what the child wrote before it died. It does not wait for end of file,
// which a process outside the job still holding the pipes could put off without end, and it stops
// after a few buffers' worth in case such a process keeps writing.
void drainWaiting(std::array<Reader*, 2>& readers, const std::string& program) {
  std::optional<Error> ignored;
  for (int round = 0; round < 16; ++round) {
    if (waitOnce(readers, nullptr, 0, ignored, program) != Waited::read) break;
  }
  for (Reader* reader : readers) reader->cancel();
}

// A job object of the child's own, which kills every process in it when its last handle closes:
// a kill reaches what the child started, and the system ends them all when this program ends.
Result<Handle> makeJob() {
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return Error::failure("cannot create a job: " + lastErrorText());
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                               sizeof limits)) {
    return Error::failure("cannot create a job: " + lastErrorText());
  }
  return job;
}

// Closes the job without killing what is left in it: what outlives the game's output was set
// apart on purpose.
void releaseJob(Handle& job) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  job.reset();
}

// Keeps the job in the list that a console event ends, for as long as the run holds it.
class JobRegistration {
 public:
  explicit JobRegistration(HANDLE job) : job_(job) { addChildJob(job_); }
  ~JobRegistration() { removeChildJob(job_); }
  JobRegistration(const JobRegistration&) = delete;
  JobRegistration& operator=(const JobRegistration&) = delete;

 private:
  HANDLE job_;
};

void describeEnding(HANDLE process, ProcessResult& result, const std::string& program) {
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) {
    result.status = ProcessStatus::runFailed;
    result.error =
        Error::failure("cannot read the exit code of " + program + ": " + lastErrorText());
    return;
  }
  if (code == 0) {
    result.status = ProcessStatus::succeeded;
    return;
  }
  result.status = ProcessStatus::exitFailed;
  result.error = Error::failure(exitStatusText(code));
}

}  // namespace

ProcessResult runProcess(const ProcessRequest& request) {
  ProcessResult result;
  const auto fail = [&result](Error error) {
    result.status = ProcessStatus::runFailed;
    result.error = std::move(error);
    return result;
  };

  Pipe outputPipe;
  Pipe errorPipe;
  Result<Handle> input = openNullDevice(false);
  if (!input) return fail(input.error());
  Result<Handle> output = childEnd(request.output, outputPipe, STD_OUTPUT_HANDLE);
  if (!output) return fail(output.error());
  Result<Handle> errorOutput = childEnd(request.errorOutput, errorPipe, STD_ERROR_HANDLE);
  if (!errorOutput) return fail(errorOutput.error());
  Result<Handle> job = makeJob();
  if (!job) return fail(job.error());
  const JobRegistration registration(job->get());

  Result<StartedChild> child =
      startChild(request.program, request.args,
                 ChildStreams{input->get(), output->get(), errorOutput->get()}, job->get());
  // This side's copies of the child's ends must go at once, or the pipes never reach end of file.
  input->reset();
  output->reset();
  errorOutput->reset();
  if (!child) return fail(child.error());
  const HANDLE process = child->process.get();
  child->thread.reset();

  Reader outputReader(std::move(outputPipe.read), &request.output, &result.output);
  Reader errorReader(std::move(errorPipe.read), &request.errorOutput, &result.errorOutput);
  std::array<Reader*, 2> readers{&outputReader, &errorReader};
  std::optional<Error> failure;
  const Pumped pumped = pump(readers, process, request, failure);
  if (pumped == Pumped::ended) {
    for (Reader* reader : readers) reader->cancel();
    // What a command left behind ends with it; what outlives the game's output is let go.
    if (request.streamGraceAfterExit) {
      TerminateJobObject(job->get(), 1);
    } else {
      releaseJob(*job);
    }
    WaitForSingleObject(process, INFINITE);
    describeEnding(process, result, request.program);
    return result;
  }

  // The whole job goes, so that nothing the child started runs on beside the next command. A
  // child that has ended on its own just before keeps its own ending.
  const bool killed = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  TerminateJobObject(job->get(), 1);
  TerminateProcess(process, 1);  // in case the job could not hold it
  WaitForSingleObject(process, INFINITE);
  if (pumped == Pumped::failed) {
    for (Reader* reader : readers) reader->cancel();
    return fail(std::move(*failure));
  }
  if (pumped == Pumped::tooLarge) {
    for (Reader* reader : readers) reader->cancel();
    result.status = ProcessStatus::outputTooLarge;
    result.error = Error::failure("the output of " + request.program + " was too large");
    return result;
  }
  // What the child wrote before it died still goes to its writers.
  drainWaiting(readers, request.program);
  if (killed) {
    result.status = ProcessStatus::limitExpired;
    result.error = Error::timedOut("the time limit expired and " + request.program + " was killed");
    return result;
  }
  describeEnding(process, result, request.program);
  return result;
}

}  // namespace zarnek::platform
