#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/child_groups_posix.h"
#include "platform/process.h"
#include "platform/spawn_posix.h"

namespace zarnek::platform {
namespace {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

std::string systemText(int code) {
  return std::generic_category().message(code);
}

// Owns one file descriptor and closes it on every way out.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }

  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Descriptor read;
  Descriptor write;
};

// Both ends are close-on-exec, set atomically, so that a program started at the same moment by
// another thread never inherits them; the child gets its end through dup2, which clears the flag.
Result<void> makePipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return Error::failure("cannot create a pipe: " + systemText(errno));
  pipe.read.reset(fds[0]);
  pipe.write.reset(fds[1]);
  return {};
}

// A descriptor that becomes readable when the child has ended, so that one poll waits for the
// child and its pipes at once. Linux gives one for the process itself (pidfd); where it cannot, a
// thread waits for the child without reaping it and then writes to a pipe.
class ExitWatch {
 public:
  explicit ExitWatch(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
      fd_.reset(static_cast<int>(fd));
      return;
    }
#endif
    Pipe signal;
    if (!makePipe(signal)) return;
    fd_ = std::move(signal.read);
    waiter_ = std::thread([pid, end = std::move(signal.write)] {
      siginfo_t info{};
      while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
             errno == EINTR) {
      }
      const char done = 1;
      [[maybe_unused]] const ssize_t written = ::write(end.get(), &done, 1);
    });
  }
  ExitWatch(const ExitWatch&) = delete;
  ExitWatch& operator=(const ExitWatch&) = delete;
  // The child has ended (or been killed) before this: the waiting thread is done or about to be.
  ~ExitWatch() {
    if (waiter_.joinable()) waiter_.join();
  }

  // -1 when neither way is open; the run then learns of the end by waiting for it.
  int fd() const {
    return fd_.get();
  }

 private:
  Descriptor fd_;
  std::thread waiter_;
};

// One output stream of the child being read through its pipe.
struct Reader {
  Descriptor pipe;  // the read end; closed at end of file
  const OutputRoute* route = nullptr;
  std::string* captured = nullptr;
  bool tooLarge = false;  // a captured stream passed its limit
};

void deliver(Reader& reader, std::string_view piece) {
  if (reader.route->mode == StreamMode::capture) {
    const std::size_t limit = reader.route->captureLimit;
    if (limit != 0 && piece.size() > limit - std::min(limit, reader.captured->size())) {
      reader.tooLarge = true;
      return;
    }
    reader.captured->append(piece);
    return;
  }
  for (const OutputWriter& writer : reader.route->writers) writer(piece);
}

// Reads what one pipe holds and passes it on; closes the pipe at end of file.
Result<void> readOnce(Reader& reader, std::vector<char>& buffer, const std::string& program) {
  ssize_t count = 0;
  do {
    count = ::read(reader.pipe.get(), buffer.data(), buffer.size());
  } while (count < 0 && errno == EINTR);
  if (count < 0)
    return Error::failure("cannot read the output of " + program + ": " + systemText(errno));
  if (count == 0) {
    reader.pipe.reset();
    return {};
  }
  deliver(reader, std::string_view(buffer.data(), static_cast<std::size_t>(count)));
  return {};
}

// Milliseconds for poll until `until`, rounded up so that the loop never wakes early and spins;
// -1 waits without limit.
int pollTimeout(const Deadline& until) {
  if (!until) return -1;
  const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
  return static_cast<int>(
      std::clamp<std::chrono::milliseconds::rep>(remaining.count(), 0, INT_MAX));
}

