#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/environment_override.h"
#include "support/temp_folder.h"

// Helpers of the Windows tests. Paths are std::filesystem paths; the code under test takes UTF-8.
namespace zarnek::testing {

inline std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline std::filesystem::path fromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The folder of this test program; the programs that the tests start are built beside it or
// found from it.
inline std::filesystem::path testFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::wstring(path, length)).parent_path();
}

// Waits until the process has ended; a kill takes effect a moment after it is sent, so this
// allows a generous time before it says no.
inline bool awaitProcessEnded(DWORD pid) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return true;
  const bool ended = WaitForSingleObject(process, 20000) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// Sends one of this process's standard streams (STD_OUTPUT_HANDLE or STD_ERROR_HANDLE) into a
// file until finish(), so that a test sees the bytes that reached it.
class RedirectedStream {
 public:
  RedirectedStream(DWORD which, const std::filesystem::path& file) : which_(which), file_(file) {
    saved_ = GetStdHandle(which_);
    handle_ = CreateFileW(file_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    SetStdHandle(which_, handle_);
  }
  ~RedirectedStream() { finish(); }
  RedirectedStream(const RedirectedStream&) = delete;
  RedirectedStream& operator=(const RedirectedStream&) = delete;

  // Puts the stream back and returns what was written to it meanwhile.
  std::string finish() {
    if (handle_ != nullptr) {
      SetStdHandle(which_, saved_);
      CloseHandle(handle_);
      handle_ = nullptr;
    }
    return readWhole(file_);
  }

 private:
  DWORD which_;
  std::filesystem::path file_;
  HANDLE saved_ = nullptr;
  HANDLE handle_ = nullptr;
};

}  // namespace zarnek::testing
