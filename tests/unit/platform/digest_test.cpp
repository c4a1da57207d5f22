// The system's SHA-256 (libcrypto on Linux, BCrypt on Windows) against the known answers of
// FIPS 180: an empty message, one block, two blocks and a message of many blocks.
#include "platform/digest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarnek {
namespace {

TEST(Sha256, MatchesTheStandardTestVectors) {
  struct Case {
    std::string bytes;
    std::string digest;
  };
  const std::vector<Case> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmn"
       "opqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    const Result<std::string> digest = sha256Hex(c.bytes);
    ASSERT_TRUE(digest) << digest.error().text();
    EXPECT_EQ(*digest, c.digest) << c.bytes.size() << " bytes";
  }
}

}  // namespace
}  // namespace zarnek
