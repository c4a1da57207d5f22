#include "util/windows_path.h"

#include <cstddef>

#include "util/clean_path.h"

namespace zarnek {
namespace {

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// Whether `text` begins with the whole part `prefix`, ignoring ASCII letter case and taking
// either separator for "\".
bool startsWithPart(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (isSeparator(prefix[i]) ? !isSeparator(c) : c != prefix[i]) return false;
  }
  return text.size() == prefix.size() || isSeparator(text[prefix.size()]);
}

// The end of the host and share of a network path whose host starts at `from`.
std::size_t networkVolumeEnd(std::string_view path, std::size_t from) {
  int separators = 0;
  for (std::size_t i = from; i < path.size(); ++i) {
    if (isSeparator(path[i]) && ++separators == 2) return i;
  }
  return path.size();
}

// How many leading bytes name the volume: "C:", "\\server\share", "\\.\UNC\server\share", or a
// device path "\\.\name", "\\?\name", "\??\name". The volume is kept whole when cleaning.
std::size_t volumeLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return 2;
  if (path.empty() || !isSeparator(path[0])) return 0;
  if (startsWithPart(path, "\\\\.\\UNC")) return networkVolumeEnd(path, 8);
  if (startsWithPart(path, "\\\\.") || startsWithPart(path, "\\\\?") ||
      startsWithPart(path, "\\??")) {
    if (path.size() == 3) return 3;
    for (std::size_t i = 4; i < path.size(); ++i) {
      if (isSeparator(path[i])) return i;
    }
    return path.size();
  }
  if (path.size() >= 2 && isSeparator(path[1])) return networkVolumeEnd(path, 2);
  return 0;
}

std::string withBackslashes(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  return result;
}

// A relative path that cleaning rewrote must not turn into something else: "a\..\c:x" would
// read as drive C, and "\a\..\??\c:\x" as a device path.
void keepRelativeMeaning(std::string& out) {
  for (char c : out) {
    if (c == '\\') break;
    if (c == ':') {
      out.insert(0, ".\\");
      return;
    }
  }
  if (out.size() >= 3 && out[0] == '\\' && out[1] == '?' && out[2] == '?') out.insert(0, "\\.");
}

}  // namespace

bool isWindowsAbsolutePath(std::string_view path) {
  if (path.size() >= 3 && path[1] == ':' && isSeparator(path[2])) return true;
  return path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
}

std::string cleanWindowsPath(std::string_view path) {
  const std::size_t volume = volumeLength(path);
  const std::string_view rest = path.substr(volume);
  if (rest.empty()) {
    if (volume > 1 && isSeparator(path[0]) && isSeparator(path[1])) return withBackslashes(path);
    return std::string(path) + ".";
  }
  std::string out = cleanPathText(rest, isSeparator, '\\');
  const bool rewritten = rest.substr(0, out.size()) != out;
  if (volume == 0 && rewritten) keepRelativeMeaning(out);
  return withBackslashes(path.substr(0, volume)) + out;
}

std::string extendedLengthWindowsPath(std::string_view path) {
  if (!isWindowsAbsolutePath(path) || startsWithPart(path, "\\\\.") ||
      startsWithPart(path, "\\\\?") || startsWithPart(path, "\\??")) {
    return std::string(path);
  }
  const std::string clean = cleanWindowsPath(path);
  if (clean.size() >= 2 && clean[1] == ':') return "\\\\?\\" + clean;
  return "\\\\?\\UNC" + clean.substr(1);
}

std::string joinWindowsPath(const std::vector<std::string_view>& parts) {
  std::string joined;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) {
      const char last = joined.back();
      if (isSeparator(last)) {
        // Leading separators of a later part would otherwise make "\\" out of "\" + "\x",
        // which reads as a network path.
        while (!part.empty() && isSeparator(part.front())) part.remove_prefix(1);
        if (part.empty()) continue;
      } else if (last != ':') {
        joined += '\\';
      }
    }
    joined += part;
  }
  if (joined.empty()) return "";
  return cleanWindowsPath(joined);
}

}  // namespace zarnek
