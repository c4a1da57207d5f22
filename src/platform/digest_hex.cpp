#include "platform/digest.h"
#include "util/hex.h"

namespace zarnek {

std::string sha256Hex(std::string_view bytes) {
  const platform::Sha256 digest = platform::sha256(bytes);
  return lowerHex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace zarnek
