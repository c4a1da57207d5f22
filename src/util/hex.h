#pragma once

#include <string>
#include <string_view>

namespace zarnek {

// Bytes as lower-case hexadecimal digits, two per byte, high nibble first.
inline std::string lowerHex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    text += digits[value >> 4];
    text += digits[value & 0xFu];
  }
  return text;
}

}  // namespace zarnek
