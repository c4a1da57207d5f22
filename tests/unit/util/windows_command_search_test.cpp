#include "util/windows_command_search.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "util/windows_path.h"

namespace zarnek {
namespace {

// A Windows machine in memory: a few variables, a set of files and a current folder.
class FakeWindows : public SearchSystem {
 public:
  std::map<std::string, std::string, std::less<>> variables;
  std::set<std::string> files;  // absolute and clean
  std::string currentFolder = R"(C:\work)";

  std::optional<std::string> env(std::string_view name) const override {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  }
  bool isFileNotFolder(const std::string& path) const override {
    return files.contains(absolute(path));
  }
  bool sameFile(const std::string& first, const std::string& second) const override {
    return isFileNotFolder(first) && absolute(first) == absolute(second);
  }

 private:
  std::string absolute(const std::string& path) const {
    return isWindowsAbsolutePath(path) ? cleanWindowsPath(path)
                                       : joinWindowsPath({currentFolder, path});
  }
};

TEST(WindowsCommandSearch, FollowsPathAndPathextAndRefusesTheCurrentFolder) {
  const std::set<std::string> files = {
      R"(C:\bin\horizon-launcher.exe)",
      R"(C:\bin\tool.bat)",
      R"(C:\bin\tool.cmd)",
      R"(C:\bin\data.v2.exe)",
      R"(C:\bin\script.py)",
      R"(C:\other\horizon-launcher.exe)",
      R"(C:\Users\Мария\AppData\Local\Programs\Horizon Launcher\horizon-launcher.exe)",
      R"(C:\work\horizon-launcher.exe)",
      R"(C:\work\local.exe)",
      R"(C:\work\rel\reltool.exe)",
  };
  const std::optional<std::string> unset;
  struct Case {
    std::string candidate;
    std::string path;
    std::optional<std::string> pathext;
    std::optional<std::string> noCurrentFolder;  // NoDefaultCurrentDirectoryInExePath
    std::string found;                           // empty when the search must fail
  };
  const Case cases[] = {
      // A bare name found in the current folder fails unless PATH leads to that same file.
      {"horizon-launcher", R"(C:\bin)", unset, unset, ""},
      {"horizon-launcher", R"(C:\work;C:\bin)", unset, unset, R"(C:\work\horizon-launcher.exe)"},
      {"local", R"(C:\bin)", unset, unset, ""},
      // The variable's presence alone, even empty, turns the current folder off.
      {"horizon-launcher", R"(C:\bin)", unset, "", R"(C:\bin\horizon-launcher.exe)"},
      {"local", R"(C:\bin)", unset, "1", ""},
      // A match through a relative PATH entry fails, "." included.
      {"reltool", R"(rel;C:\bin)", unset, "1", ""},
      {"horizon-launcher", R"(.;C:\bin)", unset, unset, ""},
      // Empty entries are skipped; extensions come in PATHEXT's order, lower-cased, with a dot.
      {"tool", R"(;;C:\bin\;)", unset, unset, R"(C:\bin\tool.bat)"},
      {"tool", R"(C:\bin)", "", unset, R"(C:\bin\tool.bat)"},
      {"tool", R"(C:\bin)", ";CMD;.BAT", unset, R"(C:\bin\tool.cmd)"},
      {"tool", R"(C:\bin)", ".EXE", unset, ""},
      // A name with a dot is tried as it is, then with the extensions appended.
      {"script.py", R"(C:\bin)", unset, unset, R"(C:\bin\script.py)"},
      {"data.v2", R"(C:\bin)", unset, unset, R"(C:\bin\data.v2.exe)"},
      {"horizon-launcher", "", unset, unset, ""},
      // A candidate with "\", "/" or ":" is tested directly, the current folder allowed.
      {R"(C:\other\horizon-launcher)", R"(C:\bin)", unset, unset,
       R"(C:\other\horizon-launcher.exe)"},
      {"C:/Users/Мария/AppData/Local/Programs/Horizon Launcher/horizon-launcher.exe", "", unset,
       unset, "C:/Users/Мария/AppData/Local/Programs/Horizon Launcher/horizon-launcher.exe"},
      {R"(rel\reltool)", "", unset, unset, R"(rel\reltool.exe)"},
      {R"(C:\missing\horizon-launcher.exe)", R"(C:\bin)", unset, unset, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.candidate + " PATH=" + c.path + " PATHEXT=" + c.pathext.value_or("(unset)"));
    FakeWindows system;
    system.files = files;
    system.variables["PATH"] = c.path;
    if (c.pathext) system.variables["PATHEXT"] = *c.pathext;
    if (c.noCurrentFolder)
      system.variables["NoDefaultCurrentDirectoryInExePath"] = *c.noCurrentFolder;
    const Result<std::string> result = searchWindowsCommand(c.candidate, system);
    if (c.found.empty()) {
      EXPECT_FALSE(result) << "found " << *result;
    } else {
      ASSERT_TRUE(result) << result.error().text();
      EXPECT_EQ(*result, c.found);
    }
  }
}

}  // namespace
}  // namespace zarnek
