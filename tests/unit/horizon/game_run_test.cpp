/*
 * Checks runGame, which lists the installed Horizon versions, installs and prepares one when
 * needed, then plays. When a failed play names an installed version, it prepares that version and
 * plays once more. The GameRun fixture writes a script that stands in for horizon-launcher,
 * records every command line it gets in a calls file, and answers each command with the shell text
 * of an Answers. check then compares the recorded calls, the progress texts handed to the report
 * callback and the error text with a Case. Two last tests run the same function against the
 * Simulator.
 */
#include "horizon/game_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "horizon/profile.h"
#include "simulator.h"
#include "support/launcher_process.h"

namespace zarnek {
namespace {

using testing::readWhole;
using testing::Simulator;
using testing::TempFolder;

const std::string installing = "Официальный лаунчер загружает версию Horizon.";
const std::string preparing =
    "Horizon готовит ресурсы из вашей Java Edition. При первом запуске это может занять несколько "
    "минут.";
const std::string playing = "Horizon запущен. После выхода можно изменить сборку.";
const std::string hint =
    "Откройте официальный лаунчер Horizon, войдите в аккаунт Microsoft с Minecraft: Java Edition "
    "и выполните «Prepare & play» для этой версии.";
// A failed play's error is launchFailed followed by the trimmed tail of its error output, so a
// tail with nothing in it leaves the trailing space.
const std::string launchFailed = hint + " Подробности в окне лаунчера. ";

// Calls are compared as the script records them: its arguments joined by single spaces.
const std::string listing = "--json versions --installed";
std::string installCall(const std::string& version) {
  return "--json install " + version;
}
std::string prepareCall(const std::string& version) {
  return "prepare --version " + version;
}
const std::string playWorld = "play --instance z-1 --world Zarnek";

// Shell text that prints `text` exactly.
std::string print(const std::string& text) {
  // Each single quote is closed, escaped and reopened, so it's becomes 'it'\''s'. printf '%s' adds
  // no newline, so the text reaches the stream byte for byte.
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return "printf '%s' " + quoted + "'";
}

// Shell text of a command that fails, saying `errorOutput` on standard error.
std::string failWith(const std::string& errorOutput, int status = 1) {
  return print(errorOutput) + " >&2; exit " + std::to_string(status);
}

// The line a failed play writes to ask for a prepare; runGame acts on its leftmost occurrence
// within the last 4096 bytes of error output.
std::string hintFor(const std::string& version) {
  return "horizon-launcher prepare --version " + version;
}

// What the stand-in for horizon-launcher does for each command: shell text.
struct Answers {
  // Defaults: 1.20.1 is installed, an install reports 1.21.1 as unprepared, and every other
  // command succeeds; each case overrides only what it tests.
  std::string versions = print(R"({"Installed":["1.20.1"]})");
  std::string install = print(R"({"Installed":"1.21.1","Prepared":false})");
  std::string prepare = "true";
  // The script runs firstPlay on the first play call of a case and secondPlay on any later one, so
  // a play can fail once and then succeed.
  std::string firstPlay = "true";
  std::string secondPlay = "true";
};

struct Case {
  std::string name;
  std::string version;  // the profile's Version
  Answers answers;
  std::vector<std::string> calls;    // the command lines that Horizon got, in order
  std::vector<std::string> reports;  // the progress texts, in order
  std::string error;                 // empty when the run succeeds
};

// Runs the game against a script that answers as told and notes every command line it gets.
class GameRun : public ::testing::Test {
 protected:
  // Dispatch looks at the first two arguments only; any other command writes unexpected and exits
  // with 64.
  std::string fakeHorizon(const Answers& answers) {
    const std::string calls = "'" + (folder_.path() / "calls").string() + "'";
    const std::string played = "'" + (folder_.path() / "played").string() + "'";
    // The call is logged before the dispatch, so it is recorded even when its answer fails.
    std::string body = "printf '%s\\n' \"$*\" >> " + calls + "\n";
    body += "case \"$1 $2\" in\n";
    body += "'--json versions')\n" + answers.versions + "\n;;\n";
    body += "'--json install')\n" + answers.install + "\n;;\n";
    body += "'prepare --version')\n" + answers.prepare + "\n;;\n";
    body += "'play --instance')\n";
    body += "if [ -e " + played + " ]; then\n" + answers.secondPlay + "\n";
    body += "else\n: > " + played + "\n" + answers.firstPlay + "\nfi\n;;\n";
    body += "*) echo unexpected >&2; exit 64 ;;\nesac";
    return folder_.script("horizon-launcher", body).string();
  }

  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::istringstream text(readWhole(folder_.path() / "calls"));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }

