/*
 * Resolves a command name to an executable path, with every file and environment lookup going
 * through SearchSystem. PATHEXT gives the suffixes to try. One path is tried as given and then
 * with each suffix, and the search applies this to a path-like name directly, or to a bare name in
 * the current folder and each PATH entry. Splitting yields views into the given string, so that
 * string must stay alive while they are read.
 */
#include "util/windows_command_search.h"

#include "util/ascii_case.h"
#include "util/windows_path.h"

namespace zarnek {
namespace {

// The last part of the name (after the last "\", "/" or ":") holds a dot.
bool hasExtension(std::string_view path) {
  // Example: "C:\a.b\tool" has its dot at 4, before the separator at 6, so it has no extension.
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::size_t boundary = path.find_last_of(":\\/");
  return boundary == std::string_view::npos || boundary < dot;
}

std::optional<std::string> findExecutable(const std::string& path,
                                          const std::vector<std::string>& extensions,
                                          const SearchSystem& system) {
  if (hasExtension(path) && system.isFileNotFolder(path)) return path;
  // A name like "tool.v2" gets its extension appended as well.
  for (const std::string& extension : extensions) {
    std::string withExtension = path + extension;
    if (system.isFileNotFolder(withExtension)) return withExtension;
  }
  return std::nullopt;
}

// An empty text or a doubled or trailing separator gives an empty piece; callers skip those.
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t end = text.find(separator);
    pieces.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return pieces;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::vector<std::string> executableExtensions(const std::optional<std::string>& pathext) {
  if (!pathext || pathext->empty()) return {".com", ".exe", ".bat", ".cmd"};
  std::vector<std::string> extensions;
  for (std::string_view entry : splitAt(*pathext, ';')) {
    if (entry.empty()) continue;
    // Example: "EXE;.Bat" gives ".exe" and ".bat".
    const std::string dot = entry.front() == '.' ? "" : ".";
    extensions.push_back(dot + asciiLowered(entry));
  }
  return extensions;
}

Result<std::string> searchWindowsCommand(std::string_view candidate, const SearchSystem& system) {
  const std::vector<std::string> extensions = executableExtensions(system.env("PATHEXT"));
  const std::string name(candidate);
  if (name.empty()) return Error::failure("empty command name");

  if (name.find_first_of(":\\/") != std::string::npos) {
    if (auto found = findExecutable(name, extensions, system)) return *found;
    return Error::notFound(name + ": not found");
  }

  std::optional<std::string> inCurrentFolder;
  if (!system.env("NoDefaultCurrentDirectoryInExePath")) {
    // A match here is only remembered; it is never returned on its own.
    inCurrentFolder = findExecutable(joinWindowsPath({".", name}), extensions, system);
  }

  // The entries are views into this text, which must outlive the loop: a temporary in the range
  // expression would be gone before the first entry is read.
  const std::string path = system.env("PATH").value_or("");
  for (std::string_view entry : splitAt(path, ';')) {
    if (entry.empty()) continue;
    const auto found = findExecutable(joinWindowsPath({entry, name}), extensions, system);
    if (!found) continue;
    // A current-folder match is accepted only when it is the same file as the PATH match, so it
    // makes no difference which of the two would run.
    if (inCurrentFolder && !system.sameFile(*inCurrentFolder, *found)) {
      return Error::failure(name + ": the current folder holds another program of that name");
    }
    if (!isWindowsAbsolutePath(*found)) {
      return Error::failure(name + ": found through a relative PATH entry");
    }
    return *found;
  }
  // No PATH entry matched, so a match in the current folder alone is refused.
  if (inCurrentFolder) return Error::failure(name + ": found only in the current folder");
  return Error::notFound(name + ": not found");
}

}  // namespace zarnek
