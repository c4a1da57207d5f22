#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <system_error>
#include <utility>

#include "platform/process.h"

extern char** environ;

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
Error makePipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return Error::failure("cannot create a pipe: " + systemText(errno));
  pipe.read.reset(fds[0]);
  pipe.write.reset(fds[1]);
  return {};
}

// Starts the program with standard input from the null device and the given write ends as its
// standard output and error (an empty end leaves that stream as this program's own).
Result<pid_t> spawn(const ProcessRequest& request, const Descriptor& output,
                    const Descriptor& errorOutput) {
  std::vector<std::string> words;
  words.reserve(request.args.size() + 1);
  words.push_back(request.program);
  words.insert(words.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int code = posix_spawn_file_actions_init(&actions); code != 0) {
    return Result<pid_t>::failed("cannot start " + request.program + ": " + systemText(code));
  }
  if (int code = posix_spawnattr_init(&attributes); code != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return Result<pid_t>::failed("cannot start " + request.program + ": " + systemText(code));
  }

  int code = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (code == 0 && output.open()) {
    code = posix_spawn_file_actions_adddup2(&actions, output.get(), STDOUT_FILENO);
  }
  if (code == 0 && errorOutput.open()) {
    code = posix_spawn_file_actions_adddup2(&actions, errorOutput.get(), STDERR_FILENO);
  }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Descriptors that other parts of the program opened without close-on-exec (a listening socket,
  // say) must not live on in the child and outlive this program.
  if (code == 0) code = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
  // The child starts with every signal at its default and none blocked, whatever this program
  // has set for itself (an ignored SIGPIPE, say, would otherwise be inherited).
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  if (code == 0) code = posix_spawnattr_setsigdefault(&attributes, &all);
  if (code == 0) code = posix_spawnattr_setsigmask(&attributes, &none);
  if (code == 0) {
    code = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }

  pid_t pid = -1;
  if (code == 0)
    code = posix_spawn(&pid, request.program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (code != 0)
    return Result<pid_t>::failed("cannot start " + request.program + ": " + systemText(code));
  return Result<pid_t>::ok(pid);
}

// One output stream of the child being read through its pipe.
struct Reader {
  Descriptor pipe;  // the read end; closed at end of file
  const OutputRoute* route = nullptr;
  std::string* captured = nullptr;
};

void deliver(const Reader& reader, std::string_view piece) {
  if (reader.route->mode == StreamMode::capture) {
    reader.captured->append(piece);
    return;
  }
  for (const OutputWriter& writer : reader.route->writers) writer(piece);
}

// Reads what one pipe holds (poll said it is readable, so this does not block) and passes it on;
// closes the pipe at end of file.
Error readOnce(Reader& reader, std::vector<char>& buffer, const std::string& program) {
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

// Milliseconds for poll until the deadline, rounded up so that the loop never wakes early and
// spins; -1 waits without limit.
int pollTimeout(const Deadline& deadline) {
  if (!deadline) return -1;
  const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  return static_cast<int>(
      std::clamp<std::chrono::milliseconds::rep>(remaining.count(), 0, INT_MAX));
}

enum class Polled { read, idle, allClosed, failed };

// Waits up to `timeout` milliseconds (-1: without limit) for output on the open pipes, then reads
// each pipe that has some and passes it on. Polling both pipes at once is what keeps a child that
// fills one pipe while this side would wait on the other from blocking the run.
Polled pollOnce(std::array<Reader, 2>& readers, int timeout, std::vector<char>& buffer,
                Error& error, const std::string& program) {
  std::array<pollfd, 2> fds{};
  std::array<Reader*, 2> owners{};
  nfds_t count = 0;
  for (Reader& reader : readers) {
    if (!reader.pipe.open()) continue;
    fds[count] = pollfd{reader.pipe.get(), POLLIN, 0};
    owners[count++] = &reader;
  }
  if (count == 0) return Polled::allClosed;

  // With one pipe left and no limit, waiting in read is the same wait as in poll with one call
  // less for every piece, and a chatty game hands its log over a line at a time.
  if (count == 1 && timeout < 0) {
    error = readOnce(*owners[0], buffer, program);
    return error ? Polled::failed : Polled::read;
  }

  const int ready = ::poll(fds.data(), count, timeout);
  if (ready < 0 && errno == EINTR) return Polled::idle;
  if (ready < 0) {
    error = Error::failure("cannot wait for the output of " + program + ": " + systemText(errno));
    return Polled::failed;
  }
  if (ready == 0) return Polled::idle;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    if (Error failure = readOnce(*owners[i], buffer, program)) {
      error = std::move(failure);
      return Polled::failed;
    }
  }
  return Polled::read;
}

enum class Pumped { ended, deadlinePassed, failed };

// Reads both pipes in this one thread until each reaches end of file or the deadline passes.
Pumped pump(std::array<Reader, 2>& readers, const Deadline& deadline, std::vector<char>& buffer,
            Error& error, const std::string& program) {
  for (;;) {
    const int timeout = pollTimeout(deadline);
    if (timeout == 0) return Pumped::deadlinePassed;
    switch (pollOnce(readers, timeout, buffer, error, program)) {
      case Polled::allClosed:
        return Pumped::ended;
      case Polled::failed:
        return Pumped::failed;
      case Polled::read:
      case Polled::idle:
        break;
    }
  }
}

// After a kill: passes on what the child wrote before it died. It does not wait for end of file,
// which grandchildren still holding the pipes could put off without end, and it stops after a few
// full pipes' worth in case such a grandchild keeps writing.
void drainWaiting(std::array<Reader, 2>& readers, std::vector<char>& buffer,
                  const std::string& program) {
  Error ignored;
  for (int round = 0; round < 16; ++round) {
    if (pollOnce(readers, 0, buffer, ignored, program) != Polled::read) return;
  }
}

// Waits until the child ends and returns its wait status, or -1 with the error set.
int reap(pid_t pid, Error& error, const std::string& program) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno == EINTR) continue;
    error = Error::failure("cannot wait for " + program + ": " + systemText(errno));
    return -1;
  }
  return status;
}

