/*
 * Tests bundledAssetFrom and bundledAsset, which hand out a carried pack file together with its
 * digest from the checksums.json manifest. The FileSet class supplies a map-backed
 * CarriedFileReader so that manifests and files can be varied per case. Its own not-found text
 * shows which read failed and that such errors pass through unchanged. The bundledAsset tests then
 * run against the program's real embedded files.
 */
#include "pack/bundled_asset.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "content/embedded_files.h"
#include "pack/bundled_asset_from.h"
#include "platform/digest.h"

namespace zarnek {
namespace {

const std::string modBytes = "the mod package";
const std::string ordersBytes = "the orders datapack";
// sha256Hex returns a Result; it is unwrapped at once, so these digests exist before any test
// runs.
const std::string modDigest = *sha256Hex(modBytes);
const std::string ordersDigest = *sha256Hex(ordersBytes);

// Builds a two-space indented manifest with the hmod entry first and the orders entry second.
std::string manifest(std::string_view modValue, std::string_view ordersValue) {
  return "{\n  \"zarnek.hmod\": \"" + std::string(modValue) + "\",\n  \"zarnek-orders.zip\": \"" +
         std::string(ordersValue) + "\"\n}\n";
}

// A carried file set of its own, with a not-found text unlike the program's, so that passing
// the set's text on unchanged is visible.
class FileSet {
 public:
  explicit FileSet(std::string checksums) {
    files_["bundle/checksums.json"] = std::move(checksums);
    files_["bundle/zarnek.hmod"] = modBytes;
    files_["bundle/zarnek-orders.zip"] = ordersBytes;
  }

  // Mutable access lets a case drop the manifest or replace it between calls.
  std::map<std::string, std::string, std::less<>>& files() { return files_; }

