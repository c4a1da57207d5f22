#include "horizon/horizon_lookup.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "platform/program_search.h"
#include "support/environment_override.h"
#include "support/temp_folder.h"

namespace zarnek {
namespace {

namespace fs = std::filesystem;

const std::string notFound =
    "Установите и откройте Horizon. Если он уже установлен, задайте путь к horizon-launcher в "
    "переменной ZARNEK_HORIZON.";

// A temporary tree of files, which is also the current folder's parent: the tests run inside
// its "work" folder. Everything is removed and the old current folder restored at the end.
class ProgramTree : public ::testing::Test {
 protected:
  ProgramTree() : root_(folder_.path()) {
    previousFolder_ = fs::current_path();
    fs::create_directories(root_ / "work");
    fs::current_path(root_ / "work");
  }
  ~ProgramTree() override { fs::current_path(previousFolder_); }

  // The absolute path of `relative` inside the tree.
  std::string at(const std::string& relative) const { return (root_ / relative).string(); }

  void file(const std::string& relative, mode_t mode) const {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), mode);
  }
  void folder(const std::string& relative) const { fs::create_directories(root_ / relative); }

  testing::EnvironmentOverride environment_;

 private:
  testing::TempFolder folder_;
  fs::path root_;
  fs::path previousFolder_;
};

TEST_F(ProgramTree, FindsExecutableFilesAlongAbsolutePathEntriesOnly) {
  file("bin/tool", 0755);
  file("bin/plain", 0644);
  file("bin2/plain", 0700);
  folder("bin/folder");
  ::chmod(at("bin/folder").c_str(), 0755);
  file("work/local", 0755);
  file("work/sub/reltool", 0755);

  struct Case {
    std::string candidate;
    std::string path;
    std::string found;  // empty when the search must fail
  };
  const Case cases[] = {
      {"tool", at("bin"), at("bin/tool")},
      {"tool", "::" + at("bin") + "/:", at("bin/tool")},
      {"plain", at("bin") + ":" + at("bin2"), at("bin2/plain")},  // not executable: skipped
      {"folder", at("bin"), ""},
      {"tool", "", ""},
      // Nothing is taken from the current folder unless the candidate names it as a path.
      {"local", ".:" + at("bin"), ""},
      {"reltool", "sub:" + at("bin"), ""},
      {"./local", at("bin"), "./local"},
      // A path is tested as it stands.
      {at("bin/../bin/tool"), "", at("bin/../bin/tool")},
      {at("bin/plain"), at("bin2"), ""},
      {at("bin/folder"), "", ""},
      {at("bin/missing"), at("bin"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.candidate + " PATH=" + c.path);
    environment_.set("PATH", c.path);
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
  file("bin/horizon-launcher", 0755);
  file("bin/my-horizon", 0755);
  file("custom/horizon", 0755);
  file("local/Programs/Horizon Launcher/horizon-launcher.exe", 0755);
  file("work/horizon-launcher", 0755);  // never taken: it is only in the current folder
  file("work/Programs/Horizon Launcher/horizon-launcher.exe", 0755);
  folder("empty");

  const std::optional<std::string> unset;
  struct Case {
    std::optional<std::string> chosen;  // ZARNEK_HORIZON
    std::optional<std::string> localAppData;
    std::string path;
    std::string found;  // empty when horizon must fail
  };
  const Case cases[] = {
      {at("custom/horizon"), at("local"), at("bin"), at("custom/horizon")},
      {at("custom/missing"), at("local"), at("bin"), at("bin/horizon-launcher")},
      {at("custom/missing"), at("local"), at("empty"),
       at("local/Programs/Horizon Launcher/horizon-launcher.exe")},
      {"my-horizon", unset, at("bin"), at("bin/my-horizon")},
      {"", at("empty"), at("bin"), at("bin/horizon-launcher")},
      {unset, at("empty"), ".:" + at("empty"), ""},
      // Without an absolute LOCALAPPDATA there is no install path: the one below the current
      // folder is never taken.
      {unset, "", at("empty"), ""},
      {unset, unset, at("empty"), ""},
      {unset, ".", at("empty"), ""},
      {unset, "../work", at("empty"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.value_or("(unset)") +
                 " LOCALAPPDATA=" + c.localAppData.value_or("(unset)") + " PATH=" + c.path);
    environment_.set("ZARNEK_HORIZON", c.chosen);
    environment_.set("LOCALAPPDATA", c.localAppData);
    environment_.set("PATH", c.path);
    const Result<std::string> result = findHorizon();
    if (c.found.empty()) {
      EXPECT_EQ(result.error().text(), notFound);
    } else {
      ASSERT_TRUE(result) << result.error().text();
      EXPECT_EQ(*result, c.found);
    }
  }
}

}  // namespace
}  // namespace zarnek
