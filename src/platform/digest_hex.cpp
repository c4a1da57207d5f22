/*
 * Turns the SHA-256 digest into text by passing its 32 bytes to lowerHex, after forwarding any
 * error from platform::sha256.
 */
#include "platform/digest.h"
#include "util/hex.h"

namespace zarnek {

Result<std::string> sha256Hex(std::string_view bytes) {
  const Result<platform::Sha256> digest = platform::sha256(bytes);
  if (!digest) return digest.error();
  const platform::Sha256& value = *digest;
  return lowerHex(std::string_view(reinterpret_cast<const char*>(value.data()), value.size()));
}

}  // namespace zarnek
