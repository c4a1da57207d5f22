#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zarnek::testing {

// A certificate authority made for a test and a server certificate it signed for "localhost" and
// 127.0.0.1, as PEM files in a folder of the caller's.
struct TestAuthority {
  std::string authority;  // the CA certificate
  std::string serverCertificate;
  std::string serverKey;
  std::string problem;  // empty when all three were made; else what failed
};

// Makes the files with the openssl command in `folder`, which must exist; its chatter goes to
// "openssl.log" there. `name` is the authority's common name, so that a test that installs it
// somewhere shared can tell its own from others.
inline TestAuthority makeTestAuthority(const std::filesystem::path& folder,
                                       const std::string& name) {
  TestAuthority made{(folder / "ca.pem").string(),
                     (folder / "server.pem").string(),
                     (folder / "server.key").string(),
                     {}};
  std::ofstream(folder / "server.ext") << "basicConstraints=critical,CA:FALSE\n"
                                          "keyUsage=critical,digitalSignature\n"
                                          "extendedKeyUsage=serverAuth\n"
                                          "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
  // Elliptic-curve keys keep the generation quick.
  const std::string newKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  const std::string steps[] = {
      "req -x509 " + newKey + " -keyout ca.key -out ca.pem -days 2 -subj '/CN=" + name +
          "' -addext basicConstraints=critical,CA:TRUE"
          " -addext keyUsage=critical,keyCertSign,cRLSign",
      "req " + newKey + " -keyout server.key -out server.csr -subj /CN=localhost",
      "x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2"
      " -extfile server.ext -out server.pem",
  };
  for (const std::string& arguments : steps) {
    const std::string command =
        "cd '" + folder.string() + "' && openssl " + arguments + " >>openssl.log 2>&1";
    if (std::system(command.c_str()) != 0) {
      made.problem =
          "openssl failed: " + arguments + " (see " + (folder / "openssl.log").string() + ")";
      break;
    }
  }
  return made;
}

}  // namespace zarnek::testing
