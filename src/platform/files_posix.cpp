#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/paths.h"
#include "platform/unique_fd_posix.h"

namespace zarnek::platform {
namespace {

// "<operation> <path>: <the system's text>", the form of every error here.
Error failure(std::string_view operation, std::string_view path, int code) {
  return fileError(operation, path, std::generic_category().message(code),
                   code == ENOENT ? ErrorKind::notFound : ErrorKind::failed);
}

// Best effort: some file systems refuse to sync a folder, and the rename has happened anyway.
void syncFolder(const std::string& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return;
  while (::fsync(fd.get()) != 0 && errno == EINTR) {
  }
}

}  // namespace

Result<ReadOpening> openRegularFile(const std::string& path) {
  int fd = -1;
  // Without O_NONBLOCK opening a pipe would wait for a writer; it changes nothing for a file.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failure("open", path, errno);
  ReadableFile file(fd, path);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return failure("stat", path, errno);
  if (S_ISDIR(info.st_mode)) return failure("read", path, EISDIR);
  if (!S_ISREG(info.st_mode)) return notRegularFileError(path);
  return ReadOpening{std::move(file), static_cast<std::uint64_t>(info.st_size)};
}

Result<FileStatus> fileStatus(std::string_view path) {
  const std::string text(path);
  struct stat info {};
  if (::stat(text.c_str(), &info) != 0) return failure("stat", text, errno);
  FileStatus status;
  status.folder = S_ISDIR(info.st_mode);
  status.size = static_cast<std::int64_t>(info.st_size);
  return status;
}

std::string parentFolder(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] != '/') --end;  // the last part
  while (end > 1 && path[end - 1] == '/') --end;  // the separators before it, short of the root
  if (end == 0) return ".";
  return joinPath({path.substr(0, end)});
}

Result<void> createFolders(std::string_view path) {
  const std::string text = joinPath({path});
  if (text.empty() || text == "." || text == "/") return {};
  struct stat info {};
  if (::stat(text.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return failure("mkdir", text, ENOTDIR);
  }
  if (auto done = createFolders(parentFolder(text)); !done) return done.error();
  if (::mkdir(text.c_str(), 0755) != 0) {
    const int code = errno;
    // Someone else may have made it in the meantime; only a folder counts.
    if (code == EEXIST && ::stat(text.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return failure("mkdir", text, code);
  }
  return {};
}

Result<std::size_t> ReadableFile::read(char* buffer, std::size_t wanted) {
  while (true) {
    const ssize_t count = ::read(static_cast<int>(handle_), buffer, wanted);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return failure("read", path_, errno);
  }
}

void ReadableFile::close() {
  if (handle_ >= 0) ::close(static_cast<int>(std::exchange(handle_, -1)));
}

Result<WritableFile> createNewFile(const std::string& path, const std::string& shownPath) {
  // Readable by all like any file the user saves; the content is no secret.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) return WritableFile(fd, path);
  // An interrupted call is tried again under another name, like a name in use.
  if (errno == EEXIST || errno == EINTR) {
    return fileError("open", shownPath, std::generic_category().message(EEXIST),
                     ErrorKind::refused);
  }
  return failure("open", shownPath, errno);
}

Result<void> WritableFile::writeAll(std::string_view bytes) {
  if (handle_ < 0) return failure("write", path_, EBADF);
  const int fd = static_cast<int>(handle_);
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return failure("write", path_, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return {};
}

Result<void> WritableFile::flush() {
  if (handle_ < 0) return failure("fsync", path_, EBADF);
  // The data and the size; other metadata (times) need not wait.
  while (::fdatasync(static_cast<int>(handle_)) != 0) {
    if (errno != EINTR) return failure("fsync", path_, errno);
  }
  return {};
}

Result<void> WritableFile::close() {
  if (handle_ < 0) return {};
  const int fd = static_cast<int>(std::exchange(handle_, -1));
  // The descriptor is gone after close() whatever it returns, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) return failure("close", path_, errno);
  return {};
}

Result<void> renameReplacing(std::string_view from, std::string_view to) {
  const std::string source(from);
  const std::string target(to);
  if (::rename(source.c_str(), target.c_str()) != 0) {
    return failure("rename " + source, target, errno);
  }
  // The new name lives in the folder's own data, which a power cut may still lose.
  syncFolder(parentFolder(target));
  return {};
}

Result<void> removeFile(std::string_view path) {
  const std::string text(path);
  if (::unlink(text.c_str()) != 0) return failure("remove", text, errno);
  return {};
}

}  // namespace zarnek::platform
