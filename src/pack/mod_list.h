#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarnek {

// The largest list that is read. Horizon's own lists are a few kilobytes; a bigger file is no
// list of mods, and reading it would only cost memory.
constexpr std::size_t modListLimit = 4 * 1024 * 1024;

// Horizon's list of enabled mods ("horizon-mods.txt") with the pack's mod enabled: every line
// that, trimmed, begins with "mod.zarnek:" is dropped, every other line is kept byte for byte,
// and "mod.zarnek:true" ends the list. New line breaks are "\r\n" when the list has one anywhere
// (counting the break added after a last line that ends in "\r"), else "\n". Applying it to its
// own result changes nothing.
std::string enablePackMod(std::string_view list);

}  // namespace zarnek
