#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <memory>

#include "platform/child_jobs_win32.h"
#include "platform/launch_win32.h"
#include "platform/process.h"
#include "platform/process_system.h"
#include "platform/utf16_win32.h"

namespace zarnek::platform {
namespace {

std::string lastErrorText() {
  return systemErrorText(GetLastError());
}

// Anonymous pipes cannot be read with overlapped I/O, so each captured stream gets a named pipe
// of its own: this side reads it overlapped, which lets one thread wait for both streams, the
// child and the deadline at once. The child's end is an ordinary inheritable handle.
struct Pipe {
  UniqueHandle read;   // this side, overlapped
  UniqueHandle write;  // the child's end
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
Result<UniqueHandle> childEnd(const OutputRoute& route, Pipe& pipe, DWORD standardStream) {
  if (route.mode != StreamMode::inherit) {
    if (Result<void> made = makePipe(pipe); !made) return made.error();
    return std::move(pipe.write);
  }
  const HANDLE own = GetStdHandle(standardStream);
  HANDLE copy = nullptr;
  if (own != nullptr && own != INVALID_HANDLE_VALUE &&
      DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                      DUPLICATE_SAME_ACCESS)) {
    return UniqueHandle(copy);
  }
  return openNullDevice(true);
}

// One output stream of the child being read through its pipe.
class Reader {
 public:
  Reader(UniqueHandle pipe, OutputSink& sink, ChildStream stream)
      : pipe_(std::move(pipe)), sink_(sink), stream_(stream), buffer_(64 * 1024) {
    if (pipe_.valid()) event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  // A read still in flight writes into this object; it must end before the object does.
  ~Reader() { cancel(); }

  bool open() const { return pipe_.valid(); }
  bool pending() const { return pending_; }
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
    sink_.deliver(stream_, std::string_view(buffer_.data(), count));
    return {};
  }

  // Ends a read in flight; what it had read by then is still passed on.
  void cancel() {
    if (!pending_) return;
    CancelIoEx(pipe_.get(), &overlapped_);
    DWORD count = 0;
    if (GetOverlappedResult(pipe_.get(), &overlapped_, &count, TRUE)) {
      sink_.deliver(stream_, std::string_view(buffer_.data(), count));
    }
    pending_ = false;
  }

