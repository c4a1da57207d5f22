#pragma once

#include <string>

namespace zarnek::testing {

// A certificate authority made for this test run and a server certificate it signed for
// "localhost" and 127.0.0.1, as PEM files in a temporary folder. Made once per process with the
// openssl command and removed when the process ends.
struct TestCertificates {
  std::string authority;  // the CA certificate: the only one the test clients trust
  std::string serverCertificate;
  std::string serverKey;
};

const TestCertificates& testCertificates();

}  // namespace zarnek::testing
