/*
 * Checks which files are embedded in the program and what its checksum manifest holds. The
 * manifest test rebuilds the expected JSON text from the SHA-256 digests of the two embedded
 * archives. Any change to either archive, to their order or to the whitespace layout makes it
 * fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/embedded_files.h"
#include "platform/digest.h"

namespace zarnek {
namespace {

// Reads one embedded file. A failed read records a test failure and returns an empty view, so the
// caller's comparison fails instead of dereferencing an error.
std::string_view carried(std::string_view path) {
  const Result<std::string_view> bytes = embeddedFiles().read(path);
  EXPECT_TRUE(bytes) << bytes.error().text();
  return bytes ? *bytes : std::string_view();
}

TEST(CarriedFileSet, HoldsThePageTheBundleFolderAndThePackFilesOnly) {
  std::vector<std::string> members;
  for (const EmbeddedEntry& entry : embeddedEntries()) {
    // Folders get a trailing slash, so a folder entry and a file with the same path stay distinct
    // in the sorted list.
    members.push_back(std::string(entry.path) + (entry.folder ? "/" : ""));
  }
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<std::string>{"bundle/", "bundle/checksums.json",
                                               "bundle/zarnek-orders.zip", "bundle/zarnek.hmod",
                                               "window.html"}));
}

// Written out line by line, so that the layout itself is what is compared.
TEST(ChecksumManifest, GivesEachCarriedArchiveItsDigestInTheFixedLayout) {
  const std::string expected =
      "{\n"
      "  \"zarnek.hmod\": \"" +
      *sha256Hex(carried("bundle/zarnek.hmod")) +
      "\",\n"
      "  \"zarnek-orders.zip\": \"" +
      *sha256Hex(carried("bundle/zarnek-orders.zip")) +
      "\"\n"
      "}\n";
  EXPECT_EQ(carried("bundle/checksums.json"), expected);
  // The length pins the layout: two 64-character hex digests give 128, and the fixed text around
  // them gives 2 + 18 + 3 + 24 + 2 + 2 = 51, so 179 in all.
  EXPECT_EQ(expected.size(), 179u);
}

}  // namespace
}  // namespace zarnek
