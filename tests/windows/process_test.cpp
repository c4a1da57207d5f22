// The process layer and the command runners on Windows, with real children (child.cpp).
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "horizon/command_runner.h"
#include "windows_support.h"

namespace zarnek {
namespace {

namespace fs = std::filesystem;
using platform::OutputRoute;
using platform::ProcessRequest;
using platform::ProcessResult;
using platform::ProcessStatus;
using platform::runProcess;
using platform::StreamMode;
using testing::RedirectedStream;
using testing::TempFolder;
using testing::utf8;

// The child program reads its arguments as a sequence of commands such as "out", "err", "exit" and
// "sleep", each followed by its operands, and the tests expect it to act on them in the order
// given.
const std::string child = utf8(testing::testFolder() / "zarnek_test_child.exe");

// Long enough for a child that Wine starts on a busy machine to write its first bytes.
constexpr auto shortLimit = std::chrono::seconds(5);

// Only the program and the arguments are set. Every other field keeps the default that
// ProcessRequest gives it, so each test sets only the routes, deadline or grace it needs.
ProcessRequest request(const std::vector<std::string>& args, const std::string& program = child) {
  ProcessRequest made;
  made.program = program;
  made.args = args;
  return made;
}

// The child's "args" output: every argument ended by a zero byte.
std::vector<std::string> splitArguments(const std::string& output) {
  // The words are cut at each zero byte. For example, "a\0\0b\0" gives "a", then "" for the empty
  // argument, then "b", leaving start at 5, which equals the size.
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find('\0', start)) != std::string::npos; start = end + 1) {
    words.push_back(output.substr(start, end - start));
  }
  // A last argument without its zero byte stops the loop early, leaving start short of the size.
  // That fails the expectation, but the complete words are still returned.
  EXPECT_EQ(start, output.size()) << "unterminated argument";
  return words;
}

// The process id that the child's "spawn" wrote first on its standard output.
DWORD firstPid(const std::string& output) {
  // With "1234\nbefore" the text up to the newline is "1234". Without a newline, find gives npos
  // and the whole output is parsed. Text that is not a number makes stoul throw, which fails the
  // test.
  return static_cast<DWORD>(std::stoul(output.substr(0, output.find('\n'))));
}

