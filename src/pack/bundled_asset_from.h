#pragma once

#include <functional>
#include <string_view>

#include "pack/bundled_asset.h"
#include "util/error.h"

namespace zarnek {

// Reads one member of a carried file set by its "/"-separated path, failing with the set's own
// texts; embeddedFiles() in the program, a small set of its own in the tests.
using CarriedFileReader = std::function<Result<std::string_view>(std::string_view path)>;

// bundledAsset over any carried file set: the pack file "bundle/<name>", checked against the
// manifest "bundle/checksums.json" of the same set.
Result<BundledFile> bundledAssetFrom(const CarriedFileReader& read, std::string_view name);

}  // namespace zarnek
