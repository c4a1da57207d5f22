// The built zarnek-launcher.exe, started as a user starts it: the banner, the browser and the page.
//
// CTest runs these with a recording "xdg-open" first on the build machine's PATH (see
// CMakeLists.txt): under Wine, "rundll32 url.dll,FileProtocolHandler" hands the address to the
// desktop's xdg-open, so the recording shows exactly what the program opened.
#include <gtest/gtest.h>
#include <winsock2.h>
// After winsock2.h, which the networking library needs before windows.h.
#include <windows.h>
// After windows.h, whose types it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "support/eventually.h"
#include "support/http_client.h"
#include "windows_support.h"

namespace zarnek::testing {
namespace {

namespace fs = std::filesystem;

const fs::path launcher = testFolder() / ZARNEK_LAUNCHER_FROM_TESTS;
const fs::path page = testFolder() / ZARNEK_PAGE_FROM_TESTS;
const fs::path opened = testFolder() / "opener" / "opened";
const fs::path simulator = (testFolder() / ZARNEK_SIM_FROM_TESTS).lexically_normal();

// Wine starts programs slowly: the waits are longer than on Linux.
const std::chrono::seconds patience(60);

// The launcher with its standard output and error in files; killed when the test ends.
class LauncherProcess {
 public:
  explicit LauncherProcess(const fs::path& folder)
      : output_(folder / ("stdout-" + std::to_string(++count_))),
        errors_(folder / ("stderr-" + std::to_string(count_))) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto create = [&](const fs::path& path) {
      return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inheritable, OPEN_EXISTING, 0, nullptr);
    const HANDLE output = create(output_);
    const HANDLE errors = create(errors_);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    std::wstring line = L"\"" + launcher.wstring() + L"\"";
    PROCESS_INFORMATION started{};
    if (CreateProcessW(launcher.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &started)) {
      process_ = started.hProcess;
      CloseHandle(started.hThread);
    }
    CloseHandle(input);
    CloseHandle(output);
    CloseHandle(errors);
  }
  ~LauncherProcess() {
    if (process_ == nullptr) return;
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
  }
  LauncherProcess(const LauncherProcess&) = delete;
  LauncherProcess& operator=(const LauncherProcess&) = delete;

  bool started() const { return process_ != nullptr; }
  DWORD pid() const { return GetProcessId(process_); }
  std::string output() const { return readWhole(output_); }

  // Ends the launcher the way the system ends a program whose console is closed: at once,
  // without any of its own code running.
  void terminate() {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
  }
  std::string errors() const { return readWhole(errors_); }

  // The banner, once all three lines are out.
  std::string awaitBanner() const {
    std::string banner;
    eventually(
        [&] {
          banner = output();
          return std::count(banner.begin(), banner.end(), '\n') >= 3;
        },
        patience);
    return banner;
  }

 private:
  static inline int count_ = 0;
  fs::path output_;
  fs::path errors_;
  HANDLE process_ = nullptr;
};

unsigned postStatus(const WindowAddress& window) {
  return post(window, "/status").result_int();
}

class Launcher : public ::testing::Test {
 protected:
  Launcher() { fs::remove(opened); }

  std::unique_ptr<LauncherProcess> start() {
    return std::make_unique<LauncherProcess>(folder_.path());
  }

  TempFolder folder_;
  EnvironmentOverride environment_;
};

TEST_F(Launcher, WritesTheBannerAsUtf8BytesOpensTheBrowserAndServesThePage) {
  const auto running = start();
  ASSERT_TRUE(running->started());
  const std::string banner = running->awaitBanner();
  const auto address = findWindowAddress(banner);
  ASSERT_TRUE(address) << banner;
  // Exactly these bytes: LF line breaks, no carriage returns, the bullet and the Cyrillic text
  // in UTF-8.
  EXPECT_EQ(banner,
            "Zarnek Workshop \u2022 0.1.0\n"
            "Откройте локальное окно лаунчера: " +
                address->text +
                " \n"
                "Для выхода закройте это окно терминала.\n");

  ASSERT_TRUE(eventually([&] { return readWhole(opened) == address->text + "\n"; }, patience))
      << readWhole(opened);
  EXPECT_EQ(getBody(address->port, "/"), readWhole(page));
  EXPECT_EQ(postStatus(*address), 200u);
  EXPECT_EQ(running->errors(), "");
}

TEST_F(Launcher, KeepsServingWhenNoBrowserCanBeOpened) {
  // Without rundll32 along PATH nothing is opened; the printed address still works.
  environment_.set("PATH", utf8(folder_.path()));
  const auto running = start();
  const auto address = findWindowAddress(running->awaitBanner());
  ASSERT_TRUE(address);
  EXPECT_EQ(getBody(address->port, "/?again"), readWhole(page));
  EXPECT_EQ(postStatus(*address), 200u);
  EXPECT_FALSE(fs::exists(opened));
}

// The processes whose parent is `parent`.
std::vector<DWORD> childrenOf(DWORD parent) {
  std::vector<DWORD> children;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return children;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == parent) children.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return children;
}

