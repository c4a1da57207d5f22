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
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/child_groups_posix.h"
#include "platform/process.h"
#include "platform/process_system.h"
#include "platform/spawn_posix.h"
#include "platform/unique_fd_posix.h"

namespace zarnek::platform {
namespace {

std::string systemText(int code) {
  return std::generic_category().message(code);
}

struct Pipe {
  UniqueFd read;
  UniqueFd write;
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
  UniqueFd fd_;
  std::thread waiter_;
};

// One output stream of the child being read through its pipe.
struct Reader {
  UniqueFd pipe;  // the read end; closed at end of file
  ChildStream stream = ChildStream::output;
};

// Milliseconds for poll, -1 without limit.
int pollTimeout(const std::optional<std::chrono::milliseconds>& timeout) {
  if (!timeout) return -1;
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(timeout->count(), INT_MAX));
}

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

// The group is forgotten before its leader is reaped, which frees the group's number.
int forgetAndReap(pid_t pid, std::optional<Error>& error, const std::string& program) {
  {
    std::unique_lock lock = lockChildGroups();
    removeChildGroup(pid);
  }
  return reap(pid, error, program);
}

// One running child in its process group: its pipes and the watch on its end. Both pipes are read
// in this one thread, which waits for the child's end at the same time.
class PosixChildRun final : public ChildRun {
 public:
  PosixChildRun(const ProcessRequest& request, OutputSink& sink, pid_t pid,
                std::array<Reader, 2> readers)
      : request_(request), sink_(sink), pid_(pid), watch_(pid), readers_(std::move(readers)) {}

  bool streamsOpen() const override { return readers_[0].pipe.valid() || readers_[1].pipe.valid(); }

  Result<bool> waitOnce(std::optional<std::chrono::milliseconds> timeout) override {
    const bool before = exited_;
    std::optional<Error> error;
    if (!pollOnce(pollTimeout(timeout), error)) return std::move(*error);
    return exited_ && !before;
  }

  bool readWaiting() override {
    std::optional<Error> ignored;
    const std::size_t before = readCount_;
    return pollOnce(0, ignored) && readCount_ != before;
  }

  void stopReading() override {
    for (Reader& reader : readers_) reader.pipe.reset();
  }

  Result<void> finish(bool endLeftovers) override {
    // The leader, a zombie by now, still holds the group's number.
    if (endLeftovers) ::kill(-pid_, SIGKILL);
    std::optional<Error> error;
    status_ = forgetAndReap(pid_, error, request_.program);
    return resultOf(std::move(error));
  }

  Result<void> kill() override {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);  // in case the child left its group
    std::optional<Error> error;
    status_ = forgetAndReap(pid_, error, request_.program);
    return resultOf(std::move(error));
  }

  bool killed() const override { return WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL; }

  ChildEnding ending() const override {
    ChildEnding ending;
    if (WIFEXITED(status_)) {
      ending.exitCode = static_cast<std::uint32_t>(WEXITSTATUS(status_));
    } else {
      ending.signal = WTERMSIG(status_);
    }
    return ending;
  }

 private:
  // Waits up to `timeout` milliseconds (-1: without limit) for output or the child's end, then
  // reads each pipe that has some. False with the error set when reading or waiting failed.
  bool pollOnce(int timeout, std::optional<Error>& error) {
    std::array<pollfd, 3> fds{};
    std::array<Reader*, 2> owners{};
    nfds_t count = 0;
    for (Reader& reader : readers_) {
      if (!reader.pipe.valid()) continue;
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
    if (watching && fds[pipes].revents != 0) exited_ = true;
    return true;
  }

  // Reads what one pipe holds and passes it on; closes the pipe at end of file.
  bool readOne(Reader& reader, std::optional<Error>& error) {
    ++readCount_;
    ssize_t count = 0;
    do {
      count = ::read(reader.pipe.get(), buffer_.data(), buffer_.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
      error = Error::failure("cannot read the output of " + request_.program + ": " +
                             systemText(errno));
      return false;
    }
    if (count == 0) {
      reader.pipe.reset();
      return true;
    }
    sink_.deliver(reader.stream, std::string_view(buffer_.data(), static_cast<std::size_t>(count)));
    return true;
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
      exited_ = true;
      return true;
    }
    const int pause = timeout < 0 ? 5 : std::min(timeout, 5);
    ::poll(nullptr, 0, pause);
    return true;
  }

  const ProcessRequest& request_;
  OutputSink& sink_;
  pid_t pid_;
  ExitWatch watch_;
  std::array<Reader, 2> readers_;
  std::vector<char> buffer_ = std::vector<char>(64 * 1024);
  bool exited_ = false;
  std::size_t readCount_ = 0;
  int status_ = 0;
};

}  // namespace

Result<std::unique_ptr<ChildRun>> startChildRun(const ProcessRequest& request, OutputSink& sink) {
  Pipe outputPipe;
  Pipe errorPipe;
  if (request.output.mode != StreamMode::inherit) {
    if (Result<void> made = makePipe(outputPipe); !made) return made.error();
  }
  if (request.errorOutput.mode != StreamMode::inherit) {
    if (Result<void> made = makePipe(errorPipe); !made) return made.error();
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
  if (!child) return child.error();
  return std::unique_ptr<ChildRun>(std::make_unique<PosixChildRun>(
      request, sink, *child,
      std::array<Reader, 2>{Reader{std::move(outputPipe.read), ChildStream::output},
                            Reader{std::move(errorPipe.read), ChildStream::errorOutput}}));
}

}  // namespace zarnek::platform
