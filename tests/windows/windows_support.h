#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "platform/program_search.h"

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

inline std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeWhole(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A new folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "zarnek-test-") {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            (prefix + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets or unsets variables of this process's environment and puts the old values back at the end.
class EnvironmentOverride {
 public:
  ~EnvironmentOverride() {
    for (const auto& [name, value] : saved_) apply(name, value);
  }
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.contains(name)) saved_[name] = platform::environmentVariable(name);
    apply(name, value);
  }

 private:
  static void apply(const std::string& name, const std::optional<std::string>& value) {
    const std::filesystem::path wideName = fromUtf8(name);
    if (value) {
      SetEnvironmentVariableW(wideName.c_str(), fromUtf8(*value).c_str());
    } else {
      SetEnvironmentVariableW(wideName.c_str(), nullptr);
    }
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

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
