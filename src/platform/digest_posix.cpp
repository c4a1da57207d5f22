#include <openssl/evp.h>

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

// "SHA-256: " and the loader's text, which names the library or the function that is missing.
Result<Crypto> loadCrypto() {
  const auto failed = [](const Error& error) {
    return Result<Crypto>::failed("SHA-256: " + error.text());
  };
  const Result<SharedLibrary> library = SharedLibrary::open("libcrypto.so.3");
  if (library.error) return failed(library.error);
  Crypto crypto;
  if (Error error = library.value.bind(crypto.digest, "EVP_Digest")) return failed(error);
  if (Error error = library.value.bind(crypto.sha256, "EVP_sha256")) return failed(error);
  return Result<Crypto>::ok(crypto);
}

}  // namespace

Result<Sha256> sha256(std::string_view bytes) {
  // Loaded once; a library that failed to load is not tried again.
  static const Result<Crypto> crypto = loadCrypto();
  if (crypto.error) return Result<Sha256>::failed(crypto.error);
  Sha256 digest{};
  unsigned int length = 0;
  if (crypto.value.digest(bytes.data(), bytes.size(), digest.data(), &length, crypto.value.sha256(),
                          nullptr) != 1) {
    return Result<Sha256>::failed("SHA-256: EVP_Digest failed");
  }
  return Result<Sha256>::ok(digest);
}

}  // namespace zarnek::platform