// Waits until the process has ended; a kill takes effect a moment after it is sent, so this
// allows a generous time before it says no.
bool awaitProcessEnded(DWORD pid) {
  // A process that can no longer be opened is counted as ended. The wait allows up to 20000 ms.
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return true;
  const bool ended = WaitForSingleObject(process, 20000) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// A zero-length wait only polls. WAIT_TIMEOUT means the process is not yet signalled, so it is
// still running. A process that cannot be opened counts as not running.
bool stillRunning(DWORD pid) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return false;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

// Ends a process that a test deliberately leaves behind, with exit code 1. It does nothing when
// the process cannot be opened.
void terminate(DWORD pid) {
  const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
  if (process == nullptr) return;
  TerminateProcess(process, 1);
  CloseHandle(process);
}

// Each test gets a fresh temporary folder of its own.
class Process : public ::testing::Test {
 protected:
  TempFolder folder;
};

TEST_F(Process, EveryArgumentReachesTheChildExactlyAsGiven) {
  // The list covers an empty argument, backslashes before quotes and at the end, embedded quotes
  // and newlines, shell metacharacters, a variable reference and text beyond ASCII. All of these
  // must come back unchanged.
  const std::vector<std::string> arguments = {
      "plain",
      "",
      "two words",
      "tab\there",
      "quote\"inside",
      "\"",
      "\"\"",
      R"(back\slash)",
      R"(trailing\)",
      R"(trailing two\\)",
      R"(with space\)",
      R"(\"escaped quote)",
      R"(\\"two then quote)",
      R"(C:\Program Files\Horizon Launcher\)",
      "line\nbreak",
      "& | < > ^ % ! ( ) , ; =",
      "%PATH%",
      "Привет, мир • 🙂",
      "  leading and trailing  ",
  };
  // The program's own path may hold spaces and letters beyond ASCII as well.
  const fs::path copied = folder.path() / u8"папка с пробелом" / "child copy.exe";
  fs::create_directories(copied.parent_path());
  fs::copy_file(testing::fromUtf8(child), copied);

  // Both the original child and its copy, whose path holds spaces and Cyrillic letters, must echo
  // the same arguments.
  for (const std::string& program : {child, utf8(copied)}) {
    SCOPED_TRACE(program);
    std::vector<std::string> args = {"args"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    const ProcessResult result = runProcess(request(args, program));
    ASSERT_EQ(result.status, ProcessStatus::succeeded) << result.error->text();
    EXPECT_EQ(splitArguments(result.output), arguments);
  }
}

TEST_F(Process, DrainsBothStreamsWhateverTheOrderOfWriting) {
  // Any reader that waits on one pipe while the other fills up would hang here.
  const ProcessResult result = runProcess(request(
      {"err-repeat", "2000000", "e", "out-repeat", "3000000", "o", "err-repeat", "2000000", "E"}));
  ASSERT_EQ(result.status, ProcessStatus::succeeded) << result.error->text();
  EXPECT_EQ(result.output, std::string(3'000'000, 'o'));
  EXPECT_EQ(result.errorOutput, std::string(2'000'000, 'e') + std::string(2'000'000, 'E'));
}

// In copy mode, each piece of standard error goes to both writers, the first before the second,
// and none of it is captured.
TEST_F(Process, CapturesBytesExactlyAndCopiesEachPieceToEveryWriterInOrder) {
  ProcessRequest copied = request({"out", "line one\nline two\n", "err", "один\n", "err-repeat",
                                   "200000", "x", "err", "два\n"});
  std::string first;
  std::string second;
  std::string order;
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
  EXPECT_EQ(result.output, "line one\nline two\n");  // no carriage returns added
  const std::string expected = "один\n" + std::string(200'000, 'x') + "два\n";
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
  EXPECT_EQ(result.errorOutput, "");
  // Because each piece goes to writer 1 and then writer 2, the order string must alternate
  // "1212…". Even positions hold '1' and odd positions hold '2'.
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i % 2 == 0 ? '1' : '2');
}

// A small code is shown in decimal, while 0xc0000005, an exception status, is shown in hexadecimal
// as given.
TEST_F(Process, ReportsTheExitCodeInDecimalOrAsAnExceptionCode) {
  struct Case {
    const char* code;
    ProcessStatus status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"0", ProcessStatus::succeeded, ""},
      {"3", ProcessStatus::exitFailed, "exit status 3"},
      {"0xc0000005", ProcessStatus::exitFailed, "exit status 0xc0000005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const ProcessResult result = runProcess(request({"out", "kept", "exit", c.code}));
    EXPECT_EQ(result.status, c.status);
    // The error is present even on success, and then its text is empty.
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->text(), c.error);
    // Standard output is kept whatever the exit code.
    EXPECT_EQ(result.output, "kept");
  }
}

TEST_F(Process, StandardInputIsTheNullDevice) {
  const ProcessResult result = runProcess(request({"stdin"}));
  ASSERT_EQ(result.status, ProcessStatus::succeeded) << result.error->text();
  EXPECT_EQ(result.output, "stdin:0");
}

// RedirectedStream swaps this program's standard error for a file. finish() gives back what
// reached it, which is the text the inherited child wrote directly. Nothing of it is captured.
TEST_F(Process, PassesInheritedErrorOutputStraightToThisProgramsStream) {
  ProcessRequest passed = request({"err", "straight through\n", "out", "captured"});
  passed.errorOutput.mode = StreamMode::inherit;
  RedirectedStream errors(STD_ERROR_HANDLE, folder.path() / "stderr");
  const ProcessResult result = runProcess(passed);
  EXPECT_EQ(errors.finish(), "straight through\n");
  ASSERT_EQ(result.status, ProcessStatus::succeeded) << result.error->text();
  EXPECT_EQ(result.output, "captured");
  EXPECT_EQ(result.errorOutput, "");
}

TEST_F(Process, KillsTheChildAtTheDeadlineEvenWhenAGrandchildHoldsItsStreams) {
  // The grandchild keeps the output pipes open until the test lets it go; the run must not wait
  // for it.
  const fs::path release = folder.path() / "release";
  // The first child only sleeps. The second also leaves a grandchild that keeps the output pipes
  // open until the release file exists.
  const std::vector<std::vector<std::string>> children = {
      {"out", "before", "sleep", "60000"},
      {"out", "before", "hold", utf8(release), "sleep", "60000"},
  };
  for (const std::vector<std::string>& args : children) {
    // The argument counts, 4 and 6, tell the two cases apart in a failure message.
    SCOPED_TRACE(args.size());
    ProcessRequest slow = request(args);
    slow.deadline = std::chrono::steady_clock::now() + shortLimit;
    const ProcessResult result = runProcess(slow);
    EXPECT_EQ(result.status, ProcessStatus::limitExpired);
    EXPECT_TRUE(result.error);
    EXPECT_EQ(result.output, "before");
  }
  // Writing the release file lets the held grandchild go, so it does not outlive the test.
  testing::writeWhole(release, "");
}

