// Console output on Windows when the standard streams are files. (Under Wine without a display a
// console window cannot be made and read back, so the wide-character path is not tested here.)
#include "platform/console.h"

#include <gtest/gtest.h>

#include "windows_support.h"

namespace zarnek::testing {
namespace {

const std::string text = "Zarnek Workshop \u2022 0.1.0\nОткройте окно: http://127.0.0.1:1/#ab \n";

TEST(Console, WritesTheExactUtf8BytesToAFileWithoutCarriageReturns) {
  TempFolder folder;
  struct Case {
    DWORD stream;
    void (*write)(std::string_view);
  };
  for (const Case& c : {Case{STD_OUTPUT_HANDLE, platform::writeStdout},
                        Case{STD_ERROR_HANDLE, platform::writeStderr}}) {
    RedirectedStream redirected(c.stream, folder.path() / "stream");
    c.write(text);
    c.write("");
    c.write("\xd0");  // half a character: a file gets it as it comes
    c.write("\x9f");
    EXPECT_EQ(redirected.finish(), text + "\xd0\x9f");
  }
}

}  // namespace
}  // namespace zarnek::testing
