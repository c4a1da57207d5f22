#include "content/embedded_files.h"

#include <string>

namespace zarnek {

Result<std::string_view> EmbeddedFiles::read(std::string_view path) const {
  for (const EmbeddedEntry& entry : embeddedEntries()) {
    if (entry.path != path) continue;
    if (entry.folder) {
      return Result<std::string_view>::failed("read " + std::string(path) + ": is a directory");
    }
    return Result<std::string_view>::ok(entry.bytes);
  }
  return Result<std::string_view>::failed("open " + std::string(path) + ": file does not exist");
}

const EmbeddedFiles& embeddedFiles() {
  static const EmbeddedFiles files;
  return files;
}

}  // namespace zarnek
