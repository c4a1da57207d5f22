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
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "faults/contents.h"

extern char** environ;

namespace zarnek::testing {
namespace {

namespace fs = std::filesystem;

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "zarnek-kill-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary folder";
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The helper, started with its standard output on a pipe; true once it has said "ready".
bool startHelper(const fs::path& destination, pid_t& pid) {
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
  bool ready = false;
  if (spawned) {
    pollfd wait{pipe[0], POLLIN, 0};
    char said[6] = {};
    ready = ::poll(&wait, 1, 30'000) == 1 && ::read(pipe[0], said, 5) == 5 &&
            std::string(said) == "ready";
  }
  ::close(pipe[0]);
  return spawned && ready;
}

TEST(WriteAtomicKillTest, AKilledWriterLeavesOneWholeContent) {
  Folder folder;
  const fs::path destination = folder.path() / "horizon-mods" / "zarnek.hmod";
  const std::string first = firstContent();
  const std::string second = secondContent();
  std::mt19937 random(std::random_device{}());
  // A few whole rounds take a millisecond or so; the kills land anywhere in them.
  std::uniform_int_distribution<int> delay(0, 30'000);

  int lastFirst = 0;
  int lastSecond = 0;
  for (int kill = 0; kill < 100; ++kill) {
    pid_t pid = 0;
    ASSERT_TRUE(startHelper(destination, pid)) << "round " << kill;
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
