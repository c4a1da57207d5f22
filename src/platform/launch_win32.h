#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "util/error.h"

// Starting programs on Windows, shared by the process runner and the browser opener.
namespace zarnek::platform {

// Owns one handle and closes it on every way out.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  void reset(HANDLE handle = nullptr) {
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

// The null device, opened for reading or for writing, as a handle that a child may inherit.
Result<Handle> openNullDevice(bool forWriting);

// The standard handles of a child; each must be inheritable. They are the only handles that the
// child inherits.
struct ChildStreams {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE errorOutput = nullptr;
};

struct StartedChild {
  Handle process;
  Handle thread;
};

// Starts `program` (a path, used as given) with the arguments, as Windows runs it: a batch file
// through the command interpreter, which refuses arguments it could read as commands (see
// windowsBatchCommandLine). The environment and the current folder are this program's own. With
// a job, the child is in it before it runs its first instruction, so everything that it starts
// is in it too.
Result<StartedChild> startChild(const std::string& program, const std::vector<std::string>& args,
                                const ChildStreams& streams, HANDLE job = nullptr);

}  // namespace zarnek::platform
