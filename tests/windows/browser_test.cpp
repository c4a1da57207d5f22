// The browser opener on Windows: which program it runs, and with what.
#include "platform/browser.h"

#include <gtest/gtest.h>

#include "windows_support.h"

namespace zarnek::testing {
namespace {

namespace fs = std::filesystem;

// A stand-in "rundll32" (the test child under that name, see child.cpp) first on PATH records the
// arguments it was given, each ended by a zero byte.
TEST(OpenBrowser, RunsRundll32FromThePathWithTheHandlerAndTheAddress) {
  TempFolder folder;
  const fs::path bin = folder.path() / "bin";
  fs::create_directories(bin);
  fs::copy_file(testFolder() / "zarnek_test_child.exe", bin / "rundll32.exe");
  const fs::path record = folder.path() / "opened";
  EnvironmentOverride environment;
  environment.set("PATH", utf8(bin) + ";" + platform::environmentVariable("PATH").value_or(""));
  environment.set("ZARNEK_TEST_RECORD", utf8(record));

  const std::string address = "http://127.0.0.1:8080/#" + std::string(64, 'a');
  platform::openBrowser(address);
  EXPECT_EQ(readWhole(record), std::string("url.dll,FileProtocolHandler") + '\0' + address + '\0');
}

// With no rundll32 on PATH the call returns having started nothing, not even the stand-in that
// waits in the current folder.
TEST(OpenBrowser, IgnoresAnOpenerThatCannotBeFound) {
  TempFolder folder;
  const fs::path emptyBin = folder.path() / "bin";
  fs::create_directories(emptyBin);
  fs::copy_file(testFolder() / "zarnek_test_child.exe", folder.path() / "rundll32.exe");
  const fs::path record = folder.path() / "opened";
  EnvironmentOverride environment;
  environment.set("PATH", utf8(emptyBin));
  environment.set("ZARNEK_TEST_RECORD", utf8(record));
  const fs::path before = fs::current_path();
  fs::current_path(folder.path());

  platform::openBrowser("http://127.0.0.1:1/#x");

  fs::current_path(before);
  EXPECT_FALSE(fs::exists(record));
}

}  // namespace
}  // namespace zarnek::testing