  // The cases of a test share one folder, so the log and the played marker are removed first.
  // Without that, calls would pile up and a later case would start at secondPlay.
  void check(const Case& c, const std::vector<std::string>& playArgs = {"--world", "Zarnek"}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder_.path() / "calls");
    std::filesystem::remove(folder_.path() / "played");
    const std::string path = fakeHorizon(c.answers);
    std::vector<std::string> reports;
    // Only the Version field varies between cases; z-1 is the name the play calls pass after
    // --instance.
    const Instance inst{"z-1", "Zarnek", "/games/zarnek", "own", c.version, ""};
    const Result<void> played = runGame(
        path, [&reports](const std::string& text) { reports.push_back(text); }, playArgs, inst);
    // A case with an empty error must succeed; any other must fail with exactly that text.
    EXPECT_EQ(!played, !c.error.empty());
    EXPECT_EQ(played ? std::string() : played.error().text(), c.error);
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(reports, c.reports);
  }

  TempFolder folder_;
};

// A missing Installed list, null and an empty one all count as nothing installed. Without a
// profile version, latest is installed. Prepare follows only when the install reply says the
// version is not prepared, and that reply's keys match regardless of case. Whole strings are
// compared, so neither 1.21 nor 1.21.10 counts as 1.21.1.
TEST_F(GameRun, InstallsAndPreparesOnlyWhatIsMissing) {
  const std::vector<Case> cases = {
      {"nothing installed and no version: the latest is installed and prepared",
       "",
       {.versions = print("{}")},
       {listing, installCall("latest"), prepareCall("1.21.1"), playWorld},
       {installing, preparing, playing},
       ""},
      {"a list of null counts as empty; a prepared install is not prepared again",
       "1.20.1",
       {.versions = print(R"({"Installed":null})"),
        .install = print(R"({"installed":"1.20.1","PREPARED":true})")},
       {listing, installCall("1.20.1"), playWorld},
       {installing, playing},
       ""},
      {"no version, some installed: the game starts at once",
       "",
       {},
       {listing, playWorld},
       {playing},
       ""},
      {"the version is installed",
       "1.20.1",
       {.versions = print(R"({"Installed":["1.19.4","1.20.1"]})")},
       {listing, playWorld},
       {playing},
       ""},
      {"the version is not installed: whole strings are compared",
       "1.21.1",
       {.versions = print(R"({"Installed":["1.21","1.21.10"]})")},
       {listing, installCall("1.21.1"), prepareCall("1.21.1"), playWorld},
       {installing, preparing, playing},
       ""},
  };
  for (const Case& c : cases) check(c);
}

// The play arguments follow --instance z-1 in the given order, in place of --world Zarnek.
TEST_F(GameRun, PassesTheExtraPlayArgumentsInOrder) {
  check({"server",
         "",
         {},
         {listing, "play --instance z-1 --server mc.example.org:25565"},
         {playing},
         ""},
        {"--server", "mc.example.org:25565"});
}

