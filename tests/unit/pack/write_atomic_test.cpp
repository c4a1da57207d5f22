/*
 * Exercises writeAtomic, which replaces a file by way of a temporary file named ".zarnek-…" in the
 * same folder and creates missing folders. The tests check that a file already holding the bytes
 * is left untouched, that pipes, links and oversized files are replaced without being read
 * through, and that failed mkdir, open, write and rename calls keep the old file and leave no
 * temporary file behind. Inode and time-stamp snapshots show whether a file was replaced or
 * written. FileSizeLimit and a root-dropping child process produce the write and permission
 * failures. One test also checks which file errors count as notFound.
 */
#include "pack/write_atomic.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/temp_folder.h"

namespace zarnek::testing {
namespace {

namespace fs = std::filesystem;

// A time long past, so that any write, creation or removal would show in a time stamp whatever
// the clock's resolution.
void ageTimeStamps(const fs::path& path) {
  // Both access and modification times get the same old value; with flags 0, utimensat follows a
  // link to its target.
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0) << path;
}

// The inode changes when a rename replaces the file, and the modification time changes when it is
// written in place, so the two together tell those cases apart.
struct Stamp {
  ino_t inode;
  timespec modified;
};

Stamp stampOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return {info.st_ino, info.st_mtim};
}

// timespec has no equality of its own; this lets the tests compare modification times field by
// field.
bool operator==(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Lists only names with the prefix that the failure texts below show for writeAtomic's temporary
// files, so an empty list means nothing was left behind.
std::vector<std::string> temporaryNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".zarnek-")) names.push_back(name);
  }
  return names;
}

TEST(WriteAtomicTest, ReplacesTheFileAndCreatesMissingFoldersOpenToAll) {
  TempFolder temp;
  const fs::path destination = temp.path() / "a" / "b" / "file.txt";

  // The first call has to create both a and b; the second replaces a file that already exists.
  ASSERT_TRUE(writeAtomic(destination.string(), "first"));
  ASSERT_TRUE(writeAtomic(destination.string(), "second, longer"));

  EXPECT_EQ(readWhole(destination), "second, longer");
  // umask can only be read by setting it, so it is set to 0 and put back at once; with a mask of
  // 022 the expected mode is 0755, with 077 it is 0700.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (const fs::path& folder : {temp.path() / "a", temp.path() / "a" / "b"}) {
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755 & ~mask) << folder;
  }
  // A successful write leaves no temporary file next to the destination.
  EXPECT_TRUE(temporaryNames(destination.parent_path()).empty());
}

TEST(WriteAtomicTest, LeavesAFileWithTheSameBytesAlone) {
  TempFolder temp;
  const fs::path destination = temp.path() / "file.txt";
  ASSERT_TRUE(writeAtomic(destination.string(), "same bytes"));
  // Aging the folder as well as the file means a temporary file made and removed in it would show
  // up afterwards.
  ageTimeStamps(destination);
  ageTimeStamps(temp.path());
  const Stamp file = stampOf(destination);
  const Stamp folder = stampOf(temp.path());

  ASSERT_TRUE(writeAtomic(destination.string(), "same bytes"));

  const Stamp fileAfter = stampOf(destination);
  // The same inode shows no rename put a new file in its place.
  EXPECT_EQ(fileAfter.inode, file.inode) << "not replaced";
  EXPECT_TRUE(fileAfter.modified == file.modified) << "not written";
  // The folder's time stamp moves with every entry made or removed in it, a temporary file too.
  EXPECT_TRUE(stampOf(temp.path()).modified == folder.modified) << "no temporary file";
}

