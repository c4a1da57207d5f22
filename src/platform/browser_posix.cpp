#include <sys/wait.h>

#include <cerrno>

#include "platform/browser.h"
#include "platform/program_search.h"
#include "platform/spawn_posix.h"

namespace zarnek::platform {

// xdg-open is the desktop's way to reach the default browser. It is looked up like Horizon, so
// that a relative PATH entry cannot supply one of its own, and it inherits nothing but the null
// device: a browser that it starts must not keep this program's listening socket open.
void openBrowser(const std::string& address) {
  const Result<std::string> opener = findProgram("xdg-open");
  if (!opener) return;
  const Result<pid_t> child = spawnChild(*opener, {address}, ChildOutput{ChildOutput::nullDevice},
                                         ChildOutput{ChildOutput::nullDevice}, false);
  if (!child) return;
  int status = 0;
  while (waitpid(*child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace zarnek::platform
