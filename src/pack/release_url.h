#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace zarnek {

// The URL of a pack file on the release server: the base's path, then the project version,
// then the plain name, the path cleaned; scheme, host and port as in the base, no fragment. Only a
// public HTTPS base is taken: with scheme https, a host name, no user information, no query and
// no fragment beyond a bare "#". Anything else fails with "нужен публичный HTTPS-адрес релиза".
Result<std::string> releaseUrl(std::string_view base, std::string_view name);

}  // namespace zarnek
