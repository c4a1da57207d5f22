#pragma once

#include <string>
#include <string_view>

namespace zarnek {

// The digit of each value 0-15.
inline constexpr std::string_view lowerHexDigits = "0123456789abcdef";

// Bytes as lower-case hexadecimal digits, two per byte, high nibble first.
inline std::string lowerHex(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    text += lowerHexDigits[value >> 4];
    text += lowerHexDigits[value & 0xFu];
  }
  return text;
}

}  // namespace zarnek
