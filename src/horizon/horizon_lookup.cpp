#include "horizon/horizon_lookup.h"

#include <vector>

#include "platform/paths.h"
#include "platform/program_search.h"

namespace zarnek {

Result<std::string> findHorizon() {
  const std::string chosen = platform::environmentVariable("ZARNEK_HORIZON").value_or("");
  const std::string localAppData = platform::environmentVariable("LOCALAPPDATA").value_or("");
  std::vector<std::string> candidates = {chosen, "horizon-launcher"};
  // Without an absolute LOCALAPPDATA the install path would be taken from the current folder,
  // where anybody may have put a program of that name.
  if (platform::isAbsolutePath(localAppData)) {
    candidates.push_back(
        platform::joinPath({localAppData, "Programs", "Horizon Launcher", "horizon-launcher.exe"}));
  }
  for (const std::string& candidate : candidates) {
    if (candidate.empty()) continue;
    Result<std::string> found = platform::findProgram(candidate);
    if (found) return found;
  }
  return Error::notFound(
      "Установите и откройте Horizon. Если он уже установлен, задайте путь к horizon-launcher в "
      "переменной ZARNEK_HORIZON.");
}

}  // namespace zarnek
