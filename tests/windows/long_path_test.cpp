// A game folder whose paths pass 260 characters, the old limit of Windows paths: every file
// operation of the launcher works there, and errors still name the path as the caller gave it.
#include <gtest/gtest.h>

#include "pack/write_atomic.h"
#include "platform/files.h"
#include "windows_support.h"

namespace zarnek::testing {
namespace {

namespace fs = std::filesystem;

// The same path in the form that the system takes at any length, for checking behind the code
// under test.
fs::path anyLength(const fs::path& path) {
  return fs::path(L"\\\\?\\" + path.lexically_normal().make_preferred().wstring());
}

// The names in a folder given in the "\\?\" form, which the C++ library's folder listing does
// not take.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder / L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return {"(cannot list " + utf8(folder) + ")"};
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(utf8(fs::path(name)));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// A game folder nested deep enough that its files' paths pass 300 characters.
fs::path deepGameFolder(const fs::path& root) {
  fs::path folder = root;
  for (int level = 0; level < 5; ++level) {
    folder /= fromUtf8("Сохранения игры Zarnek Workshop, уровень " + std::to_string(level) +
                       " вложенности, очень длинное имя");
  }
  return folder / ".minecraft";
}

TEST(WindowsLongPath, EveryFileOperationWorksPastTwoHundredSixtyCharacters) {
  TempFolder root;
  const fs::path game = deepGameFolder(root.path());
  const fs::path mod = game / "mods" / "zarnek.hmod";
  ASSERT_GT(mod.wstring().size(), 300u);

  const Result<void> folders = platform::createFolders(utf8(game / "saves"));
  ASSERT_TRUE(folders) << folders.error().text();
  EXPECT_TRUE(fs::is_directory(anyLength(game / "saves")));

  const Result<void> written = writeAtomic(utf8(mod), "first bytes");
  ASSERT_TRUE(written) << written.error().text();
  // The second write replaces the first through a temporary file and a rename.
  const Result<void> replaced = writeAtomic(utf8(mod), "second bytes");
  ASSERT_TRUE(replaced) << replaced.error().text();
  EXPECT_EQ(readWhole(anyLength(mod)), "second bytes");

  const Result<std::string> read = platform::readFile(utf8(mod), 100);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(*read, "second bytes");
  const Result<platform::FileStatus> status = platform::fileStatus(utf8(mod));
  ASSERT_TRUE(status) << status.error().text();
  EXPECT_FALSE(status->folder);
  EXPECT_EQ(status->size, 12);

  const fs::path missing = game / "mods" / "missing.hmod";
  const Result<std::string> notThere = platform::readFile(utf8(missing), 100);
  ASSERT_FALSE(notThere);
  EXPECT_EQ(notThere.error().kind(), ErrorKind::notFound) << notThere.error().text();
  EXPECT_TRUE(notThere.error().text().starts_with("open " + utf8(missing) + ": "))
      << notThere.error().text();
  const Result<platform::FileStatus> absent = platform::fileStatus(utf8(missing));
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().kind(), ErrorKind::notFound) << absent.error().text();

  const Result<void> removed = platform::removeFile(utf8(mod));
  ASSERT_TRUE(removed) << removed.error().text();
  EXPECT_FALSE(fs::exists(anyLength(mod)));
  EXPECT_EQ(namesIn(anyLength(game / "mods")), std::vector<std::string>{});

  std::error_code ignored;
  fs::remove_all(anyLength(root.path()), ignored);
}

}  // namespace
}  // namespace zarnek::testing
