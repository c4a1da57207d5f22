// The launcher against a world that goes away: it is ended by a signal while Horizon hangs, or
// its console goes while the game writes to it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <sstream>

#include "support/launcher_window_test.h"
#include "support/process_probe.h"

namespace zarnek::testing {
namespace {

class EndingTest : public LauncherWindowTest {
 protected:
  // Starts the launcher with the simulator behind a shell that records the process ids of every
  // command, its own and the simulator's, so that the test can see whether they outlive it.
  void start(const std::vector<std::string>& simulator, const LaunchOptions& options = {}) {
    const std::filesystem::path horizon = folder_.script("horizon-launcher", "'" HORIZON_SIM
                                                                             "' \"$@\" &\n"
                                                                             "echo $$ $! >> '" +
                                                                                 pids().string() +
                                                                                 "'\n"
                                                                                 "wait $!");
    std::vector<std::string> extra = {"ZARNEK_RELEASE_BASE=", "HORIZON_SIM_STEP_MS=0"};
    extra.insert(extra.end(), simulator.begin(), simulator.end());
    startLauncher(ZARNEK_LAUNCHER, environmentFor(horizon.string(), extra), options);
  }

  std::filesystem::path pids() const { return folder_.path() / "pids"; }

  std::vector<pid_t> recordedPids() const {
    std::istringstream text(readWhole(pids()));
    std::vector<pid_t> all;
    for (pid_t pid = 0; text >> pid;) all.push_back(pid);
    return all;
  }
};

TEST_F(EndingTest, ASignalThatEndsTheLauncherEndsTheHangingHorizonCommandWithIt) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove(pids());
    start({"HORIZON_SIM_HANG=versions"});
    ASSERT_EQ(post("/play").result_int(), 200);
    ASSERT_TRUE(eventually([&] {
      return launcher_->errors().find("simulated hang of the versions command") !=
             std::string::npos;
    })) << launcher_->errors();
    const std::vector<pid_t> started = recordedPids();
    ASSERT_FALSE(started.empty());

    const int status = launcher_->endWith(signal);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    for (const pid_t pid : started) EXPECT_TRUE(awaitProcessEnded(pid)) << pid;
  }
}

TEST_F(EndingTest, AGameWritingToAConsoleThatHasGoneRunsToItsEnd) {
  // Every write to standard error fails: the reading end is closed.
  start({"HORIZON_SIM_FLOOD_BYTES=200000"}, LaunchOptions{{}, /*errorsToClosedPipe=*/true});
  ASSERT_EQ(post("/play").result_int(), 200);
  std::string status;
  ASSERT_TRUE(eventually([&] {
    status = post("/status").body();
    return status.starts_with("{\"playing\":false");
  })) << status;
  EXPECT_NE(status.find("Игровая сессия завершена."), std::string::npos) << status;
  EXPECT_EQ(post("/mekanism").result_int(), 200) << "the launcher still serves";
}

}  // namespace
}  // namespace zarnek::testing
