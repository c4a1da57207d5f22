// The process layer with real children: a small /bin/sh program on POSIX, the helper program of
// tests/windows/child.cpp on Windows. Each case gives its child for both systems; a case that
// only one system can show is kept to that system.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include "windows/windows_support.h"
#else
#include <signal.h>

#include "support/captured_stream.h"
#include "support/process_probe.h"
#include "support/temp_folder.h"
#endif

namespace zarnek::platform {
namespace {

namespace fs = std::filesystem;

// What the child does, said once for each system: a shell body on POSIX, the helper's actions on
// Windows.
struct Child {
  std::string posix;
  std::vector<std::string> windows;
};

#ifdef _WIN32
using Pid = DWORD;
using testing::awaitProcessEnded;
using testing::utf8;

const std::string helper = utf8(testing::testFolder() / ZARNEK_TEST_CHILD_FROM_TESTS);

// The POSIX children's shell text, not run here.
std::string repeat(std::size_t, char) {
  return {};
}

// Long enough for a child that Wine starts on a busy machine to write its first bytes.
constexpr auto shortLimit = std::chrono::seconds(5);

bool stillRunning(Pid pid) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return false;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

void terminate(Pid pid) {
  const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
  if (process == nullptr) return;
  TerminateProcess(process, 1);
  CloseHandle(process);
}

// Sends this program's standard error into a file until finish().
class CapturedErrors {
 public:
  explicit CapturedErrors(const fs::path& folder) : stream_(STD_ERROR_HANDLE, folder / "stderr") {}
  std::string finish() { return stream_.finish(); }

 private:
  testing::RedirectedStream stream_;
};

class Process : public ::testing::Test {
 protected:
  ProcessRequest request(const Child& child) const {
    ProcessRequest made;
    made.program = helper;
    made.args = child.windows;
    return made;
  }
  std::string missingProgram() const { return utf8(folder_.path() / "no-such-program.exe"); }
  fs::path scratch() const { return folder_.path(); }

  testing::TempFolder folder_;
};

// The process id that the helper's "spawn" wrote first on its standard output.
Pid firstPid(const std::string& output) {
  return static_cast<Pid>(std::stoul(output.substr(0, output.find('\n'))));
}
#else
using Pid = pid_t;
using testing::awaitProcessEnded;
using testing::repeat;

std::string utf8(const fs::path& path) {
  return path.string();
}

constexpr auto shortLimit = std::chrono::seconds(1);

bool stillRunning(Pid pid) {
  return !testing::processEnded(pid);
}

void terminate(Pid pid) {
  ::kill(pid, SIGKILL);
}

// Sends this program's standard error into a file until finish().
class CapturedErrors {
 public:
  explicit CapturedErrors(const fs::path&) : stream_(2) {}
  std::string finish() { return stream_.finish(); }

 private:
  testing::CapturedStream stream_;
};

class Process : public ::testing::Test {
 protected:
  ProcessRequest request(const Child& child) const {
    ProcessRequest made;
    made.program = programs_.script("child", child.posix);
    return made;
  }
  std::string missingProgram() const { return programs_ / "no-such-program"; }
  fs::path scratch() const { return programs_.path(); }

  testing::TempFolder programs_;
};

// The process id that a script printed first on its standard output.
Pid firstPid(const std::string& output) {
  return static_cast<Pid>(std::stol(output.substr(0, output.find('\n'))));
}
#endif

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
  const ProcessResult result =
      runProcess(request({"{ " + repeat(2'000'000, 'e') + "; } >&2; " + repeat(3'000'000, 'o') +
                              "; { " + repeat(2'000'000, 'E') + "; } >&2",
                          {"err-repeat", "2000000", "e", "out-repeat", "3000000", "o", "err-repeat",
                           "2000000", "E"}}));
  ASSERT_EQ(result.status, ProcessStatus::succeeded) << result.error->text();
  EXPECT_EQ(result.output, std::string(3'000'000, 'o'));
  EXPECT_EQ(result.errorOutput, std::string(2'000'000, 'e') + std::string(2'000'000, 'E'));
}

TEST_F(Process, CapturesBytesExactlyAndCopiesEachPieceToEveryWriterInOrder) {
  ProcessRequest copied = request({"printf 'line one\\nline two\\n'; echo один >&2; " +
                                       repeat(200'000, 'x') + " >&2; echo два >&2",
                                   {"out", "line one\nline two\n", "err", "один\n", "err-repeat",
                                    "200000", "x", "err", "два\n"}});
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
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i % 2 == 0 ? '1' : '2');
}

TEST_F(Process, ReportsTheExitCodeAndWhatElseEndedTheChild) {
  struct Case {
    Child child;
    ProcessStatus status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"printf kept; exit 0", {"out", "kept", "exit", "0"}}, ProcessStatus::succeeded, ""},
      {{"printf kept; exit 3", {"out", "kept", "exit", "3"}},
       ProcessStatus::exitFailed,
       "exit status 3"},
#ifdef _WIN32
      // Only Windows has exit codes this large: the exception codes.
      {{"", {"out", "kept", "exit", "0xc0000005"}},
       ProcessStatus::exitFailed,
       "exit status 0xc0000005"},
#else
      // Only POSIX has signals.
      {{"printf kept; kill -9 $$", {}}, ProcessStatus::exitFailed, "terminated by signal 9"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const ProcessResult result = runProcess(request(c.child));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error ? result.error->text() : "", c.error);
    EXPECT_EQ(result.output, "kept");
  }
}

