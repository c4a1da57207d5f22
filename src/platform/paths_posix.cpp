#include <cstddef>

#include "platform/paths.h"

namespace zarnek::platform {
namespace {

// The shortest equivalent path by text alone; "" becomes ".". ".." at the root stays at the root
// and, in a relative path, is kept where nothing precedes it.
std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  const std::size_t n = path.size();
  std::string out = rooted ? "/" : "";
  std::size_t r = rooted ? 1 : 0;
  std::size_t dotdot = out.size();  // ".." never backtracks past this point
  while (r < n) {
    if (path[r] == '/') {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || path[r + 1] == '/')) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || path[r + 2] == '/')) {
      r += 2;
      if (out.size() > dotdot) {
        std::size_t w = out.size() - 1;
        while (w > dotdot && out[w] != '/') --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out += '/';
        out += "..";
        dotdot = out.size();
      }
    } else {
      if (out.size() != (rooted ? 1U : 0U)) out += '/';
      while (r < n && path[r] != '/') out += path[r++];
    }
  }
  if (out.empty()) out = ".";
  return out;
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
  return cleanPath(joined);
}

}  // namespace zarnek::platform
