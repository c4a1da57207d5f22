#pragma once

#include <ctime>

namespace zarnek::platform {

// The current local date and time, by the system's time zone.
std::tm localNow();

}  // namespace zarnek::platform
