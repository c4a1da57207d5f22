#include "pack/release_client.h"

#include "pack/release_redirect.h"

namespace zarnek {

const platform::HttpsClient& releaseClient() {
  // A slow server only delays the installation of the carried copy, so the wait is short.
  static const platform::HttpsClient client(platform::HttpsClientSettings{
      .timeLimit = std::chrono::seconds(8), .onRedirect = releaseRedirect});
  return client;
}

}  // namespace zarnek
