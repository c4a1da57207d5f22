#include "platform/spawn_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <system_error>

extern char** environ;

namespace zarnek::platform {
namespace {

int addOutput(posix_spawn_file_actions_t& actions, ChildOutput output, int stream) {
  if (output.fd == ChildOutput::own) return 0;
  if (output.fd == ChildOutput::nullDevice) {
    return posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_WRONLY, 0);
  }
  return posix_spawn_file_actions_adddup2(&actions, output.fd, stream);
}

}  // namespace

Result<pid_t> spawnChild(const std::string& program, const std::vector<std::string>& args,
                         ChildOutput output, ChildOutput errorOutput, bool ownGroup) {
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const auto failed = [&program](int code) {
    return Error::failure("cannot start " + program + ": " + std::generic_category().message(code));
  };
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int code = posix_spawn_file_actions_init(&actions); code != 0) return failed(code);
  if (int code = posix_spawnattr_init(&attributes); code != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return failed(code);
  }

  int code = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (code == 0) code = addOutput(actions, output, STDOUT_FILENO);
  if (code == 0) code = addOutput(actions, errorOutput, STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Descriptors that other parts of the program opened without close-on-exec (the networking
  // library's sockets, say) must not live on in the child and outlive this program.
  if (code == 0) code = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
  // The child starts with every signal at its default and none blocked, whatever this program
  // has set for itself (an ignored SIGPIPE, the ending signals that only one thread takes).
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (ownGroup) flags |= POSIX_SPAWN_SETPGROUP;
  if (code == 0) code = posix_spawnattr_setsigdefault(&attributes, &all);
  if (code == 0) code = posix_spawnattr_setsigmask(&attributes, &none);
  if (code == 0 && ownGroup) code = posix_spawnattr_setpgroup(&attributes, 0);
  if (code == 0) code = posix_spawnattr_setflags(&attributes, flags);

  pid_t pid = -1;
  if (code == 0)
    code = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (code != 0) return failed(code);
  return pid;
}

}  // namespace zarnek::platform
