/*
 * Tests that LogTail keeps only the newest bytes written to it, up to LogTail::capacity, across
 * several write patterns. Each case starts from a fresh tail, writes its pieces in order and
 * compares what is kept. The cases assume a capacity of 4096 bytes.
 */
#include "horizon/log_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarnek {
namespace {

// Bytes that differ from their neighbours, so that a tail cut at the wrong place shows.
std::string varied(std::size_t count) {
  std::string text;
  // Cycles through 90 printable characters starting at '!', so any 4096-byte window taken from a
  // different offset would compare unequal.
  for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>('!' + i % 90));
  return text;
}

std::string times(std::size_t count, std::string_view piece) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text.append(piece);
  return text;
}

struct TailCase {
  const char* name;
  std::vector<std::string> writes;
  std::string kept;
};

TEST(LogTail, KeepsTheLastBytesWritten) {
  // 4095 bytes; with "c" and "d" the total is 4097, so exactly the leading 'a' must fall out.
  const std::string first = "a" + std::string(4094, 'b');
  const std::string large = varied(10'000);
  // Each "я" is two bytes in UTF-8, so 2048 of them plus "!" make 4097 bytes and the kept tail
  // begins on the second byte of the first character.
  const std::string russian = times(2048, "я") + "!";  // 4097 bytes
  const std::vector<TailCase> cases = {
      {"fresh tail is empty", {}, ""},
      {"short writes are kept whole", {"abc", "def"}, "abcdef"},
      {"4095 + 1 + 1 drops the first byte", {first, "c", "d"}, std::string(4094, 'b') + "cd"},
      {"one 10,000-byte write keeps its end", {large}, large.substr(10'000 - 4096)},
      {"a write of 4096 replaces everything", {"earlier", varied(4096)}, varied(4096)},
      {"a 0-byte write changes nothing", {"abc", ""}, "abc"},
      {"a tail may start inside a character", {russian}, russian.substr(1)},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.name);
    LogTail tail;
    // write reports the whole piece's size as taken, even when that piece alone is larger than the
    // capacity.
    for (const std::string& write : c.writes) EXPECT_EQ(tail.write(write), write.size());
    EXPECT_EQ(tail.data(), c.kept);
    EXPECT_LE(tail.data().size(), LogTail::capacity);
  }
}

}  // namespace
}  // namespace zarnek
