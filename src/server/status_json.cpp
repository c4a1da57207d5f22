#include "server/status_json.h"

#include "util/hex.h"
#include "util/unicode.h"

namespace zarnek {
namespace {

void appendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += lowerHexDigits[(code >> shift) & 0xFu];
}

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      switch (byte) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '<':
        case '>':
        case '&':
          appendUnicodeEscape(out, byte);
          break;
        default:
          if (byte < 0x20) {
            appendUnicodeEscape(out, byte);
          } else {
            out += static_cast<char>(byte);
          }
      }
      ++pos;
      continue;
    }
    // A non-ASCII lead byte: the whole sequence is checked and, when valid, copied as it stands,
    // so the output stays UTF-8.
    const Utf8Char ch = decodeUtf8(text, pos);
    if (!ch.valid) {
      out += "\\ufffd";
    } else if (ch.codepoint == 0x2028 || ch.codepoint == 0x2029) {
      appendUnicodeEscape(out, static_cast<unsigned>(ch.codepoint));
    } else {
      out.append(text.substr(pos, ch.length));
    }
    pos += ch.length;
  }
  out += '"';
}

}  // namespace

std::string encodeStatus(bool playing, std::string_view result) {
  std::string out;
  // The 40 spare bytes cover the fixed 27-byte prefix, the two quotes and the closing "}\n".
  // Escapes can still grow the string past this.
  out.reserve(result.size() + 40);
  out += playing ? "{\"playing\":true,\"result\":" : "{\"playing\":false,\"result\":";
  appendJsonString(out, result);
  out += "}\n";
  return out;
}

}  // namespace zarnek