TEST_F(Process, KillsEveryProcessOfTheChildsJobAtTheDeadline) {
  // One grandchild holds the output pipes, the other has let go of them; neither may outlive
  // the kill.
  for (const std::string spawn : {"spawn", "spawn-apart"}) {
    SCOPED_TRACE(spawn);
    // The grandchild prints its process id first. firstPid then reads that id so the test can
    // check that the kill reached the grandchild too.
    ProcessRequest slow = request({spawn, "2", "sleep", "600000", "sleep", "600000"});
    slow.deadline = std::chrono::steady_clock::now() + shortLimit;
    // After the child is killed, the run waits at most two seconds for its streams before it
    // returns.
    slow.streamGraceAfterExit = std::chrono::seconds(2);
    const ProcessResult result = runProcess(slow);
    EXPECT_EQ(result.status, ProcessStatus::limitExpired);
    ASSERT_FALSE(result.output.empty());
    EXPECT_TRUE(awaitProcessEnded(firstPid(result.output)));
  }
}

TEST_F(Process, EndsWithTheChildThoughAHelperHoldsItsStreamsAndEndsTheHelper) {
  // Without the grace the run would wait for the helper's ten minutes.
  ProcessRequest leaving = request({"spawn", "2", "sleep", "600000", "err", "hi", "exit", "4"});
  leaving.streamGraceAfterExit = std::chrono::seconds(2);
  const ProcessResult result = runProcess(leaving);
  EXPECT_EQ(result.status, ProcessStatus::exitFailed);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->text(), "exit status 4");
  EXPECT_EQ(result.errorOutput, "hi");
  ASSERT_FALSE(result.output.empty());
  // The grandchild must have been ended along with the run, so its id must stop naming a live
  // process within the wait.
  EXPECT_TRUE(awaitProcessEnded(firstPid(result.output)));
}

TEST_F(Process, WithoutAGraceWaitsUntilTheStreamsCloseAndLeavesWhatStaysBehind) {
  // The game may run under a helper: its output, not Horizon's end, shows when it has ended.
  const ProcessResult result =
      runProcess(request({"spawn-apart", "2", "sleep", "600000", "spawn", "4", "sleep", "1000",
                          "err", "late", "err", "early"}));
  ASSERT_EQ(result.status, ProcessStatus::succeeded) << result.error->text();
  EXPECT_EQ(result.errorOutput, "earlylate");
  const DWORD apart = firstPid(result.output);
  EXPECT_TRUE(stillRunning(apart)) << "a process without the streams is let go";
  // The apart grandchild is still alive here and must be ended by hand.
  terminate(apart);
}

TEST_F(Process, KillsAChildWhoseCapturedOutputPassesItsLimit) {
  ProcessRequest endless = request({"out-repeat", "3000000", "x", "sleep", "600000"});
  // The limit is 1 MiB, against the 3,000,000 bytes the child writes before it sleeps. Capture
  // stops at the limit and the child is killed rather than left to sleep.
  endless.output.captureLimit = 1024 * 1024;
  const ProcessResult result = runProcess(endless);
  EXPECT_EQ(result.status, ProcessStatus::outputTooLarge);
  EXPECT_LE(result.output.size(), endless.output.captureLimit);
}

TEST_F(Process, ReportsAProgramThatCannotStart) {
  const std::string missing = utf8(folder.path() / "no-such-program.exe");
  // The error text must include the path of the program that could not start.
  const ProcessResult result = runProcess(request({}, missing));
  EXPECT_EQ(result.status, ProcessStatus::runFailed);
  ASSERT_TRUE(result.error);
  EXPECT_NE(result.error->text().find(missing), std::string::npos) << result.error->text();
}

// A batch file runs through the command interpreter; "ran" shows whether it was run at all.
class BatchFile : public Process {
 protected:
  // The script writes "ran" into a file in its own folder (%~dp0). It then echoes its first two
  // arguments without their quotes (%~1, %~2) and its third as received. Lines end in CRLF for the
  // interpreter.
  std::string batch(const std::string& name) const {
    const fs::path path = folder.path() / name;
    testing::writeWhole(path,
                        "@echo off\r\n"
                        "echo ran> \"%~dp0ran\"\r\n"
                        "echo [%~1][%~2][%3]\r\n");
    return utf8(path);
  }
  bool ran() const { return fs::exists(folder.path() / "ran"); }
};

