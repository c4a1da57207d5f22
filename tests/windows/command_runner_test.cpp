// The command runners on Windows, with real children (child.cpp).
#include "horizon/command_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "windows_support.h"

namespace zarnek {
namespace {

using testing::RedirectedStream;
using testing::TempFolder;
using testing::utf8;

const std::string child = utf8(testing::testFolder() / "zarnek_test_child.exe");

// Long enough for a child that Wine starts on a busy machine to write its first bytes.
constexpr auto shortLimit = std::chrono::seconds(5);

// Each failure quotes the child's error output, trimmed of surrounding white space, and its exit
// code, and drops standard output. 0xc0000005 is shown in hexadecimal.
TEST(CommandRunner, QuotesTheChildsErrorOutputAndItsExitCode) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"exit", "1"}, "Horizon:  (exit status 1)"},
      {{"out", "dropped", "err", " \t нет профиля\n\n", "exit", "3"},
       "Horizon: нет профиля (exit status 3)"},
      {{"exit", "0xc0000005"}, "Horizon:  (exit status 0xc0000005)"},
  };
  for (const Case& c : cases) {
    const Result<std::string> result = runCommand(child, c.args);
    EXPECT_EQ(result.error().text(), c.error);
    EXPECT_FALSE(result);  // no value beside the error
  }
}

// The first helper keeps the shared standard output open for ten minutes. The call must still end
// when the direct child exits. The reply ends with "\n[]" because the helper's process id line
// comes first.
TEST(CommandRunner, EndsWithHorizonThoughAHelperHoldsItsStreamsAndRefusesAnOversizedReply) {
  const Result<std::string> listed =
      runCommand(child, {"spawn", "2", "sleep", "600000", "out", "[]"});
  ASSERT_TRUE(listed) << listed.error().text();
  EXPECT_TRUE(listed->ends_with("\n[]")) << *listed;

  // The limit is 4 MiB, which is 4194304 bytes: one byte over it fails, and exactly that many
  // succeed.
  const Result<std::string> flooded = runCommand(child, {"out-repeat", "4194305", "x"});
  EXPECT_EQ(flooded.error().text(), "Horizon: вывод horizon-launcher превысил 4 МиБ");
  const Result<std::string> exact = runCommand(child, {"out-repeat", "4194304", "x"});
  ASSERT_TRUE(exact) << exact.error().text();
  EXPECT_EQ(exact->size(), 4194304u);
}

// setupCommand passes the child's error output through to this process's standard error, captured
// here in a file. The child sleeps 60 seconds, well past the 5-second limit, so the result is the
// timeout error.
TEST(CommandRunner, SetupCommandShowsErrorOutputAndIsKilledAtItsLimit) {
  TempFolder folder;
  RedirectedStream console(STD_ERROR_HANDLE, folder.path() / "stderr");
  const Result<std::string> result =
      setupCommand(child, {"err", "скачиваю\n", "out", "{}", "sleep", "60000"}, shortLimit);
  EXPECT_EQ(console.finish(), "скачиваю\n");
  EXPECT_EQ(result.error().text(), "истекло время подготовки Horizon");
}

}  // namespace
}  // namespace zarnek