 private:
  UniqueHandle pipe_;
  UniqueHandle event_;
  OutputSink& sink_;
  ChildStream stream_;
  std::vector<char> buffer_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
};

// Milliseconds for a wait, INFINITE without limit.
DWORD waitTime(const std::optional<std::chrono::milliseconds>& timeout) {
  if (!timeout) return INFINITE;
  return static_cast<DWORD>(
      std::min<std::chrono::milliseconds::rep>(timeout->count(), INFINITE - 1));
}

enum class Waited { read, idle, exited, allClosed, failed };

// A job object of the child's own, which kills every process in it when its last handle closes:
// a kill reaches what the child started, and the system ends them all when this program ends.
Result<UniqueHandle> makeJob() {
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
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
void releaseJob(UniqueHandle& job) {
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

// One running child in its job, its streams read overlapped, so that one thread waits for both
// streams, the child and the deadline at once.
class WindowsChildRun final : public ChildRun {
 public:
  WindowsChildRun(const ProcessRequest& request, UniqueHandle job, UniqueHandle outputPipe,
                  UniqueHandle errorPipe, OutputSink& sink)
      : request_(request),
        job_(std::move(job)),
        registration_(job_.get()),
        outputReader_(std::move(outputPipe), sink, ChildStream::output),
        errorReader_(std::move(errorPipe), sink, ChildStream::errorOutput) {}

  HANDLE job() const { return job_.get(); }
  void adopt(UniqueHandle process) { process_ = std::move(process); }

  bool streamsOpen() const override { return outputReader_.open() || errorReader_.open(); }

  Result<bool> waitOnce(std::optional<std::chrono::milliseconds> timeout) override {
    std::optional<Error> error;
    const Waited waited = waitFor(exited_ ? nullptr : process_.get(), waitTime(timeout), error);
    if (waited == Waited::failed) return std::move(*error);
    if (waited != Waited::exited) return false;
    exited_ = true;
    return true;
  }

  bool readWaiting() override {
    std::optional<Error> ignored;
    return waitFor(nullptr, 0, ignored) == Waited::read;
  }

  void stopReading() override {
    outputReader_.cancel();
    errorReader_.cancel();
  }

  Result<void> finish(bool endLeftovers) override {
    if (endLeftovers) {
      TerminateJobObject(job_.get(), 1);
    } else {
      releaseJob(job_);
    }
    WaitForSingleObject(process_.get(), INFINITE);
    return {};
  }

  Result<void> kill() override {
    killed_ = WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
    TerminateJobObject(job_.get(), 1);
    TerminateProcess(process_.get(), 1);  // in case the job could not hold it
    WaitForSingleObject(process_.get(), INFINITE);
    return {};
  }

  bool killed() const override { return killed_; }

  ChildEnding ending() const override {
    ChildEnding ending;
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) {
      ending.error = Error::failure("cannot read the exit code of " + request_.program + ": " +
                                    lastErrorText());
      return ending;
    }
    ending.exitCode = code;
    return ending;
  }

 private:
  // Starts a read on every open pipe, waits up to `timeout` for one to complete or for `process`
  // (when given) to end, and passes the bytes read on.
  Waited waitFor(HANDLE process, DWORD timeout, std::optional<Error>& error) {
    std::array<HANDLE, 3> events{};
    std::array<Reader*, 2> owners{};
    DWORD count = 0;
    for (Reader* reader : {&outputReader_, &errorReader_}) {
      if (Result<void> started = reader->start(request_.program); !started) {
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
      error = Error::failure("cannot wait for the output of " + request_.program + ": " +
                             lastErrorText());
      return Waited::failed;
    }
    if (waited - WAIT_OBJECT_0 == pipes) return Waited::exited;
    if (Result<void> read = owners[waited - WAIT_OBJECT_0]->finish(request_.program); !read) {
      error = read.error();
      return Waited::failed;
    }
    return Waited::read;
  }

  const ProcessRequest& request_;
  UniqueHandle job_;
  JobRegistration registration_;
  UniqueHandle process_;
  Reader outputReader_;
  Reader errorReader_;
  bool exited_ = false;
  bool killed_ = false;
};

}  // namespace

Result<std::unique_ptr<ChildRun>> startChildRun(const ProcessRequest& request, OutputSink& sink) {
  Pipe outputPipe;
  Pipe errorPipe;
  Result<UniqueHandle> input = openNullDevice(false);
  if (!input) return input.error();
  Result<UniqueHandle> output = childEnd(request.output, outputPipe, STD_OUTPUT_HANDLE);
  if (!output) return output.error();
  Result<UniqueHandle> errorOutput = childEnd(request.errorOutput, errorPipe, STD_ERROR_HANDLE);
  if (!errorOutput) return errorOutput.error();
  Result<UniqueHandle> job = makeJob();
  if (!job) return job.error();
  auto run = std::make_unique<WindowsChildRun>(request, std::move(*job), std::move(outputPipe.read),
                                               std::move(errorPipe.read), sink);

  Result<StartedChild> child =
      startChild(request.program, request.args,
                 ChildStreams{input->get(), output->get(), errorOutput->get()}, run->job());
  // This side's copies of the child's ends must go at once, or the pipes never reach end of file.
  input->reset();
  output->reset();
  errorOutput->reset();
  if (!child) return child.error();
  run->adopt(std::move(child->process));
  child->thread.reset();
  return std::unique_ptr<ChildRun>(std::move(run));
}

}  // namespace zarnek::platform
