// Measures how long web servers take from the start of their process to the first byte of a page
// over HTTP: starts a program, learns its port (from the address it prints, or as given), fetches
// "/" on a fresh connection, stops the program, and does it again. Several servers are measured
// in turns, one start of each per round, so that a noisy machine treats them alike.
//
//   start-to-page [--runs N] NAME [--port P] -- PROGRAM [ARGUMENTS...] ";" [NAME ...]
//
// Prints one JSON object with, for each NAME, the times of its starts in microseconds and their
// median, min and max. Without --port the program must print "http://127.0.0.1:<port>" on its
// standard output; with it the connection is retried until the program listens.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "start-to-page: %s\n", why.c_str());
  std::exit(1);
}

struct Child {
  pid_t pid = 0;
  int output = -1;  // the read end of its standard output
};

Child start(const std::vector<std::string>& command) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) fail("pipe: " + std::string(std::strerror(errno)));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  Child child;
  const int spawned = ::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) fail("cannot start " + command[0] + ": " + std::strerror(spawned));
  child.output = pipeEnds[0];
  return child;
}

void stop(Child& child) {
  ::kill(child.pid, SIGKILL);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  ::close(child.output);
}

// Reads the child's output until it names its port.
unsigned short printedPort(const Child& child) {
  static const std::regex address("http://127\\.0\\.0\\.1:([0-9]+)");
  std::string seen;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(child.output, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) fail("the program ended without printing its address: " + seen);
    seen.append(buffer, static_cast<std::size_t>(got));
    std::smatch match;
    if (std::regex_search(seen, match, address)) {
      return static_cast<unsigned short>(std::stoi(match[1]));
    }
  }
}

int connectTo(unsigned short port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

// Connects, retrying while the program is not yet listening.
int connectWhenListening(unsigned short port, const Child& child) {
  const auto end = Clock::now() + std::chrono::seconds(20);
  for (;;) {
    const int fd = connectTo(port);
    if (fd >= 0) return fd;
    int status = 0;
    if (::waitpid(child.pid, &status, WNOHANG) == child.pid) fail("the program ended at start");
    if (Clock::now() > end) fail("nothing listens on port " + std::to_string(port));
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

void fetchFirstByte(int fd, unsigned short port) {
  const std::string request =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    fail("cannot send the request");
  }
  char byte;
  if (::recv(fd, &byte, 1, 0) != 1) fail("no reply");
}

struct Server {
  std::string name;
  std::optional<unsigned short> fixedPort;
  std::vector<std::string> command;
  std::vector<double> times;  // microseconds
};

double measureOnce(const Server& server) {
  const auto begin = Clock::now();
  Child child = start(server.command);
  const unsigned short port = server.fixedPort ? *server.fixedPort : printedPort(child);
  const int connection = connectWhenListening(port, child);
  fetchFirstByte(connection, port);
  const auto end = Clock::now();
  ::close(connection);
  stop(child);
  return std::chrono::duration<double, std::micro>(end - begin).count();
}

std::vector<Server> parseServers(int argc, char** argv, int at) {
  std::vector<Server> servers;
  while (at < argc) {
    Server server{argv[at++], std::nullopt, {}, {}};
    if (at + 1 < argc && std::strcmp(argv[at], "--port") == 0) {
      server.fixedPort = static_cast<unsigned short>(std::atoi(argv[at + 1]));
      at += 2;
    }
    if (at >= argc || std::strcmp(argv[at], "--") != 0) fail("expected -- after " + server.name);
    for (++at; at < argc && std::strcmp(argv[at], ";") != 0; ++at) {
      server.command.push_back(argv[at]);
    }
    ++at;  // the ";"
    if (server.command.empty()) fail("no program for " + server.name);
    servers.push_back(std::move(server));
  }
  return servers;
}

void printTimes(const Server& server) {
  std::vector<double> sorted = server.times;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t middle = sorted.size() / 2;
  const double median =
      sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  std::printf("\"%s\":{\"median_us\":%.1f,\"min_us\":%.1f,\"max_us\":%.1f,\"runs_us\":[",
              server.name.c_str(), median, sorted.front(), sorted.back());
  for (std::size_t i = 0; i < server.times.size(); ++i) {
    std::printf("%s%.1f", i ? "," : "", server.times[i]);
  }
  std::printf("]}");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 30;
  int at = 1;
  if (at + 1 < argc && std::strcmp(argv[at], "--runs") == 0) {
    runs = std::atoi(argv[at + 1]);
    at += 2;
  }
  std::vector<Server> servers = parseServers(argc, argv, at);
  if (servers.empty() || runs < 1) {
    fail("usage: start-to-page [--runs N] NAME [--port P] -- PROGRAM [ARGUMENTS...] \";\" ...");
  }
  for (int run = 0; run < runs; ++run) {
    for (Server& server : servers) server.times.push_back(measureOnce(server));
  }
  std::printf("{");
  for (std::size_t i = 0; i < servers.size(); ++i) {
    if (i) std::printf(",");
    printTimes(servers[i]);
  }
  std::printf("}\n");
  return 0;
}
