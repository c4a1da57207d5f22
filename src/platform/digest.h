#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.h"

namespace zarnek::platform {

using Sha256 = std::array<std::uint8_t, 32>;

// The SHA-256 digest of the bytes, by the system's cryptographic library. Fails only when that
// library cannot be loaded or cannot run; the error names the library or the call.
Result<Sha256> sha256(std::string_view bytes);

}  // namespace zarnek::platform

namespace zarnek {

// A digest as 64 lower-case hexadecimal digits, the form the checksum manifest uses; fails as
// platform::sha256 does.
Result<std::string> sha256Hex(std::string_view bytes);

}  // namespace zarnek
