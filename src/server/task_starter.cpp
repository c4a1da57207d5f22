#include "server/task_starter.h"

#include <system_error>
#include <utility>

namespace zarnek {

std::thread startThread(std::function<void()> body) {
  return std::thread(std::move(body));
}

bool startDetached(const TaskStarter& start, std::function<void()> body) {
  try {
    start(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace zarnek
