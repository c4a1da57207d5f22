#pragma once

#include <string>
#include <string_view>

namespace zarnek {

// Horizon's list of enabled mods ("horizon-mods.txt") with the pack's mod enabled: every line
// that, trimmed, begins with "mod.zarnek:" is dropped, every other line is kept byte for byte,
// and "mod.zarnek:true" ends the list. New line breaks are "\r\n" when the list has one anywhere
// (counting the break added after a last line that ends in "\r"), else "\n". Applying it to its
// own result changes nothing.
std::string enablePackMod(std::string_view list);

}  // namespace zarnek
