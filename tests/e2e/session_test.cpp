// Whole game sessions as the window sees them: the built launcher drives the Horizon simulator,
// and a quick poller notes every distinct /status it is shown, from the /play reply to the end.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <thread>

#include "support/launcher_window_test.h"

namespace zarnek::testing {
namespace {

const std::string carriedCopy =
    "Использована проверенная встроенная копия: нужен публичный HTTPS-адрес релиза.";
const std::string hint =
    "Откройте официальный лаунчер Horizon, войдите в аккаунт Microsoft с Minecraft: Java Edition "
    "и выполните «Prepare & play» для этой версии.";
const std::string installing = "Официальный лаунчер загружает версию Horizon.";
const std::string preparing =
    "Horizon готовит ресурсы из вашей Java Edition. При первом запуске это может занять несколько "
    "минут.";
const std::string launched = "Horizon запущен. После выхода можно изменить сборку.";
const std::string ended = "Игровая сессия завершена.";
const std::string worldStarts = "Horizon запускает мир мастерской.";
const std::string gameRuns = "Сначала закройте текущую игру.\n";

// What /status shows.
struct Status {
  bool playing = false;
  std::string result;
  bool operator==(const Status&) const = default;
};

void PrintTo(const Status& status, std::ostream* out) {
  *out << (status.playing ? "playing: " : "idle: ") << status.result;
}

// What a window shows through a session that began with `installMessage`: that message alone,
// each progress text after the session prefix, and the outcome once the game is over.
std::vector<Status> session(const std::string& installMessage,
                            const std::vector<std::string>& progress, const std::string& outcome) {
  std::vector<Status> shown = {{true, installMessage}};
  for (const std::string& text : progress) shown.push_back({true, installMessage + " " + text});
  shown.push_back({false, installMessage + " " + outcome});
  return shown;
}

class SessionTest : public LauncherWindowTest {
 protected:
  // Starts the launcher against a fresh simulator with the given switches added. Every step of
  // Horizon's takes a while, so that each progress text stays on show long enough to be seen.
  void start(const std::vector<std::string>& simulator) {
    // The release server is out of reach: every pack file is the carried copy.
    std::vector<std::string> extra = {"ZARNEK_RELEASE_BASE=", "HORIZON_SIM_STEP_MS=150"};
    extra.insert(extra.end(), simulator.begin(), simulator.end());
    startLauncher(ZARNEK_LAUNCHER, environmentFor(HORIZON_SIM, extra));
  }

  Status status() {
    const nlohmann::json reply = nlohmann::json::parse(post("/status").body());
    return {reply.at("playing").get<bool>(), reply.at("result").get<std::string>()};
  }

  // Polls /status every few milliseconds until the session is over and returns each distinct
  // status in the order shown. `meanwhile` sees every poll's status.
  std::vector<Status> watchSession(const std::function<void(const Status&)>& meanwhile = {}) {
    std::vector<Status> shown;
    const bool over = eventually(
        [&] {
          const Status now = status();
          if (shown.empty() || shown.back() != now) shown.push_back(now);
          if (meanwhile) meanwhile(now);
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          return !now.playing;
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(over) << "the session did not end";
    return shown;
  }
};

TEST_F(SessionTest, AFreshHorizonInstallsPreparesAndPlaysWhileEveryActionWaits) {
  // No version installed and a profile without one: the latest is installed, then prepared.
  start({"HORIZON_SIM_PLAY_SECONDS=2"});
  const Response play = post("/play");
  EXPECT_EQ(play.result_int(), 200);
  EXPECT_EQ(play.body(), worldStarts);

  bool refusalsChecked = false;
  const std::vector<Status> shown = watchSession([&](const Status& now) {
    if (refusalsChecked || now.result != carriedCopy + " " + launched) return;
    refusalsChecked = true;
    for (const auto& [path, body] :
         std::vector<std::pair<std::string, std::string>>{{"/play", ""},
                                                          {"/connect", "play.example.org:25565"},
                                                          {"/install", ""},
                                                          {"/orders", ""},
                                                          {"/mekanism", ""}}) {
      SCOPED_TRACE(path);
      const Response refused = post(path, body);
      EXPECT_EQ(refused.result_int(), 409);
      EXPECT_EQ(refused.body(), gameRuns);
    }
  });
  EXPECT_TRUE(refusalsChecked) << "the game was never seen running";
  EXPECT_EQ(shown, session(carriedCopy, {installing, preparing, launched}, ended));
  EXPECT_EQ(status(), (Status{false, carriedCopy + " " + ended})) << "the outcome stays";
}

TEST_F(SessionTest, APlayThatAsksForPreparationIsPreparedAndPlayedOnceMore) {
  // Installed but never prepared: Horizon's first play fails with its hint.
  start({"HORIZON_SIM_INSTALLED=1.20.1", "HORIZON_SIM_PLAY_SECONDS=1"});
  EXPECT_EQ(post("/play").body(), worldStarts);
  EXPECT_EQ(watchSession(), session(carriedCopy, {launched, preparing, launched}, ended));
  EXPECT_NE(launcher_->errors().find("horizon-launcher prepare --version 1.20.1"),
            std::string::npos)
      << "Horizon's complaint reaches the console";
}

TEST_F(SessionTest, APlayThatFailsWithoutTheHintEndsTheSessionWithHorizonsWords) {
  start({"HORIZON_SIM_PREPARED=1.20.1", "HORIZON_SIM_FAIL=play"});
  EXPECT_EQ(post("/play").body(), worldStarts);
  EXPECT_EQ(watchSession(), session(carriedCopy, {launched},
                                    hint + " Подробности в окне лаунчера. simulated failure of "
                                           "the play command"));
}

TEST_F(SessionTest, AProfileListThatIsNotJsonRefusesThePlay) {
  start({"HORIZON_SIM_GARBAGE=list"});
  const Response refused = post("/play");
  EXPECT_EQ(refused.result_int(), 400);
  EXPECT_EQ(refused.body(), "Ответ Horizon: неверный JSON около байта 2\n");
  EXPECT_EQ(status(), (Status{false, ""})) << "no session began";
}

TEST_F(SessionTest, ACreatedProfileThatIsNotJsonRefusesThePlayInTheDecodersWords) {
  start({"HORIZON_SIM_GARBAGE=create"});
  const Response refused = post("/play");
  EXPECT_EQ(refused.result_int(), 400);
  EXPECT_EQ(refused.body(), "неверный JSON около байта 2\n");
  EXPECT_EQ(status(), (Status{false, ""})) << "no session began";
}

TEST_F(SessionTest, AVersionListThatIsNotJsonEndsTheSession) {
  start({"HORIZON_SIM_GARBAGE=versions"});
  EXPECT_EQ(post("/play").body(), worldStarts);
  EXPECT_EQ(watchSession(),
            session(carriedCopy, {},
                    "Не удалось прочитать список версий Horizon: неверный JSON около байта 2"));
}

TEST_F(SessionTest, AnInstallReplyThatIsNotJsonEndsTheSessionWithTheAdvice) {
  start({"HORIZON_SIM_GARBAGE=install"});
  EXPECT_EQ(post("/play").body(), worldStarts);
  EXPECT_EQ(watchSession(), session(carriedCopy, {installing},
                                    "Horizon вернул неизвестный результат установки. " + hint));
}

}  // namespace
}  // namespace zarnek::testing
