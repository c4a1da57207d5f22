#pragma once

#include <functional>
#include <thread>

namespace zarnek {

// Starts a task on a thread of its own and hands the thread back. Like the thread constructor it
// throws std::system_error when the system has no thread to give; tests pass one that does.
using TaskStarter = std::function<std::thread(std::function<void()>)>;

// The system's own threads.
std::thread startThread(std::function<void()> body);

}  // namespace zarnek
