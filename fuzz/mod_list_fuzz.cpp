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

  // "\r\n" when the list has one, counting the break that a kept last line ending in "\r" gets.
  const std::vector<std::string_view> inputLines = pieces(input);
  const bool lastLineKeptWithCr =
      !inputLines.empty() && inputLines.back().ends_with('\r') && !isEntry(inputLines.back());
  const std::string_view lineBreak =
      input.find("\r\n") != std::string_view::npos || lastLineKeptWithCr ? "\r\n" : "\n";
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

  // Rewriting the rewritten list changes nothing.
  require(zarnek::enablePackMod(output) == output);
  return 0;
}
