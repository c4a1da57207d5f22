/*
 * Checks the three ways of running horizon-launcher against small shell scripts written into a
 * temporary folder. runCommand keeps standard error off the console and quotes it in its error.
 * setupCommand shows standard error on the console as it comes. runPassThrough leaves the console
 * both streams and keeps the tail of standard error. Each test writes a script, runs it, and
 * compares the result or error text, with CapturedStream catching what reaches the test process's
 * own standard error or output.
 */
#include "horizon/command_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/captured_stream.h"
#include "support/temp_folder.h"

namespace zarnek {
namespace {

using testing::CapturedStream;
using testing::repeat;
using testing::TempFolder;

// Each slow script in the timeout test outlives this limit by seconds.
constexpr auto shortLimit = std::chrono::seconds(1);
// The whole error text of a setupCommand that the limit killed; none of the program's output is
// added to it.
const std::string expired = "истекло время подготовки Horizon";

class CommandRunner : public ::testing::Test {
 protected:
  TempFolder programs_;
};

TEST_F(CommandRunner, CommandReturnsStandardOutputWholeAndGetsTheArguments) {
  // The script writes each argument followed by a bar, so "Zar nek" arriving as one argument is
  // visible in the result. The line sent to standard error must reach neither the result nor the
  // console.
  const std::string path = programs_.script(
      "horizon-launcher", "printf '%s|' \"$@\"; printf '[{\"ID\":\"1\"}]'; echo hidden >&2");
  CapturedStream console(STDERR_FILENO);
  const Result<std::string> result = runCommand(path, {"--json", "instance", "create", "Zar nek"});
  EXPECT_EQ(console.finish(), "");
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(*result, "--json|instance|create|Zar nek|[{\"ID\":\"1\"}]");
}

// Standard error is trimmed at both ends and standard output is never quoted. An empty error
// output still leaves the space before the parenthesis, hence two spaces after the colon. A signal
// is named in place of an exit status.
TEST_F(CommandRunner, CommandQuotesTrimmedErrorOutputAndExitStatus) {
  struct Case {
    const char* body;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"exit 1", "Horizon:  (exit status 1)"},
      {"echo out; printf ' \\t нет профиля\\n\\n' >&2; exit 3",
       "Horizon: нет профиля (exit status 3)"},
      {"kill -9 $$", "Horizon:  (terminated by signal 9)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Result<std::string> result = runCommand(programs_.script("failing", c.body), {});
    EXPECT_EQ(result.error().text(), c.error);
    EXPECT_FALSE(result);  // no value beside the error
  }
}

// runCommand keeps the first and last 32768 bytes of error output. With no middle, the 65536 bytes
// are quoted whole; with any middle, a marker line counts the dropped bytes, 1 or 3000000 here.
TEST_F(CommandRunner, CommandKeepsBothEndsOfLongErrorOutput) {
  // 32768 bytes of 'h', then `middle` bytes of 'm', then 32768 bytes of 't'.
  const std::string head(32768, 'h');
  const std::string tail(32768, 't');
  struct Case {
    std::size_t middle;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {0, head + tail},
      {1, head + "\n... omitting 1 bytes ...\n" + tail},
      {3'000'000, head + "\n... omitting 3000000 bytes ...\n" + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.middle);
    const std::string path =
        programs_.script("noisy", "{ " + repeat(32768, 'h') + "; " + repeat(c.middle, 'm') + "; " +
                                      repeat(32768, 't') + "; } >&2; exit 1");
    const Result<std::string> result = runCommand(path, {});
    EXPECT_EQ(result.error().text(), "Horizon: " + c.quoted + " (exit status 1)");
  }
}

// A program that cannot start gets no Horizon: prefix; the error is the start failure itself,
// which names the path.
TEST_F(CommandRunner, CommandPassesAStartFailureOnUnchanged) {
  const std::string missing = programs_ / "no-such-program";
  const Result<std::string> result = runCommand(missing, {"--json"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text().rfind("Horizon:", 0), std::string::npos) << result.error().text();
  EXPECT_NE(result.error().text().find(missing), std::string::npos) << result.error().text();
}

// Standard error reaches the console unchanged, while the result is standard output alone.
TEST_F(CommandRunner, SetupCommandShowsErrorOutputAndReturnsStandardOutput) {
  const std::string path =
      programs_.script("horizon-launcher", "echo 'загрузка 50%' >&2; printf '{\"Installed\":[]}'");
  CapturedStream console(STDERR_FILENO);
  const Result<std::string> result = setupCommand(path, {"--json", "versions", "--installed"});
  EXPECT_EQ(console.finish(), "загрузка 50%\n");
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(*result, "{\"Installed\":[]}");
}

// On failure the console gets standard error as it came, then the captured standard output, then
// one newline. The error quotes only the trimmed last 4096 bytes of standard error, with no
// prefix. In the third case 9096 bytes are written, and the 5000 'a' bytes fall outside the quote.
TEST_F(CommandRunner, SetupCommandFailureQuotesTheTailAndPrintsStandardOutput) {
  struct Case {
    const char* name;
    std::string body;
    std::string console;
    std::string error;
  };
  const std::string lastBytes(4096, 'b');
  const std::vector<Case> cases = {
      {"nothing written", "exit 7", "\n", " (exit status 7)"},
      {"both streams written", "echo '{\"partial\":1}'; printf '  нет сети \\n' >&2; exit 2",
       "  нет сети \n{\"partial\":1}\n\n", "нет сети (exit status 2)"},
      {"only the last 4096 bytes quoted",
       "{ " + repeat(5000, 'a') + "; " + repeat(4096, 'b') + "; } >&2; exit 1",
       std::string(5000, 'a') + lastBytes + "\n", lastBytes + " (exit status 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = programs_.script("failing", c.body);
    CapturedStream console(STDERR_FILENO);
    const Result<std::string> result = setupCommand(path, {"prepare", "--version", "1.21"});
    EXPECT_EQ(console.finish(), c.console);
    EXPECT_EQ(result.error().text(), c.error);
  }
}

// Output written before the kill stays on the console; the error is of the timedOut kind and holds
// only the fixed text.
TEST_F(CommandRunner, SetupCommandKilledByTheLimitSaysOnlyThat) {
  // The second program leaves a grandchild that holds the output pipes past the kill.
  const std::vector<std::string> bodies = {
      "echo 'скачиваю' >&2; echo '{}'; exec sleep 30",
      "echo 'скачиваю' >&2; sleep 5; echo done",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    const std::string path = programs_.script("slow", body);
    CapturedStream console(STDERR_FILENO);
    const Result<std::string> result = setupCommand(path, {"install", "latest"}, shortLimit);
    EXPECT_EQ(console.finish(), "скачиваю\n");
    EXPECT_EQ(result.error().text(), expired);
    EXPECT_EQ(result.error().kind(), ErrorKind::timedOut);
  }
}

// The background sleep inherits both streams, so both runners must return when the script exits,
// not when its streams close.
TEST_F(CommandRunner, BothRunnersEndWithHorizonThoughAHelperHoldsItsStreams) {
  // An updater left behind holding the output would otherwise hold the action for an hour.
  const std::string path =
      programs_.script("horizon-launcher", "sleep 3600 & echo '[]'; echo 'обновляю' >&2");
  const Result<std::string> listed = runCommand(path, {"--json", "instance", "list"});
  ASSERT_TRUE(listed) << listed.error().text();
  EXPECT_EQ(*listed, "[]\n");

  CapturedStream console(STDERR_FILENO);
  const Result<std::string> versions = setupCommand(path, {"--json", "versions", "--installed"});
  EXPECT_EQ(console.finish(), "обновляю\n");
  ASSERT_TRUE(versions) << versions.error().text();
  EXPECT_EQ(*versions, "[]\n");
}

// Exactly 4 MiB of standard output is accepted and one byte more is refused. Only runCommand puts
// Horizon: before the refusal, and nothing reaches the console for it.
TEST_F(CommandRunner, BothRunnersRefuseAStandardOutputBeyond4MiB) {
  const std::size_t limit = 4 * 1024 * 1024;
  struct Case {
    std::string body;
    bool fits;
  };
  const std::vector<Case> cases = {
      {repeat(limit, 'x'), true},
      {repeat(limit + 1, 'x'), false},
      {"exec cat /dev/zero", false},  // without a limit it would fill the memory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string path = programs_.script("horizon-launcher", c.body);
    const Result<std::string> listed = runCommand(path, {"--json", "instance", "list"});
    CapturedStream console(STDERR_FILENO);
    const Result<std::string> versions = setupCommand(path, {"--json", "versions"});
    EXPECT_EQ(console.finish(), "");
    if (c.fits) {
      ASSERT_TRUE(listed) << listed.error().text();
      EXPECT_EQ(listed->size(), limit);
      ASSERT_TRUE(versions) << versions.error().text();
      EXPECT_EQ(versions->size(), limit);
    } else {
      EXPECT_EQ(listed.error().text(), "Horizon: вывод horizon-launcher превысил 4 МиБ");
      EXPECT_EQ(versions.error().text(), "вывод horizon-launcher превысил 4 МиБ");
    }
  }
}

// A start failure takes setupCommand's failure shape: the console gets the lone newline, and the
// error is an empty tail followed by the start failure in parentheses.
TEST_F(CommandRunner, SetupCommandStartFailureIsQuotedAfterAnEmptyTail) {
  const std::string missing = programs_ / "no-such-program";
  CapturedStream console(STDERR_FILENO);
  const Result<std::string> result = setupCommand(missing, {});
  EXPECT_EQ(console.finish(), "\n");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text().substr(0, 2), " (");
  EXPECT_NE(result.error().text().find(missing), std::string::npos) << result.error().text();
}

// The subshell writes a second after the script has exited with 0. The line still reaches both the
// console and the tail, so the run returns only once standard error closes.
TEST_F(CommandRunner, PassThroughWaitsForTheGamesErrorOutputToCloseAfterHorizonEnds) {
  // Horizon may hand the game to a helper and end at once; the game runs until its output closes.
  const std::string path =
      programs_.script("horizon-launcher", "(sleep 1; echo 'game over' >&2) & echo 'started' >&2");
  CapturedStream console(STDERR_FILENO);
  const PassThroughRun run = runPassThrough(path, {"play", "--instance", "1"});
  EXPECT_EQ(console.finish(), "started\ngame over\n");
  EXPECT_EQ(run.tail, "started\ngame over\n");
  EXPECT_FALSE(run.error) << run.error->text();
}

// Standard output goes straight to the console and is not kept. An exit status error here has
// neither prefix nor parentheses.
TEST_F(CommandRunner, PassThroughLeavesStandardOutputToTheConsoleAndKeepsTheTail) {
  const std::string path = programs_.script(
      "horizon-launcher",
      "echo 'game log'; echo 'horizon-launcher prepare --version 1.21' >&2; exit 3");
  CapturedStream output(STDOUT_FILENO);
  CapturedStream console(STDERR_FILENO);
  const PassThroughRun run = runPassThrough(path, {"play", "--instance", "1"});
  EXPECT_EQ(console.finish(), "horizon-launcher prepare --version 1.21\n");
  EXPECT_EQ(output.finish(), "game log\n");
  EXPECT_EQ(run.tail, "horizon-launcher prepare --version 1.21\n");
  ASSERT_TRUE(run.error);
  EXPECT_EQ(run.error->text(), "exit status 3");
}

}  // namespace
}  // namespace zarnek
