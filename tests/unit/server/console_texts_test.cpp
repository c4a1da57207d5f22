/*
 * Pins the exact console texts: the startup banner for a launch address, a fatal log line stamped
 * with a given broken-down time, and the lower-case hex rendering of raw bytes.
 */
#include "server/console_texts.h"

#include <gtest/gtest.h>

namespace zarnek {
namespace {

TEST(ConsoleTexts, BannerHasThreeLinesAndASpaceAfterTheAddress) {
  // The address is followed by a space before its newline, and each of the three lines ends in a
  // newline.
  EXPECT_EQ(bannerText("http://127.0.0.1:5/#ab"),
            "Zarnek Workshop \u2022 0.1.0\n"
            "Откройте локальное окно лаунчера: http://127.0.0.1:5/#ab \n"
            "Для выхода закройте это окно терминала.\n");
}

TEST(ConsoleTexts, FatalLineCarriesLocalDateAndTime) {
  // Zero-initialised so that only the set fields matter: a year of 2026 - 1900 prints as 2026, and
  // month 0 prints as 01.
  std::tm time{};
  time.tm_year = 2026 - 1900;
  time.tm_mon = 0;
  time.tm_mday = 5;
  time.tm_hour = 7;
  time.tm_min = 3;
  time.tm_sec = 9;
  EXPECT_EQ(fatalLine(time, "accept tcp: closed"), "2026/01/05 07:03:09 accept tcp: closed\n");
}

TEST(ConsoleTexts, TokenIsLowerCaseHexHighNibbleFirst) {
  // The explicit length keeps the leading NUL byte; each byte gives two digits, so 0x00, 0x0f,
  // 0xf0, 0xab become "00", "0f", "f0", "ab".
  EXPECT_EQ(hexText(std::string_view("\x00\x0f\xf0\xab", 4)), "000ff0ab");
}

}  // namespace
}  // namespace zarnek
