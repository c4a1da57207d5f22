#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/random.h"

namespace zarnek::platform {
namespace {

std::string systemText(int code) {
  return std::generic_category().message(code);
}

// "<operation> <path>: <the system's text>", the form of every error here.
Error failure(std::string_view operation, std::string_view path, int code) {
  std::string text(operation);
  text += ' ';
  text += path;
  text += ": ";
  text += systemText(code);
  return Error::failure(std::move(text));
}

// Owns a descriptor opened for reading and closes it on every way out.
class ReadDescriptor {
 public:
  explicit ReadDescriptor(int fd) : fd_(fd) {}
  ~ReadDescriptor() { ::close(fd_); }
  ReadDescriptor(const ReadDescriptor&) = delete;
  ReadDescriptor& operator=(const ReadDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Said of a pipe, a device or a socket, for which the system has no error of its own.
constexpr std::string_view notRegularText = "не обычный файл";

// Reads at most `limit` bytes of a regular file; `missing` is set instead of an error when
// nothing of that name exists.
Result<std::string> readStart(const std::string& path, std::size_t limit, bool& missing) {
  missing = false;
  int fd = -1;
  // Without O_NONBLOCK opening a pipe would wait for a writer; it changes nothing for a file.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    missing = errno == ENOENT;
    return Result<std::string>::failed(failure("open", path, errno));
  }
  const ReadDescriptor descriptor(fd);
  struct stat info {};
  if (::fstat(descriptor.get(), &info) != 0) {
    return Result<std::string>::failed(failure("stat", path, errno));
  }
  if (S_ISDIR(info.st_mode)) return Result<std::string>::failed(failure("read", path, EISDIR));
  if (!S_ISREG(info.st_mode)) {
    return Result<std::string>::failed(
        Error::failure("read " + path + ": " + std::string(notRegularText)));
  }
  std::string bytes;
  // The size is only a hint (the file may change meanwhile); the limit is what counts.
  bytes.reserve(std::min<std::size_t>(limit, static_cast<std::size_t>(info.st_size)));
  char buffer[16384];
  while (bytes.size() < limit) {
    const std::size_t wanted = std::min(sizeof buffer, limit - bytes.size());
    const ssize_t count = ::read(descriptor.get(), buffer, wanted);
    if (count < 0) {
      if (errno == EINTR) continue;
      return Result<std::string>::failed(failure("read", path, errno));
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return Result<std::string>::ok(std::move(bytes));
}

// Decimal digits from the cryptographic random source, so that names are hard to foresee.
Result<std::string> randomDigits() {
  Result<std::string> bytes = randomBytes(8);
  if (bytes.error) return bytes;
  std::uint64_t number = 0;
  for (const char byte : bytes.value) number = (number << 8) | static_cast<unsigned char>(byte);
  return Result<std::string>::ok(std::to_string(number));
}

// Best effort: some file systems refuse to sync a folder, and the rename has happened anyway.
void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

}  // namespace

Result<std::string> readFile(std::string_view path, std::size_t limit) {
  bool missing = false;
  return readStart(std::string(path), limit, missing);
}

Result<std::optional<std::string>> readFileIfPresent(std::string_view path, std::size_t limit) {
  using Read = Result<std::optional<std::string>>;
  bool missing = false;
  Result<std::string> read = readStart(std::string(path), limit, missing);
  if (missing) return Read::ok(std::nullopt);
  if (read.error) return Read::failed(read.error);
  return Read::ok(std::move(read.value));
}

Result<FileStatus> fileStatus(std::string_view path) {
  const std::string text(path);
  struct stat info {};
  if (::stat(text.c_str(), &info) != 0) {
    if (errno == ENOENT) return Result<FileStatus>::ok(FileStatus{});
    return Result<FileStatus>::failed(failure("stat", text, errno));
  }
  FileStatus status;
  status.exists = true;
  status.folder = S_ISDIR(info.st_mode);
  status.size = static_cast<std::int64_t>(info.st_size);
  return Result<FileStatus>::ok(status);
}

std::string parentFolder(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] != '/') --end;  // the last part
  while (end > 1 && path[end - 1] == '/') --end;  // the separators before it, short of the root
  if (end == 0) return ".";
  return joinPath({path.substr(0, end)});
}

Error createFolders(std::string_view path) {
  const std::string text = joinPath({path});
  if (text.empty() || text == "." || text == "/") return {};
  struct stat info {};
  if (::stat(text.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return failure("mkdir", text, ENOTDIR);
  }
  if (Error error = createFolders(parentFolder(text))) return error;
  if (::mkdir(text.c_str(), 0755) != 0) {
    const int code = errno;
    // Someone else may have made it in the meantime; only a folder counts.
    if (code == EEXIST && ::stat(text.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return failure("mkdir", text, code);
  }
  return {};
}

Error WritableFile::writeAll(std::string_view bytes) {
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

Error WritableFile::flush() {
  if (handle_ < 0) return failure("fsync", path_, EBADF);
  // The data and the size; other metadata (times) need not wait.
  while (::fdatasync(static_cast<int>(handle_)) != 0) {
    if (errno != EINTR) return failure("fsync", path_, errno);
  }
  return {};
}

Error WritableFile::close() {
  if (handle_ < 0) return {};
  const int fd = static_cast<int>(std::exchange(handle_, -1));
  // The descriptor is gone after close() whatever it returns, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) return failure("close", path_, errno);
  return {};
}

Result<TemporaryFile> createTemporaryFile(std::string_view folder, std::string_view prefix) {
  using Created = Result<TemporaryFile>;
  const std::string base = joinPath({folder});
  constexpr int attempts = 1000;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    Result<std::string> digits = randomDigits();
    if (digits.error) return Created::failed(digits.error);
    std::string name(prefix);
    name += digits.value;
    std::string path = joinPath({base, name});
    // Readable by all like any file the user saves; the content is no secret.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      TemporaryFile created{path, WritableFile(fd, path)};
      return Created::ok(std::move(created));
    }
    if (errno == EEXIST || errno == EINTR) continue;
    return Created::failed(failure("open", joinPath({base, std::string(prefix) + "*"}), errno));
  }
  return Created::failed(failure("open", joinPath({base, std::string(prefix) + "*"}), EEXIST));
}

Error renameReplacing(std::string_view from, std::string_view to) {
  const std::string source(from);
  const std::string target(to);
  if (::rename(source.c_str(), target.c_str()) != 0) {
    return failure("rename " + source, target, errno);
  }
  // The new name lives in the folder's own data, which a power cut may still lose.
  syncFolder(parentFolder(target));
  return {};
}

Error removeFile(std::string_view path) {
  const std::string text(path);
  if (::unlink(text.c_str()) != 0) return failure("remove", text, errno);
  return {};
}

}  // namespace zarnek::platform
