// serverAddress on any text: an accepted address is the trimmed input, at most 260 bytes, made
// only of the bytes that an IP literal, a domain name, brackets and a port can hold; every refusal
// is the one fixed text; and an accepted address is accepted again as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/server_address.h"
#include "util/unicode.h"

namespace {

bool allowedByte(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == ':' || byte == '[' ||
         byte == ']';
}

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const zarnek::Result<std::string> address = zarnek::serverAddress(input);
  if (!address) {
    require(address.error().text() ==
            "Укажите игровое доменное имя или IP и, при необходимости, порт.");
    return 0;
  }
  require(*address == zarnek::trimSpace(input));
  require(!address->empty() && address->size() <= 260);
  for (const char byte : *address) require(allowedByte(static_cast<unsigned char>(byte)));
  const zarnek::Result<std::string> again = zarnek::serverAddress(*address);
  require(again && *again == *address);
  return 0;
}
