#pragma once

#include <windows.h>

#include <utility>

namespace zarnek::platform {

// Owns one handle and closes it on every way out, with the function that `Closer` names (the
// kernel's CloseHandle unless the handle comes from a library with its own, such as WinHTTP).
template <typename Closer>
class UniqueHandleOf {
 public:
  UniqueHandleOf() = default;
  explicit UniqueHandleOf(HANDLE handle) : handle_(handle) {}
  UniqueHandleOf(UniqueHandleOf&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandleOf& operator=(UniqueHandleOf&& other) noexcept {
    reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  UniqueHandleOf(const UniqueHandleOf&) = delete;
  UniqueHandleOf& operator=(const UniqueHandleOf&) = delete;
  ~UniqueHandleOf() { reset(); }

  HANDLE get() const { return handle_; }
  // Some calls report failure with a null handle, others with INVALID_HANDLE_VALUE.
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  void reset(HANDLE handle = nullptr) {
    if (valid()) Closer::close(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

struct KernelHandleCloser {
  static void close(HANDLE handle) { CloseHandle(handle); }
};

using UniqueHandle = UniqueHandleOf<KernelHandleCloser>;

}  // namespace zarnek::platform
