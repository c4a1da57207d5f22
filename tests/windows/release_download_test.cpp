// Downloads through the WinHTTP client from a real nginx on the build machine, which CTest starts
// around these tests (release_server.sh): the release folder of this build under
// /zarnek/releases/, "/hop/..." redirecting there over HTTPS and "/to-http/..." redirecting to
// plain HTTP, and the same files from a server whose authority nothing trusts. The program's own
// client trusts the system's certificate store alone; CTest runs these tests under
// tests/support/test-trust, in whose private copy of that store the tests' authority is added.
// A second server with the same certificate (faulty_release_server.py) breaks off in the middle of
// the body or announces lengths that no file has.
#include <gtest/gtest.h>

#include <regex>

#include "pack/bundled_asset.h"
#include "pack/fetch_asset.h"
#include "pack/install_asset.h"
#include "pack/release_client.h"
#include "pack/release_redirect.h"
#include "windows_support.h"

namespace zarnek::testing {
namespace {

namespace fs = std::filesystem;

const fs::path server = testFolder() / ZARNEK_RELEASE_SERVER_FROM_TESTS;
const fs::path faultyServer = testFolder() / ZARNEK_FAULTY_SERVER_FROM_TESTS;
const fs::path releaseFile = testFolder() / ZARNEK_RELEASE_FOLDER_FROM_TESTS / "0.1.0";

std::string portIn(const fs::path& serverFolder, const std::string& file) {
  std::string port = readWhole(serverFolder / file);
  while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) port.pop_back();
  return port;
}

std::string base(const std::string& path) {
  return "https://localhost:" + portIn(server, "port") + path;
}

// The program's own client, as the launcher uses it.
Result<std::string> fetchPackage(const std::string& from) {
  const Result<BundledFile> carried = bundledAsset("zarnek.hmod");
  EXPECT_TRUE(carried) << carried.error().text();
  if (!carried) return carried.error();
  return fetchAsset(from, "zarnek.hmod", carried->digest,
                    static_cast<std::int64_t>(carried->bytes.size()), releaseClient());
}

// The lines of nginx's access log that name `path`.
std::vector<std::string> requestsFor(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream log(readWhole(server / "access.log"));
  for (std::string line; std::getline(log, line);) {
    if (line.find("\"GET " + path + " ") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST(WindowsReleaseDownload, InstallsThePackageFetchedOverHttps) {
  TempFolder folder;
  const fs::path destination = folder.path() / "mods" / "zarnek.hmod";
  const std::size_t before = requestsFor("/zarnek/releases/0.1.0/zarnek.hmod").size();

  const Result<AssetInstall> installed =
      installAssetFrom(base("/zarnek/releases"), "zarnek.hmod", utf8(destination), releaseClient());

  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_TRUE(installed->written) << installed->written.error().text();
  EXPECT_EQ(installed->message, "Пакет скачан по HTTPS и проверен по SHA-256.");
  EXPECT_EQ(readWhole(destination), readWhole(releaseFile / "zarnek.hmod"));
  EXPECT_EQ(requestsFor("/zarnek/releases/0.1.0/zarnek.hmod").size(), before + 1);
}

TEST(WindowsReleaseDownload, FollowsAnHttpsRedirectWithoutSendingAReferer) {
  const std::size_t before = requestsFor("/zarnek/releases/0.1.0/zarnek.hmod").size();
  const std::size_t hopsBefore = requestsFor("/hop/0.1.0/zarnek.hmod").size();

  const Result<std::string> fetched = fetchPackage(base("/hop"));

  ASSERT_TRUE(fetched) << fetched.error().text();
  EXPECT_EQ(*fetched, readWhole(releaseFile / "zarnek.hmod"));
  ASSERT_EQ(requestsFor("/hop/0.1.0/zarnek.hmod").size(), hopsBefore + 1);
  const std::vector<std::string> followed = requestsFor("/zarnek/releases/0.1.0/zarnek.hmod");
  ASSERT_EQ(followed.size(), before + 1);
  // "combined" format: status, size, then the Referer in quotes ("-" for none).
  EXPECT_TRUE(std::regex_search(followed.back(), std::regex("\" 200 [0-9]+ \"-\" \"")))
      << followed.back();
}

struct Refusal {
  std::string name;
  std::string path;  // after https://localhost:PORT, or a whole base when it has a scheme
  std::string error;
};

// Named in CTest's list by the case's name alone.
void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

class WindowsReleaseRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(WindowsReleaseRefusal, ReportsWhyTheDownloadFailed) {
  const Refusal& refusal = GetParam();
  std::string from = refusal.path;
  if (from.starts_with("/")) {
    from = base(from);
  } else if (from.find("PORT") != std::string::npos) {
    from.replace(from.find("PORT"), 4, base("").substr(std::string("https://localhost:").size()));
  }

  const Result<std::string> fetched = fetchPackage(from);

  EXPECT_EQ(fetched.error().text(), refusal.error);
  EXPECT_FALSE(fetched);  // no value beside the error
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsReleaseRefusal,
    ::testing::Values(
        // Refused before any connection is made.
        Refusal{"HttpBase", "http://localhost:PORT/zarnek/releases",
                "нужен публичный HTTPS-адрес релиза"},
        // Nothing listens on port 1 of the build machine.
        Refusal{"NoServer", "https://localhost:1/zarnek/releases", "сервер загрузок недоступен"},
        Refusal{"MissingFile", "/missing", "сервер загрузок вернул HTTP 404"},
        // The redirect to plain HTTP is not followed: its own status is the answer.
        Refusal{"RedirectToHttp", "/to-http", "сервер загрузок вернул HTTP 302"}),
    [](const ::testing::TestParamInfo<Refusal>& refusal) { return refusal.param.name; });

struct Fault {
  std::string name;
  std::string path;   // after https://localhost:PORT of the faulty server
  std::string error;  // empty: the download succeeds
};

void PrintTo(const Fault& fault, std::ostream* out) {
  *out << fault.name;
}

class WindowsReleaseFault : public ::testing::TestWithParam<Fault> {};

TEST_P(WindowsReleaseFault, ReportsWhatTheServerDid) {
  const Fault& fault = GetParam();

  const Result<std::string> fetched =
      fetchPackage("https://localhost:" + portIn(faultyServer, "port") + fault.path);

  EXPECT_EQ(fetched ? std::string() : fetched.error().text(), fault.error);
  EXPECT_EQ(fetched ? *fetched : std::string(),
            fault.error.empty() ? readWhole(releaseFile / "zarnek.hmod") : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsReleaseFault,
    ::testing::Values(
        // The right length announced, half the body sent, and the connection closed.
        Fault{"CutShort", "/cut", "загрузка zarnek.hmod прервалась"},
        // Thirty digits: longer than any file, refused before the body is read.
        Fault{"AbsurdLength", "/absurd", "размер zarnek.hmod отличается от оригинала"},
        // The right length behind thirty zeros is still the right length.
        Fault{"PaddedLength", "/padded", ""}),
    [](const ::testing::TestParamInfo<Fault>& fault) { return fault.param.name; });

// The system's store decides: the same site with a certificate of an authority that the store does
// not hold is refused before any request is sent.
TEST(WindowsReleaseDownload, TrustsOnlyTheSystemsAuthorities) {
  const std::size_t before = requestsFor("/zarnek/releases/0.1.0/zarnek.hmod").size();

  const Result<std::string> untrusted =
      fetchPackage("https://localhost:" + portIn(server, "untrusted-port") + "/zarnek/releases");

  EXPECT_EQ(untrusted.error().text(), "сервер загрузок недоступен");
  EXPECT_FALSE(untrusted);  // no value beside the error
  EXPECT_EQ(requestsFor("/zarnek/releases/0.1.0/zarnek.hmod").size(), before);

  const Result<std::string> trusted = fetchPackage(base("/zarnek/releases"));
  ASSERT_TRUE(trusted) << trusted.error().text();
  EXPECT_EQ(*trusted, readWhole(releaseFile / "zarnek.hmod"));
}

}  // namespace
}  // namespace zarnek::testing
