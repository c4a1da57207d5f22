#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace zarnek {

// Checks the game server address that the user typed for /connect: an IP address or a domain
// name, each with an optional port. The check is purely textual; nothing is looked up.
// Accepted: the text trimmed of white space, otherwise exactly as typed (brackets, a trailing dot
// and letter case stay). Refused: an empty text and one fixed message, whatever the reason.
Result<std::string> serverAddress(std::string_view body);

}  // namespace zarnek
