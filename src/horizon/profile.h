#pragma once

#include <string>

#include "horizon/instance.h"
#include "util/error.h"

namespace zarnek {

// Whether a profile can hold the pack: Kind "own", Name "Zarnek", an ID, a Home that is absolute
// by this system's rules, and no Java setting of its own (Java absent or null); no NUL in ID,
// Home or Version, where it would cut a command line or a path short.
bool validProfile(const Instance& record);

// The pack's own Horizon profile, through the horizon-launcher at `path`. The first listed
// profile named exactly "Zarnek" of kind "own" is used; when there is none, or it has no ID,
// Horizon is asked to create one and its reply is laid over the listed record. A profile that
// fails validProfile is refused, and no other one is tried or created. Runner errors come back
// unchanged; on error the record is to be ignored.
Result<Instance> selectProfile(const std::string& path);

}  // namespace zarnek
