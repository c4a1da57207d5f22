#include <openssl/err.h>
#include <openssl/rand.h>

#include "platform/random.h"

namespace zarnek::platform {

Result<std::string> randomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    char reason[256];
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    return Result<std::string>::failed(std::string("random source: ") + reason);
  }
  return Result<std::string>::ok(std::move(bytes));
}

}  // namespace zarnek::platform
