/*
 * Sends text to standard output or error through write, looping because one call may take only
 * part of the bytes.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"

namespace zarnek::platform {
namespace {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      // Interrupted by a signal: retried; any other error drops the rest.
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void writeStdout(std::string_view utf8) {
  writeAll(STDOUT_FILENO, utf8);
}
void writeStderr(std::string_view utf8) {
  writeAll(STDERR_FILENO, utf8);
}

}  // namespace zarnek::platform
