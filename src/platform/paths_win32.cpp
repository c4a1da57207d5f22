/*
 * Windows path rules, handed straight to the shared helpers of windows_path.
 */
#include "platform/paths.h"
#include "util/windows_path.h"

namespace zarnek::platform {

bool isAbsolutePath(std::string_view path) {
  return isWindowsAbsolutePath(path);
}

std::string joinPath(const std::vector<std::string_view>& parts) {
  return joinWindowsPath(parts);
}

}  // namespace zarnek::platform
