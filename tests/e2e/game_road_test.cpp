// Every button's real work, from the request to the files in the profile and the end of the
// game, with the Horizon simulator in place of Horizon and the carried copies of the pack.
#include <gtest/gtest.h>

#include "support/launcher_window_test.h"

namespace zarnek::testing {
namespace {

const std::string carriedCopy =
    "Использована проверенная встроенная копия: нужен публичный HTTPS-адрес релиза.";
const std::string hint =
    "Откройте официальный лаунчер Horizon, войдите в аккаунт Microsoft с Minecraft: Java Edition "
    "и выполните «Prepare & play» для этой версии.";

class GameRoadTest : public LauncherWindowTest {
 protected:
  // Starts the launcher; `simulator` adds the simulator's switches to its environment.
  void start(const std::vector<std::string>& simulator = {}) {
    // The release server is out of reach: every pack file is the carried copy.
    std::vector<std::string> extra = {"ZARNEK_RELEASE_BASE=", "HORIZON_SIM_STEP_MS=0"};
    extra.insert(extra.end(), simulator.begin(), simulator.end());
    startLauncher(ZARNEK_LAUNCHER, environmentFor(HORIZON_SIM, extra));
  }

  std::filesystem::path home() const { return folder_.path() / "horizon/profiles/sim-1"; }
};

TEST_F(GameRoadTest, InstallsPlaysAddsOrdersAndJoinsAServer) {
  start({"HORIZON_SIM_PLAY_SECONDS=1"});
  const Response installed = post("/install");
  EXPECT_EQ(installed.body(), "Сборка установлена в " + home().string() + ". " + carriedCopy);
  EXPECT_EQ(readWhole(home() / "horizon-mods.txt"), "mod.zarnek:true\n");

  EXPECT_EQ(post("/orders").body(),
            "Сначала запустите мир Zarnek, затем выйдите в меню и закройте игру.\n");

  const Response play = post("/play");
  EXPECT_EQ(play.result_int(), 200);
  EXPECT_EQ(play.body(), "Horizon запускает мир мастерской.");
  EXPECT_EQ(post("/install").body(), "Сначала закройте текущую игру.\n");
  EXPECT_EQ(awaitSessionEnd(),
            "{\"playing\":false,\"result\":\"Локальный пакет проверен. Игровая сессия "
            "завершена.\"}\n");
  EXPECT_TRUE(std::filesystem::exists(home() / "saves/Zarnek/level.dat"));

  EXPECT_EQ(post("/orders").body(),
            "Заказы установлены. " + carriedCopy + " Откройте мир Zarnek заново.");
  EXPECT_TRUE(std::filesystem::exists(home() / "saves/Zarnek/datapacks/zarnek-orders.zip"));
  EXPECT_EQ(post("/mekanism").result_int(), 200);

  EXPECT_EQ(post("/connect", "  play.example.org:25565\n").body(),
            "Horizon подключается к серверу.");
  EXPECT_EQ(awaitSessionEnd(),
            "{\"playing\":false,\"result\":\"Локальный пакет проверен. Игровая сессия "
            "завершена.\"}\n");
}

TEST_F(GameRoadTest, AFailedGameEndsTheSessionWithHorizonsWords) {
  start({"HORIZON_SIM_FAIL=play"});
  EXPECT_EQ(post("/play").result_int(), 200);
  const std::string status = awaitSessionEnd();
  // The status reply escapes "&" of the advice.
  const std::string escapedHint = std::regex_replace(hint, std::regex("&"), "\\u0026");
  EXPECT_EQ(status, "{\"playing\":false,\"result\":\"" + carriedCopy + " " + escapedHint +
                        " Подробности в окне лаунчера. simulated failure of the play command\"}\n");
  EXPECT_NE(launcher_->errors().find("simulated failure of the play command"), std::string::npos)
      << "Horizon's error output reaches the console";
}

TEST_F(GameRoadTest, ShowsWhyHorizonCannotBeUsed) {
  start({"HORIZON_SIM_FAIL=list"});
  const Response refused = post("/install");
  EXPECT_EQ(refused.result_int(), 400);
  EXPECT_TRUE(refused.body().starts_with("Horizon: ")) << refused.body();
  EXPECT_FALSE(std::filesystem::exists(home())) << "nothing is written without a profile";
}

}  // namespace
}  // namespace zarnek::testing
