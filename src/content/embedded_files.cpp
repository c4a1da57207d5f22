/*
 * Looks up members of the file set built into the program by path, scanning every entry, and
 * exposes one shared instance of that set.
 */
#include "content/embedded_files.h"

#include <string>

namespace zarnek {

Result<std::string_view> EmbeddedFiles::read(std::string_view path) const {
  for (const EmbeddedEntry& entry : embeddedEntries()) {
    if (entry.path != path) continue;
    if (entry.folder) {
      return Error::failure("read " + std::string(path) + ": is a directory");
    }
    return entry.bytes;
  }
  return Error::notFound("open " + std::string(path) + ": file does not exist");
}

const EmbeddedFiles& embeddedFiles() {
  // Built on first use and shared by every caller.
  static const EmbeddedFiles files;
  return files;
}

}  // namespace zarnek