TEST_F(Process, StandardInputIsTheNullDevice) {
  const ProcessResult result = runProcess(request({"printf stdin:%s \"$(wc -c)\"", {"stdin"}}));
  ASSERT_EQ(result.status, ProcessStatus::succeeded) << result.error->text();
  EXPECT_EQ(result.output, "stdin:0");
}

TEST_F(Process, PassesInheritedErrorOutputStraightToThisProgramsStream) {
  ProcessRequest passed = request({"printf 'straight through\\n' >&2; printf captured",
                                   {"err", "straight through\n", "out", "captured"}});
  passed.errorOutput.mode = StreamMode::inherit;
  CapturedErrors errors(scratch());
  const ProcessResult result = runProcess(passed);
  EXPECT_EQ(errors.finish(), "straight through\n");
  ASSERT_EQ(result.status, ProcessStatus::succeeded) << result.error->text();
  EXPECT_EQ(result.output, "captured");
  EXPECT_EQ(result.errorOutput, "");
}

TEST_F(Process, KillsTheChildAtTheDeadlineWhetherItsStreamsAreClosedOrHeldByAGrandchild) {
  // One child has let go of its streams and is learnt to be running only from the system; the
  // other leaves a grandchild holding them. The run must wait for neither.
  const fs::path release = scratch() / "release";
  const std::vector<Child> children = {
      {"printf before; exec >/dev/null 2>&1; exec sleep 30", {"out", "before", "sleep", "60000"}},
      {"printf before; sleep 3600 & exec sleep 30",
       {"out", "before", "hold", utf8(release), "sleep", "60000"}},
  };
  for (const Child& child : children) {
    SCOPED_TRACE(child.posix);
    ProcessRequest slow = request(child);
    slow.deadline = std::chrono::steady_clock::now() + shortLimit;
    const ProcessResult result = runProcess(slow);
    EXPECT_EQ(result.status, ProcessStatus::limitExpired);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind(), ErrorKind::timedOut);
    EXPECT_EQ(result.output, "before");
  }
#ifdef _WIN32
  testing::writeWhole(release, "");
#endif
}

TEST_F(Process, KillsEveryProcessOfTheChildsGroupOrJobAtTheDeadline) {
  // One grandchild holds the output pipes, the other has let go of them; neither may outlive
  // the kill.
  const std::vector<Child> children = {
      {"sleep 3600 & echo $!; exec sleep 3600",
       {"spawn", "2", "sleep", "600000", "sleep", "600000"}},
      {"sleep 3600 >/dev/null 2>&1 & echo $!; exec sleep 3600",
       {"spawn-apart", "2", "sleep", "600000", "sleep", "600000"}},
  };
  for (const Child& child : children) {
    SCOPED_TRACE(child.posix);
    ProcessRequest slow = request(child);
    slow.deadline = std::chrono::steady_clock::now() + shortLimit;
    slow.streamGraceAfterExit = std::chrono::seconds(2);
    const ProcessResult result = runProcess(slow);
    EXPECT_EQ(result.status, ProcessStatus::limitExpired);
    ASSERT_FALSE(result.output.empty());
    EXPECT_TRUE(awaitProcessEnded(firstPid(result.output)));
  }
}

TEST_F(Process, EndsWithTheChildThoughAHelperHoldsItsStreamsAndEndsTheHelper) {
  // Without the grace the run would wait for the helper's long sleep.
  ProcessRequest leaving = request({"sleep 3600 & echo $!; printf hi >&2; exit 4",
                                    {"spawn", "2", "sleep", "600000", "err", "hi", "exit", "4"}});
  leaving.streamGraceAfterExit = std::chrono::seconds(2);
  leaving.deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
  const ProcessResult result = runProcess(leaving);
  EXPECT_EQ(result.status, ProcessStatus::exitFailed);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->text(), "exit status 4");
  EXPECT_EQ(result.errorOutput, "hi");
  ASSERT_FALSE(result.output.empty());
  EXPECT_TRUE(awaitProcessEnded(firstPid(result.output)));
}

