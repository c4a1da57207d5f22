#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "util/error.h"

// Starting programs on POSIX systems, shared by the process runner and the browser opener.
namespace zarnek::platform {

// Where one output stream of a child goes: a descriptor of this program (a pipe's write end),
// this program's own stream, or the null device.
struct ChildOutput {
  static constexpr int own = -1;
  static constexpr int nullDevice = -2;
  int fd = own;
};

// Starts `program` (a path, used as given) with the arguments. Standard input is the null device;
// no other descriptor of this program reaches the child (a listening socket would otherwise
// outlive this program in it); every signal is at its default and none is blocked. With
// `ownGroup` the child leads a new process group, whose number is its process id.
Result<pid_t> spawnChild(const std::string& program, const std::vector<std::string>& args,
                         ChildOutput output, ChildOutput errorOutput, bool ownGroup);

}  // namespace zarnek::platform
