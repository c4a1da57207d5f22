// The release folder as the build lays it out, served by a real nginx over HTTPS the way the
// pack's release server serves it, and installed from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "pack/bundled_asset.h"
#include "pack/install_asset.h"
#include "pack/release_redirect.h"
#include "support/nginx_server.h"
#include "support/temp_folder.h"
#include "test_certificates.h"

namespace zarnek::testing {
namespace {

using namespace std::chrono_literals;

const std::string downloaded = "Пакет скачан по HTTPS и проверен по SHA-256.";
const std::string verified = "Локальный пакет проверен.";

class NginxReleaseTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // Without nginx the test is skipped rather than failed, and the test body does not run.
    const std::optional<std::filesystem::path> nginx = findNginx();
    if (!nginx) {
      GTEST_SKIP() << "nginx is not installed (Debian package \"nginx\"): the release folder "
                      "cannot be served";
    }
    // work_ is built with the fixture, before SetUp, so its path is ready here for nginx's files.
    nginx_.emplace(NginxServer::Settings{
        .program = *nginx,
        .workFolder = work_.path(),
        .certificate = testCertificates().serverCertificate,
        .key = testCertificates().serverKey,
        .location = "/zarnek/releases/",
        .folder = ZARNEK_RELEASE_FOLDER,
    });
    // An empty problem means nginx started and is serving the release folder; a failed assertion
    // here stops the test.
    ASSERT_EQ(nginx_->problem(), "");
  }

  std::optional<NginxServer> nginx_;
  TempFolder work_;
  TempFolder profile_;
  // Every install in a test goes through this one client, with an 8-second limit and the release
  // redirect rule.
  const platform::HttpsClient client_{platform::HttpsClientSettings{
      .timeLimit = 8s,
      .onRedirect = releaseRedirect,
  }};
};

TEST_P(NginxReleaseTest, DownloadsAPackFileOnceAndThenFindsItInPlace) {
  const std::string& name = GetParam();
  const std::string base = "https://" + nginx_->authority() + "/zarnek/releases";
  const std::string destination = profile_ / ("horizon-mods/" + name);

  // The destination starts out missing, so this install has to download.
  const Result<AssetInstall> first = installAssetFrom(base, name, destination, client_);

  ASSERT_TRUE(first) << first.error().text();
  EXPECT_TRUE(first->written) << first->written.error().text();
  EXPECT_EQ(first->message, downloaded);
  const Result<BundledFile> carried = bundledAsset(name);
  ASSERT_TRUE(carried) << carried.error().text();
  // The downloaded file must equal the copy of the pack carried in the program, so the release
  // folder and the embedded asset agree.
  EXPECT_EQ(readWhole(destination), carried->bytes);
  // nginx logs a request once it has sent the reply, which may be a moment after it arrived.
  std::vector<std::string> served = nginx_->accessLog();
  // Polls every 10 ms for up to 20 s until the first log line appears.
  for (const auto end = std::chrono::steady_clock::now() + 20s;
       served.empty() && std::chrono::steady_clock::now() < end; served = nginx_->accessLog()) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(served.size(), 1U);
  // The single request is a plain GET for the file under 0.1.0, answered with 200 and a body
  // exactly the size of the pack.
  EXPECT_NE(served[0].find("\"GET /zarnek/releases/0.1.0/" + name + " HTTP/1.1\" 200 " +
                           std::to_string(carried->bytes.size()) + " "),
            std::string::npos)
      << served[0];

  // The file is now in place, so this install should only check it locally.
  const Result<AssetInstall> second = installAssetFrom(base, name, destination, client_);

  ASSERT_TRUE(second) << second.error().text();
  EXPECT_TRUE(second->written) << second->written.error().text();
  EXPECT_EQ(second->message, verified);
  // An unchanged log shows the second install made no request at all.
  EXPECT_EQ(nginx_->accessLog(), served) << "no second request";
}

INSTANTIATE_TEST_SUITE_P(PackFiles, NginxReleaseTest,
                         ::testing::Values("zarnek.hmod", "zarnek-orders.zip"),
                         [](const auto& name) {
                           // Test names allow only letters, digits and underscores, so
                           // "zarnek-orders.zip" becomes "zarnek_orders_zip" and "zarnek.hmod"
                           // becomes "zarnek_hmod".
                           std::string text = name.param;
                           std::replace_if(
                               text.begin(), text.end(),
                               [](unsigned char c) { return !std::isalnum(c); }, '_');
                           return text;
                         });

}  // namespace
}  // namespace zarnek::testing
