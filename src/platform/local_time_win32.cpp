/*
 * Reads the clock once and converts it to local time with localtime_s.
 */
#include <time.h>

#include "platform/local_time.h"

namespace zarnek::platform {

std::tm localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  return local;
}

}  // namespace zarnek::platform
