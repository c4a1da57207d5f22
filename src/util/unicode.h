#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarnek {

// One character decoded from UTF-8. An invalid or truncated sequence, an overlong form, a
// surrogate or a value above U+10FFFF decodes as one invalid byte (length 1, valid false), so
// that a scan always moves forward and resynchronises at the next byte.
struct Utf8Char {
  char32_t codepoint = 0;
  std::size_t length = 0;
  bool valid = false;
};

// Decodes the character that starts at byte `pos` (pos < text.size()).
Utf8Char decodeUtf8(std::string_view text, std::size_t pos);

// White space as Unicode defines it: tab, line feed, vertical tab, form feed, carriage return,
// space, U+0085, U+00A0 and the space separators (U+1680, U+2000 to U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000). A byte-order mark and U+200B are not white space.
bool isUnicodeSpace(char32_t codepoint);

// The text without white space at both ends; invalid bytes are never white space.
std::string_view trimSpace(std::string_view text);

// The text as valid UTF-8: every invalid byte (as decodeUtf8 finds them) becomes U+FFFD.
std::string validUtf8(std::string_view text);

}  // namespace zarnek
