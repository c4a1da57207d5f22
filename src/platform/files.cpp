// The parts of the file facility that are the same on every system, on the primitives that each
// system supplies (files_system.h).
#include "platform/files.h"

#include <algorithm>
#include <utility>

#include "platform/files_system.h"
#include "platform/paths.h"
#include "platform/random.h"

namespace zarnek::platform {
namespace {

// Reads at most `limit` bytes of the file just opened.
Result<std::string> readUpTo(ReadOpening& opened, std::size_t limit) {
  ReadableFile& file = opened.file;
  std::string bytes;
  // The size is only a hint (the file may change meanwhile); the limit is what counts.
  bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, opened.size)));
  char buffer[16384];
  while (bytes.size() < limit) {
    const Result<std::size_t> count =
        file.read(buffer, std::min(sizeof buffer, limit - bytes.size()));
    if (!count) return count.error();
    if (*count == 0) break;
    bytes.append(buffer, *count);
  }
  return bytes;
}

// Decimal digits from the cryptographic random source, so that names are hard to foresee.
Result<std::string> randomDigits() {
  Result<std::string> bytes = randomBytes(8);
  if (!bytes) return bytes;
  std::uint64_t number = 0;
  for (const char byte : *bytes) number = (number << 8) | static_cast<unsigned char>(byte);
  return std::to_string(number);
}

}  // namespace

Error fileError(std::string_view operation, std::string_view path, std::string_view systemText,
                ErrorKind kind) {
  std::string text(operation);
  text += ' ';
  text += path;
  text += ": ";
  text += systemText;
  return Error(kind, std::move(text));
}

Error notRegularFileError(std::string_view path) {
  return fileError("read", path, "не обычный файл");
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

ReadableFile::~ReadableFile() {
  close();
}

Result<std::string> readFile(std::string_view path, std::size_t limit) {
  Result<ReadOpening> opened = openRegularFile(std::string(path));
  if (!opened) return opened.error();
  return readUpTo(*opened, limit);
}

WritableFile::WritableFile(WritableFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

WritableFile& WritableFile::operator=(WritableFile&& other) noexcept {
  if (this != &other) {
    (void)close();
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

WritableFile::~WritableFile() {
  (void)close();
}

Result<TemporaryFile> createTemporaryFile(std::string_view folder, std::string_view prefix) {
  const std::string base = joinPath({folder});
  // Errors name the pattern of the names tried rather than one of them.
  const std::string shownPath = joinPath({base, std::string(prefix) + "*"});
  constexpr int attempts = 1000;
  std::optional<Error> nameInUse;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    Result<std::string> digits = randomDigits();
    if (!digits) return digits.error();
    std::string name(prefix);
    name += *digits;
    std::string path = joinPath({base, name});
    Result<WritableFile> created = createNewFile(path, shownPath);
    if (created) return TemporaryFile{std::move(path), std::move(*created)};
    if (created.error().kind() != ErrorKind::refused) return created.error();
    nameInUse = created.error();
  }
  return *nameInUse;
}

}  // namespace zarnek::platform