Deadline earlier(const Deadline& a, const Deadline& b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

enum class Pumped { ended, deadlinePassed, tooLarge, failed };

// One running child: its pipes and the watch on its end.
class Run {
 public:
  Run(const ProcessRequest& request, pid_t pid, std::array<Reader, 2> readers)
      : request_(request), pid_(pid), watch_(pid), readers_(std::move(readers)) {}

  // Reads both pipes in this one thread, waiting for the child's end at the same time, until the
  // run has ended as the request says, or the deadline passes. Polling both pipes at once is
  // what keeps a child that fills one pipe while this side would wait on the other from blocking
  // the run.
  Pumped pump(std::optional<Error>& error) {
    for (;;) {
      const bool closed = !readers_[0].pipe.open() && !readers_[1].pipe.open();
      if (exited_ && closed) return Pumped::ended;
      const Deadline until =
          exited_ ? earlier(streamsUntil_, request_.deadline) : request_.deadline;
      const int timeout = pollTimeout(until);
      if (timeout == 0) return exited_ ? Pumped::ended : Pumped::deadlinePassed;
      if (!pollOnce(timeout, error)) return Pumped::failed;
      for (const Reader& reader : readers_) {
        if (reader.tooLarge) return Pumped::tooLarge;
      }
    }
  }

  // After a kill: passes on what the child wrote before it died. It does not wait for end of
  // file, which a process outside the group still holding the pipes could put off without end,
  // and it stops after a few full pipes' worth in case such a process keeps writing.
  void drainWaiting() {
    std::optional<Error> ignored;
    for (int round = 0; round < 16; ++round) {
      const std::size_t before = readCount_;
      if (!pollOnce(0, ignored) || readCount_ == before) return;
    }
  }

  void closeStreams() {
    for (Reader& reader : readers_) reader.pipe.reset();
  }

 private:
  // Waits up to `timeout` milliseconds (-1: without limit) for output or the child's end, then
  // reads each pipe that has some. False with the error set when reading or waiting failed.
  bool pollOnce(int timeout, std::optional<Error>& error) {
    std::array<pollfd, 3> fds{};
    std::array<Reader*, 2> owners{};
    nfds_t count = 0;
    for (Reader& reader : readers_) {
      if (!reader.pipe.open()) continue;
      fds[count] = pollfd{reader.pipe.get(), POLLIN, 0};
      owners[count++] = &reader;
    }
    const nfds_t pipes = count;
    const bool watching = !exited_ && watch_.fd() >= 0;
    if (watching) fds[count++] = pollfd{watch_.fd(), POLLIN, 0};

    // Without a watch the end is learnt from waitpid once the pipes are closed.
    if (!exited_ && watch_.fd() < 0 && pipes == 0) return waitForEnd(timeout, error);
    // A lone pipe, no limit and an end of the child that changes nothing (the run waits for the
    // pipe anyway): waiting in read is the same wait as in poll with one call less for every
    // piece, and a chatty game hands its log over a line at a time.
    if (pipes == 1 && timeout < 0 && (exited_ || !request_.streamGraceAfterExit)) {
      return readOne(*owners[0], error);
    }
    if (count == 0) {
      exited_ = true;
      return true;
    }

    const int ready = ::poll(fds.data(), count, timeout);
    if (ready < 0 && errno == EINTR) return true;
    if (ready < 0) {
      error = Error::failure("cannot wait for " + request_.program + ": " + systemText(errno));
      return false;
    }
    for (nfds_t i = 0; i < pipes; ++i) {
      if (fds[i].revents != 0 && !readOne(*owners[i], error)) return false;
    }
    if (watching && fds[pipes].revents != 0) childEnded();
    return true;
  }

  bool readOne(Reader& reader, std::optional<Error>& error) {
    Result<void> read = readOnce(reader, buffer_, request_.program);
    ++readCount_;
    if (!read) error = read.error();
    return static_cast<bool>(read);
  }

  void childEnded() {
    exited_ = true;
    if (request_.streamGraceAfterExit)
      streamsUntil_ = Clock::now() + *request_.streamGraceAfterExit;
  }

  // The fallback when no watch could be opened: the pipes are closed, so the child is normally at
  // its very end already; it is asked every few milliseconds until then.
  bool waitForEnd(int timeout, std::optional<Error>& error) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | WNOHANG) < 0 &&
        errno != EINTR) {
      error = Error::failure("cannot wait for " + request_.program + ": " + systemText(errno));
      return false;
    }
    if (info.si_pid == pid_) {
      childEnded();
      return true;
    }
    const int pause = timeout < 0 ? 5 : std::min(timeout, 5);
    ::poll(nullptr, 0, pause);
    return true;
  }

  const ProcessRequest& request_;
  pid_t pid_;
  ExitWatch watch_;
  std::array<Reader, 2> readers_;
  std::vector<char> buffer_ = std::vector<char>(64 * 1024);
  bool exited_ = false;
  Deadline streamsUntil_;
  std::size_t readCount_ = 0;
};

