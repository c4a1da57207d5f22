#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

#include "platform/digest.h"
#include "platform/shared_library_posix.h"

namespace zarnek::platform {
namespace {

// OpenSSL's libcrypto, loaded on the first digest (only installations need one); libcurl loads
// the same copy for TLS.
struct Crypto {
  decltype(&::EVP_Digest) digest = nullptr;
  decltype(&::EVP_sha256) sha256 = nullptr;
};

Result<Crypto> loadCrypto() {
  const Result<SharedLibrary> library = SharedLibrary::open("libcrypto.so.3");
  if (library.error) return Result<Crypto>::failed(library.error);
  Crypto crypto;
  if (Error error = library.value.bind(crypto.digest, "EVP_Digest")) {
    return Result<Crypto>::failed(error);
  }
  if (Error error = library.value.bind(crypto.sha256, "EVP_sha256")) {
    return Result<Crypto>::failed(error);
  }
  return Result<Crypto>::ok(crypto);
}

}  // namespace

Sha256 sha256(std::string_view bytes) {
  static const Result<Crypto> crypto = loadCrypto();
  Sha256 digest{};
  unsigned int length = 0;
  // Fails only when the library cannot run at all; a wrong digest must never pass unnoticed.
  if (crypto.error || crypto.value.digest(bytes.data(), bytes.size(), digest.data(), &length,
                                          crypto.value.sha256(), nullptr) != 1) {
    std::fprintf(stderr, "SHA-256: %s\n",
                 crypto.error ? crypto.error.text().c_str() : "libcrypto failed");
    std::abort();
  }
  return digest;
}

}  // namespace zarnek::platform
