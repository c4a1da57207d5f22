#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/https_client.h"
#include "util/error.h"

namespace zarnek {

// Downloads the pack file `name` from the release server at `base` and accepts it only with
// exactly `expectedSize` bytes and the SHA-256 `expectedDigest` (64 lower-case hexadecimal
// digits). Every failure is one short lower-case text, without the underlying error, for the
// caller to place inside a sentence.
Result<std::string> fetchAsset(std::string_view base, std::string_view name,
                               std::string_view expectedDigest, std::int64_t expectedSize,
                               const platform::HttpsClient& client);

}  // namespace zarnek
