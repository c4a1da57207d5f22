#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarnek {

// Windows path rules as plain text operations, so that every system can compile and test them.
// Both "\" and "/" count as separators; results use "\".

// Absolute means anchored to a drive's root ("C:\x", "C:/x") or a network or device path
// ("\\server\share", "//x"). "C:" and "C:x" depend on the drive's current folder and "\x" on
// the current drive, so they are not absolute.
bool isWindowsAbsolutePath(std::string_view path);

// The shortest equivalent path by text alone: separators become "\" and repeated ones collapse,
// "." parts go, ".." removes the part before it where there is one, and the volume ("C:",
// "\\server\share", "\\?\C:") stays as it is. An empty path becomes ".".
std::string cleanWindowsPath(std::string_view path);

// The form of an absolute path that Windows takes at any length: "\\?\" before the cleaned path
// ("C:\a" gives "\\?\C:\a", "\\server\share\a" gives "\\?\UNC\server\share\a"). That form is
// passed to the file system as it stands, so it must be absolute, cleaned and written with "\".
// Paths that are not absolute, and paths already in a device form ("\\?\", "\\.\", "\??\"),
// come back unchanged.
std::string extendedLengthWindowsPath(std::string_view path);

// The non-empty parts joined with "\" and cleaned; "" when every part is empty. A part after a
// bare drive ("C:") is not given a separator, so {"C:", "x"} stays relative to that drive.
std::string joinWindowsPath(const std::vector<std::string_view>& parts);

}  // namespace zarnek
