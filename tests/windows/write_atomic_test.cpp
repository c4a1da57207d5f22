// writeAtomic on the Windows file system: the rename over a file that exists, and wide paths.
#include "pack/write_atomic.h"

#include <gtest/gtest.h>

#include "windows_support.h"

namespace zarnek::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(utf8(entry.path().filename()));
  }
  return names;
}

TEST(WindowsWriteAtomic, ReplacesAnExistingFileAndLeavesNoTemporaryFile) {
  TempFolder folder;
  const fs::path file = folder.path() / "zarnek.hmod";
  writeWhole(file, "old bytes, longer than the new ones");

  const Error written = writeAtomic(utf8(file), "new bytes");

  ASSERT_FALSE(written) << written.text();
  EXPECT_EQ(readWhole(file), "new bytes");
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"zarnek.hmod"});
}

TEST(WindowsWriteAtomic, CreatesMissingFoldersWithNamesOutsideTheAnsiCodePage) {
  TempFolder folder;
  const fs::path file = folder.path() / fromUtf8("Профиль Зарнек") / "saves" / "level.dat";

  const Error written = writeAtomic(utf8(file), "world");

  ASSERT_FALSE(written) << written.text();
  EXPECT_EQ(readWhole(file), "world");
  EXPECT_EQ(namesIn(file.parent_path()), std::vector<std::string>{"level.dat"});
}

}  // namespace
}  // namespace zarnek::testing
