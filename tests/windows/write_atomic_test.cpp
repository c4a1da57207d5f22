// writeAtomic on the Windows file system: the rename over a file that exists, wide paths, the
// flush before the rename, and reads that take only regular files and only as far as asked.
#include "pack/write_atomic.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/files.h"
#include "windows_support.h"

namespace zarnek::testing {
namespace {

namespace fs = std::filesystem;

// The order of a directory_iterator walk is unspecified, so the tests only compare against lists
// with a single name.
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
  // The old content is longer than the new, so a rename that kept the old length or appended would
  // show up as trailing bytes in readWhole.
  writeWhole(file, "old bytes, longer than the new ones");

  const Result<void> written = writeAtomic(utf8(file), "new bytes");

  ASSERT_TRUE(written) << written.error().text();
  EXPECT_EQ(readWhole(file), "new bytes");
  // Exactly one entry means no temporary file was left beside the target after the rename.
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"zarnek.hmod"});
}

TEST(WindowsWriteAtomic, CreatesMissingFoldersWithNamesOutsideTheAnsiCodePage) {
  TempFolder folder;
  // Two missing folder levels are created, the first named in Cyrillic; the path passes to
  // writeAtomic as UTF-8 via utf8().
  const fs::path file = folder.path() / fromUtf8("Профиль Зарнек") / "saves" / "level.dat";

  const Result<void> written = writeAtomic(utf8(file), "world");

  ASSERT_TRUE(written) << written.error().text();
  EXPECT_EQ(readWhole(file), "world");
  EXPECT_EQ(namesIn(file.parent_path()), std::vector<std::string>{"level.dat"});
}

// The new bytes are a prefix of the old ones, so the file must end up shorter than before.
TEST(WindowsWriteAtomic, AFileThatOnlyBeginsLikeTheBytesIsRewritten) {
  TempFolder folder;
  const fs::path file = folder.path() / "horizon-mods.txt";
  writeWhole(file, "same bytes and more");

  ASSERT_TRUE(writeAtomic(utf8(file), "same bytes"));

  EXPECT_EQ(readWhole(file), "same bytes");
}

TEST(WindowsFiles, AWrittenFileIsFlushedToTheDiskBeforeItIsClosed) {
  TempFolder folder;
  Result<platform::TemporaryFile> temporary =
      platform::createTemporaryFile(utf8(folder.path()), ".zarnek-");
  ASSERT_TRUE(temporary) << temporary.error().text();
  ASSERT_TRUE(temporary->file.writeAll("content"));

  const Result<void> flushed = temporary->file.flush();

  EXPECT_TRUE(flushed) << flushed.error().text();
  ASSERT_TRUE(temporary->file.close());
  EXPECT_EQ(readWhole(fromUtf8(temporary->path)), "content");
  // Once close() has succeeded, flush() must report an error.
  EXPECT_FALSE(temporary->file.flush()) << "a closed file has nothing to flush";
}

TEST(WindowsFiles, ReadsOnlyRegularFilesAndNoFurtherThanAsked) {
  TempFolder folder;
  const fs::path file = folder.path() / "list.txt";
  writeWhole(file, "0123456789");
  // A limit of 4 yields the first four bytes; a limit of 100 beyond the 10-byte file yields all of
  // it.
  EXPECT_EQ(*platform::readFile(utf8(file), 4), "0123");
  EXPECT_EQ(*platform::readFile(utf8(file), 100), "0123456789");
  const Result<std::string> absent = platform::readFile(utf8(folder.path() / "none"), 10);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().kind(), ErrorKind::notFound) << absent.error().text();

  // A pipe whose server never writes: a read would wait for ever.
  const std::string pipe =
      "\\\\.\\pipe\\zarnek-files-test-" + std::to_string(GetCurrentProcessId());
  // The process id makes the pipe name unique per run; one instance with 4096-byte buffers is
  // enough.
  const HANDLE server = CreateNamedPipeW(fromUtf8(pipe).c_str(), PIPE_ACCESS_DUPLEX,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  // Neither the pipe nor the NUL device is a regular file, so readFile must fail with the fixed
  // message instead of blocking on a read.
  for (const std::string& path : {pipe, std::string("NUL")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(platform::readFile(path, 10).error().text(), "read " + path + ": не обычный файл");
  }
  CloseHandle(server);
}

}  // namespace
}  // namespace zarnek::testing
