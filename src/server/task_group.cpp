#include "server/task_group.h"

#include <system_error>
#include <utility>

namespace zarnek {

TaskGroup::TaskGroup(TaskStarter start) : start_(std::move(start)) {}

TaskGroup::~TaskGroup() {
  waitForAll();
}

Result<void> TaskGroup::start(std::function<void()> body) {
  std::lock_guard lock(mutex_);
  collectEnded();
  const auto task = tasks_.emplace(tasks_.end());
  try {
    task->thread = start_([this, task, body = std::move(body)] {
      body();
      std::lock_guard ending(mutex_);
      task->ended = true;
    });
  } catch (const std::system_error& failure) {
    tasks_.erase(task);
    return Error::failure(failure.what());
  }
  return {};
}

void TaskGroup::waitForAll() {
  std::unique_lock lock(mutex_);
  while (!tasks_.empty()) {
    // Joined without the lock: a task takes it to mark its end.
    std::list<Task> running;
    running.splice(running.end(), tasks_);
    lock.unlock();
    for (Task& task : running) task.thread.join();
    lock.lock();
  }
}

void TaskGroup::collectEnded() {
  for (auto task = tasks_.begin(); task != tasks_.end();) {
    if (!task->ended) {
      ++task;
      continue;
    }
    // The thread has only its own cleanup left, which this waits for.
    task->thread.join();
    task = tasks_.erase(task);
  }
}

}  // namespace zarnek
