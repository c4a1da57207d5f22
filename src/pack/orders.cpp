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
  if (level.error || !level.value.exists) {
    return Result<std::string>::failed(
        "Сначала запустите мир Zarnek, затем выйдите в меню и закройте игру.");
  }
  return installAsset("zarnek-orders.zip",
                      platform::joinPath({world, "datapacks", "zarnek-orders.zip"}));
}

}  // namespace zarnek
