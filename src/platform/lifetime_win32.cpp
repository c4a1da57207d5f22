#include <windows.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/child_jobs_win32.h"
#include "platform/lifetime.h"

namespace zarnek::platform {
namespace {

std::mutex& jobsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<HANDLE>& jobs() {
  static std::vector<HANDLE> list;
  return list;
}

// The system's own handling ends this program afterwards, and with it the last handle of every
// job; ending the jobs first means that no child runs on for the seconds that this may take.
BOOL WINAPI endOnConsoleEvent(DWORD) {
  endChildren();
  return FALSE;
}

}  // namespace

void addChildJob(HANDLE job) {
  std::lock_guard lock(jobsMutex());
  jobs().push_back(job);
}

void removeChildJob(HANDLE job) {
  std::lock_guard lock(jobsMutex());
  std::vector<HANDLE>& list = jobs();
  list.erase(std::remove(list.begin(), list.end(), job), list.end());
}

void tieChildrenToLauncher() {
  SetConsoleCtrlHandler(endOnConsoleEvent, TRUE);
}

void endChildren() {
  std::lock_guard lock(jobsMutex());
  for (const HANDLE job : jobs()) TerminateJobObject(job, 1);
}

}  // namespace zarnek::platform
