// Stores one content with writeAtomic, so that a test can watch the system calls of one write.
#include <cstdio>

#include "pack/write_atomic.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: write-once <destination> <content>\n", stderr);
    return 2;
  }
  if (const zarnek::Result<void> written = zarnek::writeAtomic(argv[1], argv[2]); !written) {
    std::fprintf(stderr, "%s\n", written.error().text().c_str());
    return 1;
  }
  return 0;
}
