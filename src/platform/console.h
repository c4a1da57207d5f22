#pragma once

#include <string_view>

namespace zarnek::platform {

// Writes UTF-8 text to standard output or standard error in one write, byte for byte (no line
// break translation). Where the stream is a console window that needs wide characters, the text
// goes out as Unicode instead. Failures are ignored: the console is only a log.
void writeStdout(std::string_view utf8);
void writeStderr(std::string_view utf8);

}  // namespace zarnek::platform
