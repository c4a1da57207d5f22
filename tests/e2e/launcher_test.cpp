// The built program, started as a user starts it: the banner, the browser request and the page.
#include <gtest/gtest.h>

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

  static std::string get(unsigned short port, const std::string& target) {
    RawConnection connection(port);
    return connection
        .exchange("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                  "\r\n\r\n")
        .body();
  }

  static unsigned postStatus(unsigned short port, const std::string& token) {
    const std::string host = "127.0.0.1:" + std::to_string(port);
    RawConnection connection(port);
    return connection
        .exchange("POST /status HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
                  "\r\nX-Zarnek: " + token + "\r\nContent-Length: 0\r\n\r\n")
        .result_int();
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
  EXPECT_EQ(get(address->port, "/"), readWhole(ZARNEK_SOURCE_DIR "/content/window.html"));
  EXPECT_EQ(postStatus(address->port, address->token), 200u);
  EXPECT_EQ(launcher->errors(), "");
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
  EXPECT_EQ(get(address->port, "/?again"), readWhole(ZARNEK_SOURCE_DIR "/content/window.html"));
}

TEST_F(LauncherTest, EndsWithOneFatalLineWhenItCannotListen) {
  // So few descriptors are left that the listener cannot be opened.
  const auto out = folder_.path() / "out";
  const auto err = folder_.path() / "err";
  const std::string command = "ulimit -n 5; exec '" + std::string(ZARNEK_LAUNCHER) + "' >'" +
                              out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(readWhole(out), "") << "nothing is printed before the listener is open";
  EXPECT_TRUE(std::regex_match(readWhole(err),
                               std::regex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                          "[^\\n]*Too many open files[^\\n]*\\n")))
      << readWhole(err);
}

}  // namespace
}  // namespace zarnek::testing
