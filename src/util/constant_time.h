#pragma once

#include <string_view>

namespace zarnek {

// Byte-for-byte equality whose time does not depend on where the texts differ, so that a secret
// cannot be guessed one byte at a time by timing. Only the lengths may show.
inline bool constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
  }
  return difference == 0;
}

}  // namespace zarnek
