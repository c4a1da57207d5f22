#pragma once

#include <vector>

#include "platform/https_client.h"

namespace zarnek {

// The release client's redirect policy: follows at most three redirects, only to HTTPS URLs
// without user information, whatever their host (the download is checked by size and digest, so
// the host is trusted with nothing), and never passes a Referer on.
platform::RedirectAction releaseRedirect(platform::HttpsRequest& next,
                                         const std::vector<platform::HttpsRequest>& sent);

}  // namespace zarnek
