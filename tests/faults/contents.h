#pragma once

#include <cstddef>
#include <string>

namespace zarnek::testing {

// Two contents of 1 MiB that differ in every byte, so that a file made of parts of both, or cut
// short, is told apart from either.
inline constexpr std::size_t contentSize = 1024 * 1024;

inline std::string firstContent() {
  std::string bytes(contentSize, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

inline std::string secondContent() {
  std::string bytes(contentSize, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('0' + i % 10);
  return bytes;
}

}  // namespace zarnek::testing
