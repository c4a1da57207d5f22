#pragma once

#include <string>

#include "horizon/instance.h"
#include "util/error.h"

namespace zarnek {

// Puts the orders datapack into the "datapacks" folder of the pack's world "saves/Zarnek", once
// the game has created that world (its "level.dat" exists). The value is the datapack's install
// message, which comes together with the error when only storing the datapack fails.
Result<std::string> installOrders(const Instance& profile);

}  // namespace zarnek
