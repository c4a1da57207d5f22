// The built launcher downloads the pack files from a release server: a real nginx serving the
// build's release folder over HTTPS, with the Horizon simulator in place of Horizon.
//
// The launcher trusts the system's certificate store and nothing else, so each test adds an
// authority of its own, made for the run, to that store: it copies the certificate to
// /usr/local/share/ca-certificates/ under a name unique to the run and runs update-ca-certificates;
// at the end it removes that file and runs update-ca-certificates again, which drops the
// authority from the store and leaves everything else as it was. This needs root; without root
// the tests are skipped. Other tests that run at the same time are not disturbed: the store is
// only added to, under a name of this run's own, and then restored, and the updates of the store
// by concurrent runs of these tests take turns under a lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <random>
#include <sstream>

#include "support/http_client.h"
#include "support/launcher_process.h"
#include "support/nginx_server.h"
#include "support/test_authority.h"

namespace zarnek::testing {
namespace {

namespace fs = std::filesystem;

const std::string downloaded = "Пакет скачан по HTTPS и проверен по SHA-256.";
const std::string verified = "Локальный пакет проверен.";
const std::string systemBundle = "/etc/ssl/certs/ca-certificates.crt";

// A name for this run's files in shared places: the process, and a random part for runs in other
// process namespaces.
std::string uniqueName() {
  std::random_device device;
  std::ostringstream name;
  name << "zarnek-test-ca-" << ::getpid() << "-" << std::hex << device() << device();
  return name.str();
}

std::optional<fs::path> findUpdateCaCertificates() {
  for (const char* folder : {"/usr/sbin", "/usr/local/sbin", "/sbin", "/usr/bin"}) {
    const fs::path candidate = fs::path(folder) / "update-ca-certificates";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// The base64 lines of a PEM certificate, which the system's bundle repeats as they are.
std::string pemBody(const std::string& pem) {
  const std::string begin = "-----BEGIN CERTIFICATE-----\n";
  const std::size_t from = pem.find(begin);
  const std::size_t to = pem.find("-----END CERTIFICATE-----");
  if (from == std::string::npos || to == std::string::npos) return pem;
  return pem.substr(from + begin.size(), to - from - begin.size());
}

// The test authority in the system's certificate store for the life of the object.
class SystemTrust {
 public:
  SystemTrust(const fs::path& program, const std::string& authority, const std::string& name,
              const fs::path& logFolder)
      : program_(program),
        installed_("/usr/local/share/ca-certificates/" + name + ".crt"),
        log_(logFolder / "update-ca-certificates.log") {
    std::error_code error;
    fs::copy_file(authority, installed_, error);
    if (error) {
      problem_ =
          "cannot copy the test authority to " + installed_.string() + ": " + error.message();
      return;
    }
    added_ = true;
    problem_ = update();
  }

  ~SystemTrust() { (void)remove(); }

  SystemTrust(const SystemTrust&) = delete;
  SystemTrust& operator=(const SystemTrust&) = delete;

  const std::string& problem() const { return problem_; }

  // Takes the authority out of the store again; empty, or what failed.
  std::string remove() {
    if (!added_) return {};
    added_ = false;
    std::error_code ignored;
    fs::remove(installed_, ignored);
    return update();
  }

 private:
  std::string update() const {
    // Two updates at once would write the same temporary bundle: concurrent runs take turns.
    const int lock = ::open("/run/lock/zarnek-test-ca.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    const std::string command = "'" + program_.string() + "' >>'" + log_.string() + "' 2>&1";
    // Its hooks (the Java key store among them) occasionally stumble over a store that another
    // program is changing; once more is enough.
    int status = std::system(command.c_str());
    if (status != 0) status = std::system(command.c_str());
    if (lock >= 0) ::close(lock);
    if (status != 0) return "update-ca-certificates failed:\n" + readWhole(log_);
    return {};
  }

  fs::path program_;
  fs::path installed_;
  fs::path log_;
  bool added_ = false;
  std::string problem_;
};

class ReleaseDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root: the launcher trusts only the system's certificate store, and "
                      "the test adds its own authority to it";
    }
    const std::optional<fs::path> nginx = findNginx();
    if (!nginx) GTEST_SKIP() << "nginx is not installed (Debian package \"nginx\")";
    const std::optional<fs::path> update = findUpdateCaCertificates();
    if (!update) {
      GTEST_SKIP() << "update-ca-certificates is missing (Debian package \"ca-certificates\")";
    }

    const fs::path certificates = folder_.path() / "certificates";
    fs::create_directories(certificates);
    const std::string name = uniqueName();
    authority_ = makeTestAuthority(certificates, "Zarnek e2e test authority " + name);
    ASSERT_EQ(authority_.problem, "");
    trust_.emplace(*update, authority_.authority, name, folder_.path());
    ASSERT_EQ(trust_->problem(), "");

    const fs::path work = folder_.path() / "nginx";
    fs::create_directories(work);
    nginx_.emplace(NginxServer::Settings{
        .program = *nginx,
        .workFolder = work,
        .certificate = authority_.serverCertificate,
        .key = authority_.serverKey,
        .location = "/zarnek/releases/",
        .folder = ZARNEK_RELEASE_FOLDER,
    });
    ASSERT_EQ(nginx_->problem(), "");

    launcher_ = std::make_unique<LauncherProcess>(
        ZARNEK_LAUNCHER,
        std::vector<std::string>{
            "PATH=/usr/bin:/bin", "HOME=" + folder_.path().string(),
            "HORIZON_SIM_HOME=" + (folder_.path() / "horizon").string(),
            "ZARNEK_HORIZON=" HORIZON_SIM, "HORIZON_SIM_PLAY_SECONDS=3",
            "ZARNEK_RELEASE_BASE=https://" + nginx_->authority() + "/zarnek/releases"},
        folder_.path());
    const auto address = findWindowAddress(launcher_->awaitBanner());
    ASSERT_TRUE(address) << launcher_->output() << launcher_->errors();
    window_ = *address;
  }

  // Takes the authority out of the store, and shows that it is gone.
  void TearDown() override {
    launcher_.reset();
    if (!trust_) return;
    EXPECT_EQ(trust_->remove(), "");
    EXPECT_EQ(readWhole(systemBundle).find(pemBody(readWhole(authority_.authority))),
              std::string::npos)
        << "the test authority is still in " << systemBundle;
  }

  Response post(const std::string& path, const std::string& body = {}) {
    const std::string host = "127.0.0.1:" + std::to_string(window_.port);
    RawConnection connection(window_.port);
    return connection.exchange("POST " + path + " HTTP/1.1\r\nHost: " + host +
                               "\r\nOrigin: http://" + host + "\r\nX-Zarnek: " + window_.token +
                               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                               body);
  }

  // The status while the session that was just started runs: it begins with the install
  // message; the wait ends once Horizon's game is running.
  std::string awaitGameRunning() {
    std::string status;
    eventually([&] {
      status = post("/status").body();
      return status.find("Horizon запущен.") != std::string::npos ||
             status.starts_with("{\"playing\":false");
    });
    return status;
  }

  std::string awaitSessionEnd() {
    std::string status;
    eventually([&] {
      status = post("/status").body();
      return status.starts_with("{\"playing\":false");
    });
    return status;
  }

  // The paths that nginx has served so far, with their status codes.
  std::vector<std::string> served() const {
    std::vector<std::string> requests;
    for (const std::string& line : nginx_->accessLog()) {
      const std::size_t get = line.find("\"GET ");
      const std::size_t end = line.find(" HTTP/", get);
      const std::size_t code = line.find("\" ", end);
      if (get == std::string::npos || end == std::string::npos || code == std::string::npos) {
        requests.push_back(line);
        continue;
      }
      requests.push_back(line.substr(get + 5, end - get - 5) + " " + line.substr(code + 2, 3));
    }
    return requests;
  }

  // nginx logs a request once its reply is out, which may be a moment after the launcher has it.
  std::vector<std::string> awaitServed(std::size_t count) const {
    std::vector<std::string> requests;
    eventually([&] {
      requests = served();
      return requests.size() >= count;
    });
    return requests;
  }

  fs::path home() const { return folder_.path() / "horizon/profiles/sim-1"; }

  static std::string released(const std::string& name) {
    return readWhole(fs::path(ZARNEK_RELEASE_FOLDER) / "0.1.0" / name);
  }

  TempFolder folder_;
  TestAuthority authority_;
  std::optional<SystemTrust> trust_;
  std::optional<NginxServer> nginx_;
  std::unique_ptr<LauncherProcess> launcher_;
  WindowAddress window_;
};

TEST_F(ReleaseDownloadTest, InstallsOrdersAndPlaysWithDownloadedPackFiles) {
  const std::string mod = "/zarnek/releases/0.1.0/zarnek.hmod 200";
  const std::string orders = "/zarnek/releases/0.1.0/zarnek-orders.zip 200";

  const Response installed = post("/install");
  EXPECT_EQ(installed.result_int(), 200);
  EXPECT_EQ(installed.body(), "Сборка установлена в " + home().string() + ". " + downloaded);
  // Loaded by the download itself, not at start.
  EXPECT_TRUE(hasLibraryMapped(launcher_->pid(), "libcurl.so.4"));
  EXPECT_EQ(readWhole(home() / "horizon-mods/zarnek.hmod"), released("zarnek.hmod"));
  EXPECT_EQ(readWhole(home() / "horizon-mods.txt"), "mod.zarnek:true\n");
  EXPECT_EQ(awaitServed(1), std::vector<std::string>{mod});

  EXPECT_EQ(post("/install").body(), "Сборка установлена в " + home().string() + ". " + verified);

  const Response early = post("/orders");
  EXPECT_EQ(early.result_int(), 400);
  EXPECT_EQ(early.body(), "Сначала запустите мир Zarnek, затем выйдите в меню и закройте игру.\n");
  EXPECT_FALSE(fs::exists(home() / "saves/Zarnek/datapacks"));

  const Response play = post("/play");
  EXPECT_EQ(play.result_int(), 200);
  EXPECT_EQ(play.body(), "Horizon запускает мир мастерской.");
  const std::string running = awaitGameRunning();
  EXPECT_TRUE(running.starts_with("{\"playing\":true,\"result\":\"" + verified + " ")) << running;
  EXPECT_EQ(awaitSessionEnd(),
            "{\"playing\":false,\"result\":\"" + verified + " Игровая сессия завершена.\"}\n");
  // Neither the second install nor the one before the game asked the server.
  EXPECT_EQ(served(), std::vector<std::string>{mod});

  const Response ordered = post("/orders");
  EXPECT_EQ(ordered.result_int(), 200);
  EXPECT_EQ(ordered.body(), "Заказы установлены. " + downloaded + " Откройте мир Zarnek заново.");
  EXPECT_EQ(readWhole(home() / "saves/Zarnek/datapacks/zarnek-orders.zip"),
            released("zarnek-orders.zip"));
  EXPECT_EQ(awaitServed(2), (std::vector<std::string>{mod, orders}));
}

TEST_F(ReleaseDownloadTest, ConnectsOnlyToAValidAddress) {
  const Response refused = post("/connect", "play.example.org:99999");
  EXPECT_EQ(refused.result_int(), 400);
  EXPECT_EQ(refused.body(), "Укажите игровое доменное имя или IP и, при необходимости, порт.\n");
  EXPECT_FALSE(fs::exists(home())) << "nothing is installed for a refused address";

  const Response connected = post("/connect", "  play.example.org:25565\n");
  EXPECT_EQ(connected.result_int(), 200);
  EXPECT_EQ(connected.body(), "Horizon подключается к серверу.");
  const std::string running = awaitGameRunning();
  EXPECT_TRUE(running.starts_with("{\"playing\":true,\"result\":\"" + downloaded + " ")) << running;
  EXPECT_EQ(awaitSessionEnd(),
            "{\"playing\":false,\"result\":\"" + downloaded + " Игровая сессия завершена.\"}\n");
  EXPECT_EQ(readWhole(home() / "horizon-mods/zarnek.hmod"), released("zarnek.hmod"));
  EXPECT_EQ(awaitServed(1), std::vector<std::string>{"/zarnek/releases/0.1.0/zarnek.hmod 200"});
}

}  // namespace
}  // namespace zarnek::testing
