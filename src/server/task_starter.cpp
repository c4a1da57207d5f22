/*
 * Default TaskStarter: runs the body on a new system thread.
 */
#include "server/task_starter.h"

#include <utility>

namespace zarnek {

std::thread startThread(std::function<void()> body) {
  return std::thread(std::move(body));
}

}  // namespace zarnek
