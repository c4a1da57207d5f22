#pragma once

#include <functional>
#include <string>

namespace zarnek {

// Progress callback of a game run: each text replaces the window's current result.
using ProgressReport = std::function<void(const std::string&)>;

}  // namespace zarnek
