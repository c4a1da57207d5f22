/*
 * Reads the clock once and converts it with the reentrant localtime_r.
 */
#include "platform/local_time.h"

namespace zarnek::platform {

std::tm localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace zarnek::platform
