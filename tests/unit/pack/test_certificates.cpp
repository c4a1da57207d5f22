/*
 * Loads the authority once per process; each call fails its test while the authority reports a
 * problem.
 */
#include "test_certificates.h"

#include <gtest/gtest.h>

namespace zarnek::testing {

const TestAuthority& testCertificates() {
  static const TestAuthority authority = testAuthority();
  if (!authority.problem.empty()) ADD_FAILURE() << authority.problem;
  return authority;
}

}  // namespace zarnek::testing
