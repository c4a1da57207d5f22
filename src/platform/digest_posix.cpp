#include <openssl/evp.h>

#include <cstdlib>

#include "platform/digest.h"

namespace zarnek::platform {

Sha256 sha256(std::string_view bytes) {
  Sha256 digest{};
  unsigned int length = 0;
  // Fails only when the library cannot run at all; a wrong digest must never pass unnoticed.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    std::abort();
  }
  return digest;
}

}  // namespace zarnek::platform
