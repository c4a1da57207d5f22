/*
 * Installs one pack file at a destination path. The carried copy and its manifest digest come
 * first, and a destination that already holds exactly those bytes is left alone. Otherwise the
 * file is downloaded from the release base and accepted only with the carried copy's size and
 * digest. A failed download falls back to writing the carried copy, with the download's failure
 * text in the message. The write's result travels inside AssetInstall, separate from the outer
 * Result.
 */
#include "pack/install_asset.h"

#include "pack/fetch_asset.h"
#include "pack/release_client.h"
#include "pack/write_atomic.h"
#include "platform/files.h"
#include "platform/program_search.h"
#include "util/unicode.h"

namespace zarnek {
namespace {

constexpr std::string_view alreadyInstalled = "Локальный пакет проверен.";
constexpr std::string_view carriedCopyUsed = "Использована проверенная встроенная копия: ";
constexpr std::string_view downloaded = "Пакет скачан по HTTPS и проверен по SHA-256.";

// Whether the destination already holds exactly the carried copy. Any failure to tell counts as
// no: the file is then simply written again.
bool holdsAlready(std::string_view destination, std::string_view carried) {
  const Result<platform::FileStatus> status = platform::fileStatus(destination);
  // Sizes are compared first so that a file of a different length is never read; the read asks for
  // one extra byte so that a longer file cannot match.
  if (!status || status->size != static_cast<std::int64_t>(carried.size())) {
    return false;
  }
  const Result<std::string> current = platform::readFile(destination, carried.size() + 1);
  return current && *current == carried;
}

}  // namespace

std::string releaseBase() {
  // ZARNEK_RELEASE_BASE, when the environment supplies it, replaces the built-in base.
  return platform::environmentVariable("ZARNEK_RELEASE_BASE")
      .value_or(std::string(defaultReleaseBase));
}

Result<AssetInstall> installAssetFrom(std::string_view base, std::string_view name,
                                      std::string_view destination,
                                      const platform::HttpsClient& client,
                                      const CarriedCopySource& carried) {
  const Result<BundledFile> copy = carried(name);
  if (!copy) return copy.error();
  if (holdsAlready(destination, copy->bytes)) {
    return AssetInstall{std::string(alreadyInstalled), {}};
  }

  const Result<std::string> fetched = fetchAsset(
      trimSpace(base), name, copy->digest, static_cast<std::int64_t>(copy->bytes.size()), client);
  if (!fetched) {
    std::string message(carriedCopyUsed);
    message += fetched.error().text();
    message += '.';
    return AssetInstall{std::move(message), writeAtomic(destination, copy->bytes)};
  }
  return AssetInstall{std::string(downloaded), writeAtomic(destination, *fetched)};
}

Result<AssetInstall> installAsset(std::string_view name, std::string_view destination) {
  // Uses the environment's release base and the shared release client, leaving the carried-copy
  // source to the default its declaration gives.
  return installAssetFrom(releaseBase(), name, destination, releaseClient());
}

}  // namespace zarnek
