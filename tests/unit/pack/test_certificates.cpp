#include "test_certificates.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zarnek::testing {
namespace {

// Runs one openssl command in `folder`; its chatter goes to a log file there.
void openssl(const std::filesystem::path& folder, const std::string& arguments) {
  const std::string command =
      "cd '" + folder.string() + "' && openssl " + arguments + " >>openssl.log 2>&1";
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "openssl failed: " << arguments << " (see " << folder / "openssl.log"
                  << ")";
  }
}

class CertificateFolder {
 public:
  CertificateFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zarnek-certificates-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary folder";
    folder_ = pattern;
    std::ofstream(folder_ / "server.ext") << "basicConstraints=critical,CA:FALSE\n"
                                             "keyUsage=critical,digitalSignature\n"
                                             "extendedKeyUsage=serverAuth\n"
                                             "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    // Elliptic-curve keys keep the generation quick.
    const std::string newKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    openssl(folder_, "req -x509 " + newKey +
                         " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Zarnek test authority'"
                         " -addext basicConstraints=critical,CA:TRUE"
                         " -addext keyUsage=critical,keyCertSign,cRLSign");
    openssl(folder_, "req " + newKey + " -keyout server.key -out server.csr -subj /CN=localhost");
    openssl(folder_,
            "x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2"
            " -extfile server.ext -out server.pem");
    certificates_ = {(folder_ / "ca.pem").string(), (folder_ / "server.pem").string(),
                     (folder_ / "server.key").string()};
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
