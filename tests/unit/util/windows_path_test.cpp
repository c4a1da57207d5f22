/*
 * Checks the text-only Windows path helpers against tables of inputs and expected results. They
 * test whether a path is absolute, clean separators and dot parts without touching files, turn a
 * path into the extended-length form and join parts. Cleaning keeps the volume at the front,
 * whether a drive, a network share or a device prefix, and dots never climb above it.
 */
#include "util/windows_path.h"

#include <gtest/gtest.h>

namespace zarnek {
namespace {

TEST(WindowsAbsolutePath, NeedsADriveRootOrTwoLeadingSeparators) {
  struct Case {
    std::string_view path;
    bool absolute;
  };
  // "C:" and "C:x" depend on drive C's current folder and "\x" on the current drive, so none of
  // them is absolute.
  const Case cases[] = {
      {R"(C:\x)", true}, {"C:/x", true},   {R"(\\server\share)", true},
      {"//x", true},     {R"(C:\)", true}, {"C:", false},
      {"C:x", false},    {R"(\x)", false}, {"/x", false},
      {"x", false},      {"", false},      {R"(.\C:\x)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isWindowsAbsolutePath(c.path), c.absolute) << c.path;
}

TEST(WindowsPathClean, KeepsTheVolumeAndResolvesDotsByText) {
  struct Case {
    std::string_view path;
    std::string_view clean;
  };
  // Above a root, ".." is dropped, as in "C:\a\b\..\..\.." giving "C:\". In a relative path it is
  // kept: "a\..\..\b" gives "..\b".
  const Case cases[] = {
      {"", "."},
      {"C:", "C:."},
      {R"(C:\)", R"(C:\)"},
      {"C:/a//b/./c/", R"(C:\a\b\c)"},
      {R"(C:\a\b\..\..\..)", R"(C:\)"},
      {R"(C:a\..\..\b)", R"(C:..\b)"},
      {R"(a\..\..\b)", R"(..\b)"},
      {R"(\a\..\..\b)", R"(\b)"},
      {R"(\\host\share\a\..\..\b)", R"(\\host\share\b)"},
      {"//host/share", R"(\\host\share)"},
      {R"(\\?\C:\a\..\b)", R"(\\?\C:\b)"},
      {R"(a\..\c:)", R"(.\c:)"},  // must not turn into drive C
      {"foo:bar", "foo:bar"},     // untouched text keeps its meaning
  };
  for (const Case& c : cases) EXPECT_EQ(cleanWindowsPath(c.path), c.clean) << c.path;
}

TEST(WindowsExtendedLengthPath, PrefixesCleanedAbsolutePathsOnly) {
  struct Case {
    std::string_view path;
    std::string_view extended;
  };
  // A drive path gets "\\?\" in front, and a network path has its two leading separators replaced
  // by "\\?\UNC\". The path is cleaned first, because the system leaves dots under that prefix
  // unresolved.
  const Case cases[] = {
      {R"(C:\Games\Zarnek\mods\zarnek.hmod)", R"(\\?\C:\Games\Zarnek\mods\zarnek.hmod)"},
      {"c:/Games//Zarnek/./saves/../mods/", R"(\\?\c:\Games\Zarnek\mods)"},
      {R"(C:\)", R"(\\?\C:\)"},
      {R"(\\server\share\Games\x)", R"(\\?\UNC\server\share\Games\x)"},
      {"//server/share/a/../b", R"(\\?\UNC\server\share\b)"},
      // Already in a device form: the system takes these as they are.
      {R"(\\?\C:\a\..\b)", R"(\\?\C:\a\..\b)"},
      {R"(\\?\UNC\server\share)", R"(\\?\UNC\server\share)"},
      {R"(\\.\pipe\x)", R"(\\.\pipe\x)"},
      {R"(\??\C:\x)", R"(\??\C:\x)"},
      // Not absolute: the system resolves these against the current folder or drive.
      {R"(mods\zarnek.hmod)", R"(mods\zarnek.hmod)"},
      {"C:mods", "C:mods"},
      {R"(\mods)", R"(\mods)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(extendedLengthWindowsPath(c.path), c.extended) << c.path;
}

TEST(WindowsPathJoin, JoinsNonEmptyPartsWithBackslash) {
  struct Case {
    std::vector<std::string_view> parts;
    std::string_view joined;
  };
  // Empty parts add nothing. Each separator run between parts becomes one backslash, and the
  // result is cleaned, so ".." in a later part can remove a folder from an earlier part.
  const Case cases[] = {
      {{}, ""},
      {{"", ""}, ""},
      {{R"(C:\Users\Мария\AppData\Local)", "Programs", "Horizon Launcher", "horizon-launcher.exe"},
       R"(C:\Users\Мария\AppData\Local\Programs\Horizon Launcher\horizon-launcher.exe)"},
      {{"", "Programs", "horizon-launcher.exe"}, R"(Programs\horizon-launcher.exe)"},
      {{R"(C:\Windows\)", "System32"}, R"(C:\Windows\System32)"},
      {{"C:", "a", "b"}, R"(C:a\b)"},  // stays relative to drive C's current folder
      {{"C:", R"(\a)"}, R"(C:\a)"},
      {{R"(\)", R"(\a)"}, R"(\a)"},  // never makes a network path out of two rooted parts
      {{R"(\\)", "a", "b"}, R"(\\a\b)"},
      {{"//host/share", "foo/bar"}, R"(\\host\share\foo\bar)"},
      {{".", "horizon-launcher"}, "horizon-launcher"},
      {{R"(a:\b\c)", R"(x\..\y:\..\..\z)"}, R"(a:\b\z)"},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The parts, joined by " | ", go into the failure message so empty parts stay visible.
    for (std::string_view part : c.parts) shown.append(part).append(" | ");
    EXPECT_EQ(joinWindowsPath(c.parts), c.joined) << shown;
  }
}

}  // namespace
}  // namespace zarnek
