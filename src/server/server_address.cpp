#include "server/server_address.h"

#include <boost/url/ipv4_address.hpp>
#include <boost/url/ipv6_address.hpp>
#include <cstddef>
#include <optional>

#include "util/unicode.h"

namespace zarnek {
namespace {

constexpr std::string_view refusal =
    "Укажите игровое доменное имя или IP и, при необходимости, порт.";

// The longest DNS name (253 bytes) still fits with a port of up to five digits.
constexpr std::size_t maxAddressBytes = 260;
constexpr std::size_t maxLabelBytes = 63;

// Boost.URL's parsers follow the URI grammar, which is exactly the literal form wanted here:
// dotted-decimal IPv4 without leading zeros, IPv6 with "::" and a dotted tail, no zone.
bool isIpLiteral(std::string_view text) {
  const boost::urls::string_view view(text.data(), text.size());
  return boost::urls::parse_ipv4_address(view).has_value() ||
         boost::urls::parse_ipv6_address(view).has_value();
}

struct HostPort {
  std::string_view host;
  std::optional<std::string_view> port;
};

// The usual host-and-port form: the port follows the last ":", and a host holding ":" (an IPv6
// address) must be bracketed. Returns nothing for a text that does not fit.
std::optional<HostPort> splitHostPort(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return HostPort{text, std::nullopt};

  std::string_view host;
  std::size_t noOpenFrom = 0;   // no "[" may appear from here on
  std::size_t noCloseFrom = 0;  // no "]" may appear from here on
  if (text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 != colon) return std::nullopt;
    host = text.substr(1, close - 1);
    noOpenFrom = 1;
    noCloseFrom = close + 1;
  } else {
    host = text.substr(0, colon);
    if (host.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (text.find('[', noOpenFrom) != std::string_view::npos) return std::nullopt;
  if (text.find(']', noCloseFrom) != std::string_view::npos) return std::nullopt;
  return HostPort{host, text.substr(colon + 1)};
}

// Decimal digits only, so that signs, spaces and other bases are refused; any number of leading
// zeros is fine, which is why the value is capped while reading instead of limiting the length.
bool isValidPort(std::string_view port) {
  if (port.empty()) return false;
  unsigned long value = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535) return false;
  }
  return value != 0;
}

bool isAsciiAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Host-name labels: letters, digits and inner hyphens. A name in another script has to be typed
// in its ASCII ("xn--") form; labels of digits only are fine, as in "1.example".
bool isValidLabel(std::string_view label) {
  if (label.empty() || label.size() > maxLabelBytes) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  for (const char c : label) {
    if (!isAsciiAlnum(c) && c != '-') return false;
  }
  return true;
}

bool isDomainName(std::string_view host) {
  // One trailing dot marks a fully qualified name; a second one would leave an empty label.
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  while (true) {
    const std::size_t dot = host.find('.');
    if (!isValidLabel(host.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    host.remove_prefix(dot + 1);
  }
}

bool isServerAddress(std::string_view text) {
  if (text.empty() || text.size() > maxAddressBytes) return false;
  // Checked on the whole text first: an unbracketed IPv6 address is full of ":" that would
  // otherwise be read as a port separator.
  if (isIpLiteral(text)) return true;
  const std::optional<HostPort> parts = splitHostPort(text);
  if (!parts) return false;
  if (parts->port && !isValidPort(*parts->port)) return false;
  return isIpLiteral(parts->host) || isDomainName(parts->host);
}

}  // namespace

Result<std::string> serverAddress(std::string_view body) {
  const std::string_view text = trimSpace(body);
  if (!isServerAddress(text)) return Error::failure(std::string(refusal));
  return std::string(text);
}

}  // namespace zarnek