// Waits until the child ends and returns its wait status, or -1 with the error set.
int reap(pid_t pid, std::optional<Error>& error, const std::string& program) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno == EINTR) continue;
    error = Error::failure("cannot wait for " + program + ": " + systemText(errno));
    return -1;
  }
  return status;
}

void describeEnding(int status, ProcessResult& result) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    result.status = ProcessStatus::succeeded;
    return;
  }
  result.status = ProcessStatus::exitFailed;
  if (WIFEXITED(status)) {
    result.error = Error::failure(exitStatusText(static_cast<std::uint32_t>(WEXITSTATUS(status))));
  } else {
    result.error = Error::failure("terminated by signal " + std::to_string(WTERMSIG(status)));
  }
}

// The group is forgotten before its leader is reaped, which frees the group's number.
int forgetAndReap(pid_t pid, std::optional<Error>& error, const std::string& program) {
  {
    std::unique_lock lock = lockChildGroups();
    removeChildGroup(pid);
  }
  return reap(pid, error, program);
}

}  // namespace

ProcessResult runProcess(const ProcessRequest& request) {
  ProcessResult result;
  const auto fail = [&result](Error error) {
    result.status = ProcessStatus::runFailed;
    result.error = std::move(error);
    return std::move(result);
  };

  Pipe outputPipe;
  Pipe errorPipe;
  if (request.output.mode != StreamMode::inherit) {
    if (auto made = makePipe(outputPipe); !made) return fail(made.error());
  }
  if (request.errorOutput.mode != StreamMode::inherit) {
    if (auto made = makePipe(errorPipe); !made) return fail(made.error());
  }
  const Result<pid_t> child = [&] {
    std::unique_lock lock = lockChildGroups();
    Result<pid_t> spawned =
        spawnChild(request.program, request.args, ChildOutput{outputPipe.write.get()},
                   ChildOutput{errorPipe.write.get()}, true);
    if (spawned) addChildGroup(*spawned);
    return spawned;
  }();
  // This side's write ends must go at once, or the pipes never reach end of file.
  outputPipe.write.reset();
  errorPipe.write.reset();
  if (!child) return fail(child.error());
  const pid_t pid = *child;

  Run run(request, pid,
          {Reader{std::move(outputPipe.read), &request.output, &result.output},
           Reader{std::move(errorPipe.read), &request.errorOutput, &result.errorOutput}});
  std::optional<Error> failure;
  const Pumped pumped = run.pump(failure);
  if (pumped == Pumped::ended) {
    run.closeStreams();
    // What a command left behind ends with it; the leader, a zombie by now, still holds the
    // group's number.
    if (request.streamGraceAfterExit) ::kill(-pid, SIGKILL);
    const int status = forgetAndReap(pid, failure, request.program);
    if (failure) return fail(std::move(*failure));
    describeEnding(status, result);
    return result;
  }

  // The whole group goes, so that nothing the child started runs on beside the next command.
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);  // in case the child left its group
  std::optional<Error> reapFailure;
  const int killedStatus = forgetAndReap(pid, reapFailure, request.program);
  if (pumped == Pumped::failed) return fail(std::move(*failure));
  if (reapFailure) return fail(std::move(*reapFailure));
  if (pumped == Pumped::tooLarge) {
    result.status = ProcessStatus::outputTooLarge;
    result.error = Error::failure("the output of " + request.program + " was too large");
    return result;
  }
  // What the child wrote before it died still goes to its writers.
  run.drainWaiting();
  // A child that had ended on its own just before the kill keeps its own ending.
  if (WIFSIGNALED(killedStatus) && WTERMSIG(killedStatus) == SIGKILL) {
    result.status = ProcessStatus::limitExpired;
    result.error = Error::timedOut("the time limit expired and " + request.program + " was killed");
    return result;
  }
  describeEnding(killedStatus, result);
  return result;
}

}  // namespace zarnek::platform
