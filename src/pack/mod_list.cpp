#include "pack/mod_list.h"

#include "util/unicode.h"

namespace zarnek {
namespace {

constexpr std::string_view entryPrefix = "mod.zarnek:";
constexpr std::string_view entry = "mod.zarnek:true";

// A line of the pack's own mod, whatever its value; letter case counts.
bool isPackEntry(std::string_view line) {
  return trimSpace(line).starts_with(entryPrefix);
}

}  // namespace

std::string enablePackMod(std::string_view list) {
  // A kept last line that ends in a lone "\r" would form the list's first "\r\n" with an added
  // "\n", and the next rewrite would then choose "\r\n": choosing it now keeps a second rewrite
  // from changing the list.
  const bool crlf = list.find("\r\n") != std::string_view::npos ||
                    (list.ends_with('\r') && !isPackEntry(list.substr(list.rfind('\n') + 1)));
  const std::string_view lineBreak = crlf ? "\r\n" : "\n";
  std::string kept;
  std::size_t start = 0;
  while (start < list.size()) {
    const std::size_t newline = list.find('\n', start);
    const std::size_t end = newline == std::string_view::npos ? list.size() : newline + 1;
    const std::string_view line = list.substr(start, end - start);  // with its own line break
    if (!isPackEntry(line)) kept += line;
    start = end;
  }
  if (!kept.empty() && kept.back() != '\n') kept += lineBreak;
  kept += entry;
  kept += lineBreak;
  return kept;
}

}  // namespace zarnek
