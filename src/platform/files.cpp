// The parts of the file facility that are the same on every system.
#include "platform/files.h"

#include <utility>

namespace zarnek::platform {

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

}  // namespace zarnek::platform
