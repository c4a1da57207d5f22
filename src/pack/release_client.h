#pragma once

#include "platform/https_client.h"

namespace zarnek {

// The one client for downloads from the release server, for the whole process: 8 seconds for a
// whole download, `releaseRedirect` as redirect policy, the system's certificate store.
const platform::HttpsClient& releaseClient();

}  // namespace zarnek