// Only a regular file is read, and no further than the new content and one byte: a pipe without
// a writer, a link to an endless device or a huge file is replaced without being read through.
TEST(WriteAtomicTest, ReplacesWhatIsNoRegularFileOrTooLongWithoutReadingIt) {
  // Each case builds, at the destination, the object that writeAtomic has to replace; the note
  // labels any failure.
  struct Case {
    const char* note;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"a pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
      {"a link to a pipe",
       [](const fs::path& at) {
         // The pipe sits beside the destination under a name without the temporary prefix, so it
         // does not disturb the leftover check.
         const fs::path pipe = at.parent_path() / "pipe";
         ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
         fs::create_symlink(pipe, at);
       }},
      {"a sparse file of 64 GiB that begins with the content",
       [](const fs::path& at) {
         writeWhole(at, "content");
         // 64 << 30 is 68719476736 bytes; resizing leaves a sparse file that starts with the very
         // content being written.
         fs::resize_file(at, std::uintmax_t{64} << 30);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    TempFolder temp;
    const fs::path destination = temp.path() / "file.txt";
    c.make(destination);

    const Result<void> written = writeAtomic(destination.string(), "content");

    EXPECT_TRUE(written) << written.error().text();
    // symlink_status does not follow links, so this proves a link was replaced by a regular file
    // rather than written through.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(destination)));
    EXPECT_EQ(readWhole(destination), "content");
    EXPECT_TRUE(temporaryNames(temp.path()).empty());
  }
}

TEST(WriteAtomicTest, AFileThatOnlyBeginsOrEndsLikeTheBytesIsRewritten) {
  // "same bytes" is 10 bytes: the first case is longer with the same start, the second is a prefix
  // and the third a suffix, so none may pass as equal.
  for (const std::string before : {"same bytes and more", "same", "bytes"}) {
    SCOPED_TRACE(before);
    TempFolder temp;
    const fs::path destination = temp.path() / "file.txt";
    writeWhole(destination, before);
    ASSERT_TRUE(writeAtomic(destination.string(), "same bytes"));
    EXPECT_EQ(readWhole(destination), "same bytes");
  }
}

// A non-empty folder at the destination makes rename fail after the temporary file was written,
// which must then be removed again.
TEST(WriteAtomicTest, AFolderInTheWayFailsTheRenameAndStaysAsItWas) {
  TempFolder temp;
  const fs::path destination = temp.path() / "target";
  writeWhole(destination / "inside.txt", "kept");

  const Result<void> written = writeAtomic(destination.string(), "bytes");

  ASSERT_FALSE(written);
  const Error& error = written.error();
  // The rename names the temporary file first and the destination second, with the system's error
  // text at the end.
  EXPECT_TRUE(error.text().starts_with("rename " + temp.path().string() + "/.zarnek-"))
      << error.text();
  EXPECT_TRUE(error.text().ends_with(" " + destination.string() + ": Is a directory"))
      << error.text();
  EXPECT_EQ(readWhole(destination / "inside.txt"), "kept");
  // The folder still holds only its one original entry.
  EXPECT_EQ(std::distance(fs::directory_iterator(destination), fs::directory_iterator()), 1);
  EXPECT_TRUE(temporaryNames(temp.path()).empty());
}

// Folder creation fails on the file standing where the first folder should be, so no temporary
// file is ever opened.
TEST(WriteAtomicTest, AFileInPlaceOfAFolderFailsBeforeAnythingIsCreated) {
  TempFolder temp;
  writeWhole(temp.path() / "plain", "a file, not a folder");
  const fs::path destination = temp.path() / "plain" / "sub" / "file.txt";

  const Result<void> written = writeAtomic(destination.string(), "bytes");

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(),
            "mkdir " + (temp.path() / "plain").string() + ": Not a directory");
  EXPECT_EQ(readWhole(temp.path() / "plain"), "a file, not a folder");
}

// The process's file size limit makes the write itself fail, for root as for anyone else.
class FileSizeLimit {
 public:
  // Only the soft limit is lowered and the hard limit stays, so the destructor may raise it again
  // without privilege.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // Restores the limit before the signal handler, undoing the constructor's steps in reverse
  // order.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t previousHandler_;
};

// Only a name that leads nowhere is notFound: a caller such as the install takes that as "no list
// yet", and must not take a path through a file or a folder in the way for one.
TEST(FileErrorKinds, TellNothingThereApartFromOtherFailures) {
  // readKind is expected from readFile and statusKind from fileStatus, for the same path.
  struct Case {
    std::string note;
    std::string path;  // under the temporary folder
    ErrorKind readKind;
    std::optional<ErrorKind> statusKind;  // nullopt: the status is found
  };
  const Case cases[] = {
      {"no such file", "missing.txt", ErrorKind::notFound, ErrorKind::notFound},
      {"no such folder on the way", "missing/file.txt", ErrorKind::notFound, ErrorKind::notFound},
      {"a file on the way", "plain/file.txt", ErrorKind::failed, ErrorKind::failed},
      {"a folder to read", "folder", ErrorKind::failed, std::nullopt},
  };
  TempFolder temp;
  // plain is a file, so "plain/file.txt" runs into a file on the way; folder is a real folder that
  // readFile cannot read as a file.
  writeWhole(temp.path() / "plain", "a file, not a folder");
  fs::create_directories(temp.path() / "folder");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const std::string path = (temp.path() / c.path).string();
    const Result<std::string> read = platform::readFile(path, 100);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind(), c.readKind) << read.error().text();
    const Result<platform::FileStatus> status = platform::fileStatus(path);
    // Mapping success to nullopt lets a single comparison cover both a found status and an error
    // kind.
    EXPECT_EQ(status ? std::nullopt : std::optional(status.error().kind()), c.statusKind);
  }
}

