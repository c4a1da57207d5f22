// The built launcher downloads the pack files from a release server: a real nginx serving the
// build's release folder over HTTPS, with the Horizon simulator in place of Horizon.
//
// The launcher trusts the system's certificate store and nothing else. CTest runs these tests
// under tests/support/test-trust, which gives the test program a private copy of that store with
// the tests' authority added; nginx shows a certificate of that authority. The machine's own
// store is never touched, and no root is needed.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "support/launcher_window_test.h"
#include "support/nginx_server.h"
#include "support/test_authority.h"

namespace zarnek::testing {
namespace {

namespace fs = std::filesystem;

const std::string downloaded = "Пакет скачан по HTTPS и проверен по SHA-256.";
const std::string verified = "Локальный пакет проверен.";

class ReleaseDownloadTest : public LauncherWindowTest {
 protected:
  void SetUp() override {
    const std::optional<fs::path> nginx = findNginx();
    if (!nginx) GTEST_SKIP() << "nginx is not installed (Debian package \"nginx\")";
    authority_ = testAuthority();
    ASSERT_EQ(authority_.problem, "");

    const fs::path work = folder_.path() / "nginx";
    fs::create_directories(work);
    nginx_.emplace(NginxServer::Settings{
        .program = *nginx,
        .workFolder = work,
        .certificate = authority_.serverCertificate,
        .key = authority_.serverKey,
        .location = "/zarnek/releases/",
        .folder = ZARNEK_RELEASE_FOLDER,
    });
    ASSERT_EQ(nginx_->problem(), "");

    startLauncher(ZARNEK_LAUNCHER,
                  environmentFor(HORIZON_SIM, {"HORIZON_SIM_PLAY_SECONDS=3",
                                               "ZARNEK_RELEASE_BASE=https://" +
                                                   nginx_->authority() + "/zarnek/releases"}));
  }

  // The status while the session that was just started runs: it begins with the install
  // message; the wait ends once Horizon's game is running.
  std::string awaitGameRunning() {
    std::string status;
    eventually([&] {
      status = post("/status").body();
      return status.find("Horizon запущен.") != std::string::npos ||
             status.starts_with("{\"playing\":false");
    });
    return status;
  }

  // The paths that nginx has served so far, with their status codes.
  std::vector<std::string> served() const {
    std::vector<std::string> requests;
    for (const std::string& line : nginx_->accessLog()) {
      const std::size_t get = line.find("\"GET ");
      const std::size_t end = line.find(" HTTP/", get);
      const std::size_t code = line.find("\" ", end);
      if (get == std::string::npos || end == std::string::npos || code == std::string::npos) {
        requests.push_back(line);
        continue;
      }
      requests.push_back(line.substr(get + 5, end - get - 5) + " " + line.substr(code + 2, 3));
    }
    return requests;
  }

  // nginx logs a request once its reply is out, which may be a moment after the launcher has it.
  std::vector<std::string> awaitServed(std::size_t count) const {
    std::vector<std::string> requests;
    eventually([&] {
      requests = served();
      return requests.size() >= count;
    });
    return requests;
  }

  fs::path home() const { return folder_.path() / "horizon/profiles/sim-1"; }

  static std::string released(const std::string& name) {
    return readWhole(fs::path(ZARNEK_RELEASE_FOLDER) / "0.1.0" / name);
  }

  TestAuthority authority_;
  std::optional<NginxServer> nginx_;
};

TEST_F(ReleaseDownloadTest, InstallsOrdersAndPlaysWithDownloadedPackFiles) {
  const std::string mod = "/zarnek/releases/0.1.0/zarnek.hmod 200";
  const std::string orders = "/zarnek/releases/0.1.0/zarnek-orders.zip 200";

  const Response installed = post("/install");
  EXPECT_EQ(installed.result_int(), 200);
  EXPECT_EQ(installed.body(), "Сборка установлена в " + home().string() + ". " + downloaded);
  // Loaded by the download itself, not at start.
  EXPECT_TRUE(hasLibraryMapped(launcher_->pid(), "libcurl.so.4"));
  EXPECT_EQ(readWhole(home() / "horizon-mods/zarnek.hmod"), released("zarnek.hmod"));
  EXPECT_EQ(readWhole(home() / "horizon-mods.txt"), "mod.zarnek:true\n");
  EXPECT_EQ(awaitServed(1), std::vector<std::string>{mod});

  EXPECT_EQ(post("/install").body(), "Сборка установлена в " + home().string() + ". " + verified);

  const Response early = post("/orders");
  EXPECT_EQ(early.result_int(), 400);
  EXPECT_EQ(early.body(), "Сначала запустите мир Zarnek, затем выйдите в меню и закройте игру.\n");
  EXPECT_FALSE(fs::exists(home() / "saves/Zarnek/datapacks"));

  const Response play = post("/play");
  EXPECT_EQ(play.result_int(), 200);
  EXPECT_EQ(play.body(), "Horizon запускает мир мастерской.");
  const std::string running = awaitGameRunning();
  EXPECT_TRUE(running.starts_with("{\"playing\":true,\"result\":\"" + verified + " ")) << running;
  EXPECT_EQ(awaitSessionEnd(),
            "{\"playing\":false,\"result\":\"" + verified + " Игровая сессия завершена.\"}\n");
  // Neither the second install nor the one before the game asked the server.
  EXPECT_EQ(served(), std::vector<std::string>{mod});

  const Response ordered = post("/orders");
  EXPECT_EQ(ordered.result_int(), 200);
  EXPECT_EQ(ordered.body(), "Заказы установлены. " + downloaded + " Откройте мир Zarnek заново.");
  EXPECT_EQ(readWhole(home() / "saves/Zarnek/datapacks/zarnek-orders.zip"),
            released("zarnek-orders.zip"));
  EXPECT_EQ(awaitServed(2), (std::vector<std::string>{mod, orders}));
}

TEST_F(ReleaseDownloadTest, ConnectsOnlyToAValidAddress) {
  const Response refused = post("/connect", "play.example.org:99999");
  EXPECT_EQ(refused.result_int(), 400);
  EXPECT_EQ(refused.body(), "Укажите игровое доменное имя или IP и, при необходимости, порт.\n");
  EXPECT_FALSE(fs::exists(home())) << "nothing is installed for a refused address";

  const Response connected = post("/connect", "  play.example.org:25565\n");
  EXPECT_EQ(connected.result_int(), 200);
  EXPECT_EQ(connected.body(), "Horizon подключается к серверу.");
  const std::string running = awaitGameRunning();
  EXPECT_TRUE(running.starts_with("{\"playing\":true,\"result\":\"" + downloaded + " ")) << running;
  EXPECT_EQ(awaitSessionEnd(),
            "{\"playing\":false,\"result\":\"" + downloaded + " Игровая сессия завершена.\"}\n");
  EXPECT_EQ(readWhole(home() / "horizon-mods/zarnek.hmod"), released("zarnek.hmod"));
  EXPECT_EQ(awaitServed(1), std::vector<std::string>{"/zarnek/releases/0.1.0/zarnek.hmod 200"});
}

}  // namespace
}  // namespace zarnek::testing
