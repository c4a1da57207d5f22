#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace zarnek {

// A pack file carried inside the program, checked against the carried checksum manifest.
struct BundledFile {
  std::string_view bytes;  // the carried copy, part of the program itself
  std::string digest;      // its SHA-256 from the manifest, 64 lower-case hexadecimal digits
};

// The carried copy of the pack file with this plain name ("zarnek.hmod", "zarnek-orders.zip").
// A copy that does not match its manifest entry fails with "Повреждена встроенная копия <name>".
Result<BundledFile> bundledAsset(std::string_view name);

}  // namespace zarnek
