/*
 * Cleans a path in one pass: each part is copied into out, and each ".." cuts out back to the
 * previous separator. dotdot marks the end of a prefix that ".." never removes: the root, or the
 * leading ".." parts of a relative path.
 */
#include "util/clean_path.h"

#include <cstddef>

namespace zarnek {

std::string cleanPathText(std::string_view path, bool (*isSeparator)(char), char separator) {
  const std::size_t n = path.size();
  const bool rooted = n != 0 && isSeparator(path[0]);
  std::string out;
  std::size_t r = 0;
  std::size_t dotdot = 0;  // ".." never backtracks past this point
  if (rooted) {
    out += separator;
    r = dotdot = 1;
  }
  while (r < n) {
    if (isSeparator(path[r])) {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || isSeparator(path[r + 1]))) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || isSeparator(path[r + 2]))) {
      r += 2;
      if (out.size() > dotdot) {
        std::size_t w = out.size() - 1;
        while (w > dotdot && out[w] != separator) --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out += separator;
        out += "..";
        dotdot = out.size();
      }
    } else {
      if (out.size() != (rooted ? 1U : 0U)) out += separator;
      while (r < n && !isSeparator(path[r])) out += path[r++];
    }
  }
  if (out.empty()) out = ".";
  return out;
}

}  // namespace zarnek
