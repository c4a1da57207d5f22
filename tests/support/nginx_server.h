#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace zarnek::testing {

// The nginx program of this machine, looked up along PATH and in the usual sbin folders (which a
// plain user's PATH lacks); nullopt when there is none.
inline std::optional<std::filesystem::path> findNginx() {
  std::vector<std::string> folders = {"/usr/sbin", "/usr/local/sbin", "/sbin"};
  if (const char* path = std::getenv("PATH")) {
    std::istringstream entries(path);
    for (std::string entry; std::getline(entries, entry, ':');) {
      if (!entry.empty()) folders.insert(folders.end() - 3, entry);
    }
  }
  for (const std::string& folder : folders) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / "nginx";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// A real nginx serving one folder over HTTPS on 127.0.0.1, started in the foreground as a single
// process with everything it writes (pid file, logs, temporary files) in a folder of the caller's,
// and stopped when the object goes. Requests for `location` are answered from `folder` (an alias,
// so the location's path is not repeated on disk).
class NginxServer {
 public:
  struct Settings {
    std::filesystem::path program;
    std::filesystem::path workFolder;  // must exist; nginx's own files go here
    std::string certificate;           // PEM chain for "localhost"
    std::string key;
    std::string location;  // a path ending in "/", such as "/zarnek/releases/"
    std::filesystem::path folder;
  };

  explicit NginxServer(Settings settings) : settings_(std::move(settings)) {
    // A port found free may be taken by someone else before nginx binds it; another try then
    // picks another.
    for (int attempt = 0; attempt < 5 && pid_ == 0; ++attempt) {
      port_ = freeLoopbackPort();
      if (port_ == 0) {
        problem_ = "no free loopback port";
        return;
      }
      start();
    }
  }

  ~NginxServer() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // Empty once nginx serves; else why it does not, with its error log.
  const std::string& problem() const { return problem_; }
  unsigned short port() const { return port_; }
  std::string authority() const { return "localhost:" + std::to_string(port_); }

  // The requests nginx has logged so far, one line each ("combined" format).
  std::vector<std::string> accessLog() const {
    std::vector<std::string> lines;
    std::ifstream in(file("access.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::filesystem::path file(std::string_view name) const {
    return settings_.workFolder / std::string(name);
  }

  static std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static unsigned short freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    socklen_t length = sizeof address;
    unsigned short port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
  }

  void writeConfiguration() const {
    const std::string work = settings_.workFolder.string();
    std::ofstream(file("nginx.conf")) << "daemon off;\n"
                                         "master_process off;\n"
                                         "worker_processes 1;\n"
                                         "pid "
                                      << work << "/nginx.pid;\n"
                                      << "error_log " << work << "/error.log info;\n"
                                      << "events { worker_connections 64; }\n"
                                         "http {\n"
                                         "  default_type application/octet-stream;\n"
                                         "  access_log "
                                      << work << "/access.log;\n"
                                      << "  client_body_temp_path " << work << "/client_body;\n"
                                      << "  proxy_temp_path " << work << "/proxy;\n"
                                      << "  fastcgi_temp_path " << work << "/fastcgi;\n"
                                      << "  uwsgi_temp_path " << work << "/uwsgi;\n"
                                      << "  scgi_temp_path " << work << "/scgi;\n"
                                      << "  server {\n"
                                         "    listen 127.0.0.1:"
                                      << port_ << " ssl;\n"
                                      << "    server_name localhost;\n"
                                         "    ssl_certificate "
                                      << settings_.certificate << ";\n"
                                      << "    ssl_certificate_key " << settings_.key << ";\n"
                                      << "    location " << settings_.location << " {\n"
                                      << "      alias " << settings_.folder.string() << "/;\n"
                                      << "    }\n"
                                         "  }\n"
                                         "}\n";
  }

  void start() {
    writeConfiguration();
    std::error_code ignored;
    std::filesystem::remove(file("nginx.pid"), ignored);
    const std::string program = settings_.program.string();
    const std::string prefix = settings_.workFolder.string() + "/";
    const std::string configuration = file("nginx.conf").string();
    // -e: the error log of the start-up, before the configuration is read.
    const std::string errorLog = file("error.log").string();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()),       const_cast<char*>("-p"),
                               const_cast<char*>(prefix.c_str()),        const_cast<char*>("-c"),
                               const_cast<char*>(configuration.c_str()), const_cast<char*>("-e"),
                               const_cast<char*>(errorLog.c_str()),      nullptr};
    const std::string output = file("nginx.out").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      problem_ = "cannot start " + program;
      return;
    }

    // nginx writes its pid file once its listening socket is bound: it serves from then on.
    const std::string expected = std::to_string(pid) + "\n";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (readAll(file("nginx.pid")) != expected) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        problem_ = "nginx ended at start:\n" + readAll(file("nginx.out")) + readAll(errorLog);
        return;
      }
      if (std::chrono::steady_clock::now() > end) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        problem_ = "nginx did not start:\n" + readAll(errorLog);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = pid;
    problem_.clear();
  }

  Settings settings_;
  unsigned short port_ = 0;
  pid_t pid_ = 0;
  std::string problem_;
};

}  // namespace zarnek::testing
