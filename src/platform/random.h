#pragma once

#include <cstddef>
#include <string>

#include "util/error.h"

namespace zarnek::platform {

// `count` bytes from the system's cryptographic random source.
Result<std::string> randomBytes(std::size_t count);

}  // namespace zarnek::platform
