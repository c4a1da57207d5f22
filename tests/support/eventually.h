#pragma once

#include <chrono>
#include <thread>

namespace zarnek::testing {

// Waits until `ready` holds, polling; gives up after a generous time so that a broken build
// fails instead of hanging.
template <typename Ready>
bool eventually(Ready ready, std::chrono::seconds patience = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace zarnek::testing
