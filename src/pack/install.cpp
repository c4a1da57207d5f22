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
  Result<std::string> installed = installAsset(
      "zarnek.hmod", platform::joinPath({profile.Home, "horizon-mods", "zarnek.hmod"}));
  if (installed.error) return Result<std::string>::failed(installed.error);

  const std::string listPath = platform::joinPath({profile.Home, "horizon-mods.txt"});
  const Result<std::optional<std::string>> list =
      platform::readFileIfPresent(listPath, modListLimit + 1);
  if (list.error) return Result<std::string>::failed(list.error);
  if (list.value && list.value->size() > modListLimit) {
    return Result<std::string>::failed(tooLargeList + listPath);
  }

  Error stored = writeAtomic(listPath, enablePackMod(list.value.value_or(std::string())));
  return Result<std::string>{std::move(installed.value), std::move(stored)};
}

}  // namespace zarnek
