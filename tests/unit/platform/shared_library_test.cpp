// Downloads and digests load their libraries on first use; a system without them must get an
// error that names what is missing, never a crash.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/shared_library_posix.h"

namespace zarnek::platform {
namespace {

TEST(SharedLibraryTest, NamesTheLibraryOrFunctionThatIsMissing) {
  const Result<SharedLibrary> absent = SharedLibrary::open("libzarnek-absent.so.1");
  ASSERT_FALSE(absent);
  EXPECT_NE(absent.error().text().find("libzarnek-absent.so.1"), std::string::npos)
      << absent.error().text();

  const Result<SharedLibrary> c = SharedLibrary::open("libc.so.6");
  ASSERT_TRUE(c) << c.error().text();
  decltype(&::getpid) function = nullptr;
  const Result<void> missing = c->bind(function, "zarnek_no_such_function");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text().find("zarnek_no_such_function"), std::string::npos)
      << missing.error().text();
  EXPECT_EQ(function, nullptr);

  ASSERT_TRUE(c->bind(function, "getpid"));
  EXPECT_EQ(function(), ::getpid());
}

}  // namespace
}  // namespace zarnek::platform
