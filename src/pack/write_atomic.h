#pragma once

#include <string_view>

#include "util/error.h"

namespace zarnek {

// Stores `bytes` as the file at `path` through a temporary ".zarnek-<digits>" file in the same
// folder and a rename over the destination, so that readers see the old file or the new one and
// never a part; the content is on the disk before the rename. A file that already holds exactly
// these bytes is left alone, time stamps and all; to tell, no more of the old file is read than
// the new content's size and one byte, and only a regular file is read at all. Missing folders
// are created (0755). On failure the destination is as it was and no
// temporary file is left behind; the error carries the file system's own text.
[[nodiscard]] Result<void> writeAtomic(std::string_view path, std::string_view bytes);

}  // namespace zarnek
