#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "util/error.h"

namespace zarnek::platform {

// Every error of this facility carries the system's own text after the operation and the path,
// for example "open /x/y: Permission denied".

// The whole content of the file at `path`.
Result<std::string> readFile(std::string_view path);

// The whole content of the file at `path`, or nullopt when nothing of that name exists; every
// other failure (a folder, no permission, a path through a file) is an error.
Result<std::optional<std::string>> readFileIfPresent(std::string_view path);

struct FileStatus {
  bool exists = false;  // false when nothing of that name exists
  bool folder = false;
  std::int64_t size = 0;
};

// What is at `path`, following symbolic links. A missing entry is no error (exists is false);
// any other failure to look is.
Result<FileStatus> fileStatus(std::string_view path);

// The folder that holds `path`, cleaned: "/a/b" gives "/a", "/a" gives "/", "b" gives ".".
std::string parentFolder(std::string_view path);

// Creates the folder and every missing parent with permission bits 0755 (less the process's
// mask); a folder that already exists is success.
Error createFolders(std::string_view path);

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
  Error writeAll(std::string_view bytes);
  // Closes the file; a second close does nothing.
  Error close();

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

// Renames `from` to `to`, replacing a file that is at `to`.
Error renameReplacing(std::string_view from, std::string_view to);

// Removes the file at `path`.
Error removeFile(std::string_view path);

}  // namespace zarnek::platform
