#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.h"
#include "support/temp_folder.h"

extern char** environ;

namespace zarnek::testing {

// How the launcher is started, beyond its environment.
struct LaunchOptions {
  std::filesystem::path workingFolder;  // empty: the test's own
  bool errorsToClosedPipe = false;      // standard error a pipe whose reading end is closed
};

// The built launcher, started as a real process with its standard output and error in files.
// Killed when the test ends.
class LauncherProcess {
 public:
  LauncherProcess(const std::string& program, const std::vector<std::string>& environment,
                  const std::filesystem::path& folder, const LaunchOptions& options = {})
      : stdout_(folder / ("stdout-" + std::to_string(++count_))),
        stderr_(folder / ("stderr-" + std::to_string(count_))) {
    int errorPipe[2] = {-1, -1};
    if (options.errorsToClosedPipe && ::pipe2(errorPipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdout_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (options.errorsToClosedPipe) {
      posix_spawn_file_actions_adddup2(&actions, errorPipe[1], 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, stderr_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    }
    if (!options.workingFolder.empty()) {
      posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
    }
    // The launcher starts with every signal at its default, whatever the test runner set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    std::vector<char*> envp;
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    started_ =
        posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data()) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (options.errorsToClosedPipe) {
      ::close(errorPipe[0]);
      ::close(errorPipe[1]);
    }
  }

  // SIGTERM first, as a user would end it: the launcher then ends the games and commands that it
  // runs in process groups of their own, which SIGKILL would leave running.
  ~LauncherProcess() {
    if (!started_ || ended_) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int waited = 0; waited < 100; ++waited) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }

  LauncherProcess(const LauncherProcess&) = delete;
  LauncherProcess& operator=(const LauncherProcess&) = delete;

  bool started() const { return started_; }
  pid_t pid() const { return pid_; }
  std::string output() const { return readWhole(stdout_); }
  std::string errors() const { return readWhole(stderr_); }

  // Sends the signal and returns the wait status of the launcher's end.
  int endWith(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ended_ = true;
    return status;
  }

  // The banner, once all three lines are out.
  std::string awaitBanner() const {
    std::string banner;
    eventually([&] {
      banner = output();
      return std::count(banner.begin(), banner.end(), '\n') >= 3;
    });
    return banner;
  }

 private:
  static inline int count_ = 0;
  std::filesystem::path stdout_;
  std::filesystem::path stderr_;
  pid_t pid_ = 0;
  bool started_ = false;
  bool ended_ = false;
};

// Whether a running process has a library mapped by that ABI name (e.g. "libcurl.so.4", whose
// file may be libcurl.so.4.8.0).
inline bool hasLibraryMapped(pid_t pid, const std::string& soname) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/" + soname) != std::string::npos) return true;
  }
  return false;
}

}  // namespace zarnek::testing
