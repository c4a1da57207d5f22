/*
 * Installs the pack into a profile. installAsset places zarnek.hmod in the profile's horizon-mods
 * folder, then horizon-mods.txt is read, capped in size, updated through enablePackMod and written
 * back atomically. The package is written before the list is touched, so a list error leaves the
 * package in place.
 */
#include "pack/install.h"

#include "pack/install_asset.h"
#include "pack/mod_list.h"
#include "pack/write_atomic.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace zarnek {
namespace {

const std::string tooLargeList = "Список модов Horizon больше 4 МиБ: ";

}  // namespace

Result<std::string> installPack(const Instance& profile) {
  Result<AssetInstall> installed = installAsset(
      "zarnek.hmod", platform::joinPath({profile.Home, "horizon-mods", "zarnek.hmod"}));
  if (!installed) return installed.error();
  // installAsset can succeed while carrying a failed write; that write's error is returned here.
  if (!installed->written) return installed->written.error();

  const std::string listPath = platform::joinPath({profile.Home, "horizon-mods.txt"});
  // A profile without a list yet gets one that holds the pack's mod alone.
  Result<std::string> list = platform::readFile(listPath, modListLimit + 1);
  // Reading one byte past the limit tells an oversized list from one exactly at the limit; only a
  // missing file counts as an empty list.
  if (!list && list.error().kind() != ErrorKind::notFound) return list.error();
  if (list && list->size() > modListLimit) return Error::failure(tooLargeList + listPath);

  const std::string current = list ? std::move(*list) : std::string();
  if (auto stored = writeAtomic(listPath, enablePackMod(current)); !stored) return stored.error();
  return std::move(installed->message);
}

}  // namespace zarnek
