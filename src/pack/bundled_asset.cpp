/*
 * Binds bundledAssetFrom to the files embedded in the program, reading each path through
 * embeddedFiles().
 */
#include "pack/bundled_asset.h"

#include "content/embedded_files.h"
#include "pack/bundled_asset_from.h"

namespace zarnek {

Result<BundledFile> bundledAsset(std::string_view name) {
  return bundledAssetFrom([](std::string_view path) { return embeddedFiles().read(path); }, name);
}

}  // namespace zarnek
