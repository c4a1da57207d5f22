#include "pack/fetch_asset.h"

#include "pack/release_url.h"
#include "platform/digest.h"

namespace zarnek {
namespace {

Error failed(std::string text) {
  return Error::failure(std::move(text));
}

}  // namespace

Result<std::string> fetchAsset(std::string_view base, std::string_view name,
                               std::string_view expectedDigest, std::int64_t expectedSize,
                               const platform::HttpsClient& client) {
  const std::string plainName(name);
  const Result<std::string> url = releaseUrl(base, name);
  if (!url) return url.error();

  // The response closes its body when it goes out of scope, whichever way this function ends.
  Result<platform::HttpsResponse> response = client.get(*url);
  if (!response) return failed("сервер загрузок недоступен");
  const int status = response->status();
  if (status != 200) return failed("сервер загрузок вернул HTTP " + std::to_string(status));

  const std::optional<std::int64_t> announced = response->announcedLength();
  if (announced && *announced > expectedSize) {
    return failed("размер " + plainName + " отличается от оригинала");
  }

  // One byte more than wanted tells a longer body from an exact one without reading it all.
  const std::size_t limit = expectedSize > 0 ? static_cast<std::size_t>(expectedSize) + 1 : 1;
  Result<std::string> body = response->readBody(limit);
  if (!body) return failed("загрузка " + plainName + " прервалась");

  const std::string checkFailed = "проверка SHA-256 файла " + plainName + " не прошла";
  if (static_cast<std::int64_t>(body->size()) != expectedSize) return failed(checkFailed);
  // A digest that cannot be computed is a check that did not pass, like a wrong one.
  const Result<std::string> digest = sha256Hex(*body);
  if (!digest || *digest != expectedDigest) return failed(checkFailed);
  return body;
}

}  // namespace zarnek
