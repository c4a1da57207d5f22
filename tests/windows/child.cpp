// A small program for the Windows tests to run as a child: it does what its arguments say, in
// order, so that each test shows its child's behaviour in the test itself.
//
//   args                    write every following argument, as the system's own command-line
//                           splitting (CommandLineToArgvW) reads it, each as UTF-8 and ended by
//                           a zero byte, to standard output; nothing after it is acted on
//   out TEXT / err TEXT     write TEXT to standard output / standard error
//   out-repeat N C          write N copies of the character C to standard output
//   err-repeat N C          the same to standard error
//   stdin                   read standard input to its end and write "stdin:<bytes read>"
//   sleep MS                wait MS milliseconds
//   hold FILE               start a copy of this program that keeps this one's standard streams
//                           open until FILE exists
//   await FILE              wait until FILE exists (two minutes at most)
//   spawn N ACTIONS...      start a copy of this program that does the N arguments that follow
//                           and shares this one's standard streams; write its process id and a
//                           line break to standard output; go on after those N arguments
//   spawn-apart N ACTIONS...  the same, but the copy's standard streams are the null device
//   exit CODE               end with the exit code CODE (decimal, or hexadecimal after "0x")
//
// Started under the name "rundll32", it instead appends its arguments, as "args" writes them, to
// the file named by the variable ZARNEK_TEST_RECORD.
#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string toUtf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), length,
                      nullptr, nullptr);
  return narrow;
}

void writeAll(HANDLE handle, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    if (!WriteFile(handle, bytes.data() + done, piece, &written, nullptr)) std::exit(90);
    done += written;
  }
}

bool exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The arguments as the system splits this program's command line.
std::vector<std::wstring> arguments() {
  int count = 0;
  wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> words(split, split + count);
  LocalFree(split);
  return words;
}

std::string joined(const std::vector<std::wstring>& words, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < words.size(); ++i) text += toUtf8(words[i]) + '\0';
  return text;
}

bool startedAsOpener(const std::wstring& program) {
  std::wstring name = program.substr(program.find_last_of(L"\\/") + 1);
  for (wchar_t& c : name) c = static_cast<wchar_t>(towlower(c));
  return name == L"rundll32" || name == L"rundll32.exe";
}

void record(const std::vector<std::wstring>& words) {
  wchar_t path[MAX_PATH];
  if (GetEnvironmentVariableW(L"ZARNEK_TEST_RECORD", path, MAX_PATH) == 0) std::exit(91);
  const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::exit(92);
  writeAll(file, joined(words, 1));
  CloseHandle(file);
}

void hold(const std::wstring& self, const std::wstring& file) {
  std::wstring line = L"\"" + self + L"\" await \"" + file + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &started)) {
    std::exit(93);
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
}

// Starts a copy of this program with the given actions and returns its process id.
DWORD spawn(const std::wstring& self, const std::vector<std::wstring>& actions, bool apart) {
  std::wstring line = L"\"" + self + L"\"";
  for (const std::wstring& action : actions) line += L" \"" + action + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  HANDLE nullDevice = INVALID_HANDLE_VALUE;
  const HANDLE own[] = {GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)};
  if (apart) {
    // The copy would inherit this one's streams beside the null device otherwise.
    for (const HANDLE handle : own) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    nullDevice =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, OPEN_EXISTING, 0, nullptr);
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nullDevice;
  } else {
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &started)) {
    std::exit(97);
  }
  if (apart) {
    CloseHandle(nullDevice);
    for (const HANDLE handle : own) {
      SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return started.dwProcessId;
}

}  // namespace

int wmain() {
  const std::vector<std::wstring> words = arguments();
  if (words.empty()) return 94;
  if (startedAsOpener(words[0])) {
    record(words);
    return 0;
  }
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::wstring& action = words[i];
    const auto next = [&]() -> const std::wstring& {
      if (i + 1 >= words.size()) std::exit(95);
      return words[++i];
    };
    if (action == L"args") {
      writeAll(output, joined(words, i + 1));
      return 0;
    } else if (action == L"out" || action == L"err") {
      writeAll(action == L"out" ? output : errors, toUtf8(next()));
    } else if (action == L"out-repeat" || action == L"err-repeat") {
      const auto count = static_cast<std::size_t>(std::stoull(next()));
      writeAll(action == L"out-repeat" ? output : errors,
               std::string(count, static_cast<char>(next().at(0))));
    } else if (action == L"stdin") {
      std::size_t total = 0;
      char buffer[4096];
      DWORD count = 0;
      while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &count, nullptr) &&
             count > 0) {
        total += count;
      }
      writeAll(output, "stdin:" + std::to_string(total));
    } else if (action == L"sleep") {
      Sleep(static_cast<DWORD>(std::stoul(next())));
    } else if (action == L"hold") {
      hold(words[0], next());
    } else if (action == L"await") {
      const std::wstring file = next();
      for (int round = 0; round < 2400 && !exists(file); ++round) Sleep(50);
    } else if (action == L"spawn" || action == L"spawn-apart") {
      const std::size_t count = std::stoul(next());
      if (i + 1 + count > words.size()) std::exit(95);
      const auto first = words.begin() + static_cast<std::ptrdiff_t>(i) + 1;
      const std::vector<std::wstring> actions(first, first + static_cast<std::ptrdiff_t>(count));
      i += count;
      writeAll(output, std::to_string(spawn(words[0], actions, action == L"spawn-apart")) + "\n");
    } else if (action == L"exit") {
      ExitProcess(static_cast<UINT>(std::stoul(next(), nullptr, 0)));
    } else {
      return 96;
    }
  }
  return 0;
}
