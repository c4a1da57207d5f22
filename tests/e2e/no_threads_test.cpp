// The built program on a system that has no thread to give it: the browser task cannot start,
// which start-up ignores, so the printed address still serves the page.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/http_client.h"
#include "support/launcher_process.h"

namespace zarnek::testing {
namespace {

TEST(NoThreads, ABrowserTaskThatCannotStartLeavesTheLauncherServing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' runtime starts threads of its own.
  GTEST_SKIP() << "not with a sanitized build";
#endif
  TempFolder folder;
  const auto out = folder.path() / "out";
  const auto err = folder.path() / "err";
  const std::string path = "PATH=/usr/bin:/bin";
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    ::close_range(3, ~0U, 0);
    // The limit on a user's processes, threads included, binds all but root: root runs the
    // launcher as "nobody". One process, the launcher itself, is all it may have.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(126);
    }
    const rlimit one{1, 1};
    ::setrlimit(RLIMIT_NPROC, &one);
    char* const environment[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execle(ZARNEK_LAUNCHER, ZARNEK_LAUNCHER, nullptr, environment);
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);

  std::string banner;
  eventually([&] {
    banner = readWhole(out);
    return std::count(banner.begin(), banner.end(), '\n') >= 3;
  });
  const auto address = findWindowAddress(banner);
  int status = 0;
  const bool running = ::waitpid(pid, &status, WNOHANG) == 0;
  if (address && running) {
    EXPECT_EQ(getBody(address->port, "/"), readWhole(ZARNEK_PAGE));
  }
  EXPECT_TRUE(address) << banner;
  EXPECT_TRUE(running) << readWhole(err);
  EXPECT_EQ(readWhole(err), "");
  if (running) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
}

}  // namespace
}  // namespace zarnek::testing