// Horizon's commands run in a job that ends with the launcher, however the launcher ends.
TEST_F(Launcher, AnEndedLauncherEndsTheHangingHorizonCommandWithIt) {
  environment_.set("ZARNEK_HORIZON", utf8(simulator));
  environment_.set("HORIZON_SIM_HOME", utf8(folder_.path() / "horizon"));
  environment_.set("HORIZON_SIM_STEP_MS", "0");
  environment_.set("HORIZON_SIM_HANG", "versions");
  environment_.set("ZARNEK_RELEASE_BASE", "");
  const auto running = start();
  const auto address = findWindowAddress(running->awaitBanner());
  ASSERT_TRUE(address) << running->output() << running->errors();
  ASSERT_EQ(post(*address, "/play").result_int(), 200u);
  ASSERT_TRUE(eventually(
      [&] {
        return running->errors().find("simulated hang of the versions command") !=
               std::string::npos;
      },
      patience))
      << running->errors();
  const std::vector<DWORD> children = childrenOf(running->pid());
  ASSERT_FALSE(children.empty());

  running->terminate();
  for (const DWORD child : children) EXPECT_TRUE(awaitProcessEnded(child)) << child;
}

// The Windows build of the Horizon simulator, driven through the window as a user drives it: the
// Mekanism mod, the pack's installation into the profile's Windows folder and a whole game.
TEST_F(Launcher, DrivesHorizonThroughMekanismTheInstallationAndAWholeGame) {
  const fs::path horizon = folder_.path() / "horizon";
  environment_.set("ZARNEK_HORIZON", utf8(simulator));
  environment_.set("HORIZON_SIM_HOME", utf8(horizon));
  environment_.set("HORIZON_SIM_STEP_MS", "0");
  environment_.set("ZARNEK_RELEASE_BASE", "");  // the carried copies, without a download
  const auto running = start();
  const auto address = findWindowAddress(running->awaitBanner());
  ASSERT_TRUE(address) << running->output() << running->errors();
  const fs::path home = horizon / "profiles" / "sim-1";

  const Response mekanism = post(*address, "/mekanism");
  EXPECT_EQ(mekanism.result_int(), 200u) << mekanism.body();
  EXPECT_TRUE(fs::exists(home / "horizon-mods" / "mekanism.hmod"));

  const Response installed = post(*address, "/install");
  EXPECT_EQ(installed.body(), "Сборка установлена в " + utf8(home) +
                                  ". Использована проверенная встроенная копия: нужен публичный "
                                  "HTTPS-адрес релиза.");
  // The simulator, a Windows program here, writes its list in text mode; the launcher's line
  // follows the list's own line breaks.
  EXPECT_EQ(readWhole(home / "horizon-mods.txt"), "mod.mekanism:true\r\nmod.zarnek:true\r\n");
  EXPECT_TRUE(fs::exists(home / "horizon-mods" / "zarnek.hmod"));

  const Response play = post(*address, "/play");
  EXPECT_EQ(play.result_int(), 200u);
  EXPECT_EQ(play.body(), "Horizon запускает мир мастерской.");
  std::string status;
  ASSERT_TRUE(eventually(
      [&] {
        status = post(*address, "/status").body();
        return status.starts_with("{\"playing\":false");
      },
      patience))
      << status;
  EXPECT_EQ(status,
            "{\"playing\":false,\"result\":\"Локальный пакет проверен. Игровая сессия "
            "завершена.\"}\n");
  EXPECT_TRUE(fs::exists(home / "saves" / "Zarnek" / "level.dat"));
}

}  // namespace
}  // namespace zarnek::testing
