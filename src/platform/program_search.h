#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace zarnek::platform {

// A variable of this program's environment, as UTF-8; nullopt when it is not set. Read afresh
// at every call. The program search reads PATH through it, and callers that build candidates
// from the environment read theirs the same way.
std::optional<std::string> environmentVariable(std::string_view name);

// The path of the executable that this system runs for `candidate`: a path is tested as it
// stands, a bare name is looked up along PATH. A program is never taken from the current folder
// unless the candidate names it as a path. The error text says why, for logs, not for the user.
Result<std::string> findProgram(std::string_view candidate);

}  // namespace zarnek::platform
