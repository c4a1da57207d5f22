#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "platform/random.h"

namespace zarnek::platform {

// The kernel's generator, which cryptographic libraries seed themselves from: asking it directly
// spares the start-up the loading and initialisation of such a library (several milliseconds).
// It blocks only until the kernel's pool is first seeded, early in boot.
Result<std::string> randomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t done = 0; done < count;) {
    const ssize_t got = ::getrandom(bytes.data() + done, count - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error::failure(std::string("random source: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace zarnek::platform
