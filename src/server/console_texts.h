#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace zarnek {

// The banner that start-up prints: three lines, LF breaks, and one space after the address
// (the three parts are joined by spaces).
std::string bannerText(std::string_view windowAddress);

// "YYYY/MM/DD HH:MM:SS text" and a line break: the one log line of a fatal failure.
std::string fatalLine(const std::tm& localTime, std::string_view text);

// The token as 64 lower-case hexadecimal digits, high nibble first.
std::string hexText(std::string_view bytes);

}  // namespace zarnek
