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
    if (count.error) return Result<std::string>::failed(count.error);
    if (count.value == 0) break;
    bytes.append(buffer, count.value);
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

}  // namespace

Error fileError(std::string_view operation, std::string_view path, std::string_view systemText) {
  std::string text(operation);
  text += ' ';
  text += path;
  text += ": ";
  text += systemText;
  return Error::failure(std::move(text));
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
  ReadOpening opened = openRegularFile(std::string(path));
  if (opened.error) return Result<std::string>::failed(opened.error);
  return readUpTo(opened, limit);
}

Result<std::optional<std::string>> readFileIfPresent(std::string_view path, std::size_t limit) {
  using Read = Result<std::optional<std::string>>;
  ReadOpening opened = openRegularFile(std::string(path));
  if (opened.nothingThere) return Read::ok(std::nullopt);
  if (opened.error) return Read::failed(opened.error);
  Result<std::string> read = readUpTo(opened, limit);
  if (read.error) return Read::failed(read.error);
  return Read::ok(std::move(read.value));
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
  using Created = Result<TemporaryFile>;
  const std::string base = joinPath({folder});
  // Errors name the pattern of the names tried rather than one of them.
  const std::string shownPath = joinPath({base, std::string(prefix) + "*"});
  constexpr int attempts = 1000;
  Error nameInUse;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    Result<std::string> digits = randomDigits();
    if (digits.error) return Created::failed(digits.error);
    std::string name(prefix);
    name += digits.value;
    std::string path = joinPath({base, name});
    FileCreation created = createNewFile(path, shownPath);
    if (!created.error) return Created::ok(TemporaryFile{std::move(path), std::move(created.file)});
    if (!created.nameInUse) return Created::failed(created.error);
    nameInUse = std::move(created.error);
  }
  return Created::failed(nameInUse);
}

}  // namespace zarnek::platform
