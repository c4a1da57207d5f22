#include <windows.h>

#include <mutex>
#include <string>

#include "platform/console.h"
#include "platform/utf16_win32.h"

namespace zarnek::platform {
namespace {

// The length of the longest prefix of `text` that ends on a whole UTF-8 sequence: at most three
// bytes of a character that a later write completes are held back.
std::size_t completePrefix(std::string_view text) {
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return needed > back ? size - back : size;
  }
  return size;
}

// One standard stream. Text may arrive in pieces that split a character (a child's output is
// passed on as it comes); a console window shows only whole characters, so the bytes of a split
// character wait for the next write.
class ConsoleStream {
 public:
  explicit ConsoleStream(DWORD which) : which_(which) {}

  void write(std::string_view utf8) {
    std::lock_guard lock(mutex_);
    const HANDLE handle = GetStdHandle(which_);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
      writeConsole(handle, utf8);
    } else {
      // A file or a pipe gets the bytes exactly, with no line break translation.
      writeBytes(handle, utf8);
    }
  }

 private:
  void writeConsole(HANDLE handle, std::string_view utf8) {
    held_.append(utf8);
    const std::size_t whole = completePrefix(held_);
    std::wstring wide = toUtf16(std::string_view(held_).substr(0, whole));
    held_.erase(0, whole);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      // Large writes are split: some consoles refuse a single very large one.
      DWORD piece = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
      // Keep a surrogate pair together.
      if (piece < rest.size() && rest[piece - 1] >= 0xD800 && rest[piece - 1] <= 0xDBFF) --piece;
      DWORD written = 0;
      if (!WriteConsoleW(handle, rest.data(), piece, &written, nullptr) || written == 0) return;
      rest.remove_prefix(written);
    }
  }

  static void writeBytes(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!WriteFile(handle, bytes.data(), piece, &written, nullptr) || written == 0) return;
      bytes.remove_prefix(written);
    }
  }

  const DWORD which_;
  std::mutex mutex_;
  std::string held_;
};

ConsoleStream& standardOutput() {
  static ConsoleStream stream(STD_OUTPUT_HANDLE);
  return stream;
}

ConsoleStream& standardError() {
  static ConsoleStream stream(STD_ERROR_HANDLE);
  return stream;
}

}  // namespace

void writeStdout(std::string_view utf8) {
  standardOutput().write(utf8);
}
void writeStderr(std::string_view utf8) {
  standardError().write(utf8);
}

}  // namespace zarnek::platform
