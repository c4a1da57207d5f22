// The built program, started as a user starts it: the banner, the browser request and the page.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include "support/http_client.h"
#include "support/launcher_process.h"

namespace zarnek::testing {
namespace {

class LauncherTest : public ::testing::Test {
 protected:
  LauncherTest() {
    // A stand-in for the desktop's opener that records what it was asked to open.
    folder_.script("xdg-open", "printf '%s\\n' \"$1\" >> '" + opened().string() + "'");
  }

  std::filesystem::path opened() const { return folder_.path() / "opened"; }

  std::vector<std::string> environmentWith(const std::string& path) const {
    return {"PATH=" + path, "HOME=" + folder_.path().string(), "LANG=C.UTF-8"};
  }

  std::unique_ptr<LauncherProcess> start(const std::string& path) {
    return std::make_unique<LauncherProcess>(ZARNEK_LAUNCHER, environmentWith(path),
                                             folder_.path());
  }

  static unsigned postStatus(unsigned short port, const std::string& token) {
    return post(WindowAddress{.port = port, .token = token, .text = {}}, "/status").result_int();
  }

  TempFolder folder_;
};

TEST_F(LauncherTest, PrintsTheBannerOpensTheBrowserAndServesThePage) {
  const auto launcher = start(folder_.path().string() + ":/usr/bin:/bin");
  ASSERT_TRUE(launcher->started());
  const std::string banner = launcher->awaitBanner();
  const auto address = findWindowAddress(banner);
  ASSERT_TRUE(address) << banner;
  const std::string window =
      "http://127.0.0.1:" + std::to_string(address->port) + "/#" + address->token;
  EXPECT_EQ(banner,
            "Zarnek Workshop \u2022 0.1.0\n"
            "Откройте локальное окно лаунчера: " +
                window +
                " \n"
                "Для выхода закройте это окно терминала.\n");

  ASSERT_TRUE(eventually([&] { return readWhole(opened()) == window + "\n"; }))
      << readWhole(opened());
  EXPECT_EQ(getBody(address->port, "/"), readWhole(ZARNEK_PAGE));
  EXPECT_EQ(postStatus(address->port, address->token), 200u);
  EXPECT_EQ(launcher->errors(), "");
}

TEST_F(LauncherTest, TheBrowserOpenerInheritsNoSocketAndNeverComesFromARelativePathEntry) {
  // The recorder first on PATH is reached through a relative entry, so it must be passed over;
  // the one found through the absolute entry lists the descriptors that it was started with.
  const std::filesystem::path listed = folder_.path() / "descriptors";
  std::filesystem::create_directories(folder_.path() / "relative");
  folder_.script("relative/xdg-open",
                 "echo taken >> '" + (folder_.path() / "relative-taken").string() + "'");
  std::filesystem::create_directories(folder_.path() / "absolute");
  folder_.script("absolute/xdg-open", "for fd in /proc/$$/fd/*; do readlink \"$fd\"; done > '" +
                                          listed.string() + "'\nprintf '%s\\n' \"$1\" >> '" +
                                          opened().string() + "'");
  const auto launcher = std::make_unique<LauncherProcess>(
      ZARNEK_LAUNCHER,
      environmentWith("relative:" + (folder_.path() / "absolute").string() + ":/usr/bin:/bin"),
      folder_.path(), LaunchOptions{folder_.path()});
  const auto address = findWindowAddress(launcher->awaitBanner());
  ASSERT_TRUE(address);
  ASSERT_TRUE(eventually([&] { return !readWhole(opened()).empty(); }));
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "relative-taken"));
  const std::string descriptors = readWhole(listed);
  EXPECT_NE(descriptors.find("/dev/null"), std::string::npos) << descriptors;
  EXPECT_EQ(descriptors.find("socket:"), std::string::npos) << descriptors;
}

TEST_F(LauncherTest, TwoCopiesEachAcceptOnlyTheirOwnToken) {
  const auto first = start("/usr/bin:/bin");
  const auto second = start("/usr/bin:/bin");
  const auto a = findWindowAddress(first->awaitBanner());
  const auto b = findWindowAddress(second->awaitBanner());
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->port, b->port);
  EXPECT_NE(a->token, b->token);
  EXPECT_EQ(postStatus(a->port, a->token), 200u);
  EXPECT_EQ(postStatus(b->port, a->token), 403u);
}

TEST_F(LauncherTest, KeepsServingWhenNoBrowserCanBeOpened) {
  const auto launcher = start(folder_.path().string() + "/empty");
  const auto address = findWindowAddress(launcher->awaitBanner());
  ASSERT_TRUE(address);
  EXPECT_EQ(getBody(address->port, "/?again"), readWhole(ZARNEK_PAGE));
}

// The download and digest libraries (libcurl brings some thirty more) load with the first download,
// not at every start, where they would take most of the time before the page is served.
TEST_F(LauncherTest, ServesThePageWithoutLoadingTheDownloadLibraries) {
  const auto launcher = start(folder_.path().string() + "/empty");
  const auto address = findWindowAddress(launcher->awaitBanner());
  ASSERT_TRUE(address);
  EXPECT_EQ(getBody(address->port, "/"), readWhole(ZARNEK_PAGE));
  for (const char* library : {"libcurl.so.4", "libcrypto.so.3", "libssl.so.3"}) {
    EXPECT_FALSE(hasLibraryMapped(launcher->pid(), library)) << library;
  }
}

// Starts the launcher with only `descriptors` file descriptors allowed and waits for its end.
int runWithDescriptorLimit(rlim_t descriptors, const std::filesystem::path& out,
                           const std::filesystem::path& err) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    ::close_range(3, ~0U, 0);
    const rlimit limit{descriptors, descriptors};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::execl(ZARNEK_LAUNCHER, ZARNEK_LAUNCHER, nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST_F(LauncherTest, EndsWithOneFatalLineWhenItCannotListen) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' runtime needs descriptors of its own (UBSan opens a pipe to check memory),
  // so a sanitized launcher cannot start with five.
  GTEST_SKIP() << "not with a sanitized build";
#endif
  // So few descriptors are left that the listener cannot be opened.
  const auto out = folder_.path() / "out";
  const auto err = folder_.path() / "err";
  const int status = runWithDescriptorLimit(5, out, err);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << readWhole(err);
  EXPECT_EQ(readWhole(out), "") << "nothing is printed before the listener is open";
  EXPECT_TRUE(std::regex_match(readWhole(err),
                               std::regex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                          "[^\\n]*Too many open files[^\\n]*\\n")))
      << readWhole(err);
}

}  // namespace
}  // namespace zarnek::testing
