#pragma once

#include <span>
#include <string_view>

#include "util/error.h"

namespace zarnek {

// One member of the file set carried inside the program: a file with its bytes, or a folder.
struct EmbeddedEntry {
  std::string_view path;  // relative, "/" as separator
  std::string_view bytes;
  bool folder = false;
};

// The members, generated at build time from content/ (see cmake/embed.cmake).
std::span<const EmbeddedEntry> embeddedEntries();

// The read-only file set carried inside the program.
class EmbeddedFiles {
 public:
  // The bytes of a file member. Folders and unknown names fail with the file set's own texts.
  Result<std::string_view> read(std::string_view path) const;
};

const EmbeddedFiles& embeddedFiles();

}  // namespace zarnek
