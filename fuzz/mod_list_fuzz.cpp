// The rewrite of Horizon's list of enabled mods on any content: every line that is not the pack's
// entry is kept byte for byte and in order, the result ends in exactly one "mod.zarnek:true", and
// rewriting the result changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pack/mod_list.h"
#include "util/unicode.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

// The content cut after every "\n"; each piece keeps its own line break.
std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t newline = text.find('\n', start);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

bool isEntry(std::string_view line) {
  return zarnek::trimSpace(line).starts_with("mod.zarnek:");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string output = zarnek::enablePackMod(input);

  const std::string_view lineBreak = input.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  const std::string entry = "mod.zarnek:true" + std::string(lineBreak);
  require(output.ends_with(entry));

  // The lines before the entry: the input's other lines, unchanged, with a line break added to
  // the last of them only when it had none.
  std::string kept;
  for (const std::string_view line : pieces(input)) {
    if (!isEntry(line)) kept += line;
  }
  if (!kept.empty() && kept.back() != '\n') kept += lineBreak;
  require(output == kept + entry);

  // Exactly one entry of the pack's mod, on the last line.
  const std::vector<std::string_view> lines = pieces(output);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) require(!isEntry(lines[i]));
  require(isEntry(lines.back()));

  // A rewrite of the rewrite is a fixed point. The first rewrite itself is one too, except when
  // the line break that it added after a lone "\r" made the list's first "\r\n": the second
  // rewrite then writes the entry with "\r\n" like the rest of the list.
  const std::string twice = zarnek::enablePackMod(output);
  require(zarnek::enablePackMod(twice) == twice);
  const bool breakChanged = lineBreak == "\n" && output.find("\r\n") != std::string::npos;
  if (!breakChanged) require(twice == output);
  return 0;
}
