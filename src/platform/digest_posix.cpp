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
  const auto failed = [](const Error& error) { return Error::failure("SHA-256: " + error.text()); };
  const Result<SharedLibrary> library = SharedLibrary::open("libcrypto.so.3");
  if (!library) return failed(library.error());
  Crypto crypto;
  if (auto bound = library->bind(crypto.digest, "EVP_Digest"); !bound) return failed(bound.error());
  if (auto bound = library->bind(crypto.sha256, "EVP_sha256"); !bound) return failed(bound.error());
  return crypto;
}

}  // namespace

Result<Sha256> sha256(std::string_view bytes) {
  // Loaded once; a library that failed to load is not tried again.
  static const Result<Crypto> crypto = loadCrypto();
  if (!crypto) return crypto.error();
  Sha256 digest{};
  unsigned int length = 0;
  if (crypto->digest(bytes.data(), bytes.size(), digest.data(), &length, crypto->sha256(),
                     nullptr) != 1) {
    return Error::failure("SHA-256: EVP_Digest failed");
  }
  return digest;
}

}  // namespace zarnek::platform
