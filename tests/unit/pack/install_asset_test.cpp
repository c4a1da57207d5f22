/*
 * Tests installAssetFrom, which leaves a matching package alone, downloads one over HTTPS, or
 * writes the carried copy, and installAsset, which takes the release base from the environment.
 * Each fixture owns a scripted HTTPS server and a temporary folder, and the destination sits in a
 * subfolder that does not exist yet. The tests check the returned message, the write result kept
 * apart from the overall result, how many requests reached the server, and the file left on disk.
 */
#include "pack/install_asset.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "https_test_server.h"
#include "pack/bundled_asset_from.h"
#include "pack/release_client.h"
#include "pack/release_redirect.h"
#include "pack/release_url.h"
#include "platform/digest.h"
#include "support/environment_override.h"
#include "support/temp_folder.h"

namespace zarnek::testing {
namespace {

namespace fs = std::filesystem;

// The fallback message is this prefix followed by the download's error text and a full stop, as
// the tests build it.
const std::string carriedUsed = "Использована проверенная встроенная копия: ";
const std::string downloaded = "Пакет скачан по HTTPS и проверен по SHA-256.";

// The bundled copy of the pack serves both as the expected installed bytes and as the body the
// server offers.
std::string carriedMod() {
  const Result<BundledFile> carried = bundledAsset("zarnek.hmod");
  EXPECT_TRUE(carried) << carried.error().text();
  return carried ? std::string(carried->bytes) : std::string();
}

// Reads the modification time with stat, so tests can tell whether the destination was rewritten.
timespec modifiedAt(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mtim;
}

class InstallAssetTest : public ::testing::Test {
 protected:
  // carried defaults to the real bundled source; a test can pass its own to simulate a damaged
  // copy.
  Result<AssetInstall> installPack(const std::string& base,
                                   const CarriedCopySource& carried = bundledAsset) {
    return installAssetFrom(base, "zarnek.hmod", destination_.string(), releaseClient(), carried);
  }

  void serveTheCarriedCopy() {
    ScriptedReply reply;
    reply.body = mod_;
    server_.reply("/r/0.1.0/zarnek.hmod", reply);
  }

  // Members are initialised in declaration order: base_ needs server_ already listening to know
  // its port, and destination_ needs temp_.
  const std::string mod_ = carriedMod();
  HttpsTestServer server_;
  const std::string base_ = "https://" + server_.authority() + "/r";
  TempFolder temp_;
  const fs::path destination_ = temp_.path() / "horizon-mods" / "zarnek.hmod";
};

TEST_F(InstallAssetTest, ADestinationHoldingTheCarriedCopyIsLeftAlone) {
  writeWhole(destination_, mod_);
  // Sets both the access time and the modification time to a fixed past instant; any rewrite would
  // move the modification time away from it.
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, destination_.c_str(), past, 0), 0);
  serveTheCarriedCopy();

  const Result<AssetInstall> installed = installPack(base_);

  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_TRUE(installed->written) << installed->written.error().text();
  EXPECT_EQ(installed->message, "Локальный пакет проверен.");
  // The destination is judged by its content alone: no request goes out, even though a matching
  // copy is served.
  EXPECT_TRUE(server_.received().empty());
  EXPECT_EQ(modifiedAt(destination_).tv_sec, past[1].tv_sec);
}

TEST_F(InstallAssetTest, OtherBytesOfTheSameSizeLeadToADownload) {
  std::string other = mod_;
  // Flipping one bit in the middle keeps the size equal, so only a content comparison can tell the
  // two apart.
  other[other.size() / 2] ^= 1;
  writeWhole(destination_, other);
  serveTheCarriedCopy();

  const Result<AssetInstall> installed = installPack(base_);

  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_TRUE(installed->written) << installed->written.error().text();
  EXPECT_EQ(installed->message, downloaded);
  EXPECT_EQ(server_.received().size(), 1U);
  EXPECT_EQ(readWhole(destination_), mod_);
}

TEST_F(InstallAssetTest, AFailedDownloadInstallsTheCarriedCopyInNewFolders) {
  const Result<AssetInstall> installed = installPack(base_);  // nothing served: 404

  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_TRUE(installed->written) << installed->written.error().text();
  // The download's error text becomes the reason given in the message.
  EXPECT_EQ(installed->message, carriedUsed + "сервер загрузок вернул HTTP 404.");
  EXPECT_EQ(readWhole(destination_), mod_);
}

