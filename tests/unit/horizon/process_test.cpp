/*
 * Tests runProcess and exitStatusText by running small shell scripts written into a per-test
 * ScriptFolder. Each test builds a ProcessRequest through the fixture, adjusts deadlines, grace
 * periods or output routes, and checks the ProcessResult's status, error and captured streams.
 * Several scripts print a background process id first on standard output; firstPid reads it back
 * so the test can check whether that process was ended.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "script_folder.h"
#include "support/process_probe.h"

namespace zarnek::platform {
namespace {

using testing::awaitProcessEnded;
using testing::repeat;
using testing::ScriptFolder;

// The process id that a script printed first on its standard output.
pid_t firstPid(const std::string& output) {
  // Reads the text before the first newline; std::stol throws if that text does not start with a
  // number.
  return static_cast<pid_t>(std::stol(output.substr(0, output.find('\n'))));
}

// Gives every test its own ScriptFolder, so scripts named "child" in different tests do not
// collide.
class Process : public ::testing::Test {
 protected:
  // Only the program is set; deadline, grace and routes keep the ProcessRequest defaults unless a
  // test changes them.
  ProcessRequest request(const std::string& body) const {
    ProcessRequest result;
    result.program = programs.script("child", body);
    return result;
  }

  ScriptFolder programs;
};

// Codes up to 65535 print in decimal; from 65536 on they print as lowercase hexadecimal with a 0x
// prefix.
TEST(ExitStatusText, DecimalBelow65536AndHexadecimalAbove) {
  struct Case {
    std::uint32_t code;
    const char* text;
  };
  const std::vector<Case> cases = {
      {1, "exit status 1"},
      {255, "exit status 255"},
      {65535, "exit status 65535"},
      {65536, "exit status 0x10000"},
      {0xc0000005, "exit status 0xc0000005"},
  };
  for (const Case& c : cases) EXPECT_EQ(exitStatusText(c.code), c.text);
}

TEST_F(Process, DrainsBothStreamsWhateverTheOrderOfWriting) {
  // Any reader that waits on one pipe while the other fills up would hang here.
  ProcessRequest both =
      request("{ " + repeat(2'000'000, 'e') + "; } >&2; " + repeat(3'000'000, 'o') + "; { " +
              repeat(2'000'000, 'E') + "; } >&2");
  const ProcessResult result = runProcess(both);
  ASSERT_EQ(result.status, ProcessStatus::succeeded) << result.error->text();
  EXPECT_EQ(result.output, std::string(3'000'000, 'o'));
  EXPECT_EQ(result.errorOutput, std::string(2'000'000, 'e') + std::string(2'000'000, 'E'));
}

TEST_F(Process, CopiesEachPieceToEveryWriterInOrder) {
  ProcessRequest copied = request("echo one >&2; " + repeat(200'000, 'x') + " >&2; echo two >&2");
  std::string first;
  std::string second;
  std::string order;
  // In copy mode each piece goes to the writers and is not captured, so result.errorOutput stays
  // empty.
  copied.errorOutput = OutputRoute{StreamMode::copy,
                                   {[&](std::string_view piece) {
                                      first.append(piece);
                                      order.push_back('1');
                                    },
                                    [&](std::string_view piece) {
                                      second.append(piece);
                                      order.push_back('2');
                                    }}};
  const ProcessResult result = runProcess(copied);
  ASSERT_EQ(result.status, ProcessStatus::succeeded) << result.error->text();
  const std::string expected = "one\n" + std::string(200'000, 'x') + "two\n";
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
  EXPECT_EQ(result.errorOutput, "");
  // The order string must alternate 1, 2, 1, 2: every piece reaches the first writer and then the
  // second before the next piece arrives.
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i % 2 == 0 ? '1' : '2');
}

TEST_F(Process, KillsAChildThatClosedItsStreamsAndOutlivesTheDeadline) {
  // With both streams closed and the process replaced by sleep, nothing but the one-second
  // deadline can end the run.
  ProcessRequest quiet = request("exec >/dev/null 2>&1; exec sleep 30");
  quiet.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  const ProcessResult result = runProcess(quiet);
  EXPECT_EQ(result.status, ProcessStatus::limitExpired);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->kind(), ErrorKind::timedOut);
}

TEST_F(Process, EndsWithTheChildThoughAHelperHoldsItsStreamsAndEndsTheHelper) {
  // Without the grace the run would wait for the helper's hour.
  ProcessRequest leaving = request("sleep 3600 & echo $!; echo hi >&2; exit 4");
  leaving.streamGraceAfterExit = std::chrono::seconds(2);
  leaving.deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
  const ProcessResult result = runProcess(leaving);
  EXPECT_EQ(result.status, ProcessStatus::exitFailed);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->text(), "exit status 4");
  EXPECT_EQ(result.errorOutput, "hi\n");
  ASSERT_FALSE(result.output.empty());
  // The helper's pid is the first output line; it must be gone soon after the run returns.
  EXPECT_TRUE(awaitProcessEnded(firstPid(result.output)));
}

TEST_F(Process, WithoutAGraceWaitsUntilTheStreamsCloseAndLeavesWhatStaysBehind) {
  // The game may run under a helper: its output, not Horizon's end, shows when it has ended.
  ProcessRequest game =
      request("(sleep 1; echo late) & sleep 3600 >/dev/null 2>&1 & echo $!; echo early >&2");
  const ProcessResult result = runProcess(game);
  ASSERT_EQ(result.status, ProcessStatus::succeeded) << result.error->text();
  EXPECT_EQ(result.errorOutput, "early\n");
  // "late" at the end shows the run waited until the last holder of the streams closed them.
  ASSERT_TRUE(result.output.ends_with("\nlate\n")) << result.output;
  const pid_t apart = firstPid(result.output);
  // The stream-less sleep is not ended by the run, so the test kills it itself.
  EXPECT_FALSE(testing::processEnded(apart)) << "a process without the streams is let go";
  ::kill(apart, SIGKILL);
}

// Both scripts exec a long sleep, so the one-second deadline always fires while the child is
// alive.
TEST_F(Process, KillsEveryProcessOfTheChildsGroupAtTheDeadline) {
  // One grandchild holds the output pipes, the other has let go of them; neither may outlive
  // the kill.
  const std::vector<std::string> bodies = {
      "sleep 3600 & echo $!; exec sleep 3600",
      "sleep 3600 >/dev/null 2>&1 & echo $!; exec sleep 3600",
  };
  // Every body echoes its background pid before sleeping, so output is never empty unless the
  // script failed early.
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    ProcessRequest slow = request(body);
    slow.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    slow.streamGraceAfterExit = std::chrono::seconds(2);
    const ProcessResult result = runProcess(slow);
    EXPECT_EQ(result.status, ProcessStatus::limitExpired);
    ASSERT_FALSE(result.output.empty());
    EXPECT_TRUE(awaitProcessEnded(firstPid(result.output)));
  }
}

TEST_F(Process, KillsAChildWhoseCapturedOutputPassesItsLimit) {
  // An endless writer would otherwise fill the memory.
  ProcessRequest endless = request("exec cat /dev/zero");
  endless.output.captureLimit = 1024 * 1024;
  const ProcessResult result = runProcess(endless);
  EXPECT_EQ(result.status, ProcessStatus::outputTooLarge);
  EXPECT_TRUE(result.error);
  EXPECT_LE(result.output.size(), endless.output.captureLimit);

  // A script printing exactly 1 MiB must still succeed: reaching the limit is allowed, passing it
  // is not.
  ProcessRequest exact = request(repeat(1024 * 1024, 'x'));
  exact.output.captureLimit = 1024 * 1024;
  const ProcessResult fits = runProcess(exact);
  ASSERT_EQ(fits.status, ProcessStatus::succeeded) << fits.error->text();
  EXPECT_EQ(fits.output.size(), exact.output.captureLimit);
}

TEST_F(Process, ReportsAProgramThatCannotStart) {
  ProcessRequest missing;
  missing.program = programs.missing();
  const ProcessResult result = runProcess(missing);
  EXPECT_EQ(result.status, ProcessStatus::runFailed);
  ASSERT_TRUE(result.error);
  // The error text must name the program path that could not be started.
  EXPECT_NE(result.error->text().find(missing.program), std::string::npos) << result.error->text();
}

}  // namespace
}  // namespace zarnek::platform
