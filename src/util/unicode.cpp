/*
 * Decodes UTF-8 one character at a time, and the trimming and repair functions are built on that
 * decoder. Each scan advances by the decoded length, which is at least 1, so invalid bytes are
 * stepped over one by one.
 */
#include "util/unicode.h"

namespace zarnek {

Utf8Char decodeUtf8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const Utf8Char invalid{0xFFFD, 1, false};
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t length = 0;
  char32_t codepoint = 0;
  char32_t minimum = 0;
  // Leads C0 and C1 are left out because they could only start overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codepoint = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codepoint = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codepoint = lead & 0x07u, minimum = 0x10000;
  } else {
    return invalid;
  }
  // A sequence cut short by the end of text is invalid with length 1.
  if (text.size() - pos < length) return invalid;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0u) != 0x80u) return invalid;
    codepoint = (codepoint << 6) | (next & 0x3Fu);
  }
  // Example: E0 80 80 decodes to 0, below 0x800, so it is overlong and invalid.
  if (codepoint < minimum || codepoint > 0x10FFFF || (codepoint >= 0xD800 && codepoint <= 0xDFFF)) {
    return invalid;
  }
  return {codepoint, length, true};
}

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trimSpace(std::string_view text) {
  // begin starts past the end to show that no non-space character has been seen yet; end follows
  // the last one.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char ch = decodeUtf8(text, pos);
    if (!(ch.valid && isUnicodeSpace(ch.codepoint))) {
      if (begin == text.size()) begin = pos;
      end = pos + ch.length;
    }
    pos += ch.length;
  }
  if (begin == text.size()) return {};
  return text.substr(begin, end - begin);
}

std::string validUtf8(std::string_view text) {
  std::string valid;
  valid.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char next = decodeUtf8(text, pos);
    if (next.valid) {
      valid.append(text.substr(pos, next.length));
    } else {
      // One replacement per invalid byte, so a cut-off sequence of n bytes gives n replacements.
      valid += "\uFFFD";
    }
    pos += next.length;
  }
  return valid;
}

}  // namespace zarnek
