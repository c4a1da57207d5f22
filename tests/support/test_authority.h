#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zarnek::testing {

// The certificates of the tests' authority, as PEM files. tests/support/test-trust makes them and
// runs the test program with the authority in a private copy of the system's store, so that the
// program's own HTTPS client trusts servers of this authority and nothing outside changes.
struct TestAuthority {
  std::string authority;          // the CA certificate, trusted through the system's store
  std::string serverCertificate;  // for "localhost" and 127.0.0.1
  std::string serverKey;
  // A certificate for the same names from an authority that nothing trusts.
  std::string untrustedServerCertificate;
  std::string untrustedServerKey;
  std::string problem;  // empty when the authority is there and trusted; else what is wrong
};

// The authority that test-trust names in ZARNEK_TEST_AUTHORITY, checked to be in the system's
// bundle as this process sees it.
inline TestAuthority testAuthority() {
  TestAuthority found;
  const char* folder = std::getenv("ZARNEK_TEST_AUTHORITY");
  if (folder == nullptr || *folder == '\0') {
    found.problem =
        "ZARNEK_TEST_AUTHORITY is not set: run this test program under tests/support/test-trust, "
        "as CTest does";
    return found;
  }
  const std::filesystem::path at(folder);
  found.authority = (at / "ca.pem").string();
  found.serverCertificate = (at / "server.pem").string();
  found.serverKey = (at / "server.key").string();
  found.untrustedServerCertificate = (at / "untrusted-server.pem").string();
  found.untrustedServerKey = (at / "untrusted-server.key").string();
  const auto whole = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::string authority = whole(found.authority);
  if (authority.empty() || whole(found.untrustedServerKey).empty()) {
    found.problem = "the test authority in " + at.string() + " is incomplete";
  } else if (whole("/etc/ssl/certs/ca-certificates.crt").find(authority) == std::string::npos) {
    found.problem = "the system's bundle does not hold the test authority of " + at.string() +
                    ": run this test program under tests/support/test-trust, as CTest does";
  }
  return found;
}

}  // namespace zarnek::testing
