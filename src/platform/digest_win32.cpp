#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/digest.h"

namespace zarnek::platform {
namespace {

// "SHA-256: <call> failed: status 0x...", naming the BCrypt call that failed.
Error bcryptError(const char* call, NTSTATUS status) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  return Error::failure(std::string("SHA-256: ") + call + " failed: status " + code);
}

// The algorithm provider is costly to open and may be shared by every thread; one that failed to
// open is not tried again.
const Result<BCRYPT_ALG_HANDLE>& sha256Provider() {
  static const Result<BCRYPT_ALG_HANDLE> provider = []() -> Result<BCRYPT_ALG_HANDLE> {
    BCRYPT_ALG_HANDLE opened = nullptr;
    const NTSTATUS status =
        BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (!BCRYPT_SUCCESS(status)) {
      return bcryptError("BCryptOpenAlgorithmProvider", status);
    }
    return opened;
  }();
  return provider;
}

}  // namespace

Result<Sha256> sha256(std::string_view bytes) {
  const Result<BCRYPT_ALG_HANDLE>& provider = sha256Provider();
  if (!provider) return provider.error();
  BCRYPT_HASH_HANDLE opened = nullptr;
  if (const NTSTATUS status = BCryptCreateHash(*provider, &opened, nullptr, 0, nullptr, 0, 0);
      !BCRYPT_SUCCESS(status)) {
    return bcryptError("BCryptCreateHash", status);
  }
  const std::unique_ptr<void, decltype(&BCryptDestroyHash)> hash(opened, &BCryptDestroyHash);
  // The data goes in ULONG-sized pieces; a string may be longer than that.
  auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
  for (std::size_t done = 0; done < bytes.size();) {
    const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - done, ULONG_MAX));
    if (const NTSTATUS status = BCryptHashData(hash.get(), data + done, piece, 0);
        !BCRYPT_SUCCESS(status)) {
      return bcryptError("BCryptHashData", status);
    }
    done += piece;
  }
  Sha256 digest{};
  if (const NTSTATUS status =
          BCryptFinishHash(hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0);
      !BCRYPT_SUCCESS(status)) {
    return bcryptError("BCryptFinishHash", status);
  }
  return digest;
}

}  // namespace zarnek::platform
