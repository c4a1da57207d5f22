#include "pack/orders.h"

#include "pack/install_asset.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace zarnek {

Result<std::string> installOrders(const Instance& profile) {
  const std::string world = platform::joinPath({profile.Home, "saves", "Zarnek"});
  // The game writes level.dat when it creates the world; until then there is no world to add
  // the datapack to, whatever else the folder holds.
  const Result<platform::FileStatus> level =
      platform::fileStatus(platform::joinPath({world, "level.dat"}));
  if (!level) {
    return Error::failure("Сначала запустите мир Zarnek, затем выйдите в меню и закройте игру.");
  }
  Result<AssetInstall> placed = installAsset(
      "zarnek-orders.zip", platform::joinPath({world, "datapacks", "zarnek-orders.zip"}));
  if (!placed) return placed.error();
  if (!placed->written) return placed->written.error();
  return std::move(placed->message);
}

}  // namespace zarnek
