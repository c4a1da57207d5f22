#include "test_certificates.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "support/test_authority.h"

namespace zarnek::testing {
namespace {

class CertificateFolder {
 public:
  CertificateFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zarnek-certificates-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary folder";
    folder_ = pattern;
    const TestAuthority made = makeTestAuthority(folder_, "Zarnek test authority");
    if (!made.problem.empty()) ADD_FAILURE() << made.problem;
    certificates_ = {made.authority, made.serverCertificate, made.serverKey};
  }
  ~CertificateFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  CertificateFolder(const CertificateFolder&) = delete;
  CertificateFolder& operator=(const CertificateFolder&) = delete;

  const TestCertificates& certificates() const { return certificates_; }

 private:
  std::filesystem::path folder_;
  TestCertificates certificates_;
};

}  // namespace

const TestCertificates& testCertificates() {
  static const CertificateFolder folder;
  return folder.certificates();
}

}  // namespace zarnek::testing
