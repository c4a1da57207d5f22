#pragma once

#include "support/test_authority.h"

namespace zarnek::testing {

// The tests' authority (see support/test_authority.h), read once per process; a test fails when it
// is missing or not trusted by the system's store as this process sees it.
const TestAuthority& testCertificates();

}  // namespace zarnek::testing
