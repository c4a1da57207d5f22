/*
 * Checks serverAddress, which trims Unicode white space from both ends and accepts an IPv4 or IPv6
 * address or an ASCII domain name, each with an optional port. An accepted input is returned as
 * typed; any refusal is the same single message. The first test walks the rules by group:
 * trimming, length, IP forms, ports, brackets and domain labels. The second shows that case,
 * brackets, a trailing dot and leading zeros survive in the returned text.
 */
#include "server/server_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarnek {
namespace {

// Every refusal, whatever its reason, is expected to carry exactly this text.
const std::string refusal = "Укажите игровое доменное имя или IP и, при необходимости, порт.";

// `count` labels of `width` letters joined by dots.
std::string labels(int count, std::size_t width) {
  // The result has count * width letters and count - 1 dots. For example, labels(130, 1) has 130 +
  // 129 = 259 bytes, so a trailing dot makes 260, while labels(131, 1) has 131 + 130 = 261.
  std::string name;
  for (int i = 0; i < count; ++i) {
    if (i > 0) name += '.';
    name += std::string(width, 'a');
  }
  return name;
}

// 63 bytes is the longest label accepted; one more letter is refused. Four such labels with three
// dots are 255 bytes, and ".abcd" brings long260 to 260, the longest length accepted.
const std::string label63(63, 'a');
// 4 labels of 63 bytes and ".abcd": 260 bytes.
const std::string long260 = labels(4, 63) + ".abcd";

// The note names the rule under test and appears with the input in the trace of a failure.
struct Case {
  std::string input;
  bool accepted;
  const char* note;
};

// The length limit counts UTF-8 bytes after trimming. A dotted quad that is not valid IPv4 is
// still accepted as a name of digit labels. An unbracketed text that parses as IPv6 is taken
// whole, so "::1:80" has no port. A port must be ASCII decimal from 1 to 65535, with any number of
// leading zeros. Brackets are allowed only when a port follows, and around any host, not only
// IPv6. A byte-order mark does not count as white space and is refused.
TEST(ServerAddressTest, AcceptsOnlyIpAddressesAndDomainNamesWithOptionalPort) {
  const std::vector<Case> cases = {
      // White space at the ends, as Unicode defines it.
      {"  example.com  ", true, "spaces"},
      {"\t\r\nexample.com\r\n", true, "tabs and line ends"},
      {"\u00A0example.com\u3000", true, "no-break space, ideographic space"},
      {"\u2028mc.example.org\u2029", true, "line and paragraph separators"},
      {"", false, "empty"},
      {" \t\r\n\u00A0\u3000\u2028", false, "white space only"},
      {"exa mple.com", false, "inner space"},
      {"\uFEFFexample.com", false, "byte-order mark is not white space"},
      {"\xFF", false, "invalid UTF-8"},

      // Length in UTF-8 bytes, after trimming.
      {long260, true, "260 bytes"},
      {long260 + "e", false, "261 bytes"},
      {"\u00A0\u00A0" + long260 + "\u3000", true, "260 bytes once trimmed"},
      {labels(130, 1) + ".", true, "260 bytes of short labels and a trailing dot"},
      {labels(131, 1), false, "261 bytes of short labels"},

      // IPv4, and digit labels that are not IPv4 but still a domain name.
      {"192.168.0.1", true, "IPv4"},
      {"0.0.0.0", true, "IPv4 of zeros"},
      {"255.255.255.255", true, "IPv4 maximum"},
      {"256.1.1.1", true, "part above 255: a domain name of digit labels"},
      {"192.168.001.1", true, "leading zero part: a domain name of digit labels"},
      {"1.2.3.4.", true, "IPv4 with a trailing dot: a domain name"},
      {"1.2.3.4:25565", true, "IPv4 with port"},
      {"256.1.1.1:80", true, "digit labels with port"},

      // Ports.
      {"1.2.3.4:1", true, "port 1"},
      {"1.2.3.4:65535", true, "port 65535"},
      {"1.2.3.4:00080", true, "port with leading zeros"},
      {"1.2.3.4:00000000000000000000065535", true, "port with many leading zeros"},
      {"1.2.3.4:0", false, "port 0"},
      {"1.2.3.4:000", false, "port 0 with leading zeros"},
      {"1.2.3.4:65536", false, "port above 65535"},
      {"1.2.3.4:99999999999999999999", false, "port far above 65535"},
      {"1.2.3.4:", false, "empty port"},
      {"example.com:", false, "empty port after a name"},
      {"1.2.3.4:+80", false, "plus sign"},
      {"1.2.3.4:-80", false, "minus sign"},
      {"1.2.3.4: 80", false, "space in the port"},
      {"1.2.3.4:0x50", false, "hexadecimal port"},
      {"1.2.3.4:\u0668\u0660", false, "non-ASCII digits"},
      {"1.2.3.4:80:80", false, "two ports"},
      {":80", false, "port without host"},

      // IPv6.
      {"2001:db8:0:0:0:0:0:1", true, "IPv6, all eight groups"},
      {"2001:DB8::1", true, "IPv6 with \"::\" and upper case"},
      {"::1", true, "IPv6 loopback"},
      {"::", true, "IPv6 all zeros"},
      {"1::2:3:4:5:6:7", true, "\"::\" standing for one group"},
      {"1:2:3:4:5:6:7::", true, "\"::\" at the end"},
      {"::ffff:192.0.2.1", true, "IPv6 with a dotted IPv4 tail"},
      {"1:2:3:4:5:6:1.2.3.4", true, "full IPv6 with a dotted tail"},
      {"::1:80", true, "reads as IPv6 as a whole"},
      {"2001:db8::1:80", true, "reads as IPv6 as a whole"},
      {"1:2:3:4:5:6:7:8::", false, "\"::\" after eight groups"},
      {"1:2:3:4:5:6:7:8:80", false, "eight groups and a port, unbracketed"},
      {"12345::1", false, "group of five digits"},
      {"1::2::3", false, "two \"::\""},
      {"::ffff:192.0.2.01", false, "dotted tail with a leading zero"},
      {"::ffff:192.0.2.256", false, "dotted tail part above 255"},
      {"fe80::1%eth0", false, "zone"},
      {"fe80::1%25eth0", false, "zone, URI-escaped"},
      {"[::1]:25565", true, "bracketed IPv6 with port"},
      {"[2001:db8::ffff:1.2.3.4]:80", true, "bracketed IPv6 with a dotted tail and port"},
      {"[fe80::1%eth0]:80", false, "bracketed IPv6 with a zone"},
      {"[::1]", false, "bracketed IPv6 without port"},
      {"[::1]:", false, "bracketed IPv6 with an empty port"},
      {"[::1]80", false, "no \":\" after the bracket"},
      {"[::1]:80]", false, "stray \"]\""},
      {"[[::1]]:80", false, "double brackets"},
      {"[::1]:[80]", false, "bracketed port"},

      // Brackets around other hosts.
      {"[example.com]:25565", true, "bracketed name with port"},
      {"[1.2.3.4]:80", true, "bracketed IPv4 with port"},
      {"[example.com]", false, "bracketed name without port"},
      {"[example.com]x:80", false, "text between \"]\" and \":\""},
      {"[]:80", false, "empty brackets"},
      {"example.com]:80", false, "\"]\" without \"[\""},
      {"ex[ample.com:80", false, "\"[\" inside the host"},

      // Domain names.
      {"localhost", true, "single label"},
      {"LocalHost", true, "upper-case letters"},
      {"mc.example.com:25565", true, "name with port"},
      {label63 + ".com", true, "label of 63 bytes"},
      {label63 + "a.com", false, "label of 64 bytes"},
      {"my-server.example.com", true, "inner hyphen"},
      {"xn--e1afmkfd.xn--p1ai", true, "ASCII form of a Cyrillic name"},
      {"-example.com", false, "leading hyphen"},
      {"example-.com", false, "trailing hyphen"},
      {"mc.-example.com", false, "leading hyphen in an inner label"},
      {"example.com.", true, "one trailing dot"},
      {"example.com.:25565", true, "one trailing dot with port"},
      {"example.com..", false, "two trailing dots"},
      {".example.com", false, "leading dot"},
      {"example..com", false, "two dots in a row"},
      {".", false, "a dot alone"},
      {"my_server.com", false, "underscore"},
      {"*.example.com", false, "asterisk"},
      {"example.com/path", false, "slash"},
      {"сервер.рф", false, "Cyrillic name"},
      {"servér.com", false, "one non-ASCII letter"},
  };
  for (const Case& c : cases) {
    // The trace shows the note and the quoted input, so a failing case can be found in the table.
    SCOPED_TRACE(testing::Message() << c.note << ": \"" << c.input << '"');
    const Result<std::string> result = serverAddress(c.input);
    if (c.accepted) {
      // On an unexpected refusal the message is printed, although it is always the same refusal
      // text.
      ASSERT_TRUE(result) << result.error().text();
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().text(), refusal);
      EXPECT_FALSE(result);  // no value beside the error
    }
  }
}

// The trimmed text keeps everything inside it: upper-case letters, brackets, a trailing dot and
// leading zeros in the port.
TEST(ServerAddressTest, ReturnsTheTrimmedTextAsTyped) {
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {"  [Mc.Example.COM.]:00080\u00A0", "[Mc.Example.COM.]:00080"},
      {"\t::FFFF:192.0.2.1\r\n", "::FFFF:192.0.2.1"},
      {"\u3000LocalHost.\u2028", "LocalHost."},
  };
  for (const auto& c : cases) {
    const Result<std::string> result = serverAddress(c.input);
    EXPECT_TRUE(result) << c.input;
    EXPECT_EQ(*result, c.expected);
  }
}

}  // namespace
}  // namespace zarnek