TEST_F(BatchFile, RunsThroughTheCommandInterpreterWithItsArguments) {
  for (const std::string name : {"run.bat", "RUN.CMD", "with space.bat"}) {
    SCOPED_TRACE(name);
    const ProcessResult result =
        runProcess(request({"two words", "a,b;c=d", "plain"}, batch(name)));
    ASSERT_EQ(result.status, ProcessStatus::succeeded) << result.error->text();
    // Commas, semicolons and equals signs would split the interpreter's arguments unless quoted.
    // Getting "a,b;c=d" back whole therefore shows the argument was quoted.
    EXPECT_EQ(result.output, "[two words][a,b;c=d][plain]\r\n");
    EXPECT_TRUE(ran());
    // The marker is removed so the next name's check proves its own run.
    fs::remove(folder.path() / "ran");
  }
}

TEST_F(BatchFile, RefusesAnArgumentThatTheInterpreterCouldRunAsACommand) {
  const std::string program = batch("run.bat");
  // Each argument holds a character that the interpreter treats specially. The run is refused
  // before anything starts, so the marker file never appears.
  for (const std::string argument : {"a&calc", "a|b", "<in", ">out", "^", "%PATH%", "!x!",
                                     "say \"hi\"", "(", ")", "a\nb", "a\rb"}) {
    SCOPED_TRACE(argument);
    const ProcessResult result = runProcess(request({"fine", argument}, program));
    EXPECT_EQ(result.status, ProcessStatus::runFailed);
    ASSERT_TRUE(result.error);
    // Arguments are counted from 1, so "fine" is argument 1 and the refused one is argument 2.
    EXPECT_NE(result.error->text().find("argument 2"), std::string::npos) << result.error->text();
    EXPECT_FALSE(ran());
  }
}

TEST(CommandRunner, QuotesTheChildsErrorOutputAndItsExitCode) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Standard output is dropped and standard error is trimmed, so " \t нет профиля\n\n" becomes
  // "нет профиля". An empty standard error leaves two spaces between "Horizon:" and the
  // parenthesis.
  const std::vector<Case> cases = {
      {{"exit", "1"}, "Horizon:  (exit status 1)"},
      {{"out", "dropped", "err", " \t нет профиля\n\n", "exit", "3"},
       "Horizon: нет профиля (exit status 3)"},
      {{"exit", "0xc0000005"}, "Horizon:  (exit status 0xc0000005)"},
  };
  for (const Case& c : cases) {
    const Result<std::string> result = command(child, c.args);
    EXPECT_EQ(result.error().text(), c.error);
    EXPECT_FALSE(result);  // no value beside the error
  }
}

TEST(CommandRunner, EndsWithHorizonThoughAHelperHoldsItsStreamsAndRefusesAnOversizedReply) {
  // The child must end the command even though a grandchild keeps the streams. The reply starts
  // with the grandchild's id line, so only its end, "\n[]", is checked.
  const Result<std::string> listed = command(child, {"spawn", "2", "sleep", "600000", "out", "[]"});
  ASSERT_TRUE(listed) << listed.error().text();
  EXPECT_TRUE(listed->ends_with("\n[]")) << *listed;

  // 4194305 bytes is one byte over 4 MiB and is refused. Exactly 4194304 bytes passes whole.
  const Result<std::string> flooded = command(child, {"out-repeat", "4194305", "x"});
  EXPECT_EQ(flooded.error().text(), "Horizon: вывод horizon-launcher превысил 4 МиБ");
  const Result<std::string> exact = command(child, {"out-repeat", "4194304", "x"});
  ASSERT_TRUE(exact) << exact.error().text();
  EXPECT_EQ(exact->size(), 4194304u);
}

TEST(CommandRunner, SetupCommandShowsErrorOutputAndIsKilledAtItsLimit) {
  TempFolder folder;
  RedirectedStream console(STD_ERROR_HANDLE, folder.path() / "stderr");
  // The child's standard error reaches this program's console while it runs. Its "sleep" then
  // outlasts shortLimit, so it is killed with the setup time-out error.
  const Result<std::string> result =
      setupCommand(child, {"err", "скачиваю\n", "out", "{}", "sleep", "60000"}, shortLimit);
  EXPECT_EQ(console.finish(), "скачиваю\n");
  EXPECT_EQ(result.error().text(), "истекло время подготовки Horizon");
}

}  // namespace
}  // namespace zarnek
