#include "pack/fetch_asset.h"

#include "pack/release_url.h"
#include "platform/digest.h"

namespace zarnek {
namespace {

Result<std::string> failed(std::string text) {
  return Result<std::string>::failed(std::move(text));
}

}  // namespace

Result<std::string> fetchAsset(std::string_view base, std::string_view name,
                               std::string_view expectedDigest, std::int64_t expectedSize,
                               const platform::HttpsClient& client) {
  const std::string plainName(name);
  const Result<std::string> url = releaseUrl(base, name);
  if (url.error) return Result<std::string>::failed(url.error);

  // The response closes its body when it goes out of scope, whichever way this function ends.
  Result<platform::HttpsResponse> response = client.get(url.value);
  if (response.error) return failed("сервер загрузок недоступен");
  const int status = response.value.status();
  if (status != 200) return failed("сервер загрузок вернул HTTP " + std::to_string(status));

  const std::optional<std::int64_t> announced = response.value.announcedLength();
  if (announced && *announced > expectedSize) {
    return failed("размер " + plainName + " отличается от оригинала");
  }

  // One byte more than wanted tells a longer body from an exact one without reading it all.
  const std::size_t limit = expectedSize > 0 ? static_cast<std::size_t>(expectedSize) + 1 : 1;
  Result<std::string> body = response.value.readBody(limit);
  if (body.error) return failed("загрузка " + plainName + " прервалась");

  const std::string checkFailed = "проверка SHA-256 файла " + plainName + " не прошла";
  if (static_cast<std::int64_t>(body.value.size()) != expectedSize) return failed(checkFailed);
  // A digest that cannot be computed is a check that did not pass, like a wrong one.
  const Result<std::string> digest = sha256Hex(body.value);
  if (digest.error || digest.value != expectedDigest) return failed(checkFailed);
  return body;
}

}  // namespace zarnek
