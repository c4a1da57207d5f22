#pragma once

#include <string>

#include "util/error.h"

namespace zarnek {

// The path of the horizon-launcher program to run. Tried in order, the first that this system
// would run wins: the path or name in ZARNEK_HORIZON (when set and not empty), the bare name
// "horizon-launcher", and the per-user install under LOCALAPPDATA (only when that is an absolute
// path). The environment is read afresh at every call; why each candidate failed is not
// reported.
Result<std::string> findHorizon();

}  // namespace zarnek
