#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/digest.h"

namespace zarnek::platform {
namespace {

// Fails only when the system's library cannot run at all; a wrong digest must never pass
// unnoticed.
void check(NTSTATUS status) {
  if (!BCRYPT_SUCCESS(status)) std::abort();
}

// The algorithm provider is costly to open and may be shared by every thread.
BCRYPT_ALG_HANDLE sha256Provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    check(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0));
    return opened;
  }();
  return provider;
}

}  // namespace

Sha256 sha256(std::string_view bytes) {
  BCRYPT_HASH_HANDLE hash = nullptr;
  check(BCryptCreateHash(sha256Provider(), &hash, nullptr, 0, nullptr, 0, 0));
  // The data goes in ULONG-sized pieces; a string may be longer than that.
  auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
  for (std::size_t done = 0; done < bytes.size();) {
    const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - done, ULONG_MAX));
    check(BCryptHashData(hash, data + done, piece, 0));
    done += piece;
  }
  Sha256 digest{};
  check(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  BCryptDestroyHash(hash);
  return digest;
}

}  // namespace zarnek::platform
