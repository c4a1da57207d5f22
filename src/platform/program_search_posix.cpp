/*
 * Locates executables and reads environment variables on POSIX systems. A candidate that contains
 * a slash is checked where it stands. A bare name is joined to each absolute PATH entry in turn,
 * and the first regular, executable file found wins. getenv supplies both PATH and the variables
 * that callers ask for.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "platform/program_search.h"

namespace zarnek::platform {
namespace {

// A regular file that we may execute.
bool isExecutableFile(const std::string& path) {
  struct stat status {};
  // stat follows symlinks, so a link to a program passes. S_ISREG rules out directories, which
  // also carry the execute bit.
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> environmentVariable(std::string_view name) {
  // getenv needs a zero-terminated name, which a string_view does not promise.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

Result<std::string> findProgram(std::string_view candidate) {
  const std::string name(candidate);
  if (name.empty()) return Error::failure("empty command name");

  if (name.find('/') != std::string::npos) {
    if (isExecutableFile(name)) return name;
    return Error::failure(name + ": not an executable file");
  }

  // Relative entries, "." among them, would make the answer depend on the current folder.
  const std::string pathVariable = environmentVariable("PATH").value_or("");
  std::string_view path = pathVariable;
  // The last entry has no colon, so find gives npos and substr takes the rest. Thus
  // "/usr/bin::/bin" yields "/usr/bin", an empty entry and "/bin".
  while (true) {
    const std::size_t end = path.find(':');
    const std::string_view entry = path.substr(0, end);
    if (isAbsolutePath(entry)) {
      std::string found = joinPath({entry, name});
      if (isExecutableFile(found)) return found;
    }
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return Error::notFound(name + ": not found along PATH");
}

}  // namespace zarnek::platform
