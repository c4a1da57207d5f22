#include "util/clean_path.h"

#include <gtest/gtest.h>

namespace zarnek {
namespace {

bool isSlash(char c) {
  return c == '/';
}

// The POSIX reading; the Windows one, volumes and both separators, is held to the same rules in
// windows_path_test.cpp.
TEST(CleanPathText, ResolvesDotsAndSeparatorsByText) {
  struct Case {
    std::string_view path;
    std::string_view clean;
  };
  const Case cases[] = {
      {"", "."},
      {"/", "/"},
      {".", "."},
      {"a//b/./c/", "a/b/c"},
      {"/a/b/../../..", "/"},
      {"a/../../b", "../b"},
      {"../../a/..", "../.."},
      {"a/b/../c", "a/c"},
      {"/..a/.b/...", "/..a/.b/..."},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanPathText(c.path, isSlash, '/'), c.clean) << c.path;
}

}  // namespace
}  // namespace zarnek