  CarriedFileReader reader() const {
    // Captures this and returns views into the map's strings, so the FileSet must outlive the
    // reader and any results read from it.
    return [this](std::string_view path) -> Result<std::string_view> {
      const auto file = files_.find(path);
      if (file == files_.end()) {
        return Error::failure("no member " + std::string(path));
      }
      return file->second;
    };
  }

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

// The same digest but for its last hex digit, which a check of only the leading digits misses.
std::string lastDigitChanged(std::string digest) {
  // Flips the last hex digit between '0' and '1', so the result always differs from the input in
  // that one digit only.
  digest.back() = digest.back() == '0' ? '1' : '0';
  return digest;
}

std::string upper(std::string text) {
  // The cast to unsigned char keeps std::toupper defined for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Returns the JSON library's own exception text for text that fails to parse or to convert to a
// string map, or an empty string when it succeeds.
std::string jsonReaderText(const std::string& text) {
  try {
    static_cast<void>(nlohmann::json::parse(text).get<std::map<std::string, std::string>>());
  } catch (const nlohmann::json::exception& error) {
    return error.what();
  }
  return "";
}

TEST(BundledAssetFrom, ReadsAnyManifestOfTheSameMembersTheSameWay) {
  // Key order, whitespace, CRLF and extra keys, even one with an empty value, must not change the
  // result.
  const std::string manifests[] = {
      manifest(modDigest, ordersDigest),
      "{\"zarnek-orders.zip\":\"" + ordersDigest + "\",\"zarnek.hmod\":\"" + modDigest + "\"}",
      "\t{ \"zarnek.hmod\" :\r\n\"" + modDigest + "\" , \"zarnek-orders.zip\": \"" + ordersDigest +
          "\" }",
      "{\"extra\": \"x\", \"zarnek.hmod\": \"" + modDigest + "\", \"zarnek-orders.zip\": \"" +
          ordersDigest + "\", \"window.html\": \"\"}",
  };
  for (const std::string& text : manifests) {
    SCOPED_TRACE(text);
    const FileSet set(text);
    const Result<BundledFile> mod = bundledAssetFrom(set.reader(), "zarnek.hmod");
    ASSERT_TRUE(mod) << mod.error().text();
    EXPECT_EQ(mod->bytes, modBytes);
    EXPECT_EQ(mod->digest, modDigest);
    const Result<BundledFile> orders = bundledAssetFrom(set.reader(), "zarnek-orders.zip");
    ASSERT_TRUE(orders) << orders.error().text();
    EXPECT_EQ(orders->bytes, ordersBytes);
    EXPECT_EQ(orders->digest, ordersDigest);
  }
}

TEST(BundledAssetFrom, FailsWithTheFirstFailingStepsOwnText) {
  const std::string good = manifest(modDigest, ordersDigest);
  const std::string notJson = "{\"zarnek.hmod\": ";
  const std::string numberValue = "{\"zarnek.hmod\": 1}";
  struct Case {
    std::string checksums;  // empty: the set has no manifest
    std::string_view name;
    std::string error;
  };
  // The digest comparison is exact: an uppercase copy of the right digest is reported as
  // corruption.
  const Case cases[] = {
      {good, "zarnek.hmod", ""},
      {manifest(upper(modDigest), ordersDigest), "zarnek.hmod",
       "Повреждена встроенная копия zarnek.hmod"},
      {manifest(lastDigitChanged(modDigest), ordersDigest), "zarnek.hmod",
       "Повреждена встроенная копия zarnek.hmod"},
      {manifest(ordersDigest, modDigest), "zarnek-orders.zip",
       "Повреждена встроенная копия zarnek-orders.zip"},
      {"{\"zarnek.hmod\": \"" + modDigest + "\"}", "zarnek-orders.zip",
       "Повреждена встроенная копия zarnek-orders.zip"},
      // A member of the set that has no manifest entry.
      {good, "checksums.json", "Повреждена встроенная копия checksums.json"},
      // The file is read before the manifest is consulted, and the manifest before the file.
      {good, "window.html", "no member bundle/window.html"},
      {"", "window.html", "no member bundle/checksums.json"},
      {notJson, "window.html", jsonReaderText(notJson)},
      {numberValue, "zarnek.hmod", jsonReaderText(numberValue)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.checksums + " / " + std::string(c.name));
    FileSet set(c.checksums);
    // An empty checksums text means the set has no manifest member at all.
    if (c.checksums.empty()) set.files().erase("bundle/checksums.json");
    const Result<BundledFile> file = bundledAssetFrom(set.reader(), c.name);
    EXPECT_EQ(file.error().text(), c.error);
    EXPECT_EQ(static_cast<bool>(file), c.error.empty());  // no value beside the error
  }
}

TEST(BundledAssetFrom, DecodesTheManifestAfreshOnEveryCall) {
  FileSet set(manifest(modDigest, ordersDigest));
  EXPECT_TRUE(bundledAssetFrom(set.reader(), "zarnek.hmod"));
  // Swapping the digests after a successful call makes the next call fail, so no earlier decoding
  // is reused.
  set.files()["bundle/checksums.json"] = manifest(ordersDigest, modDigest);
  EXPECT_EQ(bundledAssetFrom(set.reader(), "zarnek.hmod").error().text(),
            "Повреждена встроенная копия zarnek.hmod");
}

TEST(BundledAsset, HandsOutBothCarriedPackFilesWithTheirManifestDigest) {
  for (const std::string_view name : {"zarnek.hmod", "zarnek-orders.zip"}) {
    SCOPED_TRACE(name);
    const Result<std::string_view> carried = embeddedFiles().read("bundle/" + std::string(name));
    ASSERT_TRUE(carried);
    const Result<BundledFile> first = bundledAsset(name);
    const Result<BundledFile> second = bundledAsset(name);
    ASSERT_TRUE(first) << first.error().text();
    // Equal data pointers show the bytes are a view into the embedded file, not a copy of it.
    EXPECT_EQ(first->bytes.data(), carried->data());  // the carried copy, not a copy
    EXPECT_EQ(first->bytes.size(), carried->size());
    EXPECT_EQ(first->digest, *sha256Hex(*carried));
    ASSERT_TRUE(second) << second.error().text();
    EXPECT_EQ(second->bytes, first->bytes);
    EXPECT_EQ(second->digest, first->digest);
  }
}

TEST(BundledAsset, RefusesNamesOutsideTheManifest) {
  // checksums.json is itself carried but has no manifest entry, so it is reported as corrupt.
  EXPECT_EQ(bundledAsset("checksums.json").error().text(),
            "Повреждена встроенная копия checksums.json");
  const Result<BundledFile> outside = bundledAsset("window.html");
  const Result<std::string_view> carried = embeddedFiles().read("bundle/window.html");
  ASSERT_FALSE(outside);
  ASSERT_FALSE(carried);
  // For a name that is not carried at all, the embedded reader's own error comes back unchanged.
  EXPECT_EQ(outside.error(), carried.error());
}

}  // namespace
}  // namespace zarnek
