// Replaces one file with writeAtomic, over and over, alternating between two contents of 1 MiB,
// until it is killed. Prints "ready" after each of the first two writes, which gives the test
// the time of one round.
#include <cstdio>
#include <string>

#include "faults/contents.h"
#include "pack/write_atomic.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: replace-forever <destination>\n", stderr);
    return 2;
  }
  const std::string destination = argv[1];
  const std::string contents[2] = {zarnek::testing::firstContent(),
                                   zarnek::testing::secondContent()};
  for (unsigned long round = 0;; ++round) {
    if (const zarnek::Result<void> written = zarnek::writeAtomic(destination, contents[round % 2]);
        !written) {
      std::fprintf(stderr, "%s\n", written.error().text().c_str());
      return 1;
    }
    if (round < 2) {
      std::puts("ready");
      std::fflush(stdout);
    }
  }
}
