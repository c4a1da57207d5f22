// The built program against a game folder and a client that misbehave: a pipe in place of the
// mods list, the mod package linked to an endless device, a list far too large, and a /connect
// body whose chunk framing never ends. Each ends in an answer that frees the actions lock, and
// the launcher's memory stays under 64 MiB throughout.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/launcher_window_test.h"

namespace zarnek::testing {
namespace {

namespace fs = std::filesystem;

constexpr long memoryBoundKiB = 64 * 1024;

// The sanitizers' shadow memory and quarantine add tens of MiB of their own to the launcher's
// resident size, so the bound is the product's only in a build without them; a sanitized build
// still drives every path here and reports the peak.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sizeIsTheProducts = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sizeIsTheProducts = false;
#else
constexpr bool sizeIsTheProducts = true;
#endif
#else
constexpr bool sizeIsTheProducts = true;
#endif

// The launcher's peak resident size so far, in KiB.
long peakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  ADD_FAILURE() << "no VmHWM for " << pid;
  return 0;
}

// The peak, noted in the test's report, and checked against the bound.
void expectBoundedMemory(pid_t pid) {
  const long peak = peakResidentKiB(pid);
  ::testing::Test::RecordProperty("peakResidentKiB", std::to_string(peak));
  if (sizeIsTheProducts) {
    EXPECT_LT(peak, memoryBoundKiB);
  }
}

class HostileSurroundingsTest : public LauncherWindowTest {
 protected:
  void SetUp() override {
    startLauncher(ZARNEK_LAUNCHER,
                  environmentFor(HORIZON_SIM, {"ZARNEK_RELEASE_BASE=", "HORIZON_SIM_STEP_MS=0"}));
  }

  Response post(const std::string& path) {
    RawConnection connection(window_.port);
    // A launcher that hangs fails the test instead of holding it.
    const timeval patience{60, 0};
    ::setsockopt(connection.socket().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &patience,
                 sizeof patience);
    return connection.exchange(pageRequest(window_, path));
  }

  // Installs once into the simulator's new profile and gives its game folder.
  fs::path gameFolder() {
    const Response installed = post("/install");
    EXPECT_EQ(installed.result_int(), 200) << installed.body();
    const std::string prefix = "Сборка установлена в ";
    const std::string& text = installed.body();
    if (!text.starts_with(prefix)) return {};
    return text.substr(prefix.size(), text.find(". ", prefix.size()) - prefix.size());
  }
};

TEST_F(HostileSurroundingsTest, AGameFolderOfPipesDevicesAndHugeFilesIsAnsweredInBoundedMemory) {
  const fs::path home = gameFolder();
  ASSERT_FALSE(home.empty());
  const fs::path list = home / "horizon-mods.txt";
  const fs::path package = home / "horizon-mods" / "zarnek.hmod";

  // A pipe without a writer: a read would wait for ever, and the lock with it.
  fs::remove(list);
  ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Response refused = post("/install");
    EXPECT_EQ(refused.result_int(), 400) << "the first answer freed the lock";
    EXPECT_EQ(refused.body(), "read " + list.string() + ": не обычный файл\n");
  }

  // A list of 8 GiB, held on disk as a hole.
  fs::remove(list);
  std::ofstream(list) << "mod.alpha:true\n";
  fs::resize_file(list, std::uintmax_t{8} << 30);
  const Response tooLarge = post("/install");
  EXPECT_EQ(tooLarge.result_int(), 400);
  EXPECT_EQ(tooLarge.body(), "Список модов Horizon больше 4 МиБ: " + list.string() + "\n");

  // The package linked to an endless device is replaced by the carried copy.
  fs::remove(list);
  fs::remove(package);
  fs::create_symlink("/dev/zero", package);
  const Response installed = post("/install");
  EXPECT_EQ(installed.result_int(), 200) << installed.body();
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(package)));

  expectBoundedMemory(launcher_->pid());
}

TEST_F(HostileSurroundingsTest, EndlessChunkFramingOnConnectIsCutInBoundedMemory) {
  struct Case {
    const char* note;
    std::string start;  // then the same byte for ever
    char filler;
  };
  const Case cases[] = {
      {"an endless chunk size", "", '0'},
      {"an endless chunk extension", "1;", 'e'},
      {"chunks of one byte with long extensions", "", '\0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    RawConnection connection(window_.port);
    connection.send(pageRequestHead(window_, "/connect") + "Transfer-Encoding: chunked\r\n\r\n" +
                    c.start);
    // Up to 256 MiB, or until the launcher stops reading.
    const std::string piece = c.filler != '\0' ? std::string(1 << 20, c.filler) : [] {
      std::string chunks;
      while (chunks.size() < (1u << 20)) {
        chunks += "1;" + std::string(1000, 'e') + "\r\na\r\n";
      }
      return chunks;
    }();
    boost::system::error_code error;
    for (int sent = 0; sent < 256 && !error; ++sent) {
      boost::asio::write(connection.socket(), boost::asio::buffer(piece), error);
    }
    const Response response = connection.receive();
    EXPECT_EQ(response.result_int(), 400);
    EXPECT_EQ(response.body(), "Проверьте длину адреса.\n");
  }
  EXPECT_EQ(post("/status").result_int(), 200);
  expectBoundedMemory(launcher_->pid());
}

}  // namespace
}  // namespace zarnek::testing
