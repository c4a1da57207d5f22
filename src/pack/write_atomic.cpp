#include "pack/write_atomic.h"

#include "platform/files.h"

namespace zarnek {
namespace {

constexpr std::string_view temporaryPrefix = ".zarnek-";

// Removes the temporary file when dropped, unless it has been renamed into place.
class TemporaryName {
 public:
  explicit TemporaryName(std::string path) : path_(std::move(path)) {}
  ~TemporaryName() {
    if (!renamed_) (void)platform::removeFile(path_);  // nothing to report: the outcome stands
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  void markRenamed() { renamed_ = true; }

 private:
  std::string path_;
  bool renamed_ = false;
};

}  // namespace

Result<void> writeAtomic(std::string_view path, std::string_view bytes) {
  // One byte more than the new content tells a longer file apart without reading it all.
  if (const Result<std::string> current = platform::readFile(path, bytes.size() + 1);
      current && *current == bytes) {
    return {};
  }

  const std::string folder = platform::parentFolder(path);
  if (auto done = platform::createFolders(folder); !done) return done.error();

  Result<platform::TemporaryFile> temporary =
      platform::createTemporaryFile(folder, temporaryPrefix);
  if (!temporary) return temporary.error();
  TemporaryName cleanup(temporary->path);

  Result<void> written = temporary->file.writeAll(bytes);
  // On the disk before the rename: otherwise a power cut could leave the new name on an empty
  // file.
  if (written) written = temporary->file.flush();
  const Result<void> closed = temporary->file.close();  // closed even after a failed write
  if (!written) return written;
  if (!closed) return closed;

  if (auto done = platform::renameReplacing(temporary->path, path); !done) return done.error();
  cleanup.markRenamed();
  return {};
}

}  // namespace zarnek
