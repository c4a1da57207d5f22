#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/unique_handle_win32.h"
#include "util/error.h"

// Starting programs on Windows, shared by the process runner and the browser opener.
namespace zarnek::platform {

// The null device, opened for reading or for writing, as a handle that a child may inherit.
Result<UniqueHandle> openNullDevice(bool forWriting);

// The standard handles of a child; each must be inheritable. They are the only handles that the
// child inherits.
struct ChildStreams {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE errorOutput = nullptr;
};

struct StartedChild {
  UniqueHandle process;
  UniqueHandle thread;
};

// Starts `program` (a path, used as given) with the arguments, as Windows runs it: a batch file
// through the command interpreter, which refuses arguments it could read as commands (see
// windowsBatchCommandLine). The environment and the current folder are this program's own. With
// a job, the child is in it before it runs its first instruction, so everything that it starts
// is in it too.
Result<StartedChild> startChild(const std::string& program, const std::vector<std::string>& args,
                                const ChildStreams& streams, HANDLE job = nullptr);

}  // namespace zarnek::platform
