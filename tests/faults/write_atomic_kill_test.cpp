// writeAtomic killed at random moments: the destination always holds one whole content.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "faults/contents.h"
#include "support/temp_folder.h"

extern char** environ;

namespace zarnek::testing {
namespace {

namespace fs = std::filesystem;

// Reads one "ready" line of the helper, waiting at most half a minute.
bool awaitReady(int pipe) {
  pollfd wait{pipe, POLLIN, 0};
  char said[7] = {};
  return ::poll(&wait, 1, 30'000) == 1 && ::read(pipe, said, 6) == 6 &&
         std::string(said) == "ready\n";
}

// The helper, started with its standard output on a pipe, once it has written the destination
// twice; `round` is the time that its second write took.
bool startHelper(const fs::path& destination, pid_t& pid, std::chrono::microseconds& round) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  const std::string program = REPLACE_FOREVER;
  const std::string target = destination.string();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(target.c_str()), nullptr};
  const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  bool ready = spawned && awaitReady(pipe[0]);
  const auto first = std::chrono::steady_clock::now();
  ready = ready && awaitReady(pipe[0]);
  round = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                first);
  ::close(pipe[0]);
  return ready;
}

TEST(WriteAtomicKillTest, AKilledWriterLeavesOneWholeContent) {
  TempFolder folder;
  const fs::path destination = folder.path() / "horizon-mods" / "zarnek.hmod";
  const std::string first = firstContent();
  const std::string second = secondContent();
  std::mt19937 random(std::random_device{}());

  int lastFirst = 0;
  int lastSecond = 0;
  for (int kill = 0; kill < 100; ++kill) {
    pid_t pid = 0;
    std::chrono::microseconds round{};
    ASSERT_TRUE(startHelper(destination, pid, round)) << "round " << kill;
    // The kill lands anywhere in the next few rounds of this machine (and of this build).
    std::uniform_int_distribution<long> delay(0, 3 * round.count());
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the helper ended on its own: " << status;

    const std::string held = readWhole(destination);
    ASSERT_TRUE(held == first || held == second)
        << "round " << kill << ": the destination holds " << held.size() << " other bytes";
    (held == first ? lastFirst : lastSecond) += 1;

    // Only the destination and at most the one temporary file that was being written.
    int others = 0;
    for (const auto& entry : fs::directory_iterator(destination.parent_path())) {
      if (entry.path() == destination) continue;
      EXPECT_TRUE(entry.path().filename().string().starts_with(".zarnek-")) << entry.path();
      fs::remove(entry.path());
      ++others;
    }
    EXPECT_LE(others, 1) << "round " << kill;
  }
  // Kills at random moments find both contents in place at one time or another.
  EXPECT_GT(lastFirst, 0);
  EXPECT_GT(lastSecond, 0);
}

}  // namespace
}  // namespace zarnek::testing
