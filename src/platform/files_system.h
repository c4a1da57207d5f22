#pragma once

// What each system supplies to the file facility's portable part (files.cpp): opening a regular
// file to read without waiting, reading it piece by piece, creating a file exclusively. What is
// built on them (reading with a limit, temporary names) is written once in files.cpp.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files.h"
#include "util/error.h"

namespace zarnek::platform {

// "<operation> <path>: <the system's text>", the form of every error of the file facility.
Error fileError(std::string_view operation, std::string_view path, std::string_view systemText,
                ErrorKind kind = ErrorKind::failed);

// The error for a pipe, a device or a socket, for which the system has no error of its own.
Error notRegularFileError(std::string_view path);

// A regular file opened for reading; closed when it goes out of scope.
class ReadableFile {
 public:
  // Takes over a handle that the system's part opened.
  ReadableFile(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ReadableFile(ReadableFile&& other) noexcept;
  ReadableFile& operator=(ReadableFile&& other) noexcept;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  ~ReadableFile();

  // Reads up to `wanted` bytes into `buffer`; 0 at the end of the file.
  Result<std::size_t> read(char* buffer, std::size_t wanted);

 private:
  void close();

  std::intptr_t handle_ = -1;  // the system's handle, -1 when none
  std::string path_;           // for error texts
};

// A file opened to read and its size then.
struct ReadOpening {
  ReadableFile file;
  std::uint64_t size = 0;  // only a hint: the file may change meanwhile
};

// Opens `path` (following symbolic links) when it names a regular file, without waiting for a
// writer; anything else (a folder, a pipe, a device) is an error. The error is of kind notFound
// when nothing of that name exists.
Result<ReadOpening> openRegularFile(const std::string& path);

// Creates a new, empty file at `path` for writing, never opening an existing one. Errors show
// `shownPath` as the path; one of kind refused says that the name is in use, so that another name
// is to be tried.
Result<WritableFile> createNewFile(const std::string& path, const std::string& shownPath);

}  // namespace zarnek::platform
