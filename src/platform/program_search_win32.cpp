#include <windows.h>

#include "platform/program_search.h"
#include "platform/unique_handle_win32.h"
#include "platform/utf16_win32.h"
#include "util/windows_command_search.h"

namespace zarnek::platform {
namespace {

// The file's identity: the volume and the file's index on it.
struct FileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identify(const std::string& path) {
  // No access rights are needed to read a file's identity; the sharing flags let others go on
  // using it, and the backup flag would admit a folder.
  const UniqueHandle file(CreateFileW(toUtf16(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  const BOOL known = GetFileInformationByHandle(file.get(), &information);
  if (!known) return std::nullopt;
  return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                      information.nFileIndexLow};
}

class RealSearchSystem final : public SearchSystem {
 public:
  std::optional<std::string> env(std::string_view name) const override {
    return environmentVariable(name);
  }
  bool isFileNotFolder(const std::string& path) const override {
    const DWORD attributes = GetFileAttributesW(toUtf16(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  bool sameFile(const std::string& first, const std::string& second) const override {
    const std::optional<FileIdentity> a = identify(first);
    return a && a == identify(second);
  }
};

}  // namespace

std::optional<std::string> environmentVariable(std::string_view name) {
  const std::wstring wideName = toUtf16(name);
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      // An empty value is set; only a missing variable says so in the last error.
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return toUtf8(value);
    }
    // Too small: the length asked for counts the terminating zero. The variable may grow
    // between the calls, hence the loop.
    value.assign(length, L'\0');
  }
}

Result<std::string> findProgram(std::string_view candidate) {
  return searchWindowsCommand(candidate, RealSearchSystem());
}

}  // namespace zarnek::platform
