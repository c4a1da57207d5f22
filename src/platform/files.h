#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "util/error.h"

namespace zarnek::platform {

// Every error of this facility carries the system's own text after the operation and the path,
// for example "open /x/y: Permission denied". One that says that nothing of that name exists is of
// kind notFound.

// The content of the regular file at `path`, read no further than its first `limit` bytes: a
// caller that must tell a longer file apart asks for one byte more than it takes. Anything but a
// regular file (a folder, a pipe, a device, even through a symbolic link) is an error, found
// without waiting for a writer, so that nothing in a game folder can hang or flood the reader.
// Nothing of that name is an error of kind notFound; every other failure (not a regular file, no
// permission, a path through a file) is of kind failed.
Result<std::string> readFile(std::string_view path, std::size_t limit);

struct FileStatus {
  bool folder = false;
  std::int64_t size = 0;
};

// What is at `path`, following symbolic links. Nothing of that name is an error of kind notFound.
Result<FileStatus> fileStatus(std::string_view path);

// The folder that holds `path`, cleaned: "/a/b" gives "/a", "/a" gives "/", "b" gives ".".
std::string parentFolder(std::string_view path);

// Creates the folder and every missing parent with permission bits 0755 (less the process's
// mask); a folder that already exists is success.
[[nodiscard]] Result<void> createFolders(std::string_view path);

// A file opened for writing; closed when it goes out of scope unless closed before.
class WritableFile {
 public:
  WritableFile() = default;
  // Takes over a handle that this facility's implementation opened.
  WritableFile(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  WritableFile(WritableFile&& other) noexcept;
  WritableFile& operator=(WritableFile&& other) noexcept;
  WritableFile(const WritableFile&) = delete;
  WritableFile& operator=(const WritableFile&) = delete;
  ~WritableFile();

  // Writes every byte, going on after short writes.
  [[nodiscard]] Result<void> writeAll(std::string_view bytes);
  // Waits until what was written is on the disk, so that a power cut after a rename cannot leave
  // the renamed file empty.
  [[nodiscard]] Result<void> flush();
  // Closes the file; a second close does nothing.
  [[nodiscard]] Result<void> close();

 private:
  std::intptr_t handle_ = -1;  // the system's handle, -1 when none
  std::string path_;           // for error texts
};

struct TemporaryFile {
  std::string path;
  WritableFile file;
};

// Creates a new, empty file in `folder` named `prefix` followed by random decimal digits. The
// file is created exclusively: an existing file is never opened, and a name already in use is
// retried with other digits.
Result<TemporaryFile> createTemporaryFile(std::string_view folder, std::string_view prefix);

// Renames `from` to `to`, replacing a file that is at `to`, and makes the new name last through a
// power cut as far as the system allows. Once the rename itself has succeeded no error is
// reported: the file is in place either way.
[[nodiscard]] Result<void> renameReplacing(std::string_view from, std::string_view to);

// Removes the file at `path`.
[[nodiscard]] Result<void> removeFile(std::string_view path);

}  // namespace zarnek::platform
