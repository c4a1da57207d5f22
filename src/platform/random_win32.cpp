/*
 * Fills a string with bytes from the system-preferred generator of BCrypt. The work goes in
 * pieces, because BCryptGenRandom counts its length in a ULONG.
 */
#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/random.h"

namespace zarnek::platform {

Result<std::string> randomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  auto* data = reinterpret_cast<unsigned char*>(bytes.data());
  for (std::size_t done = 0; done < count;) {
    // With a 64-bit size_t and a count above ULONG_MAX (4294967295), the first piece is ULONG_MAX
    // bytes and the rest follows in later pieces.
    const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(count - done, ULONG_MAX));
    const NTSTATUS status =
        BCryptGenRandom(nullptr, data + done, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) {
      char code[16];
      // The NTSTATUS is shown as eight hexadecimal digits, which fit the 16 bytes with room to
      // spare.
      std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(status));
      return Error::failure(std::string("random source: status ") + code);
    }
    done += piece;
  }
  return bytes;
}

}  // namespace zarnek::platform
