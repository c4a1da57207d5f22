/*
 * Starts a program on Windows so that it inherits only its three standard handles. prepareLaunch
 * picks the file the system loads and builds the command line, sending a batch file through
 * cmd.exe from the system folder. inheritOnly turns the standard handles into an attribute list,
 * and startChild hands both to CreateProcessW. With a job, the child starts suspended, is assigned
 * to the job and then resumed; if either step fails, the child is terminated before the error
 * returns.
 */
#include "platform/launch_win32.h"

#include <algorithm>
#include <memory>

#include "platform/utf16_win32.h"
#include "util/windows_command_line.h"

namespace zarnek::platform {
namespace {

// The command interpreter of the system folder, never one named by the environment.
Result<std::string> commandInterpreter() {
  wchar_t folder[MAX_PATH + 1];
  // On success GetSystemDirectoryW returns the length without the terminator; when the buffer is
  // too small it returns the size it needs, so a length above MAX_PATH means the folder did not
  // fit.
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) {
    return Error::failure("cannot find the command interpreter: " +
                          systemErrorText(GetLastError()));
  }
  return toUtf8(std::wstring_view(folder, length)) + "\\cmd.exe";
}

struct Launch {
  std::string application;  // the file that the system loads
  std::string commandLine;
};

Result<Launch> prepareLaunch(const std::string& program, const std::vector<std::string>& args) {
  // For a batch file the interpreter is the file loaded, and the batch path goes into the command
  // line that windowsBatchCommandLine builds.
  if (isWindowsBatchFile(program)) {
    Result<std::string> interpreter = commandInterpreter();
    if (!interpreter) return interpreter.error();
    Result<std::string> line = windowsBatchCommandLine(*interpreter, program, args);
    if (!line) return line.error();
    return Launch{*interpreter, *line};
  }
  Result<std::string> line = windowsCommandLine(program, args);
  if (!line) return line.error();
  return Launch{program, *line};
}

struct AttributeListDeleter {
  void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
    DeleteProcThreadAttributeList(list);
    ::operator delete(list);
  }
};
using AttributeList = std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, AttributeListDeleter>;

// An attribute list that limits inheritance to `handles`: without it, every inheritable handle of
// this program (a pipe that another thread is just handing to another child, say) would go to
// the child too.
Result<AttributeList> inheritOnly(std::vector<HANDLE>& handles) {
  SIZE_T size = 0;
  // This first call only reports the size needed for one attribute; it fails when given no buffer,
  // so its result is not checked.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  auto* memory = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(::operator new(size));
  // Until the list is wrapped, the memory is freed by hand, because the deleter would also call
  // DeleteProcThreadAttributeList on a list that was never initialized.
  if (!InitializeProcThreadAttributeList(memory, 1, 0, &size)) {
    const DWORD code = GetLastError();
    ::operator delete(memory);
    return Error::failure(systemErrorText(code));
  }
  AttributeList list(memory);
  // The attribute refers to the handles' storage, so the vector must outlive CreateProcessW;
  // startChild keeps it alive until it returns.
  if (!UpdateProcThreadAttribute(list.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                 handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
    return Error::failure(systemErrorText(GetLastError()));
  }
  return list;
}

}  // namespace

Result<UniqueHandle> openNullDevice(bool forWriting) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE device =
      CreateFileW(L"NUL", forWriting ? GENERIC_WRITE : GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    return Error::failure("cannot open the null device: " + systemErrorText(GetLastError()));
  }
  return UniqueHandle(device);
}

Result<StartedChild> startChild(const std::string& program, const std::vector<std::string>& args,
                                const ChildStreams& streams, HANDLE job) {
  Result<Launch> launch = prepareLaunch(program, args);
  if (!launch) return launch.error();

  // The list may name each handle once only.
  std::vector<HANDLE> inherited;
  // Example: a child given the null device for both output and errorOutput gets a list of two
  // handles, not three.
  for (HANDLE handle : {streams.input, streams.output, streams.errorOutput}) {
    if (std::find(inherited.begin(), inherited.end(), handle) == inherited.end()) {
      inherited.push_back(handle);
    }
  }
  Result<AttributeList> attributes = inheritOnly(inherited);
  if (!attributes) {
    return Error::failure("cannot start " + program + ": " + attributes.error().text());
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = streams.input;
  startup.StartupInfo.hStdOutput = streams.output;
  startup.StartupInfo.hStdError = streams.errorOutput;
  startup.lpAttributeList = attributes->get();

  const std::wstring application = toUtf16(launch->application);
  std::wstring commandLine = toUtf16(launch->commandLine);
  PROCESS_INFORMATION information{};
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
  // Without a job the child runs at once; with one it waits suspended until
  // AssignProcessToJobObject has placed it.
  if (job != nullptr) flags |= CREATE_SUSPENDED;
  // Inheritance must be TRUE for the handle list to take effect; a null environment and folder
  // give the child this program's own.
  if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                      nullptr, nullptr, &startup.StartupInfo, &information)) {
    return Error::failure("cannot start " + program + ": " + systemErrorText(GetLastError()));
  }
  // Wrapped at once, so both handles close on every return below, the failure paths included.
  StartedChild child{UniqueHandle(information.hProcess), UniqueHandle(information.hThread)};
  if (job != nullptr) {
    if (!AssignProcessToJobObject(job, child.process.get())) {
      const DWORD code = GetLastError();
      // The suspended child never ran an instruction; terminating it leaves no process running
      // outside the job.
      TerminateProcess(child.process.get(), 1);
      return Error::failure("cannot start " + program + ": " + systemErrorText(code));
    }
    // ResumeThread returns the previous suspend count, or (DWORD)-1 on failure.
    if (ResumeThread(child.thread.get()) == static_cast<DWORD>(-1)) {
      const DWORD code = GetLastError();
      TerminateProcess(child.process.get(), 1);
      return Error::failure("cannot start " + program + ": " + systemErrorText(code));
    }
  }
  return child;
}

}  // namespace zarnek::platform
