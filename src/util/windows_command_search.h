#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace zarnek {

// What the Windows command search needs from the system. Relative paths are taken against the
// current folder, as the system itself takes them.
class SearchSystem {
 public:
  virtual ~SearchSystem() = default;

  // The variable's value; nullopt when it is not set (an empty value is set).
  virtual std::optional<std::string> env(std::string_view name) const = 0;
  // Whether `path` names something that exists and is not a folder.
  virtual bool isFileNotFolder(const std::string& path) const = 0;
  // Whether both paths name one and the same existing file.
  virtual bool sameFile(const std::string& first, const std::string& second) const = 0;
};

// The executable extensions from PATHEXT: split at ";", lower-cased, empty entries dropped and a
// leading "." added where missing. Unset or empty PATHEXT gives ".com", ".exe", ".bat", ".cmd".
std::vector<std::string> executableExtensions(const std::optional<std::string>& pathext);

// Resolves a command the way Windows looks one up, with two refusals that keep a program in the
// current folder from standing in for one found along PATH:
// - a candidate holding "\", "/" or ":" is tested directly: as it is when its last part has a
//   dot, then with each executable extension appended; the first existing non-folder wins;
// - a bare name is tested the same way in the current folder (unless the variable
//   NoDefaultCurrentDirectoryInExePath exists) and then in each non-empty PATH entry in order.
//   The first PATH match is the result, but it fails when it was reached through a relative
//   entry, or when the current folder matched and the PATH match is not that same file.
// The error text says why the candidate failed; it is meant for logs, not for the user.
Result<std::string> searchWindowsCommand(std::string_view candidate, const SearchSystem& system);

}  // namespace zarnek