TEST_F(GameRun, PreparesAndPlaysOnceMoreWhenTheFailedPlayAsksForAnInstalledVersion) {
  // 161 characters, of which runGame captures at most 151 from a hint, so the listed 151-character
  // prefix is what gets prepared.
  const std::string longVersion = "a" + std::string(160, '7');
  const std::string captured = longVersion.substr(0, 151);
  // 4096 bytes of error output that begin with the hint.
  const std::string justKept =
      hintFor("1.20.1") + "\n" + std::string(4095 - hintFor("1.20.1").size(), 'x');
  // With a hint of h bytes, justKept is the hint, a newline and 4095 − h bytes of x, 4096 bytes in
  // all, so the hint starts at the window's first byte. A second failed play is quoted, not
  // retried. A failed prepare ends the run with its own exit status.
  const std::vector<Case> cases = {
      {"a listed version",
       "",
       {.firstPlay = failWith("Версия не готова.\n" + hintFor("1.20.1") + "\n")},
       {listing, playWorld, prepareCall("1.20.1"), playWorld},
       {playing, preparing, playing},
       ""},
      {"a version installed in this run",
       "",
       {.versions = print(R"({"Installed":[]})"),
        .install = print(R"({"Installed":"1.21.1","Prepared":true})"),
        .firstPlay = failWith(hintFor("1.21.1"))},
       {listing, installCall("latest"), playWorld, prepareCall("1.21.1"), playWorld},
       {installing, playing, preparing, playing},
       ""},
      {"only the leftmost hint counts",
       "",
       {.versions = print(R"({"Installed":["1.20.1","1.19.4"]})"),
        .firstPlay = failWith(hintFor("1.19.4") + "\n" + hintFor("1.20.1") + "\n")},
       {listing, playWorld, prepareCall("1.19.4"), playWorld},
       {playing, preparing, playing},
       ""},
      {"a version of more than 151 characters is looked up by its first 151",
       "",
       {.versions = print(R"({"Installed":[")" + captured + R"("]})"),
        .firstPlay = failWith(hintFor(longVersion))},
       {listing, playWorld, prepareCall(captured), playWorld},
       {playing, preparing, playing},
       ""},
      {"a hint at the very start of the last 4096 bytes",
       "",
       {.firstPlay = failWith(justKept)},
       {listing, playWorld, prepareCall("1.20.1"), playWorld},
       {playing, preparing, playing},
       ""},
      {"the second failure is not retried and its tail is quoted",
       "",
       {.firstPlay = failWith(hintFor("1.20.1")),
        .secondPlay = failWith("  second\n" + hintFor("1.20.1") + "\n\n", 2)},
       {listing, playWorld, prepareCall("1.20.1"), playWorld},
       {playing, preparing, playing},
       launchFailed + "second\n" + hintFor("1.20.1")},
      {"a failed prepare before the second play ends the run",
       "",
       {.prepare = failWith("no Java Edition\n", 2), .firstPlay = failWith(hintFor("1.20.1"))},
       {listing, playWorld, prepareCall("1.20.1")},
       {playing, preparing},
       hint + " Подготовка завершилась ошибкой: no Java Edition (exit status 2)"},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(GameRun, DoesNotRetryWithoutAHintForAnInstalledVersion) {
  const std::string longVersion = "a" + std::string(160, '7');
  struct NoRetry {
    std::string name;
    std::string installed;    // the versions reply
    std::string errorOutput;  // of the failed play
    std::string quoted;       // what the error quotes of it
  };
  const std::string listed = R"({"Installed":["1.20.1"]})";
  // Every case fails its first play with status 255, and the calls stop at that play. The quote is
  // the trimmed last 4096 bytes, so a hint followed by 4096 x bytes leaves only the x bytes, and
  // white space alone quotes nothing.
  const std::vector<NoRetry> cases = {
      {"an unlisted version", listed, " " + hintFor("1.19.4") + "\n", hintFor("1.19.4")},
      {"the leftmost hint names an unlisted version", listed,
       hintFor("1.19.4") + " " + hintFor("1.20.1"), hintFor("1.19.4") + " " + hintFor("1.20.1")},
      {"the full stop after the version is part of it", listed, "Run " + hintFor("1.20.1") + ".",
       "Run " + hintFor("1.20.1") + "."},
      {"the whole long version is listed, but only 151 characters are captured",
       R"({"Installed":[")" + longVersion + R"("]})", hintFor(longVersion), hintFor(longVersion)},
      {"the hint scrolled out of the last 4096 bytes", listed,
       hintFor("1.20.1") + "\n" + std::string(4096, 'x'), std::string(4096, 'x')},
      {"no hint, and only white space in the error output", listed, "\n \t\n", ""},
  };
  for (const NoRetry& c : cases) {
    check({c.name,
           "",
           {.versions = print(c.installed), .firstPlay = failWith(c.errorOutput, 255)},
           {listing, playWorld},
           {playing},
           launchFailed + c.quoted});
  }
}

// Once the script has deleted itself, play cannot start: playing is still reported first, and the
// error is launchFailed with nothing quoted.
TEST_F(GameRun, APlayThatCannotStartQuotesNothing) {
  // The listing is the last thing the program does: it removes itself.
  check({"the program is gone",
         "",
         {.versions = print(R"({"Installed":["1.20.1"]})") + "; rm -f \"$0\""},
         {listing},
         {playing},
         hint + " Подробности в окне лаунчера. "});
}

// Listing reports no progress before it runs, and any failure here ends the run before a play. A
// versions reply of null counts as empty, so latest is installed. An install reply with a NUL, an
// undecodable field or no usable version gets the same unknown-result text.
TEST_F(GameRun, VersionCommandFailuresEndTheRunWithTheirOwnTexts) {
  const std::vector<Case> cases = {
      {"listing fails",
       "",
       {.versions = failWith("  нет сети\n", 4)},
       {listing},
       {},
       "Horizon не прочитал список версий: нет сети (exit status 4)"},
      {"the list is not an object",
       "",
       {.versions = print(R"(["1.20.1"])")},
       {listing},
       {},
       "Не удалось прочитать список версий Horizon: ожидался объект JSON, получено: список"},
      {"a listed version is not a string",
       "",
       {.versions = print(R"({"Installed":["1.20.1",5]})")},
       {listing},
       {},
       "Не удалось прочитать список версий Horizon: версия №2 в поле Installed: ожидалась "
       "строка, получено: число"},
      // Cut at the NUL, the version would name another one in the prepare command.
      {"a listed version holds a NUL",
       "1.21.1",
       {.versions = print(R"({"Installed":["1.21.1\u0000x"]})")},
       {listing},
       {},
       "Не удалось прочитать список версий Horizon: версия №1 в поле Installed содержит нулевой "
       "байт"},
      {"the installed version holds a NUL",
       "1.21.1",
       {.install = print(R"({"Installed":"1.21.1\u0000--x"})")},
       {listing, installCall("1.21.1")},
       {installing},
       "Horizon вернул неизвестный результат установки. " + hint},
      {"install fails",
       "",
       {.versions = print("null"), .install = failWith("download failed", 5)},
       {listing, installCall("latest")},
       {installing},
       "Horizon не смог установить версию. Проверьте сеть и обновите официальный лаунчер: "
       "download failed (exit status 5)"},
      {"the install reply cannot be decoded",
       "1.21.1",
       {.install = print(R"({"Installed":"1.21.1","Prepared":"yes"})")},
       {listing, installCall("1.21.1")},
       {installing},
       "Horizon вернул неизвестный результат установки. " + hint},
      {"the install reply names no version",
       "1.21.1",
       {.install = print(R"({"Installed":"1.21.1","installed":"","Prepared":true})")},
       {listing, installCall("1.21.1")},
       {installing},
       "Horizon вернул неизвестный результат установки. " + hint},
      {"preparing the installed version fails",
       "1.21.1",
       {.prepare = failWith("no Java Edition", 2)},
       {listing, installCall("1.21.1"), prepareCall("1.21.1")},
       {installing, preparing},
       hint + " Подготовка завершилась ошибкой: no Java Edition (exit status 2)"},
  };
  for (const Case& c : cases) check(c);
}

// The simulator's own rules: a new profile has no version, and nothing is prepared before Horizon
// has been asked to.
TEST(GameRunWithSimulator, AFreshHorizonInstallsPreparesAndPlaysThenPlaysAtOnce) {
  const Simulator horizon;
  const Result<Instance> inst = selectProfile(horizon.path());
  ASSERT_TRUE(inst) << inst.error().text();
  Simulator::addPack(inst->Home);
  // The first run on a fresh profile installs, prepares and plays; the second run on the same
  // profile plays at once.
  for (const std::vector<std::string>& expected :
       {std::vector<std::string>{installing, preparing, playing}, {playing}}) {
    std::vector<std::string> reports;
    const Result<void> error = runGame(
        horizon.path(), [&reports](const std::string& text) { reports.push_back(text); },
        {"--world", "Zarnek"}, *inst);
    ASSERT_TRUE(error) << error.error().text();
    EXPECT_EQ(reports, expected);
  }
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(inst->Home) / "saves" / "Zarnek" /
                                      "level.dat"));
}

TEST(GameRunWithSimulator, PreparesTheVersionThatTheFailedPlayNames) {
  const Simulator horizon;
  // With two versions installed, the reports show a failed first play, a prepare and a second
  // play.
  horizon.set("HORIZON_SIM_INSTALLED", "1.19.4,1.20.1");
  horizon.set("HORIZON_SIM_VERSION", "1.20.1");
  const Result<Instance> inst = selectProfile(horizon.path());
  ASSERT_TRUE(inst) << inst.error().text();
  Simulator::addPack(inst->Home);
  std::vector<std::string> reports;
  const Result<void> error = runGame(
      horizon.path(), [&reports](const std::string& text) { reports.push_back(text); },
      {"--server", "mc.example.org"}, *inst);
  ASSERT_TRUE(error) << error.error().text();
  EXPECT_EQ(reports, (std::vector<std::string>{playing, preparing, playing}));
}

}  // namespace
}  // namespace zarnek