TEST_F(Process, WithoutAGraceWaitsUntilTheStreamsCloseAndLeavesWhatStaysBehind) {
  // The game may run under a helper: its output, not Horizon's end, shows when it has ended.
  const ProcessResult result =
      runProcess(request({"sleep 3600 >/dev/null 2>&1 & echo $!; (sleep 1; printf late >&2) & "
                          "printf early >&2",
                          {"spawn-apart", "2", "sleep", "600000", "spawn", "4", "sleep", "1000",
                           "err", "late", "err", "early"}}));
  ASSERT_EQ(result.status, ProcessStatus::succeeded) << result.error->text();
  EXPECT_EQ(result.errorOutput, "earlylate");
  const Pid apart = firstPid(result.output);
  EXPECT_TRUE(stillRunning(apart)) << "a process without the streams is let go";
  terminate(apart);
}

TEST_F(Process, KillsAChildWhoseCapturedOutputPassesItsLimit) {
  // An endless writer would otherwise fill the memory.
  ProcessRequest endless =
      request({"exec cat /dev/zero", {"out-repeat", "3000000", "x", "sleep", "600000"}});
  endless.output.captureLimit = 1024 * 1024;
  const ProcessResult result = runProcess(endless);
  EXPECT_EQ(result.status, ProcessStatus::outputTooLarge);
  EXPECT_TRUE(result.error);
  EXPECT_LE(result.output.size(), endless.output.captureLimit);

  ProcessRequest exact = request({repeat(1024 * 1024, 'x'), {"out-repeat", "1048576", "x"}});
  exact.output.captureLimit = 1024 * 1024;
  const ProcessResult fits = runProcess(exact);
  ASSERT_EQ(fits.status, ProcessStatus::succeeded) << fits.error->text();
  EXPECT_EQ(fits.output.size(), exact.output.captureLimit);
}

TEST_F(Process, ReportsAProgramThatCannotStart) {
  ProcessRequest missing;
  missing.program = missingProgram();
  const ProcessResult result = runProcess(missing);
  EXPECT_EQ(result.status, ProcessStatus::runFailed);
  ASSERT_TRUE(result.error);
  EXPECT_NE(result.error->text().find(missing.program), std::string::npos) << result.error->text();
}

#ifdef _WIN32
// Windows hands a child one command line, which the child splits again by its own rules: every
// argument must survive the round trip.
TEST_F(Process, EveryArgumentReachesTheChildExactlyAsGiven) {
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
  const fs::path copied = folder_.path() / u8"папка с пробелом" / "child copy.exe";
  fs::create_directories(copied.parent_path());
  fs::copy_file(testing::fromUtf8(helper), copied);

  for (const std::string& program : {helper, utf8(copied)}) {
    SCOPED_TRACE(program);
    ProcessRequest echoed;
    echoed.program = program;
    echoed.args = {"args"};
    echoed.args.insert(echoed.args.end(), arguments.begin(), arguments.end());
    const ProcessResult result = runProcess(echoed);
    ASSERT_EQ(result.status, ProcessStatus::succeeded) << result.error->text();
    // The helper's "args" output: every argument ended by a zero byte.
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t end; (end = result.output.find('\0', start)) != std::string::npos;
         start = end + 1) {
      words.push_back(result.output.substr(start, end - start));
    }
    EXPECT_EQ(start, result.output.size()) << "unterminated argument";
    EXPECT_EQ(words, arguments);
  }
}

// A batch file runs through the command interpreter; "ran" shows whether it was run at all.
class BatchFile : public Process {
 protected:
  ProcessRequest batch(const std::string& name, const std::vector<std::string>& args) const {
    const fs::path path = folder_.path() / name;
    testing::writeWhole(path,
                        "@echo off\r\n"
                        "echo ran> \"%~dp0ran\"\r\n"
                        "echo [%~1][%~2][%3]\r\n");
    ProcessRequest made;
    made.program = utf8(path);
    made.args = args;
    return made;
  }
  bool ran() const { return fs::exists(folder_.path() / "ran"); }
};

TEST_F(BatchFile, RunsThroughTheCommandInterpreterWithItsArguments) {
  for (const std::string name : {"run.bat", "RUN.CMD", "with space.bat"}) {
    SCOPED_TRACE(name);
    const ProcessResult result = runProcess(batch(name, {"two words", "a,b;c=d", "plain"}));
    ASSERT_EQ(result.status, ProcessStatus::succeeded) << result.error->text();
    EXPECT_EQ(result.output, "[two words][a,b;c=d][plain]\r\n");
    EXPECT_TRUE(ran());
    fs::remove(folder_.path() / "ran");
  }
}

TEST_F(BatchFile, RefusesAnArgumentThatTheInterpreterCouldRunAsACommand) {
  for (const std::string argument : {"a&calc", "a|b", "<in", ">out", "^", "%PATH%", "!x!",
                                     "say \"hi\"", "(", ")", "a\nb", "a\rb"}) {
    SCOPED_TRACE(argument);
    const ProcessResult result = runProcess(batch("run.bat", {"fine", argument}));
    EXPECT_EQ(result.status, ProcessStatus::runFailed);
    ASSERT_TRUE(result.error);
    EXPECT_NE(result.error->text().find("argument 2"), std::string::npos) << result.error->text();
    EXPECT_FALSE(ran());
  }
}
#endif

}  // namespace
}  // namespace zarnek::platform
