#pragma once

#include <string>
#include <string_view>

namespace zarnek {

// The shortest equivalent path by text alone, the same on every system once the separators are
// named: repeated separators collapse, "." parts go, ".." removes the part before it where there
// is one, stays at the root, and is kept in a relative path where nothing precedes it. Parts are
// joined with `separator`; "" becomes ".". A volume (Windows' "C:") is the caller's to split off
// first.
std::string cleanPathText(std::string_view path, bool (*isSeparator)(char), char separator);

}  // namespace zarnek
