#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarnek::platform {

// Whether `path` is absolute by this system's rules, so that it means the same place whatever
// the current folder (and, on Windows, the current drive) is.
bool isAbsolutePath(std::string_view path);

// The non-empty parts joined with this system's separator and cleaned (repeated separators and
// "." parts dropped, ".." resolved by text); "" when every part is empty.
std::string joinPath(const std::vector<std::string_view>& parts);

}  // namespace zarnek::platform
