/*
 * Path rules for POSIX systems: a path is absolute when it begins with a slash, and joined parts
 * are cleaned with '/' as the only separator.
 */
#include "platform/paths.h"
#include "util/clean_path.h"

namespace zarnek::platform {
namespace {

bool isSlash(char c) {
  return c == '/';
}

}  // namespace

bool isAbsolutePath(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

std::string joinPath(const std::vector<std::string_view>& parts) {
  std::string joined;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  if (joined.empty()) return "";
  return cleanPathText(joined, isSlash, '/');
}

}  // namespace zarnek::platform