TEST(WriteAtomicTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  TempFolder temp;
  const fs::path destination = temp.path() / "file.txt";
  writeWhole(destination, "old content");

  // The lambda keeps the limit in force for the call alone; it is lifted before the checks read
  // files and the folder is removed.
  const Result<void> written = [&destination] {
    const FileSizeLimit limit(1024);
    // 4096 bytes go past the 1024-byte limit, so the write into the temporary file fails.
    return writeAtomic(destination.string(), std::string(4096, 'n'));
  }();

  ASSERT_FALSE(written);
  const Error& error = written.error();
  EXPECT_TRUE(error.text().starts_with("write " + temp.path().string() + "/.zarnek-"))
      << error.text();
  EXPECT_TRUE(error.text().ends_with(": File too large")) << error.text();
  EXPECT_EQ(readWhole(destination), "old content");
  EXPECT_TRUE(temporaryNames(temp.path()).empty());
}

// Calls writeAtomic as a user who may not write in the folder. Root may write anywhere, so as root
// the call runs in a child process that has given root up for "nobody".
Result<void> writeAtomicWithoutRights(const fs::path& destination, const std::string& bytes) {
  // A non-root user is already refused by the folder's rights, so no child process is needed.
  if (::geteuid() != 0) return writeAtomic(destination.string(), bytes);
  int channel[2];
  // The pipe carries the child's error text back; an empty message means success.
  if (::pipe(channel) != 0) return Error::failure("pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    // If giving up root fails, this text comes back as a failure, so the test cannot pass while
    // running with root rights.
    std::string text = "no rights dropped";
    if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
      const Result<void> written = writeAtomic(destination.string(), bytes);
      // Success sends nothing, failure sends the error's text.
      text = written ? std::string() : written.error().text();
    }
    (void)::write(channel[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[512];
  // Reading ends at end of file, which comes once the parent's write end is closed above and the
  // child's closes when it exits.
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, got);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child's exit status is not used; only the text it sent decides the result.
  if (text.empty()) return {};
  return Error::failure(text);
}

TEST(WriteAtomicTest, AnUnwritableFolderFailsAndKeepsTheOldFile) {
  TempFolder temp;
  const fs::path folder = temp.path() / "locked";
  const fs::path destination = folder / "file.txt";
  writeWhole(destination, "old content");
  // Open to all for reading and entering, writable by nobody.
  fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
  // locked may be read and entered by all but written by no one, so no temporary file can be
  // created in it.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);

  const Result<void> written = writeAtomicWithoutRights(destination, "new content");

  // Without write rights on locked, the file inside it could not be removed when the temporary
  // folder is cleaned up.
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_FALSE(written);
  // Since no temporary file was made, the error names it by its pattern with "*".
  EXPECT_EQ(written.error().text(),
            "open " + (folder / ".zarnek-*").string() + ": Permission denied");
  EXPECT_EQ(readWhole(destination), "old content");
  EXPECT_TRUE(temporaryNames(folder).empty());
}

}  // namespace
}  // namespace zarnek::testing
