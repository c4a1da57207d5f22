#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/paths.h"
#include "platform/unique_handle_win32.h"
#include "platform/utf16_win32.h"
#include "util/windows_path.h"

namespace zarnek::platform {
namespace {

// The path as the system is handed it: absolute paths in the "\\?\" form, which has no limit of
// 260 characters, so that a game folder deep in a user's folders works for every operation here.
std::wstring systemPath(const std::string& path) {
  return toUtf16(extendedLengthWindowsPath(path));
}

// "<operation> <path>: <the system's text>", the form of every error here; `missing` when the
// code says that nothing of that name exists (see nothingThere).
Error failure(std::string_view operation, std::string_view path, DWORD code, bool missing = false) {
  return fileError(operation, path, systemErrorText(code),
                   missing ? ErrorKind::notFound : ErrorKind::failed);
}

// Windows says "path not found" for a path that runs through a file as well as for one whose
// folder is missing; only the second means that nothing of that name exists.
bool runsThroughFile(const std::string& path) {
  for (std::string folder = parentFolder(path);; folder = parentFolder(folder)) {
    const DWORD attributes = GetFileAttributesW(systemPath(folder).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    const std::string above = parentFolder(folder);
    if (above == folder) return false;
  }
}

bool nothingThere(const std::string& path, DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || (code == ERROR_PATH_NOT_FOUND && !runsThroughFile(path));
}

// Opens an existing file or folder to read its data or its attributes; others may go on using it.
HANDLE openExisting(const std::string& path, DWORD access, DWORD flags) {
  return CreateFileW(systemPath(path).c_str(), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     flags, nullptr);
}

HANDLE toHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

Result<ReadOpening> openRegularFile(const std::string& path) {
  // A folder cannot be opened this way (access is denied), as before any read.
  const HANDLE opened = openExisting(path, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN);
  if (opened == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return failure("open", path, code, nothingThere(path, code));
  }
  ReadableFile file(reinterpret_cast<std::intptr_t>(opened), path);
  // A link may name a pipe or a console device, whose reads would wait or never end.
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(opened) != FILE_TYPE_DISK || !GetFileInformationByHandle(opened, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return notRegularFileError(path);
  }
  return ReadOpening{
      std::move(file),
      (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow};
}

Result<std::size_t> ReadableFile::read(char* buffer, std::size_t wanted) {
  DWORD count = 0;
  if (!ReadFile(toHandle(handle_), buffer,
                static_cast<DWORD>(std::min<std::size_t>(wanted, 1u << 30)), &count, nullptr)) {
    return failure("read", path_, GetLastError());
  }
  return count;
}

void ReadableFile::close() {
  if (handle_ != -1) CloseHandle(toHandle(std::exchange(handle_, -1)));
}

Result<WritableFile> createNewFile(const std::string& path, const std::string& shownPath) {
  // Others may read it meanwhile, and it may be renamed or removed while it is open.
  const HANDLE created =
      CreateFileW(systemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created != INVALID_HANDLE_VALUE) {
    return WritableFile(reinterpret_cast<std::intptr_t>(created), path);
  }
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
    return fileError("open", shownPath, systemErrorText(ERROR_FILE_EXISTS), ErrorKind::refused);
  }
  return failure("open", shownPath, code);
}

Result<FileStatus> fileStatus(std::string_view path) {
  const std::string text(path);
  // Opening follows symbolic links to what they name; the backup flag admits folders.
  const HANDLE opened = openExisting(text, 0, FILE_FLAG_BACKUP_SEMANTICS);
  if (opened == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return failure("stat", text, code, nothingThere(text, code));
  }
  const UniqueHandle file(opened);
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file.get(), &information)) {
    return failure("stat", text, GetLastError());
  }
  FileStatus status;
  status.folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.size = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow);
  return status;
}

std::string parentFolder(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) return cleanWindowsPath(path.substr(0, separator + 1));
  // "C:name" lies in the drive's current folder.
  if (path.size() >= 2 && path[1] == ':') return cleanWindowsPath(path.substr(0, 2));
  return ".";
}

Result<void> createFolders(std::string_view path) {
  const std::string text = joinPath({path});
  if (text.empty() || text == ".") return {};
  const DWORD attributes = GetFileAttributesW(systemPath(text).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    return failure("mkdir", text, ERROR_DIRECTORY);
  }
  // A volume's root ("C:\", "\\server\share") is its own parent and is never created.
  const std::string parent = parentFolder(text);
  if (parent != text) {
    if (auto done = createFolders(parent); !done) return done.error();
  }
  if (!CreateDirectoryW(systemPath(text).c_str(), nullptr)) {
    const DWORD code = GetLastError();
    // Someone else may have made it in the meantime; only a folder counts.
    const DWORD now = GetFileAttributesW(systemPath(text).c_str());
    if (code == ERROR_ALREADY_EXISTS && now != INVALID_FILE_ATTRIBUTES &&
        (now & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return {};
    }
    return failure("mkdir", text, code);
  }
  return {};
}

Result<void> WritableFile::writeAll(std::string_view bytes) {
  if (handle_ == -1) return failure("write", path_, ERROR_INVALID_HANDLE);
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(toHandle(handle_), bytes.data(), piece, &written, nullptr)) {
      return failure("write", path_, GetLastError());
    }
    bytes.remove_prefix(written);
  }
  return {};
}

Result<void> WritableFile::flush() {
  if (handle_ == -1) return failure("flush", path_, ERROR_INVALID_HANDLE);
  if (!FlushFileBuffers(toHandle(handle_))) return failure("flush", path_, GetLastError());
  return {};
}

Result<void> WritableFile::close() {
  if (handle_ == -1) return {};
  const HANDLE handle = toHandle(std::exchange(handle_, -1));
  if (!CloseHandle(handle)) return failure("close", path_, GetLastError());
  return {};
}

Result<void> renameReplacing(std::string_view from, std::string_view to) {
  const std::string source(from);
  const std::string target(to);
  if (!MoveFileExW(systemPath(source).c_str(), systemPath(target).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return failure("rename " + source, target, GetLastError());
  }
  return {};
}

Result<void> removeFile(std::string_view path) {
  const std::string text(path);
  if (!DeleteFileW(systemPath(text).c_str())) return failure("remove", text, GetLastError());
  return {};
}

}  // namespace zarnek::platform
