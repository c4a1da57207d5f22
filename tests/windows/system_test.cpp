// The smaller Windows facilities against the real system: random bytes, the program search along
// PATH with PATHEXT, and the lookup of horizon-launcher built on it. (SHA-256 is tried on both
// systems with the pack's tests.)
#include <gtest/gtest.h>

#include <vector>

#include "horizon/horizon_lookup.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "windows_support.h"

namespace zarnek::testing {
namespace {

namespace fs = std::filesystem;

TEST(RandomBytes, GivesTheCountAskedForAndNewBytesEachTime) {
  const Result<std::string> first = platform::randomBytes(32);
  const Result<std::string> second = platform::randomBytes(32);
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(first->size(), 32u);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(*platform::randomBytes(0), "");
}

// A temporary tree of files, whose "work" folder is the current folder while the test runs.
class ProgramTree : public ::testing::Test {
 protected:
  ProgramTree() : previous_(fs::current_path()) {
    fs::create_directories(root() / "work");
    fs::current_path(root() / "work");
  }
  ~ProgramTree() override { fs::current_path(previous_); }

  fs::path root() const { return folder_.path(); }
  std::string at(const std::string& relative) const {
    return platform::joinPath({utf8(root()), relative});
  }
  void file(const std::string& relative, const std::string& content = "program") const {
    const fs::path path = fromUtf8(at(relative));
    fs::create_directories(path.parent_path());
    writeWhole(path, content);
  }

  EnvironmentOverride environment_;

 private:
  TempFolder folder_;
  fs::path previous_;
};

TEST_F(ProgramTree, FindsCommandsAlongPathWithTheExecutableExtensions) {
  file(R"(bin\tool.exe)");
  file(R"(bin\script.cmd)");
  file(R"(bin\both.bat)");
  file(R"(bin\both.exe)");
  fs::create_directories(fromUtf8(at(R"(bin\folder.exe)")));
  file(R"(другая папка\tool.exe)");
  file(R"(work\local.exe)");
  file(R"(work\tool.exe)", "another program");
  file(R"(work\same.exe)");

  const std::optional<std::string> unset;
  struct Case {
    std::string candidate;
    std::string path;
    std::optional<std::string> pathext;
    std::optional<std::string> noCurrentFolder;
    std::string found;  // empty when the search must fail
  };
  const std::string work = at("work");
  const std::vector<Case> cases = {
      {"tool", at("bin"), unset, unset, ""},  // the current folder holds another tool.exe
      {"tool", at("bin"), unset, "", at(R"(bin\tool.exe)")},
      {"TOOL", at("другая папка") + ";" + at("bin"), unset, "", at(R"(другая папка\TOOL.exe)")},
      {"script", ";;" + at("bin"), unset, unset, at(R"(bin\script.cmd)")},
      {"both", at("bin"), ".BAT;.EXE", unset, at(R"(bin\both.bat)")},
      {"both", at("bin"), "exe", unset, at(R"(bin\both.exe)")},
      {"script", at("bin"), ".EXE", unset, ""},
      {"folder", at("bin"), unset, unset, ""},
      {"local", at("bin"), unset, unset, ""},  // only in the current folder
      // The current folder's file counts when PATH leads to that same file, however spelled.
      {"same", work, unset, unset, at(R"(work\same.exe)")},
      {"same", utf8(fs::path(work).generic_wstring()), unset, unset, at(R"(work\same.exe)")},
      {"same", ".", unset, unset, ""},  // a relative entry
      {R"(.\local)", "", unset, unset, R"(.\local.exe)"},
      {at(R"(bin\tool)"), "", unset, unset, at(R"(bin\tool.exe)")},
      {at(R"(bin\folder.exe)"), "", unset, unset, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.candidate + " PATH=" + c.path);
    environment_.set("PATH", c.path);
    environment_.set("PATHEXT", c.pathext);
    environment_.set("NoDefaultCurrentDirectoryInExePath", c.noCurrentFolder);
    const Result<std::string> result = platform::findProgram(c.candidate);
    if (c.found.empty()) {
      EXPECT_FALSE(result) << "found " << *result;
    } else {
      ASSERT_TRUE(result) << result.error().text();
      EXPECT_EQ(*result, c.found);
    }
  }
}

TEST_F(ProgramTree, HorizonTriesTheVariableThenTheBareNameThenTheUserInstall) {
  file(R"(bin\horizon-launcher.exe)");
  file(R"(custom\horizon.exe)");
  file(R"(local\Programs\Horizon Launcher\horizon-launcher.exe)");
  file(R"(work\Programs\Horizon Launcher\horizon-launcher.exe)");
  fs::create_directories(fromUtf8(at("empty")));

  const std::optional<std::string> unset;
  struct Case {
    std::optional<std::string> chosen;  // ZARNEK_HORIZON
    std::optional<std::string> localAppData;
    std::string path;
    std::string found;  // empty when horizon must fail
  };
  const std::vector<Case> cases = {
      {at(R"(custom\horizon)"), at("local"), at("bin"), at(R"(custom\horizon.exe)")},
      {at(R"(custom\missing)"), at("local"), at("bin"), at(R"(bin\horizon-launcher.exe)")},
      {unset, at("local"), at("empty"),
       at(R"(local\Programs\Horizon Launcher\horizon-launcher.exe)")},
      {unset, at("local") + "\\", at("empty"),
       at(R"(local\Programs\Horizon Launcher\horizon-launcher.exe)")},
      // Without an absolute LOCALAPPDATA there is no install path: the one below the current
      // folder is never taken, nor one on the current drive.
      {unset, unset, at("empty"), ""},
      {unset, "", at("empty"), ""},
      {unset, ".", at("empty"), ""},
      {unset, R"(..\work)", at("empty"), ""},
      {unset, at("work").substr(2), at("empty"), ""},
      {unset, at("work").substr(0, 2) + "work", at("empty"), ""},
      {unset, at("empty"), at("empty"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.value_or("(unset)") +
                 " LOCALAPPDATA=" + c.localAppData.value_or("(unset)") + " PATH=" + c.path);
    environment_.set("ZARNEK_HORIZON", c.chosen);
    environment_.set("LOCALAPPDATA", c.localAppData);
    environment_.set("PATH", c.path);
    const Result<std::string> result = findHorizon();
    if (c.found.empty()) {
      EXPECT_FALSE(result) << "found " << *result;
    } else {
      ASSERT_TRUE(result) << result.error().text();
      EXPECT_EQ(*result, c.found);
    }
  }
}

}  // namespace
}  // namespace zarnek::testing
