#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "pack/bundled_asset.h"
#include "platform/https_client.h"
#include "util/error.h"

namespace zarnek {

// The release server the pack files are fetched from unless ZARNEK_RELEASE_BASE says otherwise.
inline constexpr std::string_view defaultReleaseBase =
    "https://releases.zarnek.net/zarnek/releases";

// The release base for this call: ZARNEK_RELEASE_BASE when it is set, even to an empty text (so
// that downloads can be switched off), otherwise defaultReleaseBase. Read afresh every time.
std::string releaseBase();

// Where the carried copy of a pack file comes from; bundledAsset in the program.
using CarriedCopySource = std::function<Result<BundledFile>(std::string_view name)>;

// How a pack file went in: the message that says which copy was used, and the outcome of the
// final write, which does not take the message away when it fails.
struct AssetInstall {
  std::string message;
  Result<void> written;
};

// Makes the file at `destination` hold the verified pack file `name`: left alone when it already
// holds the carried copy, otherwise the download from `base` (spaces around it ignored) when it
// passes the size and digest checks, else the carried copy. An error when there is no verified
// carried copy to fall back on.
Result<AssetInstall> installAssetFrom(std::string_view base, std::string_view name,
                                      std::string_view destination,
                                      const platform::HttpsClient& client,
                                      const CarriedCopySource& carried = bundledAsset);

// installAssetFrom with releaseBase() and releaseClient().
Result<AssetInstall> installAsset(std::string_view name, std::string_view destination);

}  // namespace zarnek
