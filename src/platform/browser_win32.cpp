#include "platform/browser.h"
#include "platform/launch_win32.h"
#include "platform/program_search.h"

namespace zarnek::platform {

// "url.dll,FileProtocolHandler" hands the address to whatever the user chose for it, the way the
// shell opens a link. rundll32 is looked up like any command, so the current folder cannot supply
// one of its own.
void openBrowser(const std::string& address) {
  const Result<std::string> opener = findProgram("rundll32");
  if (!opener) return;
  Result<UniqueHandle> input = openNullDevice(false);
  Result<UniqueHandle> output = openNullDevice(true);
  if (!input || !output) return;
  const ChildStreams streams{input->get(), output->get(), output->get()};
  const Result<StartedChild> child =
      startChild(*opener, {"url.dll,FileProtocolHandler", address}, streams);
  if (!child) return;
  WaitForSingleObject(child->process.get(), INFINITE);
}

}  // namespace zarnek::platform