// Like reap, but gives up at the deadline and returns nullopt then. POSIX has no wait with a time
// limit, so the child is asked every few milliseconds; this runs only after both pipes are
// closed, when a child is normally at its very end already.
std::optional<int> reapBefore(pid_t pid, const Clock::time_point deadline, Error& error,
                              const std::string& program) {
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) {
      error = Error::failure("cannot wait for " + program + ": " + systemText(errno));
      return -1;
    }
    const auto remaining = deadline - Clock::now();
    if (remaining <= Clock::duration::zero()) return std::nullopt;
    const auto pause = std::min<Clock::duration>(remaining, std::chrono::milliseconds(5));
    const auto nap = std::chrono::duration_cast<std::chrono::nanoseconds>(pause);
    timespec request{static_cast<time_t>(nap.count() / 1'000'000'000),
                     static_cast<long>(nap.count() % 1'000'000'000)};
    ::nanosleep(&request, nullptr);
  }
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
    if (Error error = makePipe(outputPipe)) return fail(std::move(error));
  }
  if (request.errorOutput.mode != StreamMode::inherit) {
    if (Error error = makePipe(errorPipe)) return fail(std::move(error));
  }
  Result<pid_t> child = spawn(request, outputPipe.write, errorPipe.write);
  // This side's write ends must go at once, or the pipes never reach end of file.
  outputPipe.write.reset();
  errorPipe.write.reset();
  if (child.error) return fail(std::move(child.error));
  const pid_t pid = child.value;

  std::array<Reader, 2> readers{
      Reader{std::move(outputPipe.read), &request.output, &result.output},
      Reader{std::move(errorPipe.read), &request.errorOutput, &result.errorOutput}};
  std::vector<char> buffer(64 * 1024);
  Error failure;
  Pumped pumped = pump(readers, request.deadline, buffer, failure, request.program);
  std::optional<int> status;
  if (pumped == Pumped::ended) {
    status = request.deadline ? reapBefore(pid, *request.deadline, failure, request.program)
                              : reap(pid, failure, request.program);
    if (failure) return fail(std::move(failure));
    if (!status) pumped = Pumped::deadlinePassed;
  }
  if (pumped == Pumped::ended) {
    describeEnding(*status, result);
    return result;
  }

  ::kill(pid, SIGKILL);
  Error reapFailure;
  const int killedStatus = reap(pid, reapFailure, request.program);
  if (pumped == Pumped::failed) return fail(std::move(failure));
  if (reapFailure) return fail(std::move(reapFailure));
  // What the child wrote before it died still goes to its writers.
  drainWaiting(readers, buffer, request.program);
  // A child that had ended on its own just before the kill keeps its own ending.
  if (WIFSIGNALED(killedStatus) && WTERMSIG(killedStatus) == SIGKILL) {
    result.status = ProcessStatus::limitExpired;
    result.error = Error::failure("the time limit expired and " + request.program + " was killed");
    return result;
  }
  describeEnding(killedStatus, result);
  return result;
}

}  // namespace zarnek::platform
