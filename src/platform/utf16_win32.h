#pragma once

#include <string>
#include <string_view>

// Helpers shared by the Windows sources of this folder: Windows speaks UTF-16, the program UTF-8.
namespace zarnek::platform {

// Invalid input becomes U+FFFD, both ways.
std::wstring toUtf16(std::string_view utf8);
std::string toUtf8(std::wstring_view utf16);

// The system's message for an error code (GetLastError), without the trailing line break.
std::string systemErrorText(unsigned long code);

}  // namespace zarnek::platform
