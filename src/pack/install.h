#pragma once

#include <string>

#include "horizon/instance.h"
#include "util/error.h"

namespace zarnek {

// Puts the mod package into the profile's "horizon-mods" folder and enables it in
// "horizon-mods.txt". The value is the mod package's install message. A list that cannot be read,
// that is no regular file or that is larger than modListLimit is an error, with the mod package
// already in place.
Result<std::string> installPack(const Instance& profile);

}  // namespace zarnek
