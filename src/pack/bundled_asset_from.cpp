#include "pack/bundled_asset_from.h"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/digest.h"

namespace zarnek {
namespace {

using Digests = std::map<std::string, std::string, std::less<>>;

// The manifest's members, name to digest text. Decoded on every call and never kept, so that
// each call checks the carried bytes on its own, whatever an earlier call found.
Result<Digests> decodeManifest(std::string_view text) {
  try {
    return nlohmann::json::parse(text).get<Digests>();
  } catch (const nlohmann::json::exception& error) {
    return Error::failure(error.what());
  }
}

}  // namespace

Result<BundledFile> bundledAssetFrom(const CarriedFileReader& read, std::string_view name) {
  const Result<std::string_view> manifest = read("bundle/checksums.json");
  if (!manifest) return manifest.error();
  const Result<Digests> digests = decodeManifest(*manifest);
  if (!digests) return digests.error();
  // The file is read before its manifest entry is looked up, so that a name outside the set
  // fails with the set's own text rather than as a damaged copy.
  const Result<std::string_view> file = read("bundle/" + std::string(name));
  if (!file) return file.error();

  const auto entry = digests->find(name);
  const std::string expected = entry == digests->end() ? std::string() : entry->second;
  // A digest that cannot be computed passes up as it is: the copy may well be intact.
  const Result<std::string> digest = sha256Hex(*file);
  if (!digest) return digest.error();
  // An exact comparison: a digest in upper-case digits counts as damage, as a missing one does.
  if (*digest != expected) {
    return Error::failure("Повреждена встроенная копия " + std::string(name));
  }
  return BundledFile{*file, expected};
}

}  // namespace zarnek
