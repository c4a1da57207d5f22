#include "platform/child_groups_posix.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/lifetime.h"

namespace zarnek::platform {
namespace {

std::mutex& groupsMutex() {
  static std::mutex mutex;
  return mutex;
}

// One command at a time runs beside the game, so the list stays short.
std::vector<pid_t>& groups() {
  static std::vector<pid_t> list;
  return list;
}

void killGroupsLocked() {
  for (const pid_t group : groups()) ::kill(-group, SIGKILL);
}

constexpr std::array<int, 3> endingSignals = {SIGTERM, SIGHUP, SIGINT};

// Waits for one of the ending signals, ends the children and then this program, by the same
// signal so that whoever started it sees the usual status. The lock is never given back: no
// child starts after this.
[[noreturn]] void awaitEnd(sigset_t awaited) {
  int received = SIGTERM;
  while (::sigwait(&awaited, &received) != 0) {
  }
  groupsMutex().lock();
  killGroupsLocked();
  ::signal(received, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, received);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(received);
  ::_exit(128 + received);
}

}  // namespace

std::unique_lock<std::mutex> lockChildGroups() {
  return std::unique_lock(groupsMutex());
}

void addChildGroup(pid_t group) {
  groups().push_back(group);
}

void removeChildGroup(pid_t group) {
  std::vector<pid_t>& list = groups();
  list.erase(std::remove(list.begin(), list.end(), group), list.end());
}

void tieChildrenToLauncher() {
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t awaited;
  sigemptyset(&awaited);
  for (const int signal : endingSignals) {
    struct sigaction current {};
    // An ending signal that was ignored at start (nohup, a background job) stays ignored.
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&awaited, signal);
  }
  // Blocked here, before any other thread exists, they stay blocked in every thread, so only the
  // waiting thread takes them. Children start with nothing blocked (process_posix.cpp).
  ::pthread_sigmask(SIG_BLOCK, &awaited, nullptr);
  try {
    std::thread(awaitEnd, awaited).detach();
  } catch (const std::system_error&) {
    // No thread to spare (a process limit): the signals end this program by their default
    // action, as before, and what it started is left to the terminal's own signals.
    ::pthread_sigmask(SIG_UNBLOCK, &awaited, nullptr);
  }
}

void endChildren() {
  std::lock_guard lock(groupsMutex());
  killGroupsLocked();
}

}  // namespace zarnek::platform