TEST_F(InstallAssetTest, WhiteSpaceAroundTheBaseIsIgnored) {
  serveTheCarriedCopy();

  // A space and a tab lead the base, and a no-break space and a newline trail it; the request
  // still reaches the server exactly once.
  const Result<AssetInstall> installed = installPack(" \t" + base_ + "\u00a0\n");

  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_EQ(installed->message, downloaded);
  EXPECT_EQ(server_.received().size(), 1U);
}

TEST_F(InstallAssetTest, ADamagedCarriedCopyEndsEverything) {
  serveTheCarriedCopy();
  // The manifest records the digest of other bytes, so the carried package no longer matches its
  // recorded digest.
  const std::map<std::string, std::string, std::less<>> files = {
      {"bundle/checksums.json", "{\"zarnek.hmod\": \"" + *sha256Hex("other bytes") + "\"}"},
      {"bundle/zarnek.hmod", mod_},
  };
  // Wraps bundledAssetFrom around a map lookup instead of the embedded files; a missing path gives
  // an error that names it.
  const CarriedCopySource damaged = [&files](std::string_view name) {
    return bundledAssetFrom(
        [&files](std::string_view path) -> Result<std::string_view> {
          const auto file = files.find(path);
          if (file == files.end()) return Error::failure("no " + std::string(path));
          return file->second;
        },
        name);
  };

  const Result<AssetInstall> installed = installPack(base_, damaged);

  EXPECT_EQ(installed.error().text(), "Повреждена встроенная копия zarnek.hmod");
  EXPECT_FALSE(installed);  // no value beside the error
  // A bad carried copy stops the install before any download and before the destination folder is
  // made.
  EXPECT_TRUE(server_.received().empty());
  EXPECT_FALSE(fs::exists(destination_.parent_path()));
}

TEST_F(InstallAssetTest, AFailedWriteComesWithTheMessage) {
  // A folder at the destination path makes the final rename fail, while the download itself
  // succeeds.
  fs::create_directories(destination_);
  serveTheCarriedCopy();

  const Result<AssetInstall> installed = installPack(base_);

  ASSERT_TRUE(installed) << installed.error().text();
  ASSERT_FALSE(installed->written);
  EXPECT_TRUE(installed->written.error().text().starts_with("rename "))
      << installed->written.error().text();
  // The write failure lives in written alone; the message still reports the download.
  EXPECT_EQ(installed->message, downloaded);
  EXPECT_TRUE(fs::is_directory(destination_));
}

TEST_F(InstallAssetTest, AnEmptyReleaseBaseVariableSwitchesDownloadsOff) {
  // An empty value, unlike an unset variable, turns downloads off: the base fails the HTTPS check
  // and the carried copy is written.
  const EnvironmentOverride variable("ZARNEK_RELEASE_BASE", "");

  const Result<AssetInstall> installed = installAsset("zarnek.hmod", destination_.string());

  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_TRUE(installed->written) << installed->written.error().text();
  EXPECT_EQ(installed->message, carriedUsed + "нужен публичный HTTPS-адрес релиза.");
  EXPECT_EQ(readWhole(destination_), mod_);
}

TEST(ReleaseBaseTest, IsTheVariableWhenSetElseTheDefault) {
  {
    // nullopt unsets the variable, so the built-in default applies.
    const EnvironmentOverride variable("ZARNEK_RELEASE_BASE", std::nullopt);
    EXPECT_EQ(releaseBase(), "https://releases.zarnek.net/zarnek/releases");
    // releaseUrl puts a version folder between the base and the file name.
    EXPECT_EQ(*releaseUrl(releaseBase(), "zarnek.hmod"),
              "https://releases.zarnek.net/zarnek/releases/0.1.0/zarnek.hmod");
  }
  {
    const EnvironmentOverride variable("ZARNEK_RELEASE_BASE", "");
    EXPECT_EQ(releaseBase(), "");
  }
  {
    const EnvironmentOverride variable("ZARNEK_RELEASE_BASE", "https://mirror.example/z");
    EXPECT_EQ(releaseBase(), "https://mirror.example/z");
  }
}

}  // namespace
}  // namespace zarnek::testing
